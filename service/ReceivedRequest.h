#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

// One request as the service received it on the wire.
struct ReceivedRequest
{
    QByteArray method;
    QString path;
    // The path as it came on the wire, still percent-encoded: it shows where one segment ends.
    QByteArray rawPath;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The body as the handlers see it; an upload's body goes to its sink instead, and a test's record
    // keeps only its first mebibyte, so large uploads are not kept twice.
    QByteArray body;
    qint64 bodySize = 0;
    // The body's length as the head's "Content-Length" announced it.
    qint64 contentLength = 0;

    // The value of the first header of that name (compared without case), or an empty array.
    QByteArray header(const QByteArray &name) const;
    // The segments of the raw path after the given prefix, each decoded on its own, as a server
    // reads them; nothing when the path does not start with the prefix.
    QStringList segmentsAfter(const QString &prefix) const;
    bool hasHeader(const QByteArray &name) const;
    // The values of every cookie of that name in the request's "Cookie" headers, in order.
    QList<QByteArray> cookieValues(const QByteArray &name) const;
};
