/*
 * Sends a reply body through a socket in chunks, so a large body need not sit in the socket's
 * buffer whole. start() writes the first chunks; after that each bytesWritten signal tops the
 * buffer up until the body ends, a read yields nothing or the byte limit is reached.
 */
#include "FakeBodyPump.h"

namespace {
constexpr qint64 chunkSize = 256 * 1024;
constexpr qint64 socketBufferLimit = 1024 * 1024;
} // namespace

FakeBodyPump::FakeBodyPump(QTcpSocket *socket, std::shared_ptr<QIODevice> body, qint64 dropAfter)
    : QObject(socket), m_socket(socket), m_body(std::move(body)), m_dropAfter(dropAfter)
{
}

void FakeBodyPump::start()
{
    connect(m_socket, &QTcpSocket::bytesWritten, this, &FakeBodyPump::pump);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    pump();
}

void FakeBodyPump::pump()
{
    while (m_socket && m_socket->bytesToWrite() < socketBufferLimit) {
        qint64 room = chunkSize;
        // A negative limit means the whole body. With a limit of 300 KiB, full reads give 256 KiB,
        // then 44 KiB, and the next round finds no room and finishes.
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
        m_socket->write(chunk);
        m_written += chunk.size();
    }
}

void FakeBodyPump::finish()
{
    disconnect(m_socket, &QTcpSocket::bytesWritten, this, &FakeBodyPump::pump);
    if (m_dropAfter >= 0 && m_socket) {
        // Let what was written reach the client, then break off mid-body.
        m_socket->flush();
        m_socket->disconnectFromHost();
    }
    deleteLater();
}
