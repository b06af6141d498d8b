// Draws the progress box, the unlock dialog, the about box, the crash report, proxy login, session end and update
// dialogs, Qt's folder chooser and the folder name question as the user sees them, in the light and the dark
// mode, into PNG files: widgets_screenshots <folder> [language].
#include "AboutDialog.h"
#include "CounterDialog.h"
#include "CrashReportDialog.h"
#include "FolderPrompts.h"
#include "ProxyAuthDialog.h"
#include "ScreenshotRun.h"
#include "SessionTerminatedDialog.h"
#include "TestApplication.h"
#include "UnlockWithPasswordDialog.h"
#include "UpgradeClientDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

// Takes one pass per colour mode and, in each, puts the dialogs into a fixed state and hands them
// with a base name and the mode flag to one ScreenshotRun. Dialogs that can simply be drawn are
// local objects or come from an instance() call. The folder chooser and the name question block
// their caller, so their pictures are taken by a zero timer queued beforehand, whose handler also
// closes the dialog.
int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestApplication::loadBuiltInConfiguration();
    const ScreenshotRun run(argc, argv);

    for (bool dark : {false, true}) {
        app.switchColorMode(dark);

        CounterDialog::showCounter(
            QCoreApplication::translate("DravoDatabase",
                                        "To make data storage even more secure, the database is re&#8209;encrypted on "
                                        "your device. This process occurs once only and may take some time. Please do "
                                        "not interrupt the update."),
            QCoreApplication::translate("DravoDatabase", "New database encryption"), true, true);
        CounterDialog::updateCounter(42, 100);
        run.shoot(CounterDialog::instance(), QStringLiteral("progressbox"), dark);
        // The box belongs to instance() and not to this block, so the end of the pass would not
        // put it away.
        CounterDialog::instance()->on_hide();

        UnlockWithPasswordDialog unlock;
        unlock.setErrorVisible(true);
        // Without an object name, findChild returns the first line edit it meets; a further one in
        // the dialog could be picked instead.
        unlock.findChild<QLineEdit *>()->setText(QStringLiteral("secret"));
        run.shoot(&unlock, QStringLiteral("unlock"), dark);

        AboutDialog *about = AboutDialog::instance();
        run.shoot(about, QStringLiteral("about"), dark);

        CrashReportDialog crash;
        crash.setDumpPath(QStringLiteral("/home/alice/.cache/Halvorn/kelvara/crashes/3f2a9c1e.dmp"));
        run.shoot(&crash, QStringLiteral("crash_report"), dark);

        ProxyAuthDialog proxy;
        // The text is translated before the values go in, and one arg() call fills all three
        // places, so a percent sign inside a value is not replaced again. It ends as
        // 'proxy.example.org' (port: 3128 type: HTTP).
        proxy.setText(QCoreApplication::translate(
                          "DravoApplication", "The web proxy server '%1' (port: %2 type: %3) requires authentication.")
                          .arg(QStringLiteral("proxy.example.org"), QStringLiteral("3128"), QStringLiteral("HTTP")));
        proxy.setCredentials(QStringLiteral("alice"), QStringLiteral("secret"));
        run.shoot(&proxy, QStringLiteral("proxy_authentication"), dark);

        SessionTerminatedDialog ended;
        run.shoot(&ended, QStringLiteral("session_terminated"), dark);

        UpgradeClientDialog upgrade;
        upgrade.showForUpgrade(false);
        run.shoot(&upgrade, QStringLiteral("upgrade_available"), dark);
        upgrade.showForUpgrade(true);
        run.shoot(&upgrade, QStringLiteral("upgrade_required"), dark);

        // The folder pickers' dialog, Qt's own with its texts from Qt's catalogue, drawn while it runs.
        QTimer::singleShot(0, [&run, dark] {
            auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!chooser)
                return;
            chooser->setDirectory(QStringLiteral("/usr/share"));
            run.shoot(chooser, QStringLiteral("folder_chooser"), dark);
            // Rejecting ends the dialog's own event loop; only then does chooseFolders below
            // return and the pass go on.
            chooser->reject();
        });
        FolderPrompts::chooseFolders(nullptr, QStringLiteral("Select your local Kelvara folder"));

        // The remote folder dialog's question for a new folder's name.
        QTimer::singleShot(0, [&run, dark] {
            QWidget *prompt = QApplication::activeModalWidget();
            if (!prompt)
                return;
            run.shoot(prompt, QStringLiteral("folder_name_prompt"), dark);
            // The prompt is known only as a QWidget here, so reject, a slot of QDialog, is called
            // by its name.
            QMetaObject::invokeMethod(prompt, "reject");
        });
        FolderPrompts::enterText(nullptr, QCoreApplication::translate("RemoteFolderDialog", "Create Folder"),
                                 QCoreApplication::translate("RemoteFolderDialog", "Folder name"),
                                 QCoreApplication::translate("RemoteFolderDialog", "New folder"));
    }
    return 0;
}
