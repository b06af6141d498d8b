/*
 * Wraps each accepted descriptor in an SSL socket, counts it and starts the server handshake
 * against a timer. Success passes the socket on through connectionReady; an error or time-out
 * before that aborts and deletes it. The count is given back when the socket is destroyed, so
 * every way a counted connection can end leads to release.
 */
#include "TlsListener.h"

#include <QSslSocket>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include "LoopbackPeer.h"

namespace {
// Descriptors kept for the store, the contents being read and written, and the certificates.
constexpr rlim_t reservedDescriptors = 64;
constexpr int mostConnections = 4096;

// With a soft limit of 1024 this gives (1024 - 64) / 2 = 480 connections; at 128 or below it gives
// 16.
int connectionsTheDescriptorsAllow()
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return mostConnections;
    // An upload or a download holds a second descriptor beside its connection's.
    const rlim_t room = limit.rlim_cur > 2 * reservedDescriptors ? (limit.rlim_cur - reservedDescriptors) / 2 : 16;
    return int(qMin<rlim_t>(room, mostConnections));
}
} // namespace

TlsListener::TlsListener(QObject *parent) : QTcpServer(parent), m_maxConnections(connectionsTheDescriptorsAllow()) {}

void TlsListener::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
    const QString peer =
        LoopbackPeer::of(socket->localAddress(), socket->localPort(), socket->peerAddress(), socket->peerPort());
    // Checked before anything is counted or connected, so deleting a refused socket does not call
    // release.
    if (m_open >= m_maxConnections || m_byPeer.value(peer) >= m_limits.connectionsPerPeer) {
        socket->abort();
        delete socket;
        return;
    }
    ++m_open;
    ++m_byPeer[peer];
    connect(socket, &QObject::destroyed, this, [this, peer]() { release(peer); });
    // What the socket takes in waits for the service; a client that sends more waits in turn.
    socket->setReadBufferSize(readAheadLimit);
    socket->setSslConfiguration(m_configuration);

    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    const auto drop = [socket]() {
        socket->abort();
        socket->deleteLater();
    };
    connect(deadline, &QTimer::timeout, socket, drop);
    const QMetaObject::Connection failed =
        connect(socket, &QAbstractSocket::errorOccurred, socket, [socket, drop](QAbstractSocket::SocketError) {
            if (!socket->isEncrypted())
                drop();
        });
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    // Once encrypted, the handshake's timer and error handler are taken off before the signal, and
    // later errors are left to whoever receives the socket.
    connect(socket, &QSslSocket::encrypted, this, [this, socket, deadline, failed]() {
        deadline->stop();
        disconnect(failed);
        emit connectionReady(socket);
    });
    deadline->start(m_limits.handshakeTimeoutMs);
    socket->startServerEncryption();
}

void TlsListener::release(const QString &peer)
{
    --m_open;
    // An entry is removed at zero, so the hash holds only peers with open connections.
    const auto it = m_byPeer.find(peer);
    if (it != m_byPeer.end() && --*it <= 0)
        m_byPeer.erase(it);
}
