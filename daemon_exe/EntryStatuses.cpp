#include "EntryStatuses.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <system_error>

namespace halvorn::daemon {
namespace {
// Below this many entries handing the work over costs more than it saves, even on a cold folder.
constexpr std::size_t parallelFrom = 48;
// The entries one thread takes at a time: few enough to share the work out evenly when some
// threads get no processor for a while, enough that they seldom meet at the counter.
constexpr std::size_t blockSize = 16;
constexpr unsigned maximumHelpers = 3;

unsigned wantedHelpers()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return std::min(maximumHelpers, processors > 1 ? processors - 1 : 0u);
}
} // namespace

// One call's names, taken block by block by whichever thread comes first.
class EntryStatusReader::Job
{
public:
    Job(int folderFd, const std::vector<std::string> &names, std::vector<EntryStatus> &statuses)
        : m_folderFd(folderFd), m_names(names), m_statuses(statuses)
    {
    }

    // Describes blocks of entries until none is left.
    void work()
    {
        while (workOneBlock()) {
        }
    }

    // Describes the next block of entries; false when none was left.
    bool workOneBlock()
    {
        const std::size_t first = m_next.fetch_add(blockSize, std::memory_order_relaxed);
        if (first >= m_names.size())
            return false;
        const std::size_t end = std::min(first + blockSize, m_names.size());
        for (std::size_t index = first; index < end; ++index) {
            EntryStatus &entry = m_statuses[index];
            entry.found = ::fstatat(m_folderFd, m_names[index].c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) == 0;
        }
        return true;
    }

private:
    const int m_folderFd;
    const std::vector<std::string> &m_names;
    std::vector<EntryStatus> &m_statuses;
    std::atomic<std::size_t> m_next{0};
};

EntryStatusReader::EntryStatusReader(std::chrono::nanoseconds slowStatus) : m_slowStatus(slowStatus) {}

EntryStatusReader::~EntryStatusReader()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_jobPosted.notify_all();
    for (std::thread &helper : m_helpers)
        helper.join();
}

std::size_t EntryStatusReader::helperCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_helpers.size();
}

void EntryStatusReader::startHelpers()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_helpersStarted)
        return;
    m_helpersStarted = true;
    const unsigned wanted = wantedHelpers();
    m_helpers.reserve(wanted); // so that adding a started thread cannot throw
    for (unsigned i = 0; i < wanted; ++i) {
        try {
            m_helpers.emplace_back([this] { serve(); });
        } catch (const std::system_error &) {
            break; // no thread to spare: the others take its share
        }
    }
}

void EntryStatusReader::serve()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    std::uint64_t lastJob = m_jobNumber;
    for (;;) {
        m_jobPosted.wait(lock, [&] { return m_quit || (m_job && m_jobNumber != lastJob); });
        if (m_quit)
            return;
        lastJob = m_jobNumber;
        Job *job = m_job;
        ++m_busyHelpers;
        lock.unlock();
        job->work();
        lock.lock();
        if (--m_busyHelpers == 0)
            m_helpersIdle.notify_all();
    }
}

std::vector<EntryStatus> EntryStatusReader::read(int folderFd, const std::vector<std::string> &names,
                                                 const std::function<void()> &meanwhile)
{
    std::vector<EntryStatus> statuses(names.size());
    Job job(folderFd, names, statuses);
    std::unique_lock<std::mutex> call(m_callMutex, std::defer_lock);
    bool shared = false;
    if (names.size() >= parallelFrom && wantedHelpers() > 0 && call.try_lock()) {
        // Entries whose inodes are in memory are described sooner than a helper wakes up: the
        // first block tells whether this folder's are.
        const auto start = std::chrono::steady_clock::now();
        job.workOneBlock();
        shared = std::chrono::steady_clock::now() - start >= m_slowStatus * blockSize;
        if (!shared)
            call.unlock(); // another folder may want them
    }
    if (shared) {
        startHelpers();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = &job;
            ++m_jobNumber;
        }
        m_jobPosted.notify_all();
    }
    std::exception_ptr failure;
    try {
        if (meanwhile)
            meanwhile();
    } catch (...) {
        failure = std::current_exception();
    }
    job.work();
    if (shared) {
        // Every block is taken: the job is withdrawn, and the helpers still on a block finish it.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_job = nullptr;
        m_helpersIdle.wait(lock, [this] { return m_busyHelpers == 0; });
    }
    if (failure)
        std::rethrow_exception(failure);
    return statuses;
}

} // namespace halvorn::daemon
