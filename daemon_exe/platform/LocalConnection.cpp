/*
 * Connects to a Unix stream socket and hands over the descriptor only when the listening side
 * belongs to the same user. The outcome tells a full backlog and a foreign listener apart from
 * success, and on every path but success the descriptor is closed here.
 */
#include "LocalConnection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace halvorn::daemon::Platform {
namespace {
// Credentials that can't be read count as another user's.
bool servedBySameUser(int fd)
{
    struct ucred peer;
    socklen_t length = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    return peer.uid == ::getuid();
}

LocalConnection failed(int fd, int error)
{
    if (fd >= 0)
        ::close(fd);
    LocalConnection connection;
    connection.error = error;
    return connection;
}
} // namespace

LocalConnection connectLocal(const std::string &socketPath)
{
    sockaddr_un address;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // Equal size is refused too, because the zeroed address must keep one null byte after the
    // path.
    if (socketPath.size() >= sizeof(address.sun_path))
        return failed(-1, ENAMETOOLONG);
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());

    // Non-blocking, so that a full backlog is reported instead of waited on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return failed(-1, errno);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        // Saved first, as the close inside failed may overwrite errno.
        const int error = errno;
        LocalConnection connection = failed(fd, error);
        if (error == EAGAIN)
            connection.outcome = LocalConnection::Outcome::Busy;
        return connection;
    }
    LocalConnection connection;
    if (!servedBySameUser(fd)) {
        ::close(fd);
        connection.outcome = LocalConnection::Outcome::OtherUser;
        return connection;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here the descriptor is blocking again and the caller has to close it.
    connection.outcome = LocalConnection::Outcome::Connected;
    connection.fd = fd;
    return connection;
}

} // namespace halvorn::daemon::Platform
