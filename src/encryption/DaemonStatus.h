#pragma once

// The status and exit codes of a drive daemon, as the client reads them.
namespace halvorn::daemon::api {
enum status : int {
    // The daemon reported itself ready and its folder is mounted.
    running = 1,
    // The driver manager has no daemon for the setting.
    no_daemon = 196,
};
} // namespace halvorn::daemon::api
