/*
 * Creates files and folders for their owner alone and narrows files that exist already. ensure
 * first has ensureFolder create the parents, then opens the file and passes the descriptor to
 * restrict, so the mode is set on the very file that was opened.
 */
#include "PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr mode_t privateFileMode = 0600;
constexpr mode_t privateFolderMode = 0700;
} // namespace

namespace PrivateFile {

bool ensureFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    // From the folder up to the first one that exists; those are created here, top down.
    QStringList missing;
    // With only "/a" present, "/a/b/c" collects "/a/b" and "/a/b/c" in that order. The root check
    // ends the loop, since the root is its own parent.
    for (QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); !QFileInfo::exists(path);
         path = QFileInfo(path).absolutePath()) {
        missing.prepend(path);
        if (QFileInfo(path).isRoot())
            break;
    }
    for (const QString &path : qAsConst(missing)) {
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), privateFolderMode) == 0) {
            // mkdir applies the umask; the mode is set once more without it.
            ::chmod(native.constData(), privateFolderMode);
        } else if (errno != EEXIST) {
            // EEXIST is tolerated because another process may create the folder after the check
            // above.
            return false;
        }
    }
    return QFileInfo(folder).isDir();
}

bool ensure(const QString &path)
{
    if (!ensureFolder(QFileInfo(path).absolutePath()))
        return false;
    // Without O_TRUNC an existing file keeps its content, and O_NOFOLLOW refuses a symbolic link
    // as the last component.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, privateFileMode);
    if (fd < 0)
        return false;
    const bool narrowed = restrict(fd);
    ::close(fd);
    return narrowed;
}

bool restrict(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    // The mask drops the file type bits but keeps setuid, setgid and sticky, so these are cleared
    // too.
    if ((info.st_mode & 07777) == privateFileMode)
        return true;
    return ::fchmod(fd, privateFileMode) == 0;
}

} // namespace PrivateFile
