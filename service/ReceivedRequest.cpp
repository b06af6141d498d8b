/*
 * Looks up headers, cookies and path segments in a request by scanning its stored fields anew on
 * each call, changing nothing.
 */
#include "ReceivedRequest.h"

QByteArray ReceivedRequest::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return QByteArray();
}

QStringList ReceivedRequest::segmentsAfter(const QString &prefix) const
{
    const QByteArray encodedPrefix = prefix.toUtf8();
    if (!rawPath.startsWith(encodedPrefix))
        return {};
    QStringList segments;
    // Splitting comes before decoding, so "a%2Fb/c" gives "a/b" and "c". A path equal to the
    // prefix gives one empty segment.
    for (const QByteArray &segment : rawPath.mid(encodedPrefix.size()).split('/'))
        segments << QString::fromUtf8(QByteArray::fromPercentEncoding(segment));
    return segments;
}

// Tells a header with an empty value from an absent one, which header() cannot.
bool ReceivedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QByteArray> ReceivedRequest::cookieValues(const QByteArray &name) const
{
    QList<QByteArray> values;
    for (const auto &header : headers) {
        if (header.first.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &pair : header.second.split(';')) {
            const QByteArray trimmed = pair.trimmed();
            // Cookie names are compared with case, and the value keeps any further '='.
            if (trimmed.startsWith(name + '='))
                values.append(trimmed.mid(name.size() + 1));
        }
    }
    return values;
}
