// Draws the suggest-password dialog with a memorizable and with a random password, and the strength
// indicator at each score, in the light and the dark mode, into PNG files:
// passwords_screenshots <folder> [language].
#include "ComboBox.h"
#include "PasswordStrengthIndicator.h"
#include "ScreenshotRun.h"
#include "SuggestPasswordDialog.h"
#include "TestApplication.h"

#include <QCheckBox>
#include <QDialog>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestApplication::loadBuiltInConfiguration();
    const ScreenshotRun run(argc, argv);
    // One password of each score, without a word list.
    const QStringList passwordOfScore = {QStringLiteral("password"), QStringLiteral("sommer2019"),
                                         QStringLiteral("kelvara"), QStringLiteral("mondschein"),
                                         QStringLiteral("qomvartux")};

    for (bool dark : {false, true}) {
        app.switchColorMode(dark);

        SuggestPasswordDialog memorizable;
        run.shoot(&memorizable, QStringLiteral("suggest_memorizable"), dark);

        SuggestPasswordDialog random;
        random.findChild<ComboBox *>(QStringLiteral("typeComboBox"))->setCurrentIndex(1);
        random.findChild<QCheckBox *>(QStringLiteral("numbersCheckBox"))->setChecked(true);
        random.findChild<QCheckBox *>(QStringLiteral("specialCharsCheckBox"))->setChecked(true);
        run.shoot(&random, QStringLiteral("suggest_random"), dark);

        for (int score = 0; score < passwordOfScore.size(); ++score) {
            // In a dialog, as the indicator is shown: the style sheets colour dialogs by mode.
            QDialog window;
            auto *layout = new QVBoxLayout(&window);
            layout->addWidget(new PasswordStrengthIndicator(&window, passwordOfScore.at(score)));
            window.resize(380, 40);
            run.shoot(&window, QStringLiteral("indicator_score%1").arg(score), dark);
        }
    }
    return 0;
}
