#include "DesktopIconTheme.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>

namespace {
// The theme every freedesktop theme inherits from last: naming only it means no theme was chosen.
const QString fallbackTheme = QStringLiteral("hicolor");

// The icon folders of the data folders ($XDG_DATA_HOME and $XDG_DATA_DIRS), which Qt leaves out of its search
// paths when no desktop platform theme runs.
QStringList dataIconFolders()
{
    return QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                     QStandardPaths::LocateDirectory);
}

bool themeIsInstalled(const QStringList &searchPaths, const QString &theme)
{
    for (const QString &folder : searchPaths) {
        if (QFileInfo::exists(QDir(folder).filePath(theme + QStringLiteral("/index.theme"))))
            return true;
    }
    return false;
}
} // namespace

const QString &DesktopIconTheme::preferredTheme()
{
    static const QString theme = QStringLiteral("Adwaita");
    return theme;
}

void DesktopIconTheme::install()
{
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != fallbackTheme)
        return;
    QStringList searchPaths = QIcon::themeSearchPaths();
    for (const QString &folder : dataIconFolders()) {
        if (!searchPaths.contains(folder))
            searchPaths.append(folder);
    }
    if (!themeIsInstalled(searchPaths, preferredTheme())) {
        qWarning("DesktopIconTheme::install: no icon theme named by the desktop and %s is not installed",
                 qPrintable(preferredTheme()));
        return;
    }
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(preferredTheme());
    qInfo("DesktopIconTheme::install: icon theme %s", qPrintable(preferredTheme()));
}
