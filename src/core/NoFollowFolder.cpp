/*
 * Walks down an absolute path with openat, one component per step, and keeps the descriptors of
 * the last folder and of its parent. The constructor does all the opening; removeIfEmpty and
 * isMountPoint then work on these descriptors and the stored name instead of resolving the path
 * again.
 */
#include "NoFollowFolder.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

NoFollowFolder::NoFollowFolder(const QString &absolutePath)
{
    const QString path = QDir::cleanPath(QDir::fromNativeSeparators(absolutePath));
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!path.startsWith(QLatin1Char('/')) || components.isEmpty()) {
        m_error = EINVAL;
        return;
    }
    // The folders on the way are only passed through: they need no read permission.
    int parent = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        m_error = errno;
        return;
    }
    for (qsizetype index = 0; index < components.size(); ++index) {
        const QByteArray name = QFile::encodeName(components.at(index));
        const bool last = index == components.size() - 1;
        const int flags = (last ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        const int next = ::openat(parent, name.constData(), flags);
        if (next < 0) {
            // errno is saved first because close may overwrite it.
            m_error = errno;
            ::close(parent);
            return;
        }
        if (last) {
            // The parent stays open here instead of being closed as on the earlier steps. For
            // "/data" it is the descriptor of "/" itself.
            m_parentFd = parent;
            m_fd = next;
            m_name = name;
        } else {
            ::close(parent);
            parent = next;
        }
    }
}

NoFollowFolder::~NoFollowFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_parentFd >= 0)
        ::close(m_parentFd);
}

bool NoFollowFolder::removeIfEmpty()
{
    if (m_fd < 0)
        return false;
    // AT_REMOVEDIR makes this act like rmdir: a folder that still has entries stays and the call
    // fails. Both descriptors remain open, so isOpen is still true after a removal.
    return ::unlinkat(m_parentFd, m_name.constData(), AT_REMOVEDIR) == 0;
}

bool NoFollowFolder::isMountPoint() const
{
    struct stat folder = {};
    struct stat parent = {};
    if (m_fd < 0 || ::fstat(m_fd, &folder) != 0 || ::fstat(m_parentFd, &parent) != 0)
        return false;
    return folder.st_dev != parent.st_dev;
}
