#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <memory>
#include <optional>

#include "FakeReply.h"
#include "LocalService.h"

// One HTTP/1.1 connection of the fake service: reads one request at a time (head, then a body of
// Content-Length bytes), hands an upload's body to its sink as it arrives instead of collecting it,
// and writes the service's reply before it reads the next request. A connection that waits too long
// for its client is closed: idle between requests, with a head that is not whole in time, or with a
// body or an answer that moves no byte for the service's idle time-out.
class FakeHttpConnection : public QObject
{
public:
    FakeHttpConnection(QSslSocket *socket, LocalService *service);

private:
    enum class State { Head, Body, Replying, Stalled, Draining };

    void readAvailable();
    bool readHead();
    void readBody();
    void reply();
    // Answers before the body is read: a little of the body is read and dropped so the answer reaches the
    // client, the rest is never read, and the connection closes.
    void refuseBody(const FakeReply &answer);
    void discardBody();
    // Writes an answer that was held back or delayed, unless the connection went meanwhile.
    void resume(const FakeReply &answer);
    void writeReply(const FakeReply &reply);
    QByteArray headOf(const FakeReply &answer, qint64 length) const;
    void replyDone();

    // The deadline of what the connection waits for now; none while the service itself holds the answer.
    void waitFor(int milliseconds);
    void noteProgress();
    void giveUp();

    static QByteArray reasonPhrase(int status);

    QPointer<QSslSocket> m_socket;
    LocalService *m_service;
    State m_state = State::Head;
    QByteArray m_buffer;
    ReceivedRequest m_request;
    qint64 m_bodyRemaining = 0;
    // Bytes of a refused body still to be read and dropped before the connection closes.
    qint64 m_discardRemaining = 0;
    RequestRoute m_route;
    bool m_closeAfterReply = false;
    QTimer m_deadline;
};
