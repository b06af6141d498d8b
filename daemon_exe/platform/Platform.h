#pragma once

#include <memory>
#include <string>

namespace halvorn::daemon {
class Driver;
class EncryptorFactory;
class WindowsSocket;
struct DaemonConfig;
} // namespace halvorn::daemon

// What the daemon needs of the operating system.
namespace halvorn::daemon::Platform {

// The value of an environment variable; empty when it is not set or has 10000 characters or more.
std::string readEnvironment(const char *name);
// Overwrites the variable's value in the environment block, then removes the variable, so the value
// no longer shows in the process's environment.
void wipeEnvironment(const char *name);

int processId();

// The Unix socket that stands for the named pipe "\\.\pipe\<name>": "<name>" in XDG_RUNTIME_DIR.
std::string socketPathForPipe(const std::string &pipeName);

// A socket connected to "\\.\pipe\" followed by nameInt; throws when it cannot connect.
std::unique_ptr<WindowsSocket> createSocket(const std::string &nameInt);

// Registers with the crash server on the named pipe; once registered, fatal signals write a dump
// into dumpFolder and report it to the server. True when the crash handler is installed.
bool startCrashHandler(const std::string &pipeName, const std::string &dumpFolder);

// The file-system driver that mounts the storage folder at the mount folder.
std::unique_ptr<Driver> createDriver(const DaemonConfig &config, EncryptorFactory &factory);

// Removes the folder with everything in it, never following a symbolic link; logs the outcome.
void removeFolder(const std::string &path);
// The same without the log: true when the folder is gone.
bool removeFolderTree(const std::string &path);
// Removes the storage folder as removeFolder does, once it is renamed beside itself to its set-aside name
// (StorageSetAside.h): from that rename on, its own name is free, and what an end during the removal
// leaves is recognisably a removal under way.
void removeStorageFolder(const std::string &path);

// Redirects nothing here; returns an empty text.
std::string redirectStderr(const std::string &logFile);

} // namespace halvorn::daemon::Platform
