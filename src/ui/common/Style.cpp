/*
 * Assembles the application's look from the configuration tree and the built-in resources.
 * buildStyleSheet reads the sheets, fills in the colours of one mode and joins the result; install
 * applies that text, then sets the link colour and registers the fonts. ClientConfig must exist
 * with its tree loaded before either is called, as both use it without a check. A change of mode
 * takes another install with the other flag.
 */
#include "Style.h"

#include "ClientConfig.h"
#include "ConfigManager.h"
#include "VariableExpander.h"
#include "platform/DesktopIconTheme.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QPalette>

const QStringList &Style::baseSheetNames()
{
    static const QStringList names{QStringLiteral("forms"),
                                   QStringLiteral("mainwindow"),
                                   QStringLiteral("dialogs"),
                                   QStringLiteral("views/loginview"),
                                   QStringLiteral("views/passwordsview"),
                                   QStringLiteral("views/synchistoryview"),
                                   QStringLiteral("views/filesyncsettingsview"),
                                   QStringLiteral("views/mainsettingsview"),
                                   QStringLiteral("views/mainfilesafeview"),
                                   QStringLiteral("views/advancedstoragelocationview")};
    return names;
}

QString Style::buildStyleSheet(bool light)
{
    ConfigManager *tree = ClientConfig::instance()->config;
    const VariableExpander colours(tree->subConfig(QStringLiteral("colors"))
                                       .subConfig(light ? QStringLiteral("light") : QStringLiteral("dark"))
                                       .toStringMap());

    // A copy, so that the shared list of base names does not grow with the brand's entries.
    QStringList names = baseSheetNames();
    const QJsonArray brandSheets = tree->readArray(QStringLiteral("styles"));
    // The brand's sheets go last because, between rules of equal specificity, the later one wins;
    // that lets a brand override the base.
    for (const QJsonValue &name : brandSheets)
        names.append(name.toString());

    QStringList sheets;
    for (const QString &name : std::as_const(names)) {
        // The name may contain a folder: "views/loginview" becomes
        // ":/res/style/views/loginview.qss".
        QFile file(QStringLiteral(":/res/style/%1.qss").arg(name));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("Style::install: cannot open style sheet: %s", qPrintable(name));
            // One sheet that cannot be opened is left out, and the others still apply.
            continue;
        }
        qDebug() << "Style::install: Reading style sheet file" << name + QStringLiteral(".qss");
        // The bytes are read as Latin-1, one character each, so a sheet saved as UTF-8 must keep
        // to ASCII or its other characters come out garbled.
        sheets.append(colours.expand(QString::fromLatin1(file.readAll())));
    }
    return sheets.join(QLatin1Char('\n'));
}

void Style::install(QApplication *application, bool light)
{
    ConfigManager *tree = ClientConfig::instance()->config;
    qDebug() << "Style::install brand:" << ClientConfig::instance()->brand << "mode:" << (light ? "light" : "dark");
    DesktopIconTheme::install();
    application->setStyleSheet(buildStyleSheet(light));

    // Style sheets have no say over the colour of links in rich text; the palette has.
    const QString linkColour = tree->subConfig(QStringLiteral("colors"))
                                   .subConfig(light ? QStringLiteral("light") : QStringLiteral("dark"))
                                   .readString(QStringLiteral("HYPERLINK"));
    // Starts from the current palette so that only the link role changes.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Link, QColor::fromString(linkColour));
    QApplication::setPalette(palette);

    // Registers the listed fonts for this process, which makes their families available by name
    // without installing them on the system.
    const QJsonArray fonts = tree->readArray(QStringLiteral("fonts"));
    for (const QJsonValue &font : fonts)
        QFontDatabase::addApplicationFont(QStringLiteral(":/res/fonts/%1.ttf").arg(font.toString()));
}
