// Draws the password entry dialog as the user sees it, in the light and the dark mode, into PNG files: view,
// edit and create mode, a field error, the username popup and the new-category input.
// entry_dialog_screenshots <folder> [language]
#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QScreen>
#include <QTest>
#include <QThread>

#include <cstdio>

#include "EntryDialogDriver.h"
#include "LineEditWithCompletion.h"
#include "MouseSelectTableWidget.h"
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

// Grabs the screen around the widget, so that popups above it are in the picture too.
void shootScreen(QWidget *widget, const QString &folder, const QString &name, bool dark, const QString &language,
                 int extraHeight = 0)
{
    settle();
    const QRect frame = widget->frameGeometry();
    const QPixmap picture =
        widget->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height() + extraHeight);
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
    QStandardItemModel *model = fixture.model();
    const auto rowOf = [model](const QString &title) {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->item(row, 0)->text() == title)
                return row;
        return -1;
    };

    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        settle(300);
        const auto shoot = [&](QWidget *widget, const QString &name, int extra = 0) {
            shootScreen(widget, folder, name, dark, language, extra);
        };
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
                       emit static_cast<LineEditWithCompletion *>(user)->showShortList();
                       settle(300);
                       shoot(dialog, QStringLiteral("entry_username_popup"));
                       static_cast<LineEditWithCompletion *>(user)->completion()->popupWidget()->hide();
                       QMetaObject::invokeMethod(dialog, "newCategorySelected", Q_ARG(int, 0));
                       settle(300);
                       shoot(dialog, QStringLiteral("entry_new_category"));
                       if (auto *input = dialog->findChild<QInputDialog *>("newCategoryInput"))
                           input->reject();
                       dialog->reject();
                   });
        driver.run([&] { page->showAddPasswordDialog(0); },
                   [&](CreateViewEditPasswordDialog *dialog) {
                       shoot(dialog, QStringLiteral("entry_create"));
                       QTest::keyClicks(EntryDialogDriver::line(dialog, "titleEdit"), QStringLiteral("Shop"));
                       QTest::keyClicks(EntryDialogDriver::line(dialog, "pwdEdit"), QStringLiteral("Made-up-42"));
                       EntryDialogDriver::line(dialog, "userEdit")->setText(QString(257, QLatin1Char('u')));
                       shoot(dialog, QStringLiteral("entry_field_error"));
                       dialog->reject();
                   });
    }
    return 0;
}
