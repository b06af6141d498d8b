#pragma once

#include <QString>
#include <QtGlobal>

// One state of a directory entry as lstat sees it: which file it is (device and inode), its size and
// its modification time. Taken again, the stamp differs when the file was written, touched, replaced
// or removed in between.
struct FileStamp
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeNsecs = 0;

    static FileStamp of(const QString &path);

    qint64 mtimeMsecs() const { return mtimeNsecs / 1000000; }
    // Both name the same file, under whatever names.
    bool isSameFile(const FileStamp &other) const
    {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
    bool operator==(const FileStamp &other) const
    {
        return exists == other.exists &&
               (!exists || (isSameFile(other) && size == other.size && mtimeNsecs == other.mtimeNsecs));
    }
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};
