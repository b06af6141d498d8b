/*
 * Copies a body from a device to a socket in pieces, driven by the socket's signals. start either
 * runs a timer that sends single bytes or calls pump, which refills the socket each time it has
 * drained; both ways end in finish, which completes the reply or drops the connection. Setters
 * have to be called before start.
 */
#include "FakeBodyPump.h"

#include <QSslSocket>

namespace {
constexpr qint64 chunkSize = 256 * 1024;
constexpr qint64 socketBufferLimit = 1024 * 1024;

// A TLS socket encrypts what it is given at once; what waits for the network is its encrypted backlog.
qint64 pendingBytes(QTcpSocket *socket)
{
    auto *tls = qobject_cast<QSslSocket *>(socket);
    return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}
} // namespace

FakeBodyPump::FakeBodyPump(QTcpSocket *socket, std::shared_ptr<QIODevice> body, qint64 dropAfter)
    : QObject(socket), m_socket(socket), m_body(std::move(body)), m_dropAfter(dropAfter)
{
}

void FakeBodyPump::start()
{
    if (m_trickleMs > 0) {
        connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        m_trickleTimer = new QTimer(this);
        m_trickleTimer->setInterval(m_trickleMs);
        connect(m_trickleTimer, &QTimer::timeout, this, [this]() {
            if (!m_socket || m_body->atEnd()) {
                finish();
                return;
            }
            m_socket->write(m_body->read(1));
            ++m_written;
        });
        m_trickleTimer->start();
        return;
    }
    // With TLS the backlog shrinks when encrypted bytes leave, so that signal has to wake the pump
    // as well.
    connect(m_socket, &QTcpSocket::bytesWritten, this, &FakeBodyPump::pump);
    if (auto *tls = qobject_cast<QSslSocket *>(m_socket.data()))
        connect(tls, &QSslSocket::encryptedBytesWritten, this, &FakeBodyPump::pump);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    pump();
}

void FakeBodyPump::pump()
{
    while (m_socket && pendingBytes(m_socket) < socketBufferLimit) {
        qint64 room = chunkSize;
        // With a limit of 300000 bytes the pieces are 262144 and 37856, then room is 0 and the
        // pump finishes.
        if (m_dropAfter >= 0)
            room = qMin(room, m_dropAfter - m_written);
        if (room <= 0 || m_body->atEnd()) {
            finish();
            return;
        }
        const QByteArray chunk = m_body->read(room);
        if (chunk.isEmpty()) {
            finish();
            return;
        }
        // The size goes out in hex, as HTTP wants it: 262144 bytes are announced as "40000".
        if (m_chunked)
            m_socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        else
            m_socket->write(chunk);
        m_written += chunk.size();
    }
}

void FakeBodyPump::finish()
{
    if (m_trickleTimer)
        m_trickleTimer->stop();
    // Comes first so that the flush below cannot call pump again through bytesWritten.
    if (m_socket)
        disconnect(m_socket, nullptr, this, nullptr);
    if ((m_dropAfter >= 0 || m_closeAtEnd) && m_socket) {
        // Let what was written reach the client, then break off mid-body.
        m_socket->flush();
        m_socket->disconnectFromHost();
    } else {
        if (m_chunked && m_socket)
            m_socket->write("0\r\n\r\n");
        if (m_finished)
            m_finished();
    }
    // Deleted later because the pump's own slot may still be running.
    deleteLater();
}
