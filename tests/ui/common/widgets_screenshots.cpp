// Draws the progress box, the unlock dialog and the about box as the user sees them, in the light and the
// dark mode, into PNG files: widgets_screenshots <folder> [language].
#include "AboutDialog.h"
#include "BrandingTranslator.h"
#include "ClientConfig.h"
#include "CounterDialog.h"
#include "DarkModeHandler.h"
#include "TestApplication.h"
#include "UnlockWithPasswordDialog.h"

#include <QDir>
#include <QLineEdit>
#include <QThread>

#include <cstdio>

namespace {
void settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

void save(QWidget *widget, const QString &path)
{
    settle();
    const QPixmap shot = widget->grab();
    if (!shot.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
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
        const QString suffix = QStringLiteral("%1_%2.png").arg(mode, language);

        CounterDialog::showCounter(
            QCoreApplication::translate("DravoDatabase",
                                        "To make data storage even more secure, the database is re&#8209;encrypted on "
                                        "your device. This process occurs once only and may take some time. Please do "
                                        "not interrupt the update."),
            QCoreApplication::translate("DravoDatabase", "New database encryption"), true, true);
        CounterDialog::updateCounter(42, 100);
        save(CounterDialog::instance(), QStringLiteral("%1/progressbox_%2").arg(folder, suffix));
        CounterDialog::instance()->on_hide();

        UnlockWithPasswordDialog unlock;
        unlock.setErrorVisible(true);
        unlock.show();
        unlock.findChild<QLineEdit *>()->setText(QStringLiteral("secret"));
        save(&unlock, QStringLiteral("%1/unlock_%2").arg(folder, suffix));
        unlock.close();

        AboutDialog *about = AboutDialog::instance();
        about->show();
        save(about, QStringLiteral("%1/about_%2").arg(folder, suffix));
        about->close();
    }
    return 0;
}
