// Draws the message box as the user sees it, in the light and the dark mode, into PNG files.
#include "ClientConfig.h"
#include "DarkModeHandler.h"
#include "MessageBoxDialog.h"
#include "SafetyNoticeFactory.h"
#include "ScreenshotRun.h"
#include "TestApplication.h"

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestApplication::loadBuiltInConfiguration();
    // Needs the application object above. It installs the translators, so it has to come before
    // the first box, whose texts are looked up while it is built.
    const ScreenshotRun run(argc, argv);

    for (bool dark : {false, true}) {
        // Switched before the boxes are made, so that they are built in the mode they are drawn
        // in. With no arguments the first picture is messagebox_warning_light_en.png.
        app.switchColorMode(dark);

        SafetyNoticeFactory notice;
        QDialog *warning = notice.createNotice(nullptr);
        run.shoot(warning, QStringLiteral("messagebox_warning"), dark);
        delete warning;

        QPointer<MessageBoxDialog> info = MessageBoxDialog::createInformation(
            nullptr, QStringLiteral("Kelvara"), QString(),
            {QStringLiteral("Your files are synchronised."),
             QStringLiteral("Read more in the [help center](https://help.kelvara.example).")},
            IMessageBoxDialog::StandardButton::Ok);
        run.shoot(info, QStringLiteral("messagebox_information"), dark);
        // The box has no parent and shoot() only closes it. Should closing already have destroyed
        // it, the QPointer is null and the delete does nothing.
        delete info;

        QPointer<MessageBoxDialog> question = MessageBoxDialog::createCritical(
            nullptr, QStringLiteral("Kelvara"), QStringLiteral("Delete many files online?"),
            {QStringLiteral("1,204 files were deleted in your local folder \"Projects\"."),
             QStringLiteral("Do you want to delete them in the safe as well?")},
            IMessageBoxDialog::StandardButton::Continue | IMessageBoxDialog::StandardButton::Cancel);
        run.shoot(question, QStringLiteral("messagebox_critical"), dark);
        delete question;
    }
    return 0;
}
