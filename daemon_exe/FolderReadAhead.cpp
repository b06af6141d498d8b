/*
 * Warms folders on worker threads fed through one queue. readAhead starts the threads, adds a
 * listing's names to m_waiting and wakes them; serve takes names from the back, reads each without
 * holding the lock and then calls release. While the threads run, m_mutex guards the queue, the
 * parents and the quit flag. A parent's descriptor stays open until release has counted off its
 * last folder, or until the destructor closes what is left.
 */
#include "FolderReadAhead.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace halvorn::daemon {

FolderReadAhead::FolderReadAhead(ReadStart readStart, std::size_t readers)
    : m_readStart(std::move(readStart)), m_readers(std::max<std::size_t>(readers, 1))
{
}

FolderReadAhead::~FolderReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_work.notify_all();
    // The joins come before the closing, as a thread may still be reading through a parent's
    // descriptor.
    for (std::thread &thread : m_threads)
        thread.join();
    for (const Parent &parent : m_parents)
        ::close(parent.fd);
}

void FolderReadAhead::readFolderStart(int parentFd, const std::string &name)
{
    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return; // gone or changed meanwhile: nothing to read ahead
    DIR *folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return;
    }
    ::readdir(folder);
    ::closedir(folder);
}

void FolderReadAhead::readAhead(int folderFd, const std::vector<std::string> &names)
{
    if (names.empty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_quit)
        return;
    while (m_threads.size() < m_readers) {
        try {
            m_threads.emplace_back([this] { serve(); });
        } catch (const std::system_error &) {
            if (m_threads.empty())
                return; // no thread to spare: the folders are read when they are listed
            break;
        }
    }
    // With a duplicate the caller may close its own folder at once. Its number is unique among
    // m_parents while it is open, which release relies on.
    const int parentFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (parentFd < 0)
        return;
    const std::size_t count = std::min(names.size(), maximumWaiting);
    m_parents.push_back({parentFd, count});
    // Pushed in reverse because serve pops from the back: names a, b, c wait as c, b, a, and a is
    // read first.
    for (std::size_t i = count; i-- > 0;)
        m_waiting.push_back({parentFd, names[i]});
    // The oldest waiting folders make room for the newest.
    const std::size_t surplus = m_waiting.size() > maximumWaiting ? m_waiting.size() - maximumWaiting : 0;
    // With 200 waiting and 100 new ones, the 44 at the front go; their parents are counted down
    // before the entries vanish.
    for (std::size_t i = 0; i < surplus; ++i)
        release(m_waiting[i].parentFd);
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + std::ptrdiff_t(surplus));
    m_work.notify_all();
}

void FolderReadAhead::serve()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_quit || !m_waiting.empty(); });
        if (m_quit)
            return;
        const Folder next = std::move(m_waiting.back());
        m_waiting.pop_back();
        lock.unlock();
        m_readStart(next.parentFd, next.name);
        lock.lock();
        release(next.parentFd);
    }
}

void FolderReadAhead::release(int parentFd)
{
    const auto parent = std::find_if(m_parents.begin(), m_parents.end(),
                                     [parentFd](const Parent &candidate) { return candidate.fd == parentFd; });
    if (parent == m_parents.end() || --parent->waiting > 0)
        return;
    ::close(parent->fd);
    m_parents.erase(parent);
}

} // namespace halvorn::daemon
