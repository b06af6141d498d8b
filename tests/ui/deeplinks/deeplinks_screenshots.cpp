// Draws the share-link screens in the light and the dark mode into PNG files: the dialog for a file and for a
// folder, the notice over the main window after a copy, and a refusal box.
// deeplinks_screenshots <folder> [language]
#include "DeepLinkCopyFrame.h"
#include "DeepLinkDialog.h"
#include "DeepLinkResultTO.h"
#include "DeepLinks.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MessageBoxDialog.h"
#include "ScreenshotRun.h"
#include "TestApplication.h"
#include "WhenDeepLinkDialogOpens.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>


// Logs a real main window in through the fixture, then photographs the share-link screens once per
// colour mode. The two dialogs are built directly and drawn, while the notice comes from a full
// modal run in which a prepared click presses a copy button. Set-up failures end the program with
// 1 before any picture is taken.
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
    QTemporaryDir folder;
    const QString teamFolder = folder.path() + QStringLiteral("/Board");
    QDir().mkpath(teamFolder);
    const QString file = teamFolder + QStringLiteral("/Quarterly-report.xlsx");
    // Opening for writing creates the empty file, and the temporary QFile closes it at once. It
    // must exist on disk, or the dialog would show its folder form.
    QFile(file).open(QIODevice::WriteOnly);

    MainWindow *window = fixture.window();
    window->resize(1100, 720);
    if (!fixture.logInToMainPage()) {
        std::fprintf(stderr, "the login did not reach the main page\n");
        return 1;
    }
    // A refresh between two pictures could change what the window shows.
    window->refreshTimer()->stop();
    const DeepLinkResultTO result(QStringLiteral("4f1c9a27"));
    // Declared after the fixture, so it is destroyed before the window that is the notice's
    // parent; the other order would delete the notice twice.
    std::unique_ptr<QWidget> notice;

    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        {
            DeepLinkDialog dialog(file, result, nullptr);
            run.shoot(&dialog, QStringLiteral("deeplink_dialog_file"), dark);
        }
        {
            DeepLinkDialog dialog(teamFolder, result, nullptr);
            run.shoot(&dialog, QStringLiteral("deeplink_dialog_folder"), dark);
        }
        window->show();
        // Must be set up before the next call, which blocks until the dialog closes. The click
        // lands on the first row.
        whenDeepLinkDialogOpens([](QDialog *dialog) {
            QTest::mouseClick(dialog->findChild<DeepLinkCopyFrame *>()->copyLinkButton(), Qt::LeftButton);
        });
        DeepLinkDialog::showDeepLinkDialog(window, notice, file, result);
        run.shoot(window, QStringLiteral("deeplink_notice"), dark);

        DeepLinks::showBuildError(DeepLinks::DLErrorCode::OBJECT_NOT_IN_A_TEAM_SAFE, true);
        if (auto *box = window->findChild<MessageBoxDialog *>(QStringLiteral("deepLinkMessageBox")))
            run.shoot(box, QStringLiteral("deeplink_refusal"), dark);
        DeepLinks::showRequestError(ERR_TIMEOUT, true);
        if (auto *box = window->findChild<MessageBoxDialog *>(QStringLiteral("deepLinkMessageBox")))
            run.shoot(box, QStringLiteral("deeplink_request_error"), dark);
    }
    return 0;
}
