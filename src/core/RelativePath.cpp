/*
 * Checks relative paths and joins them to a root, working on the text alone without touching the
 * disk. underRoot relies on isClean for the relative part and then tests the joined result.
 */
#include "RelativePath.h"

#include <QDir>
#include <QStringList>

bool RelativePath::isClean(const QString &path)
{
    if (path.contains(QChar(0)) || path.contains(QLatin1Char('\\')))
        return false;
    const QString rest = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    if (rest.isEmpty())
        return false;
    // split keeps empty parts, so "a//b", "a/" and "//a" all fail here, while "/a/b" passes as "a"
    // and "b".
    for (const QString &component : rest.split(QLatin1Char('/'))) {
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
            return false;
    }
    return true;
}

QString RelativePath::underRoot(const QString &root, const QString &relative)
{
    if (root.isEmpty() || !isClean(relative))
        return QString();
    const QString cleanRoot = QDir::cleanPath(root);
    const QString rest = relative.startsWith(QLatin1Char('/')) ? relative.mid(1) : relative;
    const QString joined = QDir::cleanPath(cleanRoot + QLatin1Char('/') + rest);
    // Checked again on the result, so no way of writing the root can let it leave.
    const QString inside = cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot : cleanRoot + QLatin1Char('/');
    // The slash at the end of inside matters: "/data/safe2" starts with "/data/safe" but not with
    // "/data/safe/". Equal sizes would mean the root itself.
    if (!joined.startsWith(inside) || joined.size() == inside.size())
        return QString();
    return joined;
}
