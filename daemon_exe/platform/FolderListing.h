#pragma once

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvorn::daemon {

// The entries of one open folder for the passes of readdir over it. Each pass reads the entries
// afresh on a thread of its own while the requests of the pass hand out what is read so far, so
// the kernel's work on the first entries overlaps with reading and describing the rest.
class FolderListing
{
public:
    struct Entry
    {
        std::string name;
        struct stat status;
    };
    // Takes one entry; false asks the reader to stop.
    using Add = std::function<bool(Entry &&)>;
    // Reads the folder, handing each entry to add; 0 or a negative errno.
    using Reader = std::function<int(const Add &add)>;
    // Takes one entry and the index of the entry after it; false when it can take no more.
    using Take = std::function<bool(const Entry &, std::size_t next)>;

    FolderListing() = default;
    ~FolderListing();
    FolderListing(const FolderListing &) = delete;
    FolderListing &operator=(const FolderListing &) = delete;

    // Starts a new pass with reader; a pass still reading is abandoned first.
    void start(Reader reader);
    bool started() const { return m_started; }
    // Hands the entries from index on to take, waiting for those not read yet, until take is full or
    // the pass has no more. The pass's error once every entry before it has been handed out, else 0.
    int handOut(std::size_t index, const Take &take);
    // Abandons a pass still reading and waits for its thread.
    void stop();

private:
    void readPass(const Reader &reader);
    // Moves a batch of read entries in and wakes the requests waiting for them; false once abandoned.
    bool publish(std::vector<Entry> &batch);

    std::mutex m_mutex;
    std::condition_variable m_grown;
    std::vector<Entry> m_entries;
    bool m_done = false;
    int m_result = 0;
    bool m_started = false;
    std::atomic<bool> m_abandoned{false};
    std::thread m_reading;
};

} // namespace halvorn::daemon
