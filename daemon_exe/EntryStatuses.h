#pragma once

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvorn::daemon {

// The status of one named entry of a folder; found is false when the entry is gone.
struct EntryStatus
{
    struct stat status;
    bool found = false;
};

// Reads the status of each named entry of an open folder, as fstatat gives it without following
// links, in the order of the names. After a restart or a dropped cache each call reads the entry's
// inode anew, and the calls do not wait for one another: such a folder of more than a few dozen
// entries is described by a few threads side by side. The entries of a folder read lately are in
// memory and described faster than a thread wakes up, so the first few tell which kind a folder
// is. The threads are started at the first folder that wants them and kept, waiting, until the
// reader goes: a walk through many folders pays for them once.
class EntryStatusReader
{
public:
    // A status call slower than slowStatus marks a folder whose inodes are read from the disk.
    explicit EntryStatusReader(std::chrono::nanoseconds slowStatus = std::chrono::microseconds(4));
    ~EntryStatusReader();
    EntryStatusReader(const EntryStatusReader &) = delete;
    EntryStatusReader &operator=(const EntryStatusReader &) = delete;

    // The statuses of names in folderFd. The calling thread describes the first few entries, runs
    // meanwhile while the helpers (when the folder wants them) go on with the rest, and then joins
    // in; an exception of meanwhile comes out once every helper has let go of the names. While one
    // call has the helpers, another reads alone.
    std::vector<EntryStatus> read(int folderFd, const std::vector<std::string> &names,
                                  const std::function<void()> &meanwhile = {});

    // The helper threads running: none before the first folder that wants them.
    std::size_t helperCount();

private:
    class Job;

    void startHelpers();
    void serve();

    std::mutex m_callMutex; // the call that has the helpers
    std::mutex m_mutex;     // guards the members below
    std::condition_variable m_jobPosted;
    std::condition_variable m_helpersIdle;
    Job *m_job = nullptr;
    std::uint64_t m_jobNumber = 0;
    unsigned m_busyHelpers = 0;
    bool m_quit = false;
    bool m_helpersStarted = false;
    std::vector<std::thread> m_helpers;
    const std::chrono::nanoseconds m_slowStatus;
};

} // namespace halvorn::daemon
