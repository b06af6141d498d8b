/*
 * Makes files, folders and renames last through fsync and reports a failed step as false;
 * writePrivateFile() rests on renameDurably(), and that on syncFolder().
 */
#include "FileSync.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {
bool syncDescriptor(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}
} // namespace

namespace FileSync {

bool syncFile(const QString &path)
{
    return syncDescriptor(path, O_RDONLY);
}

bool syncFolder(const QString &folder)
{
    return syncDescriptor(folder, O_RDONLY | O_DIRECTORY);
}

// The folder is synced after the rename, as only then does it hold the new entry. False can thus
// also mean that the file already stands at its new name.
bool renameDurably(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 &&
           syncFolder(QFileInfo(to).absolutePath());
}

bool writePrivateFile(const QString &path, const QByteArray &content)
{
    const QString fresh = path + QStringLiteral(".new");
    QFile file(fresh);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    // An older file of that name may have been wider open.
    bool written = file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) && file.write(content) == content.size() &&
                   file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    // The content is synced before the rename, so path holds either the earlier file or the whole
    // new one.
    written = written && renameDurably(fresh, path);
    if (!written)
        QFile::remove(fresh);
    return written;
}

} // namespace FileSync
