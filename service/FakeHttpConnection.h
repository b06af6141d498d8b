#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslSocket>

#include <memory>
#include <optional>

#include "FakeReply.h"
#include "LocalService.h"

// One HTTP/1.1 connection of the fake service: reads one request at a time (head, then a body of
// Content-Length bytes), hands an upload's body to its sink as it arrives instead of collecting it,
// and writes the service's reply before it reads the next request.
class FakeHttpConnection : public QObject
{
public:
    FakeHttpConnection(QSslSocket *socket, LocalService *service);

private:
    enum class State { Head, Body, Replying, Stalled };

    void readAvailable();
    bool readHead();
    void readBody();
    void reply();
    void refuseBody();
    void writeReply(const FakeReply &reply);
    QByteArray headOf(const FakeReply &answer, qint64 length) const;
    void replyDone();

    static QByteArray reasonPhrase(int status);

    QPointer<QSslSocket> m_socket;
    LocalService *m_service;
    State m_state = State::Head;
    QByteArray m_buffer;
    ReceivedRequest m_request;
    qint64 m_bodyRemaining = 0;
    RequestRoute m_route;
    bool m_closeAfterReply = false;
};
