#include "LocalTreeLister.h"

#include "StringUtil.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void logUnlistable(const QString &relativePath, int error)
{
    qCritical("SyncState::scanDir: Local folder cannot be listed: %s", std::strerror(error));
    qDebug("SyncState::scanDir: Local folder '%s' cannot be listed: %s",
           qUtf8Printable(StringUtil::escapeNonPrintable(relativePath)), std::strerror(error));
}

// Lists the folder open at directoryFd (which it closes) and everything below it. Entries are looked
// at relative to their folder, so the kernel never walks a whole path again.
bool listFolder(int directoryFd, const QString &relativeFolder, int components,
                const std::function<void(const LocalTreeEntry &)> &visit)
{
    DIR *directory = ::fdopendir(directoryFd);
    if (!directory) {
        logUnlistable(relativeFolder, errno);
        ::close(directoryFd);
        return false;
    }
    bool complete = true;
    const QString prefix = relativeFolder.isEmpty() ? QString() : relativeFolder + QLatin1Char('/');
    for (;;) {
        errno = 0;
        const dirent *item = ::readdir(directory);
        if (!item) {
            if (errno != 0) {
                logUnlistable(relativeFolder, errno);
                complete = false;
            }
            break;
        }
        const char *name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat status;
        if (::fstatat(directoryFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue; // gone since it was listed
            // Without search permission the names can be read but not the entries behind them.
            logUnlistable(prefix + QFile::decodeName(name), errno);
            complete = false;
            continue;
        }
        const bool isDir = S_ISDIR(status.st_mode);
        if (!isDir && !S_ISREG(status.st_mode))
            continue;
        LocalTreeEntry entry;
        entry.relativePath = prefix + QFile::decodeName(name);
        entry.components = components + 1;
        entry.isDir = isDir;
        entry.size = status.st_size;
        entry.mtimeMsecs = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
        visit(entry);
        if (!isDir)
            continue;
        const int childFd = ::openat(directoryFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd < 0) {
            logUnlistable(entry.relativePath, errno);
            complete = false;
            continue;
        }
        complete = listFolder(childFd, entry.relativePath, entry.components, visit) && complete;
    }
    ::closedir(directory);
    return complete;
}

} // namespace

bool listLocalTree(const QString &folder, const std::function<void(const LocalTreeEntry &)> &visit)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        logUnlistable(QString(), errno);
        return false;
    }
    return listFolder(fd, QString(), 0, visit);
}
