/*
 * Runs a small state machine for every accepted socket, keyed by the socket pointer in
 * m_connections. A connection starts with a length frame and an introduction, then alternates
 * between length frames and message bodies for as long as it lives. dispatch() picks the reader
 * for the current stage, and the reader moves the stage on once its frame is complete. Incomplete
 * frames stay in the socket's buffer until more data arrives. Valid introductions and messages
 * leave the class as signals.
 */
#include "InstanceMessageServer.h"

#include "InstanceMessageFrames.h"
#include "platform/LocalSocketFile.h"
#include "StringUtil.h"

#include <QLocalServer>
#include <QLocalSocket>

InstanceMessageServer::InstanceMessageServer(QString blockName, bool secondaryNotification, QObject *parent)
    : QObject(parent), m_blockName(std::move(blockName)), m_secondaryNotification(secondaryNotification)
{
}

InstanceMessageServer::~InstanceMessageServer()
{
    if (m_server)
        m_server->close();
}

bool InstanceMessageServer::listen(const QString &socketPath)
{
    // A socket file left by an earlier process would otherwise keep the name occupied and make
    // listen() fail.
    LocalSocketFile::removeStale(socketPath);
    // The server object is created and connected once, so a repeated call does not connect
    // newConnection a second time.
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Has to be set before listen(), which applies it when the socket is created; it limits
        // access to the user running this process.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &InstanceMessageServer::slotConnectionEstablished);
    }
    return m_server->listen(socketPath);
}

QString InstanceMessageServer::errorString() const
{
    return m_server ? m_server->errorString() : QString();
}

void InstanceMessageServer::slotConnectionEstablished()
{
    // Several clients may be waiting when the signal is handled, so the queue is drained until it
    // returns null.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, ConnectionInfo());
        // The id is looked up when the socket closes, not captured here, because it is still 0
        // until the introduction has been read.
        connect(socket, &QLocalSocket::aboutToClose, this,
                [this, socket]() { slotClientConnectionClosed(socket, m_connections.value(socket).instanceId); });
        connect(socket, &QLocalSocket::disconnected, socket, &QLocalSocket::deleteLater);
        // By the time destroyed is emitted the socket part of the object is gone, so the pointer
        // serves purely as a key here.
        connect(socket, &QObject::destroyed, this, [this, socket]() { m_connections.remove(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { dispatch(socket); });
    }
}

void InstanceMessageServer::dispatch(QLocalSocket *socket)
{
    // One ready-read may carry several frames; handle them as long as one stage makes progress.
    for (;;) {
        // Checked in every round because a stage can close the socket or emit a signal, and the
        // entry may be gone afterwards.
        if (!m_connections.contains(socket))
            return;
        const quint8 before = m_connections.value(socket).stage;
        const qint64 availableBefore = socket->bytesAvailable();
        switch (before) {
        case AwaitIntroductionLength:
            readLengthFrame(socket, AwaitIntroduction);
            break;
        case AwaitIntroduction:
            readIntroduction(socket);
            break;
        case AwaitMessageLength:
            readLengthFrame(socket, AwaitMessage);
            break;
        case AwaitMessage:
            slotDataAvailable(socket, m_connections.value(socket).instanceId);
            break;
        }
        // An unchanged byte count means the current frame is incomplete, so the next readyRead has
        // to continue it. With 13 bytes waiting at AwaitMessageLength, the first round takes 8,
        // the second takes a 5-byte body, and the empty buffer ends the loop.
        if (!m_connections.contains(socket) || socket->bytesAvailable() == availableBefore ||
            socket->bytesAvailable() == 0)
            return;
    }
}

void InstanceMessageServer::readLengthFrame(QLocalSocket *socket, Stage next)
{
    // Fewer than 8 bytes are left unread, so a split length frame is taken whole later.
    if (!m_connections.contains(socket) || socket->bytesAvailable() < 8)
        return;
    ConnectionInfo &info = m_connections[socket];
    info.expectedLength = InstanceMessageFrames::readLength(socket->read(8));
    // Tested before the stage changes and before the acknowledgement, so the sender is not invited
    // to send a body that is too long.
    if (info.expectedLength > InstanceMessageFrames::maximumBodyLength) {
        qWarning("SingleApplication: a frame of %llu bytes on the instance socket, connection closed",
                 static_cast<unsigned long long>(info.expectedLength));
        socket->abort();
        return;
    }
    info.stage = next;
    socket->write(&InstanceMessageFrames::acknowledgement, 1);
}

bool InstanceMessageServer::isBodyComplete(QLocalSocket *socket) const
{
    // A socket without an entry counts as incomplete, which lets both body readers use their entry
    // without another check.
    const auto it = m_connections.constFind(socket);
    return it != m_connections.cend() && quint64(socket->bytesAvailable()) >= it->expectedLength;
}

void InstanceMessageServer::readIntroduction(QLocalSocket *socket)
{
    if (!isBodyComplete(socket))
        return;
    ConnectionInfo &info = m_connections[socket];
    // Reads exactly the announced length; bytes beyond it belong to the next frame.
    const QByteArray body = socket->read(qint64(info.expectedLength));
    const InstanceMessageFrames::Introduction introduction =
        InstanceMessageFrames::parseIntroduction(body, m_blockName);
    if (!introduction.valid) {
        qWarning("SingleApplication: invalid introduction on the instance socket, connection closed");
        socket->close();
        return;
    }
    info.instanceId = introduction.index;
    // Set before the signal, so a handler that runs an event loop finds the connection ready for
    // its next length frame.
    info.stage = AwaitMessageLength;
    // A Reconnect introduction raises no signal, since it comes from an instance that is about to
    // send a message, not from a new start.
    if (introduction.kind == InstanceConnectionKind::NewInstance ||
        (m_secondaryNotification && introduction.kind == InstanceConnectionKind::SecondaryInstance))
        emit instanceStarted();
    socket->write(&InstanceMessageFrames::acknowledgement, 1);
}

void InstanceMessageServer::slotDataAvailable(QLocalSocket *socket, quint32 instanceId)
{
    if (!isBodyComplete(socket))
        return;
    ConnectionInfo &info = m_connections[socket];
    const QByteArray message = socket->read(qint64(info.expectedLength));
    // This confirms that the message has arrived, not that a receiver has handled it. It is
    // queued, and the stage reset, before the signal is emitted.
    socket->write(&InstanceMessageFrames::acknowledgement, 1);
    info.stage = AwaitMessageLength;
    // The log gets an escaped text form, while the signal carries the bytes unchanged.
    qInfo("SingleApplication: message received from instance %u: %s", instanceId,
          qUtf8Printable(StringUtil::escapeNonPrintable(QString::fromUtf8(message))));
    emit receivedMessage(instanceId, message);
}

void InstanceMessageServer::slotClientConnectionClosed(QLocalSocket *socket, quint32 instanceId)
{
    // Last chance to read a body that was buffered when the socket began to close. In the other
    // stages no message length is known, and a body that was cut short still fails
    // isBodyComplete() and is dropped.
    if (socket->bytesAvailable() > 0 && m_connections.value(socket).stage == AwaitMessage)
        slotDataAvailable(socket, instanceId);
}
