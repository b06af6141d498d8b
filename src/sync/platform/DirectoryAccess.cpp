/*
 * Asks the kernel through access(), which judges by the real user ID.
 */
#include "DirectoryAccess.h"

#include <QFile>

#include <unistd.h>

bool canListDirectory(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), R_OK | X_OK) == 0;
}
