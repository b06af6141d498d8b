#pragma once

// The status and exit codes of a drive daemon. The daemon ends with one of the values it sets; the
// client keeps one status per daemon and adds the values below 200 for what it observes itself.
// Both programs include this one header.
namespace halvorn::daemon::api {
enum status : int {
    // Set by the client.
    NotRunning = 0,          // never started
    Running = 1,             // the daemon sent a valid "ready"
    Starting = 2,            // the daemon process was launched
    Stopping = 3,            // the client asked the daemon to stop
    // Set by the daemon: the driver's main loop ended normally after unmounting.
    Unmounted = 4,
    // Set by the client.
    Crashed = 192,
    ExecutableNotFound = 193,
    FailedToStart = 194,
    UnexpectedExit = 195,    // an exit code other than 4 and 209 to 218
    NoDaemon = 196,          // no daemon exists for the sync setting asked about
    FolderUnavailable = 197, // storage folder missing or mount folder not creatable
    // Set by the daemon.
    NotMounted = 209,        // the driver never ran
    MountFolderError = 210,
    DriverInstallError = 211,
    DriverVersionError = 212,
    DriverStartError = 213,
    PermanentError = 214,    // never produced by the daemon; the client never restarts on it
    DriverMountError = 215,
    DriverError = 216,
    Exception = 217,         // a standard exception ended the daemon
    UnknownException = 218,  // any other exception reached the driver thread
};
} // namespace halvorn::daemon::api
