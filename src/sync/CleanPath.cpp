/*
 * Checks the parts between slashes in one pass, without copying any text.
 */
#include "CleanPath.h"

#include <QLatin1String>

bool isCleanPath(QStringView path)
{
    qsizetype start = 0;
    while (true) {
        qsizetype end = path.indexOf(QLatin1Char('/'), start);
        if (end < 0)
            end = path.size();
        const QStringView part = path.mid(start, end - start);
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
        if (end == path.size())
            return true;
        // For "a/" this sets start to the path's size, so the next part is empty and the path is
        // refused.
        start = end + 1;
    }
}
