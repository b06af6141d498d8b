#include "DatabaseFilePermissions.h"

#include <QFile>

namespace DatabaseFilePermissions {

bool createPrivateFileIfMissing(const QString &path)
{
    if (QFile::exists(path)) {
        return true;
    }
    QFile file(path);
    // NewOnly fails rather than truncating when another process created the file meanwhile.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, privatePermissions)) {
        return QFile::exists(path);
    }
    file.close();
    return true;
}

} // namespace DatabaseFilePermissions
