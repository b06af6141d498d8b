/*
 * Finds and removes the folder that a daemon renamed for removal. removeRemains builds the path
 * with pathOf, opens the parent and then the folder from it, and works on those two descriptors
 * from there on, so renaming a folder further up does not redirect the removal.
 */
#include "SetAsideStorage.h"

#include "FileUtil.h"
#include "StorageSetAside.h"
#include "platform/FolderEntries.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SetAsideStorage {

QString pathOf(const QString &storageFolder)
{
    QString path = QDir::fromNativeSeparators(storageFolder);
    // "/a/b//" becomes "/a/b", so the suffix joins the folder's own name; the size check keeps "/"
    // from becoming empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path + QLatin1String(halvorn::daemon::api::storageSetAsideSuffix);
}

bool removeRemains(const QString &storageFolder)
{
    const QString path = pathOf(storageFolder);
    const QFileInfo info(path);
    const FolderEntries::Descriptor parent(FolderEntries::openFolder(info.absolutePath()));
    if (!parent.isOpen()) {
        const int error = errno;
        // Without a parent folder there can be no set-aside folder either, so this counts as done;
        // other errors leave the question open and give false.
        return error == ENOENT || error == ENOTDIR;
    }
    const QByteArray name = QFile::encodeName(info.fileName());
    const FolderEntries::Descriptor folder(FolderEntries::openChildFolder(parent.get(), name));
    if (!folder.isOpen()) {
        const int error = errno;
        if (error == ENOENT)
            return true;
        if (error == ELOOP || error == ENOTDIR) {
            qWarning("SetAsideStorage::removeRemains: a link or a file has the name of a set-aside storage folder; "
                     "it stays");
            qDebug() << "SetAsideStorage::removeRemains: left as it is:" << path;
            return true;
        }
        qWarning("SetAsideStorage::removeRemains: the set-aside storage folder cannot be opened: %s",
                 std::strerror(error));
        return false;
    }
    struct stat folderStatus = {};
    // Another file system mounted here shows as a device number unlike the parent's; emptying the
    // folder would then delete that system's files.
    struct stat parentStatus = {};
    if (::fstat(folder.get(), &folderStatus) != 0 || ::fstat(parent.get(), &parentStatus) != 0 ||
        folderStatus.st_dev != parentStatus.st_dev) {
        qWarning("SetAsideStorage::removeRemains: something is mounted on the set-aside storage folder; it stays");
        return false;
    }
    qInfo("SetAsideStorage::removeRemains: removing what a daemon left of its storage folder");
    qDebug() << "SetAsideStorage::removeRemains:" << path;
    const bool emptied = FileUtil::removeContentsOf(folder.get());
    // This call removes only an empty folder, so it has to follow the emptying.
    if (emptied && ::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) == 0)
        return true;
    qWarning("SetAsideStorage::removeRemains: the set-aside storage folder could not be removed");
    return false;
}

} // namespace SetAsideStorage
