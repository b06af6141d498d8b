// Draws the password entry dialog as the user sees it, in the light and the dark mode, into PNG files: view,
// edit and create mode (also on the whole screen, and with the strength meter), a field error, the username
// popup and the new-category input.
// entry_dialog_screenshots <folder> [language]
#include <QApplication>
#include <QInputDialog>
#include <QScreen>
#include <QTest>

#include <cstdio>

#include "EntryDialogDriver.h"
#include "LineEditWithCompletion.h"
#include "MouseSelectTableWidget.h"
#include "PasswordsPageFixture.h"
#include "ScreenshotRun.h"
#include "TestApplication.h"

// Each colour mode drives the dialog twice: once on a stored entry, going from view to edit mode,
// and once to create an entry. The pictures are taken inside the driver's steps, as the dialog
// blocks the calling code while it is open. A window that is not ready or a failed login ends the
// program with 1 and a message on standard error.
int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    const ScreenshotRun run(argc, argv);
    PasswordsPageFixture fixture;
    if (!fixture.window->isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(fixture.window->errorString()));
        return 1;
    }
    QWidget *window = fixture.window->window();
    window->resize(1100, 720);
    window->show();
    if (!fixture.logIn()) {
        std::fprintf(stderr, "the login did not load the passwords\n");
        return 1;
    }
    // A stopped timer cannot fire between two pictures and change the page under them.
    fixture.window->window()->refreshTimer()->stop();
    PasswordsView *page = fixture.page();
    QStandardItemModel *model = fixture.model();
    // Finds the row by the title in column 0, so the pictures do not depend on how the table is
    // sorted; -1 means that no title matches.
    const auto rowOf = [model](const QString &title) {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->item(row, 0)->text() == title)
                return row;
        return -1;
    };

    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        ScreenshotRun::settle(300);
        const auto shoot = [&](QWidget *widget, const QString &name, int extra = 0) {
            run.shootScreen(widget, name, dark, extra);
        };
        // One driver serves both dialogs of a mode, since run() clears its flag and polls afresh
        // each time.
        EntryDialogDriver driver(page);
        driver.run([&] { page->prepareForEdit(rowOf(QStringLiteral("Mail login")), true); },
                   [&](CreateViewEditPasswordDialog *dialog) {
                       shoot(dialog, QStringLiteral("entry_view"));
                       QTest::mouseClick(EntryDialogDriver::button(dialog, "editButton"), Qt::LeftButton);
                       shoot(dialog, QStringLiteral("entry_edit"));
                       // The username popup with its short list.
                       QLineEdit *user = EntryDialogDriver::line(dialog, "userEdit");
                       user->clear();
                       user->setFocus();
                       // Emitting the field's own signal asks for the list without typing. The
                       // casts hold only while userEdit is a LineEditWithCompletion, as line()
                       // looks it up as a plain QLineEdit.
                       emit static_cast<LineEditWithCompletion *>(user)->showShortList();
                       ScreenshotRun::settle(300);
                       shoot(dialog, QStringLiteral("entry_username_popup"));
                       // Hidden again so that it does not cover the next picture.
                       static_cast<LineEditWithCompletion *>(user)->completion()->popupWidget()->hide();
                       // Called by name through the meta-object system, so a renamed slot or a
                       // changed argument type shows up only at run time, as a warning.
                       QMetaObject::invokeMethod(dialog, "newCategorySelected", Q_ARG(int, 0));
                       ScreenshotRun::settle(300);
                       shoot(dialog, QStringLiteral("entry_new_category"));
                       if (auto *input = dialog->findChild<QInputDialog *>("newCategoryInput"))
                           input->reject();
                       // Ends the dialog's modal loop, which lets the trigger return and run()
                       // finish. The driver rejects a dialog by itself only after a failed test,
                       // so the steps have to close it here.
                       dialog->reject();
                   });
        driver.run([&] { page->showAddPasswordDialog(0); },
                   [&](CreateViewEditPasswordDialog *dialog) {
                       shoot(dialog, QStringLiteral("entry_create"));
                       // Where it opens over the main window: the whole screen.
                       ScreenshotRun::settle();
                       run.save(window->screen()->grabWindow(0), QStringLiteral("entry_create_screen"), dark);
                       QTest::keyClicks(EntryDialogDriver::line(dialog, "titleEdit"), QStringLiteral("Shop"));
                       QTest::keyClicks(EntryDialogDriver::line(dialog, "pwdEdit"), QStringLiteral("Made-up-42"));
                       // The strength meter shown, the fields where they were.
                       shoot(dialog, QStringLiteral("entry_create_strength"));
                       EntryDialogDriver::line(dialog, "userEdit")->setText(QString(257, QLatin1Char('u')));
                       shoot(dialog, QStringLiteral("entry_field_error"));
                       dialog->reject();
                   });
    }
    return 0;
}
