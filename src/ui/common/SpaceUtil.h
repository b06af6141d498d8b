#pragma once

#include <QPixmap>
#include <QRect>
#include <QString>

// The picture and the description of each type of safe, the warning picture and the folder icon file.
class SpaceUtil
{
public:
    // The icon of the type from the current colour mode's bundle; the warning picture for an unknown type.
    static QPixmap spaceIcon(const QString &type, const QRect &rect);
    static QPixmap warningPixmap(const QRect &rect);
    static QString folderIconPath();
    // The translated description; empty for every type but MAIL_IN.
    static QString spaceTypeDescription(const QString &type);

private:
    static QPixmap render(const QString &path, const QRect &rect);
};
