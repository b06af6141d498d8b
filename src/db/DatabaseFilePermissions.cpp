#include "DatabaseFilePermissions.h"

#include "PrivateFile.h"

#include <QFile>
#include <QFileInfo>

namespace DatabaseFilePermissions {

bool createPrivateFileIfMissing(const QString &path)
{
    if (QFile::exists(path)) {
        return true;
    }
    // On a fresh account the configuration folder may not exist yet.
    PrivateFile::ensureFolder(QFileInfo(path).absolutePath());
    QFile file(path);
    // NewOnly fails rather than truncating when another process created the file meanwhile.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, privatePermissions)) {
        return QFile::exists(path);
    }
    file.close();
    return true;
}

} // namespace DatabaseFilePermissions
