/*
 * Reads and wipes environment variables, gives the process id, and turns a pipe name into a socket
 * path under the runtime folder, which it looks up through the same bounded read.
 */
#include "Platform.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace halvorn::daemon::Platform {
namespace {
constexpr std::size_t bufferLength = 10000;
}

std::string readEnvironment(const char *name)
{
    const char *value = std::getenv(name);
    if (!value)
        return {};
    const std::size_t length = std::strlen(value);
    // A value of 10000 bytes or more comes back empty, just like an unset variable; 9999 bytes is
    // the longest returned whole.
    if (length >= bufferLength)
        return {};
    return std::string(value, length);
}

// Overwrites the value in place before unsetenv, which drops the entry without clearing its bytes.
void wipeEnvironment(const char *name)
{
    if (char *value = std::getenv(name)) {
        // A volatile pointer keeps the compiler from dropping stores it thinks nobody reads.
        const std::size_t length = std::strlen(value);
        volatile char *bytes = value;
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = '\0';
    }
    ::unsetenv(name);
}

int processId()
{
    return static_cast<int>(::getpid());
}

std::string socketPathForPipe(const std::string &pipeName)
{
    // \\.\pipe\a/b loses this prefix and ends as a_b.
    static const std::string prefix = "\\\\.\\pipe\\";
    std::string name = pipeName;
    if (name.compare(0, prefix.size(), prefix) == 0)
        name.erase(0, prefix.size());
    // The name must stay one entry of the runtime folder.
    for (char &character : name) {
        if (character == '/')
            character = '_';
    }
    return readEnvironment("XDG_RUNTIME_DIR") + "/" + name;
}

std::string redirectStderr(const std::string &)
{
    return {};
}

} // namespace halvorn::daemon::Platform
