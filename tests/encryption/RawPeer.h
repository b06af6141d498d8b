#pragma once

#include <QByteArray>
#include <QString>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The daemon's end of the pipe as plain socket calls, so that a test sees the exact bytes. Reading
// keeps the event loop running, as the server that answers lives on the same thread.
class RawPeer
{
public:
    explicit RawPeer(const QString &socketPath)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~RawPeer() { close(); }

    bool isConnected() const { return m_connected; }
    void send(const QByteArray &bytes) { QCOMPARE(::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Everything that arrives within the time, the event loop running meanwhile.
    QByteArray receiveFor(int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            QTest::qWait(10);
            drain();
        }
        return take();
    }
    // Waits until at least one whole line has arrived (or the time is up) and returns what came.
    QByteArray receiveLine(int timeoutMs = 5000)
    {
        QTest::qWaitFor([this]() {
            drain();
            return m_received.contains('\n');
        }, timeoutMs);
        return take();
    }
    // True once the server has closed its end.
    bool waitForClose(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this]() { return drain() == 0; }, timeoutMs);
    }

private:
    // The byte count of the last read: 0 at the end of the stream, -1 when nothing is there yet.
    ssize_t drain()
    {
        char buffer[4096];
        ssize_t count = -1;
        while ((count = ::recv(m_fd, buffer, sizeof(buffer), 0)) > 0)
            m_received.append(buffer, count);
        return count;
    }
    QByteArray take()
    {
        QByteArray bytes = m_received;
        m_received.clear();
        return bytes;
    }

    int m_fd = -1;
    bool m_connected = false;
    QByteArray m_received;
};
