// Classification of replies into error codes, and the server throttling they can start.
#include "Request.h"

#include <QDebug>
#include <QMetaEnum>
#include <QTimer>

#include "ServerThrottle.h"
#include "SslUtil.h"

bool Request::readEnvelope(ResponseEnvelope &envelope)
{
    const QByteArray body = readAll();
    if (body.isEmpty()) {
        onError(ERR_EMPTY_RESPONSE, QStringLiteral("Received empty response"));
        return false;
    }
    logEnvelope(body.size());
    if (!envelope.parse(body)) {
        onError(ERR_BAD_RESPONSE, QStringLiteral("Bad response: %1").arg(envelope.errorString()));
        return false;
    }
    return true;
}

bool Request::failIfReplyTooLarge(qint64 received)
{
    if (m_errorReported || !m_reply)
        return false;
    bool announced = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    if (received <= m_maximumReplySize && (!announced || length <= m_maximumReplySize))
        return false;
    qWarning() << "Request::failIfReplyTooLarge: reply of" << (announced ? length : received) << "bytes or more for"
               << m_path << "- at most" << m_maximumReplySize << "are taken";
    if (m_timer)
        m_timer->stop();
    if (isReplyRunning())
        m_reply->abort();
    onError(ERR_BAD_RESPONSE, QStringLiteral("Bad response: reply larger than %1 bytes").arg(m_maximumReplySize));
    return true;
}

ErrorCode Request::errorCodeForStatus(int status)
{
    switch (status) {
    case 429:
        return ERR_TOO_MANY_REQUESTS;
    case 10904:
        return ERR_NOT_FOUND;
    case 10907:
        return ERR_STORAGE_QUOTA;
    case 10909:
        return ERR_SERVER_CODE_10909;
    case 10910:
        return ERR_MODULE_NOT_AVAILABLE;
    case 10911:
        return ERR_DESTINATION_NOT_FOUND;
    default:
        return ERR_SERVER_ERROR;
    }
}

ErrorCode Request::networkErrorToErrorCode(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        return ERR_CONNECTION_REFUSED;
    case QNetworkReply::HostNotFoundError:
        return ERR_HOST_NOT_FOUND;
    case QNetworkReply::SslHandshakeFailedError:
        return ERR_SSL;
    case QNetworkReply::UnknownNetworkError:
        return ERR_UNKNOWN_NETWORK_ERROR;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return ERR_PROXY_AUTHENTICATION_REQUIRED;
    case QNetworkReply::ProtocolInvalidOperationError:
        return ERR_PROTOCOL_INVALID_OPERATION;
    case QNetworkReply::ServiceUnavailableError:
        return ERR_SERVICE_UNAVAILABLE;
    default:
        return ERR_NETWORK_FAILURE;
    }
}

QString Request::networkErrorName(QNetworkReply::NetworkError code)
{
    const QMetaEnum metaEnum = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    if (const char *name = metaEnum.valueToKey(code))
        return QString::fromLatin1(name);
    return QStringLiteral("undefined[%1]").arg(static_cast<int>(code));
}

bool Request::isCriticalStatus(int status) const
{
    if (!m_criticalStatuses || status == 200)
        return false;
    return m_criticalStatuses->isEmpty() || m_criticalStatuses->contains(status);
}

void Request::onErrorOccurred(QNetworkReply::NetworkError code)
{
    qWarning() << "Request::onErrorOccurred: Error occurred:" << code << m_reply->errorString() << "for" << m_path;
    if (code == QNetworkReply::OperationCanceledError)
        return;
    const int status = loginDelayTimer()->isActive() ? 503 : httpStatus();
    if (isCriticalStatus(status) || status == 429 || status == 503) {
        failWithHttpStatus(status);
    } else if (code != QNetworkReply::NoError) {
        qWarning() << "Request::onErrorOccurred: Network error:" << m_reply->errorString() << "["
                   << networkErrorName(code) << ":" << static_cast<int>(code) << "]; HTTP:" << status;
        onError(networkErrorToErrorCode(code), m_reply->errorString());
    } else if (status < 200 || status > 299) {
        failWithHttpStatus(status);
    }
}

void Request::failWithHttpStatus(int status)
{
    const QString statusText = QStringLiteral("HTTP status: %1").arg(status);
    if (isCriticalStatus(status)) {
        onError(ERR_CRITICAL_STATUS, QStringLiteral("Critical HTTP error received"));
    } else if (status == 429) {
        activateSyncDelayTimer();
        onError(ERR_TOO_MANY_REQUESTS, statusText);
    } else if (status == 503) {
        activateLoginDelayTimer();
        onError(ERR_SERVICE_UNAVAILABLE, statusText);
    } else if (status >= 300 && status <= 399) {
        onError(ERR_HTTP_REDIRECT, statusText);
    } else {
        onError(ERR_HTTP_STATUS, statusText);
    }
}

void Request::onSslErrors(const QList<QSslError> &errors)
{
    QStringList entries;
    for (const QSslError &sslError : errors)
        entries << QStringLiteral(" (%1:%2)").arg(SslUtil::sslErrorName(sslError.error())).arg(sslError.error());
    const QString text =
        QStringLiteral("network reply ssl errors: [#%1]{%2}").arg(QString::number(errors.size()), entries.join(", "));
    qWarning() << "Request::onSslErrors: SSL errors:" << text;
    onError(ERR_SSL, text);
}

namespace {

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    const int defaultPort = a.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort) == b.port(defaultPort);
}

} // namespace

void Request::onRedirected(const QUrl &url)
{
    qInfo() << "Request::onRedirected: Request redirected to url:" << url << "for" << m_path;
    if (!m_reply)
        return;
    // The reply already names the new address here; the request still holds the one we asked for.
    const QUrl from = m_reply->request().url();
    const QUrl to = from.resolved(url);
    // Within the server the redirect is followed. Anywhere else, including from https to http,
    // it would carry the XSRF token and the session's headers along, so the request ends there.
    if (isSameOrigin(from, to)) {
        emit m_reply->redirectAllowed();
        return;
    }
    qWarning() << "Request::onRedirected: redirect to another server refused:" << to.toDisplayString(QUrl::RemovePath | QUrl::RemoveQuery) << "for" << m_path;
    if (m_timer)
        m_timer->stop();
    m_reply->abort();
    onError(ERR_NETWORK_FAILURE, QStringLiteral("Redirect to another server refused"));
}

QTimer *Request::syncDelayTimer()
{
    return ServerThrottle::instance().syncDelayTimer();
}

QTimer *Request::loginDelayTimer()
{
    return ServerThrottle::instance().loginDelayTimer();
}

bool Request::isDelayActive()
{
    return ServerThrottle::instance().isDelayActive();
}

QString Request::replyHeaderValue(const QNetworkReply *reply, const QString &name)
{
    if (!reply)
        return QString();
    // Compared case-sensitively: the server sends the exact header name.
    for (const QNetworkReply::RawHeaderPair &header : reply->rawHeaderPairs()) {
        if (QString::fromUtf8(header.first) == name)
            return QString::fromUtf8(header.second);
    }
    return QString();
}

void Request::activateSyncDelayTimer()
{
    QTimer *syncTimer = syncDelayTimer();
    QTimer *loginTimer = loginDelayTimer();
    if (syncTimer->isActive() || loginTimer->isActive()) {
        QTimer *running = syncTimer->isActive() ? syncTimer : loginTimer;
        qInfo().nospace() << "Request::activateSyncDelayTimer: " << (running == syncTimer ? "sync" : "login")
                          << " delay timer is already active - remaining time (ms): " << running->remainingTime();
        return;
    }
    qInfo() << "Request::activateSyncDelayTimer: setting up sync delay timer";
    const QString value = replyHeaderValue(m_reply, QStringLiteral("X-SYNC-DELAY"));
    qInfo() << "Request::activateSyncDelayTimer: header value for header key X-SYNC-DELAY:" << value;
    // A value that is not a number reads as 0: the delay ends at once.
    qint64 seconds = value.isEmpty() ? 900 : value.toLongLong();
    if (seconds < 0) {
        qInfo() << "Request::activateSyncDelayTimer: negative delay, the delay ends at once";
        seconds = 0;
    } else if (seconds > ServerThrottle::maxSyncDelaySeconds) {
        // A server that names days or years must not stop the client for as long.
        qInfo() << "Request::activateSyncDelayTimer: delay capped at (s):" << ServerThrottle::maxSyncDelaySeconds;
        seconds = ServerThrottle::maxSyncDelaySeconds;
    }
    ServerThrottle::instance().startSyncDelay(seconds);
    qInfo() << "Request::activateSyncDelayTimer: sync delay timer started - remaining time (ms):"
            << syncTimer->remainingTime();
}

void Request::activateLoginDelayTimer()
{
    ServerThrottle &throttle = ServerThrottle::instance();
    if (throttle.loginDelayTimer()->isActive()) {
        qInfo() << "Request::activateLoginDelayTimer: login delay timer is already active - remaining time (ms):"
                << throttle.loginDelayTimer()->remainingTime();
        return;
    }
    throttle.syncDelayTimer()->stop();
    const int seconds = throttle.drawLoginDelaySeconds();
    throttle.startLoginDelay(seconds);
    qInfo("Request::activateLoginDelayTimer: Sleeping for %d s", seconds);
}

void Request::onSyncDelayTimerTimeout()
{
    qInfo() << "Request::onSyncDelayTimerTimeout: Sync delay timer expired. Sync is now possible";
}

void Request::onLoginDelayTimerTimeout()
{
    qInfo() << "Request::onLoginDelayTimerTimeout: Login delay timer expired. Login is now possible";
}
