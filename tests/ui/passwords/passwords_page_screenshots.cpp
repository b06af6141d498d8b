// Draws the passwords page as the user sees it, in the light and the dark mode, into PNG files: the table,
// a hover button, the open safe selector, and the lock overlay's password, error, biometric and countdown
// pages. passwords_page_screenshots <folder> [language]
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QThread>

#include <cstdio>

#include "LockedOverlay.h"
#include "LockedOverlayContext.h"
#include "LockedOverlayForm.h"
#include "PasswordsPageFixture.h"
#include "ScreenshotRun.h"
#include "TestApplication.h"

namespace {
void settle(int milliseconds = 200)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

// Grabs the window from the screen, so that popups above it are in the picture too; the window stays open.
void shootScreen(QWidget *window, const QString &folder, const QString &name, bool dark, const QString &language)
{
    settle();
    const QRect frame = window->frameGeometry();
    const QPixmap picture = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString path = QStringLiteral("%1/%2_%3_%4.png")
                             .arg(folder, name, dark ? QStringLiteral("dark") : QStringLiteral("light"), language);
    if (!picture.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}
} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    const ScreenshotRun run(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const QString language = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("en");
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
    fixture.window->window()->refreshTimer()->stop();
    PasswordsView *page = fixture.page();
    QTableView *table = fixture.table();

    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        window->show();
        window->activateWindow();
        settle(300);
        shootScreen(window, folder, QStringLiteral("passwords_page"), dark, language);

        // The hover button of a user name, then the disabled edit button of a restricted viewer's entry.
        const auto hover = [&](const QString &title, int column, const QString &name) {
            int row = 0;
            while (row < table->model()->rowCount() && table->model()->index(row, 0).data().toString() != title)
                ++row;
            const QModelIndex index = table->model()->index(row, column);
            QTest::mouseMove(table->viewport(), table->visualRect(index).center());
            settle(300);
            shootScreen(window, folder, name, dark, language);
            QTest::mouseMove(table->viewport(), table->visualRect(index.siblingAtColumn(6)).center());
            settle(100);
        };
        hover(QStringLiteral("Router"), 1, QStringLiteral("passwords_hover_copy"));
        hover(QStringLiteral("Wiki"), 0, QStringLiteral("passwords_hover_restricted"));

        auto *safes = page->findChild<QComboBox *>(QStringLiteral("safesComboBox"));
        safes->showPopup();
        shootScreen(window, folder, QStringLiteral("passwords_safe_selector"), dark, language);
        safes->hidePopup();
        auto *categories = page->findChild<QComboBox *>(QStringLiteral("categoriesComboBox"));
        categories->showPopup();
        shootScreen(window, folder, QStringLiteral("passwords_category_selector"), dark, language);
        categories->hidePopup();

        page->lockImmediate();
        LockedOverlayForm *form = page->lockedOverlay()->form();
        form->context()->usePassword();
        shootScreen(window, folder, QStringLiteral("lock_password"), dark, language);
        QLineEdit *edit = form->passwordLineEdit();
        QTest::keyClicks(edit, QStringLiteral("not my password"));
        QTest::keyClick(edit, Qt::Key_Return);
        settle(800);
        shootScreen(window, folder, QStringLiteral("lock_error"), dark, language);
        form->context()->useBiometric();
        shootScreen(window, folder, QStringLiteral("lock_biometric"), dark, language);
        form->context()->transitionTo(new CountdownBiometric(95));
        shootScreen(window, folder, QStringLiteral("lock_countdown"), dark, language);
        form->context()->biometricNotAvailable();
        shootScreen(window, folder, QStringLiteral("lock_biometric_not_possible"), dark, language);

        // Unlocked again for the next mode.
        form->context()->usePassword();
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(MainWindowFixture::password));
        QTest::keyClick(edit, Qt::Key_Return);
        settle(1200);
    }
    return 0;
}
