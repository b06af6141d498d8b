/*
 * Lists and counts folder entries through system calls, so that a read that fails halfway shows as
 * an error and not as a shorter list. Both counts recurse over list, which throws through fail.
 * The openers and stampOf do not throw: they hand back -1 or a stamp with size -1 for the caller
 * to test.
 */
#include "FolderEntries.h"

#include "FolderListing.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderEntries {
namespace {
Stamp stampFrom(const struct stat &status)
{
    // Seconds and the nanosecond part join into one number: 5 s and 20 ns give 5000000020.
    return Stamp{qint64(status.st_size), qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

[[noreturn]] void fail(const char *what, const QString &path, int error)
{
    throw std::runtime_error(std::string(what) + " " + QFile::encodeName(path).toStdString() + ": " +
                             std::strerror(error));
}
} // namespace

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int openChildFolder(int parentFd, const QByteArray &name)
{
    return ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int openFolder(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

QList<Entry> list(const QString &folder)
{
    const Descriptor opened(openFolder(folder));
    if (!opened.isOpen())
        fail("cannot open the folder", folder, errno);
    return list(opened.get(), folder);
}

QList<Entry> list(int folderFd, const QString &folder)
{
    FolderListing listing(folderFd);
    if (!listing.isOpen())
        fail("cannot open the folder", folder, errno);
    QList<Entry> entries;
    while (const dirent *found = listing.next()) {
        // Looked up one by one: a name the folder lists but cannot find is a damaged entry.
        struct stat status;
        if (::fstatat(folderFd, found->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            fail("cannot look up an entry of", folder, errno);
        Entry entry;
        entry.nameBytes = QByteArray(found->d_name);
        entry.name = QFile::decodeName(entry.nameBytes);
        entry.kind = S_ISREG(status.st_mode) ? Entry::File : S_ISDIR(status.st_mode) ? Entry::Folder : Entry::Other;
        entry.stamp = stampFrom(status);
        entry.accessed = status.st_atim;
        entry.modified = status.st_mtim;
        entries.append(entry);
    }
    // The loop ends at the end of the folder and on a read error alike, so the error is asked for
    // afterwards; without this a cut-off listing would pass as whole.
    if (listing.error() != 0)
        fail("cannot read the folder", folder, listing.error());
    return entries;
}

Stamp stampOf(const QString &path)
{
    struct stat status;
    // Two entries that cannot be looked up compare equal, so equal stamps mean an unchanged entry
    // only when the size is not -1.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return Stamp{};
    return stampFrom(status);
}

qint64 countBelow(const QString &folder)
{
    qint64 count = 0;
    for (const Entry &entry : list(folder)) {
        ++count;
        if (entry.kind == Entry::Folder)
            count += countBelow(folder + QLatin1Char('/') + entry.name);
    }
    return count;
}

qint64 countFoldersAndFiles(int folderFd, const QString &folder)
{
    // Starting at one counts the folder itself, even when it is empty. A folder with one file and
    // a subfolder holding one file gives 1 + 1 + 2 = 4, where countBelow gives 3.
    qint64 count = 1;
    for (const Entry &entry : list(folderFd, folder)) {
        if (entry.kind == Entry::File) {
            ++count;
        } else if (entry.kind == Entry::Folder) {
            const QString path = folder + QLatin1Char('/') + entry.name;
            // Opened by name from the parent's descriptor, so renaming a folder further up does
            // not lead the walk elsewhere. The parent stays open during the recursion, so deep
            // trees hold many descriptors.
            const Descriptor child(openChildFolder(folderFd, entry.nameBytes));
            if (!child.isOpen())
                fail("cannot open the folder", path, errno);
            count += countFoldersAndFiles(child.get(), path);
        }
    }
    return count;
}

bool flushFileSystem(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::syncfs(fd) == 0;
    ::close(fd);
    return flushed;
}

} // namespace FolderEntries
