/*
 * Runs the client end of a local stream connection. The constructor connects or throws, so a
 * finished object starts out connected. readData polls briefly and then receives; a closed peer or
 * a receive error clears m_connected, after which reads and writes return false at once. The
 * descriptor stays open until the destructor.
 */
#include "WindowsSocket.h"

#include "LocalConnection.h"
#include "Log.h"
#include "Platform.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace halvorn::daemon {
namespace {
constexpr auto busyWait = std::chrono::milliseconds(10000);
constexpr auto busyRetry = std::chrono::milliseconds(20);
constexpr int idleWaitMs = 50;
} // namespace

WindowsSocket::WindowsSocket(const std::string &pipeName)
{
    const std::string path = Platform::socketPathForPipe(pipeName);
    // A steady clock keeps the deadline unaffected by changes to the system time.
    const auto giveUp = std::chrono::steady_clock::now() + busyWait;
    for (;;) {
        const Platform::LocalConnection connection = Platform::connectLocal(path);
        switch (connection.outcome) {
        case Platform::LocalConnection::Outcome::Connected:
            // Ownership of the descriptor passes to this object, whose destructor closes it.
            m_fd = connection.fd;
            m_connected = true;
            LOG_INFO("Windows pipe is connected");
            return;
        case Platform::LocalConnection::Outcome::OtherUser:
            throw std::runtime_error("Unable to connect to pipe '" + pipeName + "': served by another user");
        case Platform::LocalConnection::Outcome::Failed:
            throw std::runtime_error("Unable to connect to pipe '" + pipeName + "': " + std::to_string(connection.error));
        case Platform::LocalConnection::Outcome::Busy:
            // Checked after an attempt, so at least one connection is tried before giving up.
            if (std::chrono::steady_clock::now() >= giveUp)
                throw std::runtime_error("Pipe " + pipeName + " is busy");
            std::this_thread::sleep_for(busyRetry);
            break;
        }
    }
}

WindowsSocket::~WindowsSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void WindowsSocket::disconnected(int error)
{
    LOG_ERROR("Windows pipe failure: {}", error);
    m_connected = false;
}

// False means no data this time, not necessarily a lost connection; isConnected tells the two
// apart. count is set only on success.
bool WindowsSocket::readData(char *destination, std::size_t size, std::size_t &count)
{
    if (!m_connected)
        return false;
    pollfd waiting{m_fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, idleWaitMs);
    if (ready < 0) {
        if (errno != EINTR)
            disconnected(errno);
        return false;
    }
    if (ready == 0)
        return false;
    // poll also wakes on a hang-up or socket error, which this call then reports.
    const ssize_t received = ::recv(m_fd, destination, size, 0);
    if (received <= 0) {
        // 0 bytes: the client closed its end.
        disconnected(received == 0 ? 0 : errno);
        return false;
    }
    LOG_VERBOSE("Windows Pipe data read {}", received);
    count = static_cast<std::size_t>(received);
    return true;
}

bool WindowsSocket::writeData(const char *data, std::size_t size)
{
    if (!m_connected)
        return false;
    while (size > 0) {
        // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE, which by default
        // ends the process.
        const ssize_t sent = ::send(m_fd, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // send may accept less than asked: if 4 of 10 bytes go out, the next round sends the
        // remaining 6.
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

namespace Platform {
std::unique_ptr<WindowsSocket> createSocket(const std::string &nameInt)
{
    return std::make_unique<WindowsSocket>("\\\\.\\pipe\\" + nameInt);
}
} // namespace Platform

} // namespace halvorn::daemon
