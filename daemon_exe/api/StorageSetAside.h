#pragma once

// Before an "exit_clean" removes the storage folder, the daemon renames it beside itself, in the same
// parent, to its name followed by this suffix: the folder's own name is free at once, and a daemon ended
// while it removes leaves only the set-aside folder behind, which the client recognises as a removal
// to finish. Both programs include this one header.
namespace halvorn::daemon::api {
inline constexpr char storageSetAsideSuffix[] = ".removing";
} // namespace halvorn::daemon::api
