#include "LocalTreeLister.h"

#include "StringUtil.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

void logUnlistable(ScanLog &log, const QString &relativePath, int error)
{
    log.critical(QStringLiteral("SyncState::scanDir: Local folder cannot be listed: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(error))));
    log.debug(QStringLiteral("SyncState::scanDir: Local folder '%1' cannot be listed: %2")
                  .arg(StringUtil::escapeNonPrintable(relativePath), QString::fromLocal8Bit(std::strerror(error))));
}

// One entry of a folder, read whole before anything below it is listed.
struct FolderEntry
{
    QByteArray name;
    QString decodedName;
    bool isDir = false;
    qint64 size = 0;
    qint64 mtimeMsecs = 0;
};

// A place in the order of a folder's paths: an entry itself, or everything below a folder entry.
struct OrderItem
{
    QString key;
    int entry = 0;
    bool below = false;
};

// The folder's entries and the contents of its folders in ascending order of their NFC paths. Below a
// folder "n" everything starts with "n/", so that range sorts under the key "n/"; names starting with
// "n" and a character before "/" come between the folder and its contents.
std::vector<OrderItem> orderOf(const std::vector<FolderEntry> &entries)
{
    std::vector<OrderItem> items;
    items.reserve(entries.size() * 2);
    for (int index = 0; index < int(entries.size()); ++index) {
        const FolderEntry &entry = entries[size_t(index)];
        const QString key = entry.decodedName.normalized(QString::NormalizationForm_C);
        items.push_back({key, index, false});
        if (entry.isDir)
            items.push_back({key + QLatin1Char('/'), index, true});
    }
    // Stable: of names that normalise alike, the one read first comes first, as in the listing.
    std::stable_sort(items.begin(), items.end(), [](const OrderItem &a, const OrderItem &b) { return a.key < b.key; });
    return items;
}

// Lists the folder open at directoryFd (which it closes) and everything below it. Entries are looked
// at relative to their folder, so the kernel never walks a whole path again.
bool listFolder(int directoryFd, const QString &relativeFolder, int components,
                const std::function<void(const LocalTreeEntry &)> &visit, ScanLog &log)
{
    DIR *directory = ::fdopendir(directoryFd);
    if (!directory) {
        logUnlistable(log, relativeFolder, errno);
        ::close(directoryFd);
        return false;
    }
    bool complete = true;
    const QString prefix = relativeFolder.isEmpty() ? QString() : relativeFolder + QLatin1Char('/');
    std::vector<FolderEntry> entries;
    for (;;) {
        errno = 0;
        const dirent *item = ::readdir(directory);
        if (!item) {
            if (errno != 0) {
                logUnlistable(log, relativeFolder, errno);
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
            logUnlistable(log, prefix + QFile::decodeName(name), errno);
            complete = false;
            continue;
        }
        const bool isDir = S_ISDIR(status.st_mode);
        if (!isDir && !S_ISREG(status.st_mode))
            continue;
        FolderEntry entry;
        entry.name = QByteArray(name);
        entry.decodedName = QFile::decodeName(entry.name);
        entry.isDir = isDir;
        entry.size = status.st_size;
        entry.mtimeMsecs = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
        entries.push_back(std::move(entry));
    }
    for (const OrderItem &item : orderOf(entries)) {
        const FolderEntry &listed = entries[size_t(item.entry)];
        const QString relativePath = prefix + listed.decodedName;
        if (!item.below) {
            LocalTreeEntry entry;
            entry.relativePath = relativePath;
            entry.components = components + 1;
            entry.isDir = listed.isDir;
            entry.size = listed.size;
            entry.mtimeMsecs = listed.mtimeMsecs;
            visit(entry);
            continue;
        }
        const int childFd = ::openat(directoryFd, listed.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd < 0) {
            logUnlistable(log, relativePath, errno);
            complete = false;
            continue;
        }
        complete = listFolder(childFd, relativePath, components + 1, visit, log) && complete;
    }
    ::closedir(directory);
    return complete;
}

} // namespace

bool listLocalTree(const QString &folder, const std::function<void(const LocalTreeEntry &)> &visit, ScanLog &log)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        logUnlistable(log, QString(), errno);
        return false;
    }
    return listFolder(fd, QString(), 0, visit, log);
}
