// Draws the main window as the user sees it, in the light and the dark mode, into PNG files: the login page,
// each main tab and the status bar while a run is going, after it and after a failed one.
// mainwindow_screenshots <folder> [language]
#include "MainView.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MessageBoxDialog.h"
#include "ProgressInfo.h"
#include "ScreenshotRun.h"
#include "StatusBarView.h"
#include "TestApplication.h"

#include <QTest>

#include <cstdio>

namespace {
void sendProgress(StatusBarView *bar, ProgressInfo::Activity activity, int current, int maximum)
{
    ProgressInfo pi;
    pi.activity = activity;
    pi.currentProgressValue = current;
    pi.maxProgressValue = maximum;
    pi.currentActionType = SyncAction::UploadFile;
    pi.actionTypeText = QCoreApplication::translate("SyncAction", "Upload");
    pi.currentName = QStringLiteral("Quarterly-report.xlsx");
    pi.bytesDone = 3 * 1024 * 1024;
    pi.bytesTotal = 8 * 1024 * 1024;
    pi.safeName = QStringLiteral("Board");
    bar->on_syncProgress(true, pi);
}
} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    const ScreenshotRun run(argc, argv);
    MainWindowFixture fixture;
    if (!fixture.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(fixture.errorString()));
        return 1;
    }
    MainWindow *window = fixture.window();
    window->resize(1100, 720);

    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        run.shoot(window, QStringLiteral("login_page"), dark);
    }
    if (!fixture.logInToMainPage()) {
        std::fprintf(stderr, "the login did not reach the main page\n");
        return 1;
    }
    window->refreshTimer()->stop();

    const struct
    {
        MainView::TabId tab;
        const char *name;
    } tabs[] = {{MainView::MAIN_TAB_PASSWORDS, "tab_passwords"},
                {MainView::MAIN_TAB_FILESAFE, "tab_files"},
                {MainView::MAIN_TAB_SETTINGS, "tab_settings"}};
    StatusBarView *bar = window->statusBarView();
    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        // The strip as a login leaves it, without the runs of the mode before.
        bar->hideAll();
        bar->showAll();
        for (const auto &tab : tabs) {
            fixture.mainView()->selectTab(tab.tab);
            run.shoot(window, QString::fromLatin1(tab.name), dark);
        }

        fixture.mainView()->selectTab(MainView::MAIN_TAB_FILESAFE);
        bar->on_syncStarted();
        sendProgress(bar, ProgressInfo::Activity_ProcessSyncActions_Progress, 2, 3);
        run.shoot(window, QStringLiteral("statusbar_during_sync"), dark);
        sendProgress(bar, ProgressInfo::Activity_ProcessSyncActions_Finished, 3, 3);
        bar->on_syncFinished(3, 0);
        run.shoot(window, QStringLiteral("statusbar_after_sync"), dark);
        bar->on_syncStarted();
        sendProgress(bar, ProgressInfo::Activity_Error_Canceled, 1, 3);
        bar->on_syncFinished(1, 2);
        run.shoot(window, QStringLiteral("statusbar_failed_sync"), dark);
    }
    fixture.logOut();

    // The consent question that a login asks until it is answered; the picture closes it unanswered.
    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        MainWindowFixture::clearConsent();
        if (!fixture.logIn())
            return 1;
        const auto consentBox = [window] {
            return window->findChild<MessageBoxDialog *>(QStringLiteral("statisticsConsentBox"));
        };
        if (QTest::qWaitFor([&] { return consentBox() && consentBox()->isVisible(); }, 20000))
            run.shoot(consentBox(), QStringLiteral("statistics_consent"), dark);
        fixture.logOut();
    }
    return 0;
}
