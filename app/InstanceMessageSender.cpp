/*
 * Delivers byte messages over one lazily created local socket, in strict lockstep with the
 * receiving end. Data passes from send() through introduce(), which connects and announces this
 * instance, to sendFramed(), which splits the message into a length frame and a body frame. Both
 * frames go through writeAndAwaitAcknowledgement(), so a frame is written after the one before it
 * has been answered. The socket stays open between messages, and later sends skip the introduction
 * while it is connected.
 */
#include "InstanceMessageSender.h"

#include "InstanceBlock.h"
#include "InstanceMessageFrames.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocalSocket>

InstanceMessageSender::InstanceMessageSender(QString blockName, QString socketPath, quint32 instanceIndex)
    : m_blockName(std::move(blockName)), m_socketPath(std::move(socketPath)), m_instanceIndex(instanceIndex)
{
}

InstanceMessageSender::~InstanceMessageSender() = default;

bool InstanceMessageSender::introduce(int timeoutMs, InstanceConnectionKind kind)
{
    if (!m_socket)
        m_socket = std::make_unique<QLocalSocket>();
    if (m_socket->state() == QLocalSocket::ConnectedState)
        return true;
    // One clock covers connecting and introducing: with a time-out of 1000 ms and a connection
    // made after 400 ms, the introduction has 600 ms left.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // The pause comes before each attempt, so a server that is not listening yet is retried
        // without a busy loop.
        InstanceBlock::sleepBriefly();
        if (m_socket->state() != QLocalSocket::ConnectingState)
            m_socket->connectToServer(m_socketPath, QIODevice::ReadWrite);
        if (m_socket->state() == QLocalSocket::ConnectingState)
            m_socket->waitForConnected(int(qMax<qint64>(0, timeoutMs - timer.elapsed())));
        if (m_socket->state() == QLocalSocket::ConnectedState)
            break;
        // Tested after the attempt, so even a time-out of 0 gets one try at connecting.
        if (timer.elapsed() >= timeoutMs)
            return false;
    }
    const QByteArray body = InstanceMessageFrames::introduction(m_blockName, kind, m_instanceIndex);
    return sendFramed(int(qMax<qint64>(0, timeoutMs - timer.elapsed())), body);
}

bool InstanceMessageSender::sendFramed(int timeoutMs, const QByteArray &message)
{
    // Both frames share this deadline. A 5-byte message goes out as a length frame holding 5,
    // then, once that is acknowledged, as the 5 bytes themselves; if the first exchange takes 300
    // of 1000 ms, the second has 700.
    const QDeadlineTimer deadline(timeoutMs);
    if (!writeAndAwaitAcknowledgement(InstanceMessageFrames::lengthFrame(quint64(message.size())),
                                      int(deadline.remainingTime())))
        return false;
    return writeAndAwaitAcknowledgement(message, int(deadline.remainingTime()));
}

bool InstanceMessageSender::writeAndAwaitAcknowledgement(const QByteArray &frame, int timeLeftMs)
{
    // A spent time budget fails here before anything is written, which is how an expired deadline
    // in a caller ends the exchange.
    if (timeLeftMs <= 0 || !m_socket || m_socket->state() != QLocalSocket::ConnectedState)
        return false;
    m_socket->write(frame);
    m_socket->flush();
    const QDeadlineTimer deadline(timeLeftMs);
    while (m_socket->bytesAvailable() < 1) {
        const qint64 left = deadline.remainingTime();
        // The wait can also end because the peer closed the connection, so a byte that is already
        // buffered still counts as the acknowledgement.
        if (left <= 0 || !m_socket->waitForReadyRead(int(left)))
            return m_socket->bytesAvailable() >= 1 && m_socket->read(1).size() == 1;
    }
    // Taking exactly one byte keeps the acknowledgements paired with their frames; one left behind
    // would answer the next frame at once.
    m_socket->read(1);
    return true;
}

bool InstanceMessageSender::send(const QByteArray &message, int timeoutMs)
{
    if (!introduce(timeoutMs, InstanceConnectionKind::Reconnect))
        return false;
    return sendFramed(timeoutMs, message);
}
