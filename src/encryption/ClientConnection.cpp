/*
 * Serves one daemon over a local socket with newline-separated JSON. The daemon fetches its
 * events: a "poll" is answered from the queue or held until postEvent has something to send, and
 * the log, size and close methods all go through postEvent. A "ready" request registers the
 * daemon's pid, which clientConnected and later clientDisconnected report. The object takes over
 * the socket and deletes it in its destructor.
 */
#include "ClientConnection.h"

#include "DaemonLogLevel.h"
#include "JsonUtil.h"

#include <QCoreApplication>
#include <QJsonDocument>

namespace {
// The first client gets 1. The counter has no lock, so connections must be created on one thread.
int nextClientId()
{
    static int counter = 0;
    return ++counter;
}
} // namespace

ClientConnection::ClientConnection(QLocalSocket *socket, FileSystemDriverManager *manager, QObject *parent,
                                   qint64 peerPid)
    : QObject(parent), m_socket(socket), m_manager(manager), m_clientId(nextClientId()), m_peerPid(peerPid)
{
    connect(socket, &QLocalSocket::readyRead, this, &ClientConnection::dataAvailable, Qt::UniqueConnection);
    connect(socket, &QLocalSocket::readChannelFinished, this, &ClientConnection::onClientExited,
            Qt::UniqueConnection);
}

ClientConnection::~ClientConnection()
{
    // The QPointer is null if the socket was destroyed earlier, which prevents a second delete.
    if (m_socket) {
        m_socket->close();
        delete m_socket;
    }
}

void ClientConnection::dataAvailable()
{
    // An incomplete line stays in the socket's buffer until a later readyRead brings its end.
    // m_closed is checked again before each line because handling one can run the event loop (see
    // postCloseEvent) and with it onClientExited.
    while (!m_closed && m_socket && m_socket->canReadLine()) {
        const QByteArray line = m_socket->readLine();
        bool ok = false;
        QString error;
        const QJsonObject request = JsonUtil::parseObject(line, ok, error);
        int requestId = 0;
        QString requestType;
        QJsonObject body;
        if (ok)
            requestId = JsonUtil::getInt(request, QStringLiteral("id"), true, ok, error);
        if (ok)
            requestType = JsonUtil::getString(request, QStringLiteral("request"), true, ok, error);
        if (ok)
            body = JsonUtil::getObject(request, QStringLiteral("body"), false, ok, error);
        // A malformed line gets no reply, and the lines after it are still handled.
        if (!ok) {
            qWarning("Client %d: Malformed request: %s", m_clientId, qUtf8Printable(error));
            continue;
        }
        handleRequest(requestId, requestType, body);
    }
    // deleteLater rather than delete, because this object's own slot is still running.
    if (m_closed)
        deleteLater();
}

void ClientConnection::handleRequest(int requestId, const QString &requestType, const QJsonObject &body)
{
    if (requestType == QLatin1String("poll"))
        handlePoll(requestId);
    else if (requestType == QLatin1String("ready"))
        handleReady(requestId, body);
    else
        qWarning("Client %d: Unknown request type: %s", m_clientId, qUtf8Printable(requestType));
}

int ClientConnection::usablePid(const QJsonObject &body) const
{
    const QJsonValue value = body.value(QStringLiteral("pid"));
    if (!value.isDouble())
        return -1;
    // The comparison with the peer is made when its pid is known; with m_peerPid at -1 the number
    // in the request is taken as it is.
    const int pid = value.toInt(0);
    // A pid of another process than the peer would bind this connection to a daemon it is not.
    if (m_peerPid >= 0 && pid != m_peerPid) {
        qWarning("Client %d: 'ready' names pid %d, but the peer is %lld", m_clientId, pid, m_peerPid);
        return -1;
    }
    return pid;
}

void ClientConnection::handleReady(int requestId, const QJsonObject &body)
{
    const int pid = usablePid(body);
    // A refused daemon is told to exit and m_pid keeps its value. The exit event waits in the
    // queue if no poll is held, and goes out with the next one.
    if (pid < 0) {
        qWarning("Request 'ready' does not contain attribute 'pid'");
        postCloseEvent(false);
        return;
    }
    m_pid = pid;
    qInfo("Daemon with pid '%d' registered as client %d!", m_pid, m_clientId);
    // The reply is written before the signal, so whatever a listener posts in response to
    // clientConnected follows it on the socket.
    sendReply(requestId, QJsonObject());
    emit clientConnected(this, m_pid);
}

void ClientConnection::handlePoll(int requestId)
{
    // A poll is held while the queue is empty, and postEvent queues while no poll is held, so a
    // held poll and queued events never exist together.
    if (m_events.isEmpty()) {
        m_outstandingPoll = requestId;
        return;
    }
    sendReply(requestId, m_events.dequeue());
}

void ClientConnection::postEvent(const QString &event, QJsonObject payload)
{
    // The payload is a copy, so the caller's object stays unchanged; an "event" key already in it
    // is overwritten.
    payload.insert(QStringLiteral("event"), event);
    if (m_outstandingPoll) {
        const int requestId = *m_outstandingPoll;
        // One poll gets one event: the id is cleared, and a further event is queued until the
        // daemon polls again.
        m_outstandingPoll.reset();
        sendReply(requestId, payload);
        return;
    }
    m_events.enqueue(payload);
}

void ClientConnection::postEvent(const QString &event)
{
    postEvent(event, QJsonObject());
}

void ClientConnection::postLogLevelChangeEvent(ApplicationLog::LogLevel logLevel)
{
    const QString name = logLevelName(logLevel);
    qInfo("Client %d: request to change log level, new level: %s", m_clientId, qUtf8Printable(name));
    postEvent(QStringLiteral("log"), QJsonObject{{QStringLiteral("level"), name}});
}

void ClientConnection::postCloseEvent(bool removeShadowFolder)
{
    qInfo("Client %d: request to stop, removeShadowFolder: %d", m_clientId, removeShadowFolder ? 1 : 0);
    postEvent(removeShadowFolder ? QStringLiteral("exit_clean") : QStringLiteral("exit"));
    // Runs pending events before returning, so other slots, including those of this connection,
    // can run inside this call. Callers must not assume that state is unchanged afterwards.
    QCoreApplication::processEvents();
}

void ClientConnection::postSizeEvent(qlonglong currentLocalSize)
{
    // The size travels as text, so values above 2^53 survive a reader that keeps JSON numbers as
    // doubles.
    qInfo("Client %d: request to change local size info, new size: %lld", m_clientId, currentLocalSize);
    postEvent(QStringLiteral("size_info"),
              QJsonObject{{QStringLiteral("size"), QString::number(currentLocalSize)}});
}

void ClientConnection::sendReply(int requestId, const QJsonObject &body)
{
    if (!m_socket)
        return;
    const QJsonObject reply{{QStringLiteral("id"), requestId}, {QStringLiteral("body"), body}};
    // Compact JSON contains no raw line break, so the newline marks the end of the reply.
    m_socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
}

// Sets a flag instead of deleting the object, since dataAvailable may be further up the call
// stack; its loop then stops.
void ClientConnection::onClientExited()
{
    qInfo("Client %d: disconnected", m_clientId);
    emit clientDisconnected(m_pid);
    m_closed = true;
}
