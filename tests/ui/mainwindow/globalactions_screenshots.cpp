// Draws what the global actions show, in the light and the dark mode, into PNG files: the tray menu, the
// application menu and the Help menu logged out, logged in and during a run, the logout and quit questions,
// both open-files warnings and the answer of an update check that finds nothing newer.
// Under an X server and a private session bus: scripts/with-keyring.sh xvfb-run -a globalactions_screenshots
// <folder> [language]
#include "ClientConfig.h"
#include "DesktopBusServers.h"
#include "DravoSession.h"
#include "GlobalActions.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "ProgressInfo.h"
#include "ScreenshotRun.h"
#include "StatusAction.h"
#include "TestApplication.h"

#include <QAction>
#include <QApplication>
#include <QJsonObject>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {
using State = GlobalActions::ActivityState;

void shootMenu(const ScreenshotRun &run, QMenu *menu, const QString &name, bool dark)
{
    if (!menu)
        return;
    menu->popup(QPoint(40, 40));
    run.shoot(menu, name, dark);
}

void shootMenus(const ScreenshotRun &run, GlobalActions *actions, const QString &state, bool dark)
{
    shootMenu(run, actions->trayMenu(), QStringLiteral("menu_tray_") + state, dark);
    shootMenu(run, actions->applicationMenu(), QStringLiteral("menu_application_") + state, dark);
    shootMenu(run, actions->helpMenu(), QStringLiteral("menu_help_") + state, dark);
}

// Shoots the modal box that the call runs, from inside its own loop.
void shootModal(const ScreenshotRun &run, const QString &name, bool dark, const std::function<void()> &call)
{
    QTimer::singleShot(200, qApp, [&run, name, dark]() {
        if (QWidget *box = QApplication::activeModalWidget())
            run.shoot(box, name, dark);
    });
    call();
}

void sendProgress(StatusAction *status)
{
    ProgressInfo pi;
    pi.activity = ProgressInfo::Activity_ProcessSyncActions_Progress;
    pi.currentProgressValue = 2;
    pi.maxProgressValue = 3;
    // A "&" of the name shows as it is written.
    pi.safeName = QStringLiteral("R&D Board");
    pi.safeType = QStringLiteral("TEAM");
    status->on_syncProgress(true, pi);
}
} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    DesktopBusServers servers;
    if (!servers.start())
        std::fprintf(stderr, "no tray menu: %s\n", qPrintable(servers.errorString()));
    MainWindowFixture::prepareProcess();
    const ScreenshotRun run(argc, argv);
    MainWindowFixture fixture;
    if (!fixture.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(fixture.errorString()));
        return 1;
    }
    MainWindow *window = fixture.window();
    GlobalActions *actions = window->getGlobalActions();
    window->resize(1100, 720);
    window->show();
    const QStringList programs{QStringLiteral("Text Editor"), QStringLiteral("Spreadsheet <draft>")};

    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        shootMenus(run, actions, QStringLiteral("logged_out"), dark);
        fixture.service().script(
            DravoSession::versionPath(),
            FakeReply::success(QJsonObject{{"name", "fake"},
                                           {"version_compatible", ClientConfig::instance()->appVersion},
                                           {"version_latest", ClientConfig::instance()->appVersion}}));
        actions->findChild<QAction *>(QStringLiteral("actionCheckForUpdates"))->trigger();
        if (QTest::qWaitFor([window]() { return window->findChild<QWidget *>(QStringLiteral("noUpdateBox")); }))
            run.shoot(window->findChild<QWidget *>(QStringLiteral("noUpdateBox")),
                      QStringLiteral("no_update_available"), dark);
        shootModal(run, QStringLiteral("warning_open_files_quit"), dark,
                   [&]() { actions->warnOnQuitForOpenDocsInEncryptedSafes(programs); });
    }
    if (!fixture.logInToMainPage()) {
        std::fprintf(stderr, "the login did not reach the main page\n");
        return 1;
    }
    window->refreshTimer()->stop();
    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        actions->updateMenuAndSystray(State::ACT_STATE_LOGGED_IN, true);
        shootMenus(run, actions, QStringLiteral("logged_in"), dark);
        actions->updateMenuAndSystray(State::ACT_STATE_SYNCING, false);
        actions->statusAction()->show();
        sendProgress(actions->statusAction());
        shootMenus(run, actions, QStringLiteral("syncing"), dark);
        actions->statusAction()->hide();
        run.shoot(window->findChild<QWidget *>(QStringLiteral("logoutBox")), QStringLiteral("box_logout"), dark);
        run.shoot(window->findChild<QWidget *>(QStringLiteral("quitBox")), QStringLiteral("box_quit"), dark);
        shootModal(run, QStringLiteral("warning_open_files_logout"), dark,
                   [&]() { actions->warnOnLogoutForOpenDocsInEncryptedSafes(programs); });
    }
    actions->updateMenuAndSystray(State::ACT_STATE_LOGGED_IN, true);
    fixture.logOut();
    return 0;
}
