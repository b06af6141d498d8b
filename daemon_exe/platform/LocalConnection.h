#pragma once

#include <string>

namespace halvorn::daemon::Platform {

// One attempt to connect to a local stream socket that a process of the same user serves.
struct LocalConnection
{
    enum class Outcome { Connected, Busy, Failed, OtherUser };

    Outcome outcome = Outcome::Failed;
    int fd = -1;    // set when Connected; the caller owns it
    int error = 0;  // errno when Failed
};

// Busy: the server's backlog is full. OtherUser: the server runs as another user (the connection
// is closed again).
LocalConnection connectLocal(const std::string &socketPath);

} // namespace halvorn::daemon::Platform
