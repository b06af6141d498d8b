// Draws every page of the setup wizard as a new user's first login opens it, in the light and the dark mode,
// into PNG files.
// setupwizard_screenshots <folder> [language]
#include "LoginController.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "ScreenshotRun.h"
#include "TestApplication.h"
#include "WizardView.h"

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
            run.shoot(window, QStringLiteral("setup_wizard_page%1").arg(wizard->sequence().at(position)), dark);
        }
    }
    return 0;
}
