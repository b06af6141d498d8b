#pragma once

#include "ApplicationLog.h"
#include "ErrorCode.h"
#include "IDravoApplication.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class ConfigManager;
class GlobalActions;

// The application object of the user-interface tests: a QApplication with the accessors and the
// colour-mode signal that the program's application object offers.
class TestApplication : public QApplication, public IDravoApplication
{
    Q_OBJECT

public:
    // As the program's application object: 1 started or logged out, 2 logged in.
    using AppState = qint32;

    TestApplication(int &argc, char **argv);

    // Replaces the installed translators by those of the language, as a start in that language installs them.
    static void useLanguage(const QString &language);
    // Loads the built-in configuration into the process-wide ClientConfig, as the program entry does; a brand
    // given replaces the built-in one (read on the first call only).
    static ConfigManager *loadBuiltInConfiguration(const QString &brand = QString());

    ClientConfig *getConfig() const override;
    QPointer<ApplicationLog> getApplicationLog() const override;
    void changeColorMode(bool dark) override;
    // What the program does on a change of mode: stores it (the colour lookup reads the stored mode),
    // registers its image bundle and restyles.
    void switchColorMode(bool dark);

    void setApplicationLog(ApplicationLog *log);
    AppState getAppState() const override { return m_appState; }
    // Emits appStateChanged when the state changes, as the program's application object does.
    void setAppState(AppState state) override;
    // Written down, nothing is sent.
    void sendStatistics(bool consent) override { m_statisticsConsents.append(consent); }
    QList<bool> statisticsConsents() const { return m_statisticsConsents; }
    // Written down; a main window shows the text in its status bar as the program's application object does.
    void setStatusMessage(const QString &text) override;
    QStringList statusMessages() const { return m_statusMessages; }
    // Written down: the add-setting view is not built here.
    void showAddSettingView(QWidget *parent) override { m_addSettingViewParents.append(parent); }
    QList<QPointer<QWidget>> addSettingViewParents() const { return m_addSettingViewParents; }
    void clearStatisticsConsents() { m_statisticsConsents.clear(); }
    // The first top-level main window that exists, as the program has exactly one.
    QWidget *mainWindowWidget() const override;
    // The global actions the test hands in (the fixture: those of its main window).
    QPointer<GlobalActions> getGlobalActions() const override { return m_globalActions; }
    void setGlobalActions(const QPointer<GlobalActions> &actions) { m_globalActions = actions; }
    // Counted, nothing is prepared.
    void runSysInfoHooks() override { ++m_sysInfoHookRuns; }
    int sysInfoHookRuns() const { return m_sysInfoHookRuns; }

signals:
    void styleUpdate(bool isDark);
    void appStateChanged(AppState state);
    // As the program's application object tells of its version check; the main window and the login listen.
    void connectionStarted();
    void connectionFailed(ErrorCode code);
    // As the program's application object tells that the client is no longer supported or a newer one exists.
    void newClientAvailable(bool upgradeRequired);

private:
    QPointer<ApplicationLog> m_log;
    AppState m_appState = 0;
    QList<bool> m_statisticsConsents;
    QStringList m_statusMessages;
    QList<QPointer<QWidget>> m_addSettingViewParents;
    QPointer<GlobalActions> m_globalActions;
    int m_sysInfoHookRuns = 0;
};

// A main() for tests that need the application object and the configuration.
#define KELVARA_UI_TEST_MAIN(TestObject)                                                                               \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        TestApplication app(argc, argv);                                                                               \
        TestApplication::loadBuiltInConfiguration();                                                                   \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
