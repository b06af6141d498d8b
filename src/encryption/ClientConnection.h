#pragma once

#include "ApplicationLog.h"

#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QQueue>

#include <optional>

class FileSystemDriverManager;

// One drive daemon's pipe connection: reads its requests line by line, answers "ready" at once,
// holds the one open "poll" and answers it with the oldest queued event.
class ClientConnection : public QObject
{
    Q_OBJECT

public:
    // peerPid: the process id the kernel reports for the other end, -1 when unknown.
    ClientConnection(QLocalSocket *socket, FileSystemDriverManager *manager, QObject *parent, qint64 peerPid = -1);
    ~ClientConnection() override;

    int clientId() const { return m_clientId; }
    int pid() const { return m_pid; }

signals:
    void clientConnected(ClientConnection *connection, int pid);
    // pid is -1 when the daemon never registered.
    void clientDisconnected(int pid);

public slots:
    void dataAvailable();
    void onClientExited();
    void postLogLevelChangeEvent(ApplicationLog::LogLevel logLevel);
    void postCloseEvent(bool removeShadowFolder);
    void postSizeEvent(qlonglong currentLocalSize);
    void postEvent(const QString &event, QJsonObject payload);
    void postEvent(const QString &event);

private:
    void handleRequest(int requestId, const QString &requestType, const QJsonObject &body);
    void handlePoll(int requestId);
    void handleReady(int requestId, const QJsonObject &body);
    void sendReply(int requestId, const QJsonObject &body);
    // The pid a "ready" names, or -1 when it names none this connection can accept.
    int usablePid(const QJsonObject &body) const;

    QPointer<QLocalSocket> m_socket;
    FileSystemDriverManager *m_manager;
    int m_clientId;
    qint64 m_peerPid;
    int m_pid = -1;
    std::optional<int> m_outstandingPoll;
    QQueue<QJsonObject> m_events;
    bool m_closed = false;
};
