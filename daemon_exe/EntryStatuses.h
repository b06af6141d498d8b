#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace halvorn::daemon {

// The status of one named entry of a folder; found is false when the entry is gone.
struct EntryStatus
{
    struct stat status;
    bool found = false;
};

// The status of each named entry of the open folder folderFd, as fstatat gives it without following
// links, in the order of names. A large folder is described by a few threads side by side: each call
// is kernel work on cached entries, so they do not wait for one another. The calling thread runs
// meanwhile first, while the others have started, and then joins in.
std::vector<EntryStatus> readEntryStatuses(int folderFd, const std::vector<std::string> &names,
                                           const std::function<void()> &meanwhile = {});

} // namespace halvorn::daemon
