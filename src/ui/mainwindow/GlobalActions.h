#pragma once

#include <QObject>
#include <QStringList>

class ApplicationLog;
class BiometricConfig;
class LoginController;
class MainWindow;
class MultiSyncher;
class PasswordController;

// PLACEHOLDER until the global actions and menus are built: no menus, no tray icon; the signals exist for
// the main window's connections and nothing emits them yet.
class GlobalActions : public QObject
{
    Q_OBJECT

public:
    GlobalActions(ApplicationLog *log, MainWindow *parent, MultiSyncher *syncher, PasswordController *passwords,
                  LoginController *login, BiometricConfig *biometric);

    void setConversionMenuOptions(bool enabled);
    // The one-shot flag of the tray's context menu, cleared by reading it.
    bool consumeRaiseSuppression();
    bool isLogOpen() const { return false; }

signals:
    void quitRequested();
    void logoutRequested();
    void quitAborted();
    void forgetCredentialsRequested();
    void aboutToQuit();

public slots:
    void loggedIn();
    void loggedOut();
    void tryQuit();
    void runQuit();
    void warnOnQuitForOpenDocsInEncryptedSafes(QStringList appsRunning);
    void setMenuLoginOptionsEnabled(bool enabled);
    void setMenuLoginAndLogoutOptionsEnabled(bool enabled);
};
