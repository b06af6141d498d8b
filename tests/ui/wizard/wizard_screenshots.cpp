// Draws the reset's dialogs and the uninstaller wizard in the light and the dark mode into PNG files: the question
// before a settings reset, its closing notice of the files it kept, its notice of a reset that removed nothing, the
// login-not-possible dialog with its list of safes and the wizard's nine pages with their tables filled.
// wizard_screenshots <folder> [language]
#include "ForgetCredentialsConfirmationDialog.h"
#include "KeptFilesNotice.h"
#include "MessageBoxDialog.h"
#include "ResetDialog.h"
#include "ResetRefusedNotice.h"
#include "ScreenshotRun.h"
#include "SyncSetting.h"
#include "TestApplication.h"
#include "UninstallerWizardDialog.h"
#include "UninstallerWizardView.h"
#include "User.h"

#include <QCheckBox>

// Builds two sample safes once, then makes one pass for the light and one for the dark mode. A
// pass creates each dialog afresh, fills it with fixed sample data and hands it to the shared
// ScreenshotRun with a picture name and the mode. The safes feed both the login dialog and the
// wizard's folder tables, so both modes show the same content.
int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    const ScreenshotRun run(argc, argv);
    QList<SyncSetting> safes;
    for (const auto &[name, encrypted] : {std::pair{"Private", true}, std::pair{"Board minutes", true}}) {
        SyncSetting setting;
        setting.setSafeId(QString::fromLatin1(name));
        setting.setDisplaySafeName(QString::fromLatin1(name));
        setting.setEncryption(encrypted ? 2 : 0);
        safes << setting;
    }
    for (bool dark : {false, true}) {
        // The mode is switched before any dialog of the pass is constructed, so none has to change
        // colours afterwards.
        app.switchColorMode(dark);
        ForgetCredentialsConfirmationDialog question;
        run.shoot(&question, QStringLiteral("reset_confirmation"), dark);
        // The lookup goes by object name: renaming the checkbox in the dialog would make this a
        // null pointer call.
        question.findChild<QCheckBox *>(QStringLiteral("checkBox"))->setChecked(true);
        run.shoot(&question, QStringLiteral("reset_confirmation_files_too"), dark);

        // Declared inside the loop, so the second mode starts again from four paths and not from
        // the lengthened list.
        QStringList kept;
        for (const char *name : {"Team/Contracts/Lease 2026 (signed, final version for the landlord).pdf",
                                 "Team/desktop.ini", "Team/a:b.txt", "Private/Notes/draft.md"})
            kept << QStringLiteral("/home/alice/Kelvara/") + QLatin1String(name);
        const QPointer<MessageBoxDialog> notice = KeptFilesNotice::create(nullptr, kept);
        run.shoot(notice, QStringLiteral("reset_kept_files"), dark);
        // Without a parent nobody else frees the notice. If closing has already destroyed it, the
        // QPointer is null and the delete does nothing.
        delete notice;
        // Nine more paths bring the list to 13, from "new 1.txt" to "new 9.txt" after the first
        // four.
        for (int more = 1; more <= 9; ++more)
            kept << QStringLiteral("/home/alice/Kelvara/Team/new %1.txt").arg(more);
        const QPointer<MessageBoxDialog> longNotice = KeptFilesNotice::create(nullptr, kept);
        run.shoot(longNotice, QStringLiteral("reset_kept_files_many"), dark);
        delete longNotice;
        const QPointer<MessageBoxDialog> refused = ResetRefusedNotice::create(nullptr);
        run.shoot(refused, QStringLiteral("reset_refused"), dark);
        delete refused;

        ResetDialog reset;
        reset.setSafes(safes);
        run.shoot(&reset, QStringLiteral("login_not_possible"), dark);

        UninstallerWizardDialog *wizard = UninstallerWizardDialog::instance({}, nullptr);
        // Each picture closes the window it took; this one must outlive its pages.
        wizard->setAttribute(Qt::WA_DeleteOnClose, false);
        UninstallerWizardView *view = wizard->wizardView();
        const QList<User> users{User(1, QStringLiteral("alice@example.org"), QStringLiteral("PROD"), {}),
                                User(2, QStringLiteral("bob@example.org"), QStringLiteral("PROD"), {})};
        view->setUsersWithEncryptedSafes(
            {{QStringLiteral("bob@example.org"), 2}, {QStringLiteral("alice@example.org (Acceptance)"), 1}});
        view->populateOpenAppsList({QStringLiteral("/usr/bin/libreoffice"), QStringLiteral("/usr/bin/gimp")});
        view->setUsersToRemove(users);
        view->setRemovedUsers(users);
        // A copy, so the edits below leave safes as it was for the second pass. Indexes 0 and 1
        // rely on the two entries built at the top.
        QList<SyncSetting> folders = safes;
        folders[0].setSafeType(QStringLiteral("PRIVATE"));
        folders[0].setRemoteDir(QStringLiteral("/"));
        folders[1].setSafeType(QStringLiteral("TEAMSAFE"));
        folders[1].setRemoteDir(QStringLiteral("/2026"));
        folders[1].setExpiryDate(QStringLiteral("2025-01-31 00:00:00"));
        view->setFoldersToKeep(folders);
        // The first table was filled with encryption 2; the kept folders go in with 0.
        for (SyncSetting &folder : folders)
            folder.setEncryption(0);
        view->setKeptFolders(folders);
        // The end is inclusive, so the error page is drawn too, and the page number keeps the file
        // names apart.
        for (int page = UninstallerWizardView::PAGE_INDEX_0; page <= UninstallerWizardView::ERROR_PAGE; ++page) {
            view->switchToWizardPageIndex(page);
            run.shoot(wizard, QStringLiteral("uninstaller_page%1").arg(page), dark);
        }
        // With delete on close switched off, the wizard has to be freed by hand at the end of each
        // pass.
        delete wizard;
    }
    return 0;
}
