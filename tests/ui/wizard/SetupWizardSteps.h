#pragma once

// What the setup wizard's test programs share: the real main window over the fake service, and the steps that
// open the wizard as a new user's first login does and look at its controls.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "AdvancedStorageLocationView.h"
#include "AspectRatioPixmapLabel.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DarkModeHandler.h"
#include "DirUtil.h"
#include "FakeFileSafes.h"
#include "FileSafeDao.h"
#include "IAppConfig.h"
#include "LocalFolderView.h"
#include "LogCapture.h"
#include "LoginController.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MultiSyncher.h"
#include "PushButton.h"
#include "StartOnStartup.h"
#include "SyncSettingsDao.h"
#include "TestApplication.h"
#include "WizardView.h"
#include "platform/XdgAutostartEntry.h"


inline const QString disabledPagesKey = QStringLiteral("feature/disabledWizardPages");
inline const QString encryptionKey = QStringLiteral("feature/encryption");

// Answers one text of the wizard with another, before the catalogues do.
class OneTextTranslator : public QTranslator
{
public:
    OneTextTranslator(QString source, QString translation)
        : m_source(std::move(source)), m_translation(std::move(translation))
    {
    }
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "WizardView") == 0 && QString::fromUtf8(source) == m_source)
            return m_translation;
        return QString();
    }

private:
    QString m_source;
    QString m_translation;
};

inline bool logged(const LogCapture &log, const QString &text)
{
    for (const QString &message : log.messages) {
        if (message.contains(text))
            return true;
    }
    return false;
}

// The seven screenshots, by label, as the wizard loads them.
inline const QList<QPair<QString, QString>> &screenshots()
{
    static const QList<QPair<QString, QString>> pictures{
        {QStringLiteral("imgLabel1"), QStringLiteral(":/res/wizard/wiz_page1_1")},
        {QStringLiteral("imgLabel3"), QStringLiteral(":/res/wizard/wiz_page2_1")},
        {QStringLiteral("imgLabel4"), QStringLiteral(":/res/wizard/wiz_page2_2")},
        {QStringLiteral("imgLabel5"), QStringLiteral(":/res/wizard/wiz_page3_1")},
        {QStringLiteral("imgLabel8"), QStringLiteral(":/res/wizard/wiz_page5_1")},
        {QStringLiteral("imgLabel6"), QStringLiteral(":/res/wizard/wiz_page6_1")},
        {QStringLiteral("imgLabel7"), QStringLiteral(":/res/wizard/wiz_page6_2")}};
    return pictures;
}


class SetupWizardSteps
{
protected:
    std::unique_ptr<MainWindowFixture> m_fixture;

    MainWindow *window() const { return m_fixture->window(); }
    WizardView *wizard() const { return window()->wizardView(); }
    template <typename T> T *control(const char *name) const
    {
        return wizard() ? wizard()->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    QStackedWidget *stack() const { return control<QStackedWidget>("wizViewStack"); }
    QString counter() const { return control<QLabel>("pageNumLabel")->text(); }
    // The page number (1 to 7) the wizard shows.
    int shownPage() const { return stack()->currentIndex() + 1; }

    static void setDisabledPages(const QList<int> &pages)
    {
        QVariantList list;
        for (int page : pages)
            list << page;
        ClientConfig::instance()->config->writeValue(disabledPagesKey, list);
    }

    // Logs out if needed and logs in again as a user new to this device: the wizard opens.
    bool openWizard(bool encryption = true, const QList<int> &disabled = {})
    {
        if (m_fixture->login()->isLoggedIn() && !m_fixture->logOut())
            return false;
        m_fixture->forgetStoredSafes();
        ClientConfig::instance()->config->writeBool(encryptionKey, encryption);
        setDisabledPages(disabled);
        if (ClientConfig::instance()->disabledWizardPages() != disabled)
            return false;
        if (!m_fixture->logInWithConsent(false))
            return false;
        return m_fixture->waitForPage(2) && wizard();
    }

    void verifyButtonBar(const QList<int> &sequence, int position) const
    {
        const bool first = position == 0;
        const bool last = position == sequence.size() - 1;
        QCOMPARE(shownPage(), sequence.at(position));
        QCOMPARE(wizard()->currentPosition(), position);
        QCOMPARE(counter(), QStringLiteral("%1 of %2").arg(position + 1).arg(sequence.size()));
        QCOMPARE(control<QWidget>("backButton")->isVisible(), !first);
        QCOMPARE(control<QWidget>("nextButton")->isVisible(), !last);
        QCOMPARE(control<QWidget>("finishButton")->isVisible(), last);
        QCOMPARE(control<QWidget>("autoStartCheckBox")->isVisible(), last);
        QCOMPARE(control<QWidget>("pageNumLabel")->isVisible(), true);
        auto *goOn = control<PushButton>(last ? "finishButton" : "nextButton");
        QVERIFY(goOn->isDefault());
        QCOMPARE(wizard()->isFirstPage(), first);
        QCOMPARE(wizard()->isLastPage(), last);
    }

    AdvancedStorageLocationView *storageView() const
    {
        return wizard() ? wizard()->findChild<AdvancedStorageLocationView *>() : nullptr;
    }
    // The rows of the folder page all unticked, so that Finish makes no sync setting.
    void untickAllSafes() const
    {
        storageView()->selectAllBox()->setChecked(false);
        for (int row = 0; row < storageView()->rowCount(); ++row)
            storageView()->enabledBox(row)->setChecked(false);
    }
    // A user new to the device has no sync settings either; their safes could not be forgotten otherwise.
    void forgetSyncSettings() const
    {
        for (const SyncSetting &setting : m_fixture->syncSettings()->getSettings())
            m_fixture->syncSettings()->remove(setting, true);
    }
    int storedSettings() const { return m_fixture->syncSettings()->getSettings().size(); }

    static bool autostartEntryExists() { return XdgAutostartEntry().exists(); }
    static QVariant autostartSetting()
    {
        return ClientConfig::instance()->appConfig()->value(QStringLiteral("app/auto_start"), true);
    }

    // What each program does first and last.
    void startFixture()
    {
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        // The run's own folders, never the user's.
        QVERIFY(qEnvironmentVariable("XDG_CONFIG_HOME").startsWith(QDir::tempPath()));
    }

    void resetConfiguration() const
    {
        TestApplication::useLanguage(QStringLiteral("en"));
        static_cast<TestApplication *>(qApp)->switchColorMode(false);
        setDisabledPages({});
        ClientConfig::instance()->config->writeBool(encryptionKey, true);
    }
};
