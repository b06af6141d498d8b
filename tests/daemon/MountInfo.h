/*
 * Tells a test whether a folder is a mount point and whether this process may read and write the
 * FUSE device.
 */
#pragma once

#include <QDir>
#include <QFile>

#include <unistd.h>

// True when a file system is mounted at path, as /proc/self/mountinfo tells.
inline bool isMounted(const QString &path)
{
    QFile mounts("/proc/self/mountinfo");
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = QFile::encodeName(QDir::cleanPath(path));
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Field 4, counted from 0, is the mount point; the size check skips the empty piece after
        // the last line feed.
        if (fields.size() > 4 && fields.at(4) == wanted)
            return true;
    }
    return false;
}

inline bool fuseAvailable()
{
    return ::access("/dev/fuse", R_OK | W_OK) == 0;
}
