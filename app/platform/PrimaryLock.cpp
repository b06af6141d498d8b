/*
 * Keeps the lock through one open descriptor: m_fd is -1 while it is not held. The file stays on
 * disk after release, so its existence says nothing about a holder.
 */
#include "PrimaryLock.h"

#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

PrimaryLock::PrimaryLock(QString path) : m_path(std::move(path)) {}

PrimaryLock::~PrimaryLock()
{
    release();
}

bool PrimaryLock::tryAcquire()
{
    if (m_fd >= 0)
        return true;
    const QByteArray native = QFile::encodeName(m_path);
    // O_NOFOLLOW: the file is ours to lock, never a link someone placed there.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qWarning("PrimaryLock: cannot open %s: %s", native.constData(), std::strerror(errno));
        return false;
    }
    // LOCK_NB fails at once instead of waiting for the holder to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void PrimaryLock::release()
{
    // Makes a repeated release, such as the destructor's, do nothing.
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}
