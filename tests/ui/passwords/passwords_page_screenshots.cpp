// Draws the passwords page as the user sees it, in the light and the dark mode, into PNG files: the table,
// a hover button, the open safe selector, and the lock overlay's password, error, biometric and countdown
// pages. passwords_page_screenshots <folder> [language]
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <cstdio>

#include "LockedOverlay.h"
#include "LockedOverlayContext.h"
#include "LockedOverlayForm.h"
#include "PasswordsPageFixture.h"
#include "ScreenshotRun.h"
#include "TestApplication.h"

// Each colour mode takes the same page through the table, the two selectors and the pages of the
// lock overlay. A pass has to end unlocked, because the next one starts with a picture of the
// table. A window that is not ready or a failed login ends the program with 1 and a message on
// standard error.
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
    QTableView *table = fixture.table();

    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        window->show();
        window->activateWindow();
        ScreenshotRun::settle(300);
        run.shootScreen(window, QStringLiteral("passwords_page"), dark);

        // The hover button of a user name, then the disabled edit button of a restricted viewer's entry.
        const auto hover = [&](const QString &title, int column, const QString &name) {
            // The row is searched by title, so the picture does not depend on the sorting; the
            // title has to be in the table for the index to be valid.
            int row = 0;
            while (row < table->model()->rowCount() && table->model()->index(row, 0).data().toString() != title)
                ++row;
            const QModelIndex index = table->model()->index(row, column);
            QTest::mouseMove(table->viewport(), table->visualRect(index).center());
            ScreenshotRun::settle(300);
            run.shootScreen(window, name, dark);
            // Moves the pointer on to column 6 of the same row, so that it has left the pictured
            // cell before the next picture.
            QTest::mouseMove(table->viewport(), table->visualRect(index.siblingAtColumn(6)).center());
            ScreenshotRun::settle(100);
        };
        hover(QStringLiteral("Router"), 1, QStringLiteral("passwords_hover_copy"));
        hover(QStringLiteral("Wiki"), 0, QStringLiteral("passwords_hover_restricted"));

        auto *safes = page->findChild<QComboBox *>(QStringLiteral("safesComboBox"));
        safes->showPopup();
        run.shootScreen(window, QStringLiteral("passwords_safe_selector"), dark);
        safes->hidePopup();
        auto *categories = page->findChild<QComboBox *>(QStringLiteral("categoriesComboBox"));
        categories->showPopup();
        run.shootScreen(window, QStringLiteral("passwords_category_selector"), dark);
        categories->hidePopup();

        // Locks at once instead of waiting for a timeout; the overlay's form and its context are
        // then switched from page to page by hand.
        page->lockImmediate();
        LockedOverlayForm *form = page->lockedOverlay()->form();
        form->context()->usePassword();
        run.shootScreen(window, QStringLiteral("lock_password"), dark);
        QLineEdit *edit = form->passwordLineEdit();
        // A wrong password sent with Return leads to the error page, and the wait gives the answer
        // time to arrive before the picture.
        QTest::keyClicks(edit, QStringLiteral("not my password"));
        QTest::keyClick(edit, Qt::Key_Return);
        ScreenshotRun::settle(800);
        run.shootScreen(window, QStringLiteral("lock_error"), dark);
        form->context()->useBiometric();
        run.shootScreen(window, QStringLiteral("lock_biometric"), dark);
        // The countdown state is put in place directly, so the picture needs no failed prompts to
        // get there.
        form->context()->transitionTo(new CountdownBiometric(95));
        run.shootScreen(window, QStringLiteral("lock_countdown"), dark);
        form->context()->biometricNotAvailable();
        run.shootScreen(window, QStringLiteral("lock_biometric_not_possible"), dark);

        // Unlocked again for the next mode.
        form->context()->usePassword();
        // keyClicks() adds to what the field holds, so anything left from the wrong password above
        // has to go before the right one is typed.
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(MainWindowFixture::password));
        QTest::keyClick(edit, Qt::Key_Return);
        // Gives the unlocking time to finish before the next mode shows the table or the window is
        // destroyed.
        ScreenshotRun::settle(1200);
    }
    return 0;
}
