#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>

// One scripted answer of the fake service.
struct FakeReply {
    enum class Action {
        Respond, // write status, headers and body
        Stall,   // read the request and never answer
        Drop,    // close the connection without answering
    };

    Action action = Action::Respond;
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // {"status": 200, "message": "", "data": data}
    static FakeReply success(const QJsonObject &data = QJsonObject());
    // {"error": error, "code": code}
    static FakeReply errorEnvelope(const QString &error, int code, int httpStatus = 200);
    static FakeReply json(const QJsonObject &object, int httpStatus = 200);
    static FakeReply raw(const QByteArray &body, int httpStatus = 200, const QByteArray &contentType = "text/plain");
    static FakeReply stall();
    static FakeReply drop();

    FakeReply &withHeader(const QByteArray &name, const QByteArray &value);
};
