#include "PathEncryptor.h"

void PathEncryptor::tryToCleanup(const QStringList &paths)
{
    Q_UNUSED(paths);
}
