// Draws the message box as the user sees it, in the light and the dark mode, into PNG files.
#include "BrandingTranslator.h"
#include "ClientConfig.h"
#include "DarkModeHandler.h"
#include "MessageBoxDialog.h"
#include "SafetyNoticeFactory.h"
#include "TestApplication.h"

#include <QDir>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {
void shoot(QWidget *box, const QString &path)
{
    box->show();
    box->activateWindow();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const QPixmap shot = box->grab();
    if (!shot.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
    box->close();
}
} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    ConfigManager *tree = TestApplication::loadBuiltInConfiguration();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const QString language = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("en");
    QDir().mkpath(folder);
    BrandingTranslator::installForLanguageList(tree, {language});

    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");

        SafetyNoticeFactory notice;
        QDialog *warning = notice.createNotice(nullptr);
        shoot(warning, QStringLiteral("%1/messagebox_warning_%2_%3.png").arg(folder, mode, language));
        delete warning;

        QPointer<MessageBoxDialog> info = MessageBoxDialog::createInformation(
            nullptr, QStringLiteral("Kelvara"), QString(),
            {QStringLiteral("Your files are synchronised."),
             QStringLiteral("Read more in the [help center](https://help.kelvara.example).")},
            IMessageBoxDialog::StandardButton::Ok);
        shoot(info, QStringLiteral("%1/messagebox_information_%2_%3.png").arg(folder, mode, language));
        delete info;

        QPointer<MessageBoxDialog> question = MessageBoxDialog::createCritical(
            nullptr, QStringLiteral("Kelvara"), QStringLiteral("Delete many files online?"),
            {QStringLiteral("1,204 files were deleted in your local folder \"Projects\"."),
             QStringLiteral("Do you want to delete them in the safe as well?")},
            IMessageBoxDialog::StandardButton::Continue | IMessageBoxDialog::StandardButton::Cancel);
        shoot(question, QStringLiteral("%1/messagebox_critical_%2_%3.png").arg(folder, mode, language));
        delete question;
    }
    return 0;
}
