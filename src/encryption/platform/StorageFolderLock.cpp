/*
 * Opens the folder and holds an exclusive flock on it from constructor to destructor, waiting
 * without a time limit while another holder has it.
 */
#include "StorageFolderLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

StorageFolderLock::StorageFolderLock(const QString &folder)
{
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    int result;
    // A signal can interrupt the wait; that is no refusal, so the call is repeated.
    while ((result = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    m_locked = result == 0;
}

StorageFolderLock::~StorageFolderLock()
{
    if (m_fd < 0)
        return;
    if (m_locked)
        ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
}
