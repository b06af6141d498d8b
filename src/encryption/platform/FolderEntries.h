#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <ctime>

// Folders read entry by entry with every failure reported: a listing that drops a read error, or an
// entry that is listed but cannot be looked up, would make a short copy look complete.
namespace FolderEntries {

// What a write to an entry changes: its size and its modification time, in nanoseconds. A folder's
// modification time changes when an entry is added to it, removed or renamed.
struct Stamp
{
    qint64 size = -1; // -1: the entry could not be looked up
    qint64 modifiedNs = 0;
    bool operator==(const Stamp &other) const { return size == other.size && modifiedNs == other.modifiedNs; }
    bool operator!=(const Stamp &other) const { return !(*this == other); }
};

struct Entry
{
    enum Kind { File, Folder, Other }; // Other: a link or a special file
    QString name;
    QByteArray nameBytes; // the name as the folder holds it, for the calls relative to the folder
    Kind kind = Other;
    Stamp stamp; // as the listing found it
    std::timespec accessed{};
    std::timespec modified{};
};

// The entries of the folder but for "." and "..", in the order the folder gives them. Throws
// std::runtime_error when the folder cannot be opened or read, or an entry's status cannot be read.
QList<Entry> list(const QString &folder);
// The same for the folder open at the descriptor, which stays open; the path names it in the errors.
QList<Entry> list(int folderFd, const QString &folder);

// A folder opened for listing and for the calls relative to it; -1 with errno set when it cannot be. The
// entry of a folder is opened without following a link put in its place.
int openFolder(const QString &path);
int openChildFolder(int parentFd, const QByteArray &name);

// Closes a descriptor when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The stamp of the entry at the path, a link not followed; size -1 when it cannot be looked up.
Stamp stampOf(const QString &path);

// The number of entries at every depth below the folder, links not followed; throws as list does.
qint64 countBelow(const QString &folder);
// The folders and files at every depth below the folder open at the descriptor, the folder itself counted
// as one; links and special files are left out. Throws as list does.
qint64 countFoldersAndFiles(int folderFd, const QString &folder);

// Writes everything on the folder's file system to the disk; false when that failed.
bool flushFileSystem(const QString &folder);

} // namespace FolderEntries
