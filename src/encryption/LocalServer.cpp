/*
 * Listens on a local socket and turns each connection from a process of the same user into a
 * ClientConnection, announced through newClient. Starting clears a stale socket file, listens,
 * then restricts the file to its owner, and throws if either of the last two steps fails.
 * Connections of other users are dropped before a ClientConnection exists for them.
 */
#include "LocalServer.h"

#include "ClientConnection.h"
#include "multipleInstanceRunningException.h"
#include "platform/DaemonPlatform.h"
#include "platform/LocalSocketFile.h"
#include "platform/PeerCredentials.h"

LocalServer::LocalServer(FileSystemDriverManager *manager, QObject *parent)
    : QObject(parent), m_server(new QLocalServer(this)), m_manager(manager)
{
    connect(m_server, &QLocalServer::newConnection, this, &LocalServer::newConnection);
}

void LocalServer::start(const QString &name)
{
    const QString path = DaemonPlatform::socketPathForPipe(name);
    // A file left by an instance that crashed goes only once nothing answers on it any more.
    LocalSocketFile::removeStale(path);
    QString failure;
    // The restriction comes second because listening is what creates the socket file.
    if (!m_server->listen(path))
        failure = m_server->errorString();
    else if (!DaemonPlatform::restrictToOwner(path))
        failure = QStringLiteral("cannot restrict the socket to its owner");
    if (failure.isEmpty())
        return;
    // Ends the listening also when only the restriction failed; the error text was taken before.
    m_server->close();
    const QString message =
        QStringLiteral("LocalServer::start: Unable to start listening on local socket %1: %2").arg(name, failure);
    qCritical("%s", qUtf8Printable(message));
    throw multipleInstanceRunningException(message);
}

void LocalServer::newConnection()
{
    // Takes everything queued, so a later signal that finds the queue empty does nothing.
    while (m_server->hasPendingConnections()) {
        qInfo("LocalServer::newConnection(): connected");
        QLocalSocket *socket = m_server->nextPendingConnection();
        const PeerCredentials peer = PeerCredentials::of(socket->socketDescriptor());
        if (!peer.isCurrentUser()) {
            qWarning("LocalServer::newConnection(): peer of another user (uid %u, pid %lld) closed", peer.uid,
                     peer.pid);
            socket->abort();
            // The socket is a child of the server and would otherwise stay until the server goes.
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::errorOccurred, this, &LocalServer::on_error);
        auto *client = new ClientConnection(socket, m_manager, this, peer.pid);
        emit newClient(client);
    }
}

void LocalServer::on_error(QLocalSocket::LocalSocketError)
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    // Called other than by a socket's signal, there is no sending socket and the server's own
    // error is logged.
    qWarning("LocalServer::on_error: %s", qUtf8Printable(socket ? socket->errorString() : m_server->errorString()));
}
