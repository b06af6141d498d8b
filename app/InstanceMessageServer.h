#pragma once

#include "InstanceConnectionKind.h"

#include <QHash>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// The primary's end of the instance socket: accepts secondaries, checks their introduction and hands
// on each complete message. Every frame is acknowledged with one byte.
class InstanceMessageServer : public QObject
{
    Q_OBJECT
public:
    InstanceMessageServer(QString blockName, bool secondaryNotification, QObject *parent = nullptr);
    ~InstanceMessageServer() override;

    // Listens on the full socket path, removing a stale socket of this user first.
    bool listen(const QString &socketPath);
    QString errorString() const;

signals:
    void instanceStarted();
    void receivedMessage(quint32 instanceId, QByteArray message);

public slots:
    void slotConnectionEstablished();
    void slotDataAvailable(QLocalSocket *socket, quint32 instanceId);
    void slotClientConnectionClosed(QLocalSocket *socket, quint32 instanceId);

private:
    enum Stage : quint8 {
        AwaitIntroductionLength = 0,
        AwaitIntroduction = 1,
        AwaitMessageLength = 2,
        AwaitMessage = 3
    };
    struct ConnectionInfo
    {
        quint64 expectedLength = 0;
        quint32 instanceId = 0;
        quint8 stage = AwaitIntroductionLength;
    };

    void dispatch(QLocalSocket *socket);
    void readLengthFrame(QLocalSocket *socket, Stage next);
    bool isBodyComplete(QLocalSocket *socket) const;
    void readIntroduction(QLocalSocket *socket);

    QString m_blockName;
    bool m_secondaryNotification;
    QLocalServer *m_server = nullptr;
    QHash<QLocalSocket *, ConnectionInfo> m_connections;
};
