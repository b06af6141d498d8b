#include "FileCopy.h"

#include "platform/FolderEntries.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileCopy {
namespace {
// Large enough that a copy through the mounted drive costs few calls.
constexpr qsizetype blockSize = 1024 * 1024;

// Reads until the buffer is full or the file ends, which sets ended; -1 on an error.
ssize_t readBlock(int fd, char *buffer, qsizetype size, bool &ended)
{
    qsizetype got = 0;
    while (got < size) {
        const ssize_t read = ::read(fd, buffer + got, size_t(size - got));
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (read == 0) {
            ended = true;
            break;
        }
        got += read;
    }
    return got;
}

bool writeAll(int fd, const char *bytes, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

bool sameContent(int first, int second, Buffer &buffer)
{
    struct stat firstStatus;
    struct stat secondStatus;
    if (::fstat(first, &firstStatus) != 0 || ::fstat(second, &secondStatus) != 0 ||
        firstStatus.st_size != secondStatus.st_size)
        return false;
    // Half the buffer for each side.
    const qsizetype half = buffer.size() / 2;
    char *one = buffer.data();
    char *other = buffer.data() + half;
    bool ended = false;
    bool otherEnded = false;
    for (;;) {
        const ssize_t read = readBlock(first, one, half, ended);
        const ssize_t readOther = readBlock(second, other, half, otherEnded);
        if (read < 0 || read != readOther || std::memcmp(one, other, size_t(read)) != 0)
            return false;
        if (read == 0 || (ended && otherEnded))
            return true;
    }
}

// An existing target is kept only when it holds what the source holds.
Result keepExisting(int source, int targetFolder, const QByteArray &targetName, const Times *times, Buffer &buffer)
{
    const FolderEntries::Descriptor target(
        ::openat(targetFolder, targetName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!target.isOpen() || !sameContent(source, target.get(), buffer))
        return Result{Failed, true};
    bool timesSet = true;
    if (times) {
        const std::timespec both[2] = {times->accessed, times->modified};
        timesSet = ::utimensat(targetFolder, targetName.constData(), both, AT_SYMLINK_NOFOLLOW) == 0;
    }
    return Result{SameFileExists, timesSet};
}

QString describe(const QByteArray &name)
{
    return QFile::decodeName(name);
}
} // namespace

Buffer::Buffer() : m_bytes(blockSize, Qt::Uninitialized) {}

Result copyNewAt(int sourceFolder, const QByteArray &sourceName, int targetFolder, const QByteArray &targetName,
                 const Times *times, Buffer &buffer)
{
    const FolderEntries::Descriptor in(
        ::openat(sourceFolder, sourceName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.isOpen()) {
        qWarning() << "FileCopy::copyNew: cannot read" << describe(sourceName) << std::strerror(errno);
        return Result{Failed, true};
    }
    const int out =
        ::openat(targetFolder, targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) {
        if (errno == EEXIST)
            return keepExisting(in.get(), targetFolder, targetName, times, buffer);
        qWarning() << "FileCopy::copyNew: cannot create" << describe(targetName) << std::strerror(errno);
        return Result{Failed, true};
    }
    qint64 copied = 0;
    bool ok = true;
    int problem = 0;
    for (bool ended = false; !ended;) {
        const ssize_t read = readBlock(in.get(), buffer.data(), buffer.size(), ended);
        if (read < 0 || (read > 0 && !writeAll(out, buffer.data(), read))) {
            ok = false;
            problem = errno;
            break;
        }
        copied += read;
    }
    bool timesSet = true;
    if (ok && times) {
        const std::timespec both[2] = {times->accessed, times->modified};
        timesSet = ::futimens(out, both) == 0;
    }
    // The source's size as it is now, and the target's as the file system keeps it: what reached the
    // target must be all of it. Through the drive, the answer to the times just set tells the size too.
    struct stat sourceStatus;
    struct stat targetStatus;
    if (ok && (::fstat(in.get(), &sourceStatus) != 0 || ::fstat(out, &targetStatus) != 0)) {
        ok = false;
        problem = errno;
    }
    ok = ok && copied == sourceStatus.st_size && targetStatus.st_size == copied;
    // The flush that follows the whole copy finds less to write when each file's write-back starts as soon
    // as it is copied (a local disk; through the drive there is nothing to start).
    if (ok && copied > 0)
        ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
    // A file system that writes at the close reports its failure there.
    if (::close(out) != 0 && ok) {
        ok = false;
        problem = errno;
    }
    if (!ok) {
        qWarning() << "FileCopy::copyNew: incomplete copy of" << describe(sourceName) << "to" << describe(targetName)
                   << (problem ? std::strerror(problem) : "the sizes differ");
        ::unlinkat(targetFolder, targetName.constData(), 0);
        return Result{Failed, true};
    }
    return Result{Copied, timesSet};
}

Outcome copyNew(const QString &source, const QString &target)
{
    const QFileInfo sourceInfo(source);
    const QFileInfo targetInfo(target);
    const FolderEntries::Descriptor sourceFolder(FolderEntries::openFolder(sourceInfo.path()));
    const FolderEntries::Descriptor targetFolder(FolderEntries::openFolder(targetInfo.path()));
    if (!sourceFolder.isOpen() || !targetFolder.isOpen()) {
        qWarning() << "FileCopy::copyNew: cannot open the folder of" << source << "or of" << target;
        return Failed;
    }
    Buffer buffer;
    return copyNewAt(sourceFolder.get(), QFile::encodeName(sourceInfo.fileName()), targetFolder.get(),
                     QFile::encodeName(targetInfo.fileName()), nullptr, buffer)
        .outcome;
}
} // namespace FileCopy
