// Draws the reset's dialogs in the light and the dark mode into PNG files: the question before a settings
// reset and the login-not-possible dialog with its list of safes.
// wizard_screenshots <folder> [language]
#include "ForgetCredentialsConfirmationDialog.h"
#include "ResetDialog.h"
#include "ScreenshotRun.h"
#include "SyncSetting.h"
#include "TestApplication.h"

#include <QCheckBox>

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
        app.switchColorMode(dark);
        ForgetCredentialsConfirmationDialog question;
        run.shoot(&question, QStringLiteral("reset_confirmation"), dark);
        question.findChild<QCheckBox *>(QStringLiteral("checkBox"))->setChecked(true);
        run.shoot(&question, QStringLiteral("reset_confirmation_files_too"), dark);

        ResetDialog reset;
        reset.setSafes(safes);
        run.shoot(&reset, QStringLiteral("login_not_possible"), dark);
    }
    return 0;
}
