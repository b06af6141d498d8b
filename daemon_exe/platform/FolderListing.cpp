#include "FolderListing.h"

#include "Log.h"

#include <cerrno>
#include <system_error>

namespace halvorn::daemon {
namespace {
// Entries read before the waiting requests hear of them: few enough that the first reply goes out
// early, enough that the reader seldom takes the lock.
constexpr std::size_t batchSize = 64;
} // namespace

FolderListing::~FolderListing()
{
    stop();
}

void FolderListing::stop()
{
    m_abandoned = true;
    if (m_reading.joinable())
        m_reading.join();
}

void FolderListing::start(Reader reader)
{
    stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
        m_done = false;
        m_result = 0;
    }
    m_abandoned = false;
    m_started = true;
    try {
        m_reading = std::thread([this, reader = std::move(reader)] { readPass(reader); });
    } catch (const std::system_error &error) {
        // No thread to spare: the pass is read here and now.
        LOG_WARNING("Listing a folder without a thread of its own: {}", error.what());
        readPass(reader);
    }
}

void FolderListing::readPass(const Reader &reader)
{
    std::vector<Entry> batch;
    batch.reserve(batchSize);
    const int result = reader([&](Entry &&entry) {
        batch.push_back(std::move(entry));
        return batch.size() < batchSize ? !m_abandoned : publish(batch);
    });
    publish(batch);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = result;
    m_done = true;
    m_grown.notify_all();
}

bool FolderListing::publish(std::vector<Entry> &batch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Entry &entry : batch)
        m_entries.push_back(std::move(entry));
    batch.clear();
    m_grown.notify_all();
    return !m_abandoned;
}

int FolderListing::handOut(std::size_t index, const Take &take)
{
    if (!m_started)
        return 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    bool handedOut = false;
    for (;;) {
        for (; index < m_entries.size(); ++index) {
            if (!take(m_entries[index], index + 1))
                return 0;
            handedOut = true;
        }
        if (m_done)
            return handedOut ? 0 : m_result;
        m_grown.wait(lock);
    }
}

} // namespace halvorn::daemon
