#include "DeepLinks.h"

namespace {
// Main thread only, like everything that reads or writes it.
QString &pendingPath()
{
    static QString path;
    return path;
}
} // namespace

void DeepLinks::setPendingDeepLinkPath(const QString &path)
{
    pendingPath() = path;
}

QString DeepLinks::pendingDeepLinkPath()
{
    return pendingPath();
}
