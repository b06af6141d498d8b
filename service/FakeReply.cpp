/*
 * Builds scripted answers as plain values: each factory starts from a default reply, HTTP 200 with
 * an empty body, and sets just the fields its case needs. The JSON factories end in raw(), which
 * alone fills body. The modifiers change the reply in place and return a reference to it, so they
 * chain after a factory.
 */
#include "FakeReply.h"

#include <QIODevice>
#include <QJsonDocument>

FakeReply FakeReply::success(const QJsonObject &data)
{
    return json(QJsonObject{{"status", 200}, {"message", ""}, {"data", data}});
}

// The code goes into the body and httpStatus into the reply's status, so an error can travel under
// HTTP 200.
FakeReply FakeReply::errorEnvelope(const QString &error, int code, int httpStatus)
{
    return json(QJsonObject{{"error", error}, {"code", code}}, httpStatus);
}

FakeReply FakeReply::json(const QJsonObject &object, int httpStatus)
{
    return raw(QJsonDocument(object).toJson(QJsonDocument::Compact), httpStatus, "application/json");
}

FakeReply FakeReply::raw(const QByteArray &body, int httpStatus, const QByteArray &contentType)
{
    FakeReply reply;
    reply.status = httpStatus;
    reply.body = body;
    if (!contentType.isEmpty())
        reply.headers.append({"Content-Type", contentType});
    return reply;
}

FakeReply FakeReply::stall()
{
    FakeReply reply;
    reply.action = Action::Stall;
    return reply;
}

FakeReply FakeReply::drop()
{
    FakeReply reply;
    reply.action = Action::Drop;
    return reply;
}

FakeReply FakeReply::onTheWire(const QByteArray &bytes, bool thenClose)
{
    FakeReply reply;
    reply.wire = bytes;
    reply.closeAfterWire = thenClose;
    return reply;
}

FakeReply FakeReply::withEndlessHead()
{
    FakeReply reply;
    reply.endlessHead = true;
    return reply;
}

// Appends without looking for the name, so a second Content-Type stands beside the one from raw()
// or stream().
FakeReply &FakeReply::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

FakeReply FakeReply::stream(std::shared_ptr<QIODevice> device, qint64 length, const QByteArray &contentType)
{
    FakeReply reply;
    // The reply shares ownership, so the device lives at least as long as any copy of the reply.
    reply.bodyStream = std::move(device);
    reply.bodyLength = length;
    if (!contentType.isEmpty())
        reply.headers.append({"Content-Type", contentType});
    return reply;
}

FakeReply &FakeReply::droppedAfter(qint64 bytes)
{
    // 0 is a real limit and breaks off before the first body byte; a negative value turns the drop
    // off.
    dropAfter = bytes;
    return *this;
}

FakeReply &FakeReply::inChunks()
{
    chunked = true;
    return *this;
}

FakeReply &FakeReply::trickled(int millisecondsPerByte)
{
    trickleMs = millisecondsPerByte;
    return *this;
}

FakeReply &FakeReply::delayedBy(int milliseconds)
{
    delayMs = milliseconds;
    return *this;
}
