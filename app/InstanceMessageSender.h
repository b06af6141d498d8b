#pragma once

#include "InstanceConnectionKind.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QLocalSocket;

// A secondary's end of the instance socket: connects, introduces itself once and sends framed
// messages, each frame waiting for the primary's one-byte acknowledgement. Blocks the caller.
class InstanceMessageSender
{
public:
    InstanceMessageSender(QString blockName, QString socketPath, quint32 instanceIndex);
    ~InstanceMessageSender();

    // Connects and introduces; true at once when the socket is connected already.
    bool introduce(int timeoutMs, InstanceConnectionKind kind);
    // Sends one message as a length frame and a body frame.
    bool sendFramed(int timeoutMs, const QByteArray &message);
    // Introduces with kind 3 when needed, then sends the message; each step has the full time-out.
    bool send(const QByteArray &message, int timeoutMs);

private:
    bool writeAndAwaitAcknowledgement(const QByteArray &frame, int timeLeftMs);

    QString m_blockName;
    QString m_socketPath;
    quint32 m_instanceIndex;
    std::unique_ptr<QLocalSocket> m_socket;
};
