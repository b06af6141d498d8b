// Draws the progress box, the unlock dialog and the about box as the user sees them, in the light and the
// dark mode, into PNG files: widgets_screenshots <folder> [language].
#include "AboutDialog.h"
#include "CounterDialog.h"
#include "ScreenshotRun.h"
#include "TestApplication.h"
#include "UnlockWithPasswordDialog.h"

#include <QLineEdit>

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
        CounterDialog::instance()->on_hide();

        UnlockWithPasswordDialog unlock;
        unlock.setErrorVisible(true);
        unlock.findChild<QLineEdit *>()->setText(QStringLiteral("secret"));
        run.shoot(&unlock, QStringLiteral("unlock"), dark);

        AboutDialog *about = AboutDialog::instance();
        run.shoot(about, QStringLiteral("about"), dark);
    }
    return 0;
}
