#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>

#include <memory>

class QIODevice;

// One scripted answer of the fake service.
struct FakeReply
{
    enum class Action {
        Respond, // write status, headers and body
        Stall,   // read the request and never answer
        Drop,    // close the connection without answering
    };

    Action action = Action::Respond;
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When set, the body is streamed from this open device instead, with bodyLength as its length.
    std::shared_ptr<QIODevice> bodyStream;
    qint64 bodyLength = 0;
    // When not negative, the connection is dropped after this many body bytes.
    qint64 dropAfter = -1;
    // When set, the body goes out in HTTP chunks, without a Content-Length.
    bool chunked = false;
    // When not empty, these bytes go out as the whole reply, head and body as written, whatever they
    // claim (a length or chunk size that lies); then the connection closes when closeAfterWire is set,
    // or else waits for the next request.
    QByteArray wire;
    bool closeAfterWire = false;
    // When set, the head never ends: after the status line, header lines go out as fast as the client
    // takes them until it closes the connection (or 512 MiB have gone).
    bool endlessHead = false;
    // When positive, the whole reply, head included, goes out one byte per this many milliseconds.
    int trickleMs = 0;
    // When positive, the answer goes out this many milliseconds after it was worked out.
    int delayMs = 0;

    // {"status": 200, "message": "", "data": data}
    static FakeReply success(const QJsonObject &data = QJsonObject());
    // {"error": error, "code": code}
    static FakeReply errorEnvelope(const QString &error, int code, int httpStatus = 200);
    static FakeReply json(const QJsonObject &object, int httpStatus = 200);
    static FakeReply raw(const QByteArray &body, int httpStatus = 200, const QByteArray &contentType = "text/plain");
    static FakeReply stall();
    static FakeReply drop();
    // The bytes as they are, in place of a reply the fake frames itself.
    static FakeReply onTheWire(const QByteArray &bytes, bool thenClose);
    static FakeReply withEndlessHead();

    // A body read from the device while it is sent (the device is opened here).
    static FakeReply stream(std::shared_ptr<QIODevice> device, qint64 length, const QByteArray &contentType);

    FakeReply &withHeader(const QByteArray &name, const QByteArray &value);
    // Sends the headers with the full length, then breaks off after that many body bytes.
    FakeReply &droppedAfter(qint64 bytes);
    FakeReply &inChunks();
    FakeReply &trickled(int millisecondsPerByte);
    FakeReply &delayedBy(int milliseconds);
};
