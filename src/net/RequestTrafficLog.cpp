// Dumps of requests and replies to the "net.traffic" category, with secrets masked.
#include "Request.h"

#include <QNetworkRequest>

#include "NetTrafficLog.h"

// Below debug, so the dumps stay off until the application log switches them on.
Q_LOGGING_CATEGORY(netTraffic, "net.traffic", QtInfoMsg)

namespace {

const QByteArray maskedValue = QByteArrayLiteral("*****");

// Both header dumps decide by this check, so a further header that has to be masked is added here.
// HTTP header names ignore case, so "set-cookie" and "SET-COOKIE" count as the same name.
bool isSecretHeader(const QByteArray &name)
{
    return name.compare("Cookie", Qt::CaseInsensitive) == 0 || name.compare("Set-Cookie", Qt::CaseInsensitive) == 0 ||
           name.compare("X-XSRF-TOKEN", Qt::CaseInsensitive) == 0;
}

QString headerLine(const QString &name, const QString &value)
{
    return name + QStringLiteral(": ") + value;
}

} // namespace

QStringList Request::requestHeaderLines(const QNetworkRequest &request)
{
    QStringList lines;
    for (const QByteArray &name : request.rawHeaderList()) {
        // Only the value is replaced. The log still shows that the header was sent, as "Cookie:
        // *****".
        const QByteArray value = isSecretHeader(name) ? maskedValue : request.rawHeader(name);
        lines << headerLine(QString::fromUtf8(name), QString::fromUtf8(value));
    }
    return lines;
}

QStringList Request::replyHeaderLines(const QNetworkReply *reply)
{
    QStringList lines;
    for (const QNetworkReply::RawHeaderPair &header : reply->rawHeaderPairs()) {
        // Both branches are const byte arrays that outlive the loop step, so the reference binds
        // without a copy.
        const QByteArray &value = isSecretHeader(header.first) ? maskedValue : header.second;
        // Latin-1 maps each byte to one character, so reply bytes that are not valid UTF-8 still
        // appear in the dump.
        lines << headerLine(QString::fromLatin1(header.first), QString::fromLatin1(value));
    }
    return lines;
}

void Request::logRequest(const QNetworkRequest &request) const
{
    // qCDebug would drop the output by itself, but the loop below would still build the whole list
    // of header lines.
    if (!netTraffic().isDebugEnabled())
        return;
    qCDebug(netTraffic, "---------------- NetworkRequest[%d] ----------------", m_requestNumber);
    qCDebug(netTraffic, "URL: %s", qUtf8Printable(request.url().toString()));
    for (const QString &line : requestHeaderLines(request))
        qCDebug(netTraffic, "%s", qUtf8Printable(line));
    // The number in the frame ties this block to the reply blocks of the same request when several
    // requests overlap in the log.
    qCDebug(netTraffic, "---------------- NetworkRequest[%d] ----------------", m_requestNumber);
}

void Request::logReplyHeaders() const
{
    // The null check has to come before replyHeaderLines(), which dereferences the reply
    // unchecked.
    if (!netTraffic().isDebugEnabled() || !m_reply)
        return;
    qCDebug(netTraffic, "----------------- Headers - NetworkReply[%d] -----------------", m_requestNumber);
    for (const QString &line : replyHeaderLines(m_reply))
        qCDebug(netTraffic, "%s", qUtf8Printable(line));
    qCDebug(netTraffic, "----------------- Headers - NetworkReply[%d] -----------------", m_requestNumber);
}

void Request::logEnvelope(qsizetype size) const
{
    if (!netTraffic().isDebugEnabled())
        return;
    qCDebug(netTraffic, "----------------- Envelope - NetworkReply[%d] -----------------", m_requestNumber);
    // The width of qsizetype depends on the platform, so the cast makes the argument fit %lld.
    qCDebug(netTraffic, "Received %lld bytes", static_cast<long long>(size));
    qCDebug(netTraffic, "----------------- Envelope - NetworkReply[%d] -----------------", m_requestNumber);
}
