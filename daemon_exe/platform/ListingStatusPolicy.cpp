/*
 * Decides from what callers did after earlier listings whether the next one reads file statuses.
 * startListing records a watch and returns its number, by which the listing later reports files
 * named without status and its close. A status asked for in a watched folder turns statuses on,
 * and a close with none asked turns them off. One mutex guards all of this.
 */
#include "ListingStatusPolicy.h"

namespace halvorn::daemon {
namespace {
std::string parentOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    // /a/b gives /a, while /a gives / rather than an empty string.
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}
} // namespace

std::pair<FIND_STATUSES, std::uint64_t> ListingStatusPolicy::startListing(const std::string &folder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FIND_STATUSES statuses;
    statuses.folders = true;
    statuses.filesFrom = m_fileStatuses ? probeFiles : FIND_STATUSES::noFile;
    // The oldest watch makes room even if its listing is still open; later calls with its number
    // find nothing and change nothing.
    if (m_watches.size() == watchedListings)
        m_watches.pop_front();
    Watch watch;
    watch.number = ++m_lastNumber;
    watch.folder = folder;
    m_watches.push_back(std::move(watch));
    return {statuses, m_lastNumber};
}

void ListingStatusPolicy::namedWithoutStatus(std::uint64_t listing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Watch *watch = find(listing))
        watch->namedWithoutStatus = true;
}

void ListingStatusPolicy::fileStatusAsked(const std::string &path)
{
    const std::string folder = parentOf(path);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Watch &watch : m_watches) {
        // Closed listings match too, so a request arriving after the close turns statuses back on.
        if (watch.namedWithoutStatus && watch.folder == folder) {
            watch.asked = true;
            m_fileStatuses = true;
        }
    }
}

void ListingStatusPolicy::closed(std::uint64_t listing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Watch *watch = find(listing);
    // A repeated close must not switch off what another listing has turned on since.
    if (!watch || !watch->open)
        return;
    watch->open = false;
    // Kept watched: a caller may read a folder whole and close it before it asks for statuses.
    if (watch->namedWithoutStatus && !watch->asked)
        m_fileStatuses = false;
}

bool ListingStatusPolicy::readsFileStatuses() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fileStatuses;
}

// Call with m_mutex held, and drop the pointer before releasing it, since startListing may remove
// the watch.
ListingStatusPolicy::Watch *ListingStatusPolicy::find(std::uint64_t listing)
{
    for (Watch &watch : m_watches) {
        if (watch.number == listing)
            return &watch;
    }
    return nullptr;
}

} // namespace halvorn::daemon
