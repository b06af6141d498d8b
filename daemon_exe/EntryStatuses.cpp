#include "EntryStatuses.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

namespace halvorn::daemon {
namespace {
// Below this many entries a thread costs more to start than it saves.
constexpr std::size_t parallelFrom = 1024;
// The entries one thread takes at a time: few enough to share the work out evenly when some
// threads get no processor for a while, enough that they seldom meet at the counter.
constexpr std::size_t blockSize = 128;
constexpr unsigned maximumHelpers = 3;

class StatusBlocks
{
public:
    StatusBlocks(int folderFd, const std::vector<std::string> &names, std::vector<EntryStatus> &statuses)
        : m_folderFd(folderFd), m_names(names), m_statuses(statuses)
    {
    }

    // Describes blocks of entries until none is left.
    void work()
    {
        for (;;) {
            const std::size_t first = m_next.fetch_add(blockSize, std::memory_order_relaxed);
            if (first >= m_names.size())
                return;
            const std::size_t end = std::min(first + blockSize, m_names.size());
            for (std::size_t index = first; index < end; ++index) {
                EntryStatus &entry = m_statuses[index];
                entry.found = ::fstatat(m_folderFd, m_names[index].c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) == 0;
            }
        }
    }

private:
    const int m_folderFd;
    const std::vector<std::string> &m_names;
    std::vector<EntryStatus> &m_statuses;
    std::atomic<std::size_t> m_next{0};
};

unsigned helperCount(std::size_t entries)
{
    if (entries < parallelFrom)
        return 0;
    const unsigned processors = std::thread::hardware_concurrency();
    return std::min(maximumHelpers, processors > 1 ? processors - 1 : 0u);
}
} // namespace

std::vector<EntryStatus> readEntryStatuses(int folderFd, const std::vector<std::string> &names,
                                           const std::function<void()> &meanwhile)
{
    std::vector<EntryStatus> statuses(names.size());
    StatusBlocks blocks(folderFd, names, statuses);
    std::vector<std::thread> helpers;
    const unsigned wanted = helperCount(names.size());
    helpers.reserve(wanted); // so that no helper is running when this throws
    for (unsigned i = 0; i < wanted; ++i) {
        try {
            helpers.emplace_back([&blocks] { blocks.work(); });
        } catch (const std::system_error &) {
            break; // no thread to spare: the others take its share
        }
    }
    std::exception_ptr failure;
    try {
        if (meanwhile)
            meanwhile();
    } catch (...) {
        failure = std::current_exception();
    }
    blocks.work();
    for (std::thread &helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
    return statuses;
}

} // namespace halvorn::daemon
