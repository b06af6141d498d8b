#pragma once

#include "Dokan.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

namespace halvorn::daemon {

// Which file statuses a folder listing hands the kernel with the names. Reading every file's status
// costs the daemon a read of each inode and the kernel an inode of its own per file, which a caller
// that wants the names alone (ls, ls -R, a search by name) never uses; a caller that goes on to ask
// for the files' statuses (ls -l, find, du, rm -r, a sync's scan, a file manager) would otherwise ask
// for them one request at a time. Which kind of caller lists shows in what followed the listings
// before: a status asked by name for a file that a listing named without it. While listings come
// with statuses, a few files of each are still named without, so that a caller that stops asking is
// noticed too. Folders always come with their status: whoever lists a tree opens them.
class ListingStatusPolicy
{
public:
    // Files of a listing with statuses that it names without, to see whether they are asked for.
    static constexpr std::size_t probeFiles = 2;
    // The listings whose files are watched: enough for a few callers listing side by side.
    static constexpr std::size_t watchedListings = 16;

    // The statuses a new listing of folder (a path of the mount) reads, and its number for the calls below.
    std::pair<FIND_STATUSES, std::uint64_t> startListing(const std::string &folder);
    // The listing named one of its files without its status.
    void namedWithoutStatus(std::uint64_t listing);
    // The status of the file (not a folder) at path was asked for by its name.
    void fileStatusAsked(const std::string &path);
    // The listing's folder was closed, or its listing started over.
    void closed(std::uint64_t listing);

    // Whether the next listing reads its files' statuses.
    bool readsFileStatuses() const;

private:
    struct Watch
    {
        std::uint64_t number = 0;
        std::string folder;
        bool namedWithoutStatus = false;
        bool asked = false;
        bool open = true;
    };

    Watch *find(std::uint64_t listing);

    mutable std::mutex m_mutex;
    std::deque<Watch> m_watches; // the oldest first
    std::uint64_t m_lastNumber = 0;
    bool m_fileStatuses = false; // until a caller shows it asks for them
};

} // namespace halvorn::daemon
