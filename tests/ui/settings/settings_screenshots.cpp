// Draws the settings page (also with the private space locked), its logout, refusal, activation and restart
// boxes, the debug dialog and the log dialog, in the light and the dark mode, into PNG files.
// settings_screenshots <folder> [language]
#include "ApplicationLog.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DebugDialog.h"
#include "DravoSession.h"
#include "GlobalActions.h"
#include "IAppConfig.h"
#include "ILockPolicy.h"
#include "LogDialog.h"
#include "MainSettingsView.h"
#include "MainView.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MessageBoxDialog.h"
#include "PasswordController.h"
#include "ScreenshotRun.h"
#include "ServerList.h"
#include "SyncSetting.h"
#include "TestApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {
class LockedPolicy : public ILockPolicy
{
public:
    bool isSafeLocked(const SyncSetting &) const override { return false; }
    bool isPrivateSpaceLocked() const override { return true; }
};

void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

MessageBoxDialog *openBox(QWidget *owner, const char *name)
{
    for (int i = 0; i < 50; ++i) {
        auto *box = owner->findChild<MessageBoxDialog *>(QLatin1String(name));
        if (box && box->isVisible())
            return box;
        QTest::qWait(10);
    }
    return nullptr;
}

// Picks a language in the page's list as a user would, one step up or down, and closes the restart box
// that follows; a list showing it already is left alone.
void chooseLanguage(MainSettingsView *page, int index)
{
    auto *languages = page->findChild<QComboBox *>(QStringLiteral("langComboBox"));
    if (languages->currentIndex() == index)
        return;
    languages->setFocus();
    QTest::keyClick(languages, index > languages->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
    if (MessageBoxDialog *box = openBox(page, "languageRestartBox"))
        box->close();
}
} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    const ScreenshotRun run(argc, argv);
    ClientConfig::instance()->appConfig()->setValue(QStringLiteral("login/keyCredentialsEnabled"), true, true);
    MainWindowFixture fixture;
    if (!fixture.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(fixture.errorString()));
        return 1;
    }
    MainWindow *window = fixture.window();
    window->resize(1100, 1150);
    window->show();
    if (!fixture.logInToMainPage()) {
        std::fprintf(stderr, "the login did not reach the main page\n");
        return 1;
    }
    window->refreshTimer()->stop();
    fixture.mainView()->selectTab(MainView::MAIN_TAB_SETTINGS);
    auto *page = qobject_cast<MainSettingsView *>(fixture.mainView()->getMainSettingsView());

    LockedPolicy policy;
    PasswordController lockedPasswords(DravoSession::instance(), nullptr, nullptr, nullptr, &policy, nullptr, nullptr);

    QTemporaryDir logFolder;
    const QString logPath = logFolder.filePath(QStringLiteral("kelvara.log"));
    {
        QFile log(logPath);
        log.open(QIODevice::WriteOnly | QIODevice::Text);
        for (int i = 1; i <= 120; ++i)
            log.write(QStringLiteral("2026-12-17 23:%1:00.000 INFO  MultiSyncher::startAutoSync: run %2 of the "
                                     "automatic synchronisation\n")
                          .arg(i % 60, 2, 10, QLatin1Char('0'))
                          .arg(i)
                          .toUtf8());
    }
    ApplicationLog applicationLog(ClientConfig::instance());

    // The list shows English first, then German: each pass shows the language it is drawn in as the chosen one,
    // whatever the pass before chose to draw its restart box.
    const int drawnLanguage = run.language() == QLatin1String("de") ? 1 : 0;
    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        chooseLanguage(page, drawnLanguage);
        window->resize(1100, 1150);
        run.shoot(window, QStringLiteral("settings_page"), dark);
        window->show();

        // The locked page in the place of the real one, so that it is drawn as the window draws it.
        auto *locked = new MainSettingsView(fixture.scheduler(), &lockedPasswords, fixture.login(), &fixture.drives(),
                                            nullptr, fixture.biometric(), page->parentWidget());
        locked->setGeometry(page->geometry());
        page->hide();
        locked->show();
        run.shoot(window, QStringLiteral("settings_page_locked"), dark);
        delete locked;
        page->show();
        window->show();

        // The logout prompt, then the refusal while a program holds a file.
        auto *rememberPassword = page->findChild<QCheckBox *>(QStringLiteral("rememberUsernamePasswordCheckbox"));
        if (rememberPassword->isChecked())
            click(rememberPassword);
        click(rememberPassword);
        if (MessageBoxDialog *box = openBox(page, "loginSettingLogoutBox"))
            run.shoot(box, QStringLiteral("logout_box"), dark);
        fixture.drives().appsWithOpenFiles = {QStringLiteral("/usr/bin/libreoffice"),
                                              QStringLiteral("/opt/tools/my*editor")};
        click(rememberPassword);
        if (MessageBoxDialog *box = openBox(page, "loginSettingRefusalBox"))
            run.shoot(box, QStringLiteral("refusal_box"), dark);
        fixture.drives().appsWithOpenFiles.clear();

        // The box after biometric login went on.
        page->showBiometricLoginActivated();
        if (MessageBoxDialog *box = MainSettingsView::biometricActivationBox())
            run.shoot(box, QStringLiteral("biometric_activated_box"), dark);

        // The restart box after a change of language.
        auto *languages = page->findChild<QComboBox *>(QStringLiteral("langComboBox"));
        languages->setFocus();
        QTest::keyClick(languages, languages->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
        if (MessageBoxDialog *box = openBox(page, "languageRestartBox"))
            run.shoot(box, QStringLiteral("language_restart_box"), dark);

        ServerList servers;
        DebugDialog debug(&applicationLog, window->getGlobalActions(), &servers, fixture.login(), nullptr);
        run.shoot(&debug, QStringLiteral("debug_dialog"), dark);
        // A preset server: its address is shown, not editable (the custom one below selects Custom again).
        {
            ServerList preset;
            preset.selectServer(preset.entryAt(0), false);
            DebugDialog presetDialog(&applicationLog, window->getGlobalActions(), &preset, fixture.login(), nullptr);
            run.shoot(&presetDialog, QStringLiteral("debug_dialog_preset"), dark);
        }
        // "Custom" chosen as the start of the local service chooses it, with no address typed in the field.
        {
            IAppConfig *settings = ClientConfig::instance()->appConfig();
            const QVariant typed = settings->value(QStringLiteral("ui/dbg_dialog_server_url"), true);
            settings->remove({QStringLiteral("ui/dbg_dialog_server_url")});
            ServerList local;
            local.selectServer(local.findEntry(QStringLiteral("Custom")), false);
            DebugDialog custom(&applicationLog, window->getGlobalActions(), &local, fixture.login(), nullptr);
            run.shoot(&custom, QStringLiteral("debug_dialog_custom"), dark);
            if (typed.isValid())
                settings->setValue(QStringLiteral("ui/dbg_dialog_server_url"), typed, true);
        }

        auto *logDialog = new LogDialog(&applicationLog, nullptr);
        logDialog->setAttribute(Qt::WA_DeleteOnClose, false);
        logDialog->loadLogFile(logPath);
        logDialog->resize(656, 284);
        run.shoot(logDialog, QStringLiteral("log_dialog"), dark);
        // With its level list open: the screen around the dialog takes in the list below it.
        logDialog->show();
        ScreenshotRun::settle();
        auto *levels = logDialog->findChild<QComboBox *>(QStringLiteral("logLevelComboBox"));
        levels->showPopup();
        run.shootScreen(logDialog, QStringLiteral("log_dialog_levels"), dark, 80);
        levels->hidePopup();
        logDialog->close();
        delete logDialog;
    }
    ClientConfig::instance()->config->writeString(QStringLiteral("ui/language"), QString());
    fixture.logOut();
    return 0;
}
