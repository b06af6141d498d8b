#pragma once

#include "MessageSocket.h"

#include <string>

namespace halvorn::daemon {

// The pipe "\\.\pipe\<name>" as a client: here the Unix socket "<name>" in XDG_RUNTIME_DIR, served
// by a process of the same user.
class WindowsSocket : public MessageSocket
{
public:
    // Connects, waiting up to 10 s while the server's backlog is full; throws when it cannot.
    explicit WindowsSocket(const std::string &pipeName);
    ~WindowsSocket() override;
    WindowsSocket(const WindowsSocket &) = delete;
    WindowsSocket &operator=(const WindowsSocket &) = delete;

    bool isConnected() const override { return m_connected; }

protected:
    // Waits up to 50 ms for data; that wait paces the idle pipe loop.
    bool readData(char *destination, std::size_t size, std::size_t &count) override;
    bool writeData(const char *data, std::size_t size) override;

private:
    void disconnected(int error);

    int m_fd = -1;
    bool m_connected = false;
};

} // namespace halvorn::daemon
