/*
 * Locates the dump folder and makes it ready for use. The location depends on Qt's organisation
 * and application names, so those must be set before dumpFolder is called.
 */
#include "CrashDumpFolder.h"

#include "PrivateFile.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace halvorn::crash {

QString dumpFolder()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::CacheLocation);
    // With no cache location the result is an empty string, which ensurePathExists rejects.
    return locations.isEmpty() ? QString() : locations.first();
}

bool ensurePathExists(const QString &path)
{
    const QByteArray local = path.toLocal8Bit();
    const QFileInfo info(path);
    // An existing path may still be a plain file; the folder test below catches that.
    if (info.exists()) {
        qDebug("halvorn::crash::ensurePathExists: Dump location: %s", local.constData());
    } else if (path.isEmpty() || !PrivateFile::ensureFolder(path)) {
        qWarning("halvorn::crash::ensurePathExists: Failed to create dump directory (%s)", local.constData());
        return false;
    } else {
        qDebug("halvorn::crash::ensurePathExists: Created dump location: %s", local.constData());
    }
    // QFileInfo caches what it has read, so a new object is needed to see a folder that was
    // created just now.
    const QFileInfo created(path);
    if (!created.isDir()) {
        qWarning("halvorn::crash::ensurePathExists: Dump location is not a directory (%s)", local.constData());
        return false;
    }
    if (!created.isWritable()) {
        qWarning("halvorn::crash::ensurePathExists: Dump location is not a writable (%s)", local.constData());
        return false;
    }
    return true;
}

} // namespace halvorn::crash
