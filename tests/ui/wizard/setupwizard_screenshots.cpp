// Draws every page of the setup wizard as a new user's first login opens it, in the light and the dark mode,
// into PNG files; a page taller than the window is drawn a second time scrolled to its end, and the first and
// the last page once more with the pointer on their Next and Finish buttons.
// setupwizard_screenshots <folder> [language]
#include "LoginController.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "ScreenshotRun.h"
#include "TestApplication.h"
#include "WizardView.h"

#include <QCursor>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <cstdio>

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
    fixture.service().fileSafes().addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Team Projects"));
    fixture.service().fileSafes().addSafe(QStringLiteral("INBOX"), QStringLiteral("Inbox"));
    MainWindow *window = fixture.window();
    window->resize(1100, 720);
    // Each mode as a first login in it shows the wizard: the login comes after the switch.
    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        if (fixture.login()->isLoggedIn() && !fixture.logOut())
            return 1;
        fixture.forgetStoredSafes();
        if (!fixture.logInWithConsent(false) || !fixture.waitForPage(2) || !window->wizardView()) {
            std::fprintf(stderr, "the first login did not open the wizard\n");
            return 1;
        }
        WizardView *wizard = window->wizardView();
        for (int position = 0; position < wizard->sequence().size(); ++position) {
            wizard->setPageId(position);
            const QString name = QStringLiteral("setup_wizard_page%1").arg(wizard->sequence().at(position));
            run.shoot(window, name, dark);
            auto *stack = wizard->findChild<QStackedWidget *>(QStringLiteral("wizViewStack"));
            auto *page = qobject_cast<QScrollArea *>(stack->currentWidget());
            QScrollBar *bar = page ? page->verticalScrollBar() : nullptr;
            if (bar && bar->maximum() > 0) {
                bar->setValue(bar->maximum());
                run.shoot(window, name + QStringLiteral("_end"), dark);
                bar->setValue(0);
            }
            // The button that goes on, hovered.
            if (position == 0 || position + 1 == wizard->sequence().size()) {
                auto *onward = wizard->findChild<QPushButton *>(position == 0 ? QStringLiteral("nextButton")
                                                                              : QStringLiteral("finishButton"));
                window->show();
                window->activateWindow();
                ScreenshotRun::settle();
                QTest::mouseMove(onward, onward->rect().center());
                QCursor::setPos(onward->mapToGlobal(onward->rect().center()));
                ScreenshotRun::settle(400);
                run.save(window->grab(), name + QStringLiteral("_hover"), dark);
                QCursor::setPos(QPoint(0, 0));
                ScreenshotRun::settle();
            }
        }
    }
    return 0;
}
