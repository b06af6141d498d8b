/*
 * Plays the listening end of a pipe with a Unix stream socket. The constructor binds and listens,
 * accept() takes a connection, and send() and readLine() work on that descriptor, so accept() has
 * to succeed first. Received bytes gather in one buffer from which readLine() cuts its lines. The
 * destructor closes what is open and removes the socket file.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A listening socket "<name>" in XDG_RUNTIME_DIR, as the client serves the pipe of that name.
inline int listenInRuntimeFolder(const std::string &name, int backlog, std::string &path)
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    path = std::string(runtime ? runtime : "/tmp") + "/" + name;
    ::unlink(path.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct starts zeroed, so copying at most one byte less than its size leaves a
    // terminating null.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(listener, backlog) != 0)
        throw std::runtime_error("test server cannot listen on " + path);
    return listener;
}

// The client's end of a pipe in tests: a Unix socket in XDG_RUNTIME_DIR that accepts one daemon.
class TestPipeServer
{
public:
    explicit TestPipeServer(const std::string &name, int backlog = 5)
    {
        m_listener = listenInRuntimeFolder(name, backlog, m_path);
    }
    ~TestPipeServer()
    {
        if (m_client >= 0)
            ::close(m_client);
        ::close(m_listener);
        ::unlink(m_path.c_str());
    }

    // Waits up to timeoutMs for the daemon's connection.
    bool accept(int timeoutMs = 5000)
    {
        pollfd waiting{m_listener, POLLIN, 0};
        // A timeout gives 0 and an error -1; both count as no connection.
        if (::poll(&waiting, 1, timeoutMs) != 1)
            return false;
        m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_client >= 0;
    }

    void send(const QByteArray &bytes)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            // May take only part of the bytes, hence the loop. With MSG_NOSIGNAL a closed peer
            // leads to the exception below instead of a SIGPIPE that ends the test process.
            const ssize_t count = ::send(m_client, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (count <= 0)
                throw std::runtime_error("test server cannot send");
            sent += count;
        }
    }

    // The next line the daemon sent, without its line feed; empty after timeoutMs.
    QByteArray readLine(int timeoutMs = 5000)
    {
        for (;;) {
            // Looks in the buffer before waiting: after "a\nb\nc" arrives at once, two calls
            // return "a" and "b" without polling, and "c" stays until its line feed comes.
            const qsizetype lineFeed = m_received.indexOf('\n');
            if (lineFeed >= 0) {
                const QByteArray line = m_received.left(lineFeed);
                m_received.remove(0, lineFeed + 1);
                return line;
            }
            pollfd waiting{m_client, POLLIN, 0};
            if (::poll(&waiting, 1, timeoutMs) != 1)
                return {};
            char buffer[4096];
            const ssize_t count = ::recv(m_client, buffer, sizeof(buffer), 0);
            // A closed connection or an error gives the same empty result as a timeout.
            if (count <= 0)
                return {};
            m_received.append(buffer, count);
        }
    }

    void closeClient()
    {
        ::close(m_client);
        // Keeps the destructor from closing the same descriptor number again.
        m_client = -1;
    }

    int listener() const { return m_listener; }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
    int m_listener = -1;
    int m_client = -1;
    QByteArray m_received;
};
