// Draws the add-setting view's pages, the remote folder tree, the folder boxes, the storage-location table and
// the notice of new file safes, in the light and the dark mode, into PNG files.
// addsetting_screenshots <folder> [language]
#include "../../UnwritableFolder.h"
#include "AddSettingTestSupport.h"
#include "AddSettingView.h"
#include "AdvancedStorageLocationView.h"
#include "AppConfig.h"
#include "ClientConfig.h"
#include "ComboBox.h"
#include "DialogHelper.h"
#include "FileSafeDao.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MultiSyncher.h"
#include "NewFileSafeAvailableDialog.h"
#include "PushButton.h"
#include "RemoteFolderDialog.h"
#include "ScreenshotRun.h"
#include "SyncSettingsDao.h"
#include "TestApplication.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <cstdio>
#include <functional>

namespace {
// Shoots the first waiting box that the action opens, then closes it.
void shootWaitingBox(const ScreenshotRun &run, const QString &name, bool dark, const std::function<void()> &action)
{
    // The timer is armed before the action runs because a box that waits for its answer keeps
    // action() from returning; the lambda then fires in that box's own event loop. It holds run by
    // reference, so run must outlive the 300 ms, while name and dark are copied.
    QTimer::singleShot(300, [&run, name, dark] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // topLevelWidgets() lists hidden widgets and other kinds of window too, hence the cast
            // and the visibility test.
            auto *box = qobject_cast<MessageBoxDialog *>(widget);
            if (box && box->isVisible()) {
                run.shoot(box, name, dark);
                // Closing the box ends its wait, and with that action() can return to the caller.
                box->close();
                return;
            }
        }
    });
    action();
}
} // namespace

// One login serves both colour modes: the loop builds the add-setting view anew for each mode,
// shoots it page by page, deletes it, and then shoots the separate boxes, the table and the notice
// over the main window. A failed login or a safe list that does not arrive ends the program with
// 1; other missing parts are reported or skipped and the remaining pictures are still drawn.
int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    const ScreenshotRun run(argc, argv);
    MainWindowFixture fixture;
    QTemporaryDir root;
    FakeFileSafes &fake = fixture.service().fileSafes();
    // The id is kept because the notice at the end of the loop picks this safe out of the stored
    // list by it.
    const QString team = fake.addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Marketing Team"));
    // The expiry date lies in the past, which gives the pictures an expired row beside the usable
    // ones.
    fake.addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Archive 2019"),
                 QJsonObject{{"expiry_date", "2020-01-01 00:00:00"}});
    if (!fixture.isReady() || !fixture.logInToMainPage()) {
        std::fprintf(stderr, "the login did not reach the main page: %s\n", qPrintable(fixture.errorString()));
        return 1;
    }
    // With the refresh timer stopped and the sync timer set to 3600, background work does not
    // change the window between two shots.
    fixture.window()->refreshTimer()->stop();
    fixture.scheduler()->setSyncTimer(3600);
    // Generated local folder names start from this entry, so the pages show paths inside the
    // temporary folder instead of a real folder of the user who runs the program.
    ClientConfig::instance()->appConfig()->setValue(QStringLiteral("app/default_folder_name"),
                                                    root.path() + QStringLiteral("/Kelvara"), true);
    const QString privateId = fixture.privateSafe().safeId;
    // Two folders lie directly in the safe and one lies a level deeper, so that the expanded tree
    // has nesting to show.
    fake.addFolder(privateId, QStringLiteral("/Projects"));
    fake.addFolder(privateId, QStringLiteral("/Projects/Plan A"));
    fake.addFolder(privateId, QStringLiteral("/Photos"));

    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        auto *view = new AddSettingView(fixture.dirUtil(), fixture.fileSafes(), fixture.filesafeRI(),
                                        fixture.syncSettings(), fixture.window(), Qt::Sheet);
        view->show();
        // The view asks the service for the safe list when it opens and hides loadingFrame once
        // the list is in; before that the table has no rows to choose.
        if (!QTest::qWaitFor([view] { return view->findChild<QFrame *>(QStringLiteral("loadingFrame"))->isHidden(); },
                             20000)) {
            std::fprintf(stderr, "the safe list did not arrive\n");
            return 1;
        }
        auto *table = view->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        table->setCurrentCell(0, 0);
        // Moving the current cell does not emit clicked, so the slot is called by hand, as a mouse
        // click would do.
        view->on_tableWidget_clicked(table->model()->index(0, 0));
        ScreenshotRun::settle();
        run.shoot(view, QStringLiteral("add_page_safes"), dark);
        view->forward();
        ScreenshotRun::settle();
        run.shoot(view, QStringLiteral("add_page_folders"), dark);

        // Entry 1 asks for a specific folder. The dialog appears after the service has answered
        // with the folder list, hence the wait.
        view->findChild<ComboBox *>(QStringLiteral("remoteFolderComboBox"))->setCurrentIndex(1);
        if (!QTest::qWaitFor([view] { return view->remoteFolderDialog() != nullptr; }, 20000))
            std::fprintf(stderr, "the remote folder tree did not open\n");
        if (RemoteFolderDialog *dialog = view->remoteFolderDialog()) {
            auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            tree->expandAll();
            QTest::qWait(1200);
            ScreenshotRun::settle();
            run.shoot(dialog, QStringLiteral("add_remote_tree"), dark);
            // A folder of this safe chosen, then back and another safe: the folders page starts from its root.
            tree->setCurrentIndex(tree->model()->index(0, 0, tree->model()->index(0, 0)));
            if (auto *select = dialog->findChild<PushButton *>(QStringLiteral("selectButton")))
                select->click();
            // The result is not looked at here: a dialog that is still open after 5 seconds gets
            // closed below, before the combo box is set back.
            QTest::qWaitFor([view] { return view->remoteFolderDialog() == nullptr; }, 5000);
            ScreenshotRun::settle();
            run.shoot(view, QStringLiteral("add_page_folders_chosen"), dark);
            view->backward();
            // Row 0 stays the choice if no row bears the name. UserRole + 3 of the first column
            // holds the safe's name.
            int marketing = 0;
            for (int row = 0; row < table->rowCount(); ++row) {
                if (table->item(row, 0)->data(Qt::UserRole + 3).toString() == QLatin1String("Marketing Team"))
                    marketing = row;
            }
            table->setCurrentCell(marketing, 0);
            view->on_tableWidget_clicked(table->model()->index(marketing, 0));
            view->forward();
            ScreenshotRun::settle();
            run.shoot(view, QStringLiteral("add_page_folders_other_safe"), dark);
            // Back to the first safe, so that the remaining pages of this pass show the same safe
            // whether or not the tree opened.
            view->backward();
            table->setCurrentCell(0, 0);
            view->on_tableWidget_clicked(table->model()->index(0, 0));
            view->forward();
        }
        if (view->remoteFolderDialog())
            view->remoteFolderDialog()->close();
        // Entry 0 stands for the whole safe. With the specific entry and no folder chosen, the
        // folders page is incomplete and Next is disabled.
        view->findChild<ComboBox *>(QStringLiteral("remoteFolderComboBox"))->setCurrentIndex(0);

        // A local folder that exists and is not empty.
        const QString full = root.path() + QStringLiteral("/Existing folder");
        // Both passes may run this: mkpath() also succeeds on an existing folder, and WriteOnly
        // truncates the file before the same text is written again.
        QDir().mkpath(full);
        QFile file(full + QStringLiteral("/notes.txt"));
        file.open(QIODevice::WriteOnly);
        file.write("notes");
        file.close();
        {
            ScriptedPrompts prompts;
            // The folder prompt takes its answer from this list, so no file dialog of the platform
            // opens.
            prompts.folders << full;
            view->on_localFolderButton_clicked();
            ScreenshotRun::settle();
            // The box is looked up by its translated title, since the program can run in another
            // language. If that title is not found, the loop below takes whatever message box is
            // visible.
            if (MessageBoxDialog *box = visibleBox(view->tr("Warning: Local folder already exists")))
                run.shoot(box, QStringLiteral("add_box_folder_exists"), dark);
            else {
                for (QWidget *widget : QApplication::topLevelWidgets()) {
                    auto *box = qobject_cast<MessageBoxDialog *>(widget);
                    if (box && box->isVisible())
                        run.shoot(box, QStringLiteral("add_box_folder_exists"), dark);
                }
            }
            // A box left open would lie over the later pictures and could be taken for the next
            // box by shootWaitingBox().
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *box = qobject_cast<MessageBoxDialog *>(widget); box && box->isVisible())
                    box->close();
            }
        }
        view->forward();
        ScreenshotRun::settle();
        run.shoot(view, QStringLiteral("add_page_autosync"), dark);
        view->forward();
        ScreenshotRun::settle();
        run.shoot(view, QStringLiteral("add_page_encryption"), dark);
        // The view is deleted so that the next pass starts with a new one on its first page.
        delete view;
        ScreenshotRun::settle();

        // Both texts of "Folder already used!".
        const QString used = root.path() + QStringLiteral("/Kelvara/Marketing Team/a rather long folder name");
        // Capturing by reference is fine here because shootWaitingBox() calls the action before it
        // returns. The flag true means the user's own setting holds the folder, so no account name
        // is passed; the next call passes false and the other account's name.
        shootWaitingBox(run, QStringLiteral("add_box_folder_used_own"), dark, [&] {
            DialogHelper::showFolderAlreadyUsed(fixture.window(), true, DialogHelper::messagePath(used),
                                                QStringLiteral("Marketing Team"), QString());
        });
        shootWaitingBox(run, QStringLiteral("add_box_folder_used_other"), dark, [&] {
            DialogHelper::showFolderAlreadyUsed(fixture.window(), false, DialogHelper::messagePath(used),
                                                QStringLiteral("Marketing Team"), QStringLiteral("bob@example.org"));
        });

        // A folder in which no file can be made.
        {
            UnwritableFolder readOnly(QStringLiteral("Holiday photos"));
            if (!readOnly.isReady())
                std::fprintf(stderr, "no folder without write access: %s\n", qPrintable(readOnly.errorString()));
            // The refusal is shot while readOnly still exists, since the folder belongs to that
            // object and this block.
            shootWaitingBox(run, QStringLiteral("add_box_folder_not_writable"), dark,
                            [&] { DialogHelper::refuseUnwritableFolder(fixture.window(), readOnly.path()); });
        }

        // The storage-location table as the setup wizard shows it: encryption column, an expired row, some
        // rows ticked.
        {
            AdvancedStorageLocationView table(fixture.dirUtil(), 74, fixture.syncSettings(), nullptr);
            table.setDefaultFolder(root.path() + QStringLiteral("/Kelvara"));
            table.setFileSafes(fixture.fileSafes()->getFileSafes());
            table.selectAll();
            // The expired row stays unticked; one more row unticked leaves the select-all box partly ticked.
            if (table.rowCount() > 1)
                table.enabledBox(1)->click();
            // encryptedBox() can give null for a row, so the pointer is tested before the click.
            if (table.rowCount() > 2 && table.encryptedBox(2))
                table.encryptedBox(2)->click();
            table.resize(760, 260);
            table.show();
            ScreenshotRun::settle();
            run.shoot(&table, QStringLiteral("storage_table"), dark);
        }

        // The notice of a new safe.
        if (NewFileSafeAvailableDialog *notice = fixture.window()->findChild<NewFileSafeAvailableDialog *>()) {
            QList<FilesafeTO> fresh;
            // The stored list also holds the private and the expired safe; filtering by id leaves
            // the team safe alone in the notice.
            for (const FilesafeTO &safe : fixture.fileSafes()->getFileSafes()) {
                if (safe.safeId == team)
                    fresh << safe;
            }
            notice->showForSafes(fresh);
            ScreenshotRun::settle();
            run.shoot(notice, QStringLiteral("notice_new_safe"), dark);
            // The dialog belongs to the main window and is found again in the second pass, so it
            // is closed and not deleted.
            notice->close();
        }
    }
    return 0;
}
