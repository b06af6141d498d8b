/*
 * Sends one HTTP request through the session and reports how it ends. A factory creates the object
 * and the setters fill it; executeInner then builds the url and headers, sends, connects the reply
 * and starts the time-out. From there the reply's signals, the timer or an abort lead to
 * onFinished or onError. Both tell the session first, then emit success or error, and then
 * schedule the request's deletion. m_errorReported makes sure that one failure is reported once,
 * however many signals it causes.
 */
#include "Request.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QTimer>
#include <QUrlQuery>

#include <utility>

#include "ClientConfig.h"
#include "DirectReply.h"
#include "ServerThrottle.h"
#include "SslUtil.h"

int Request::requestCounter = 0;
// Set while the session is being told a result, so code called from there can tell which request
// it concerns; null at other times.
const Request *Request::reportingRequest = nullptr;

// Like the other factories, returns an object without a parent that deletes itself once it has
// ended. The caller must not delete it after that.
Request *Request::get(const QString &path)
{
    return new Request(Get, path);
}

Request *Request::put(const QString &path)
{
    return new Request(Put, path);
}

Request *Request::putJson(const QString &path, const QJsonDocument &document)
{
    auto *request = new Request(Put, path);
    request->setJson(document);
    return request;
}

Request *Request::postJson(const QString &path, const QJsonDocument &document)
{
    auto *request = new Request(Post, path);
    request->setJson(document);
    return request;
}

Request *Request::postData(const QString &path, const QByteArray &bytes, const QString &contentType)
{
    auto *request = new Request(Post, path);
    request->setBodyBytes(bytes, contentType);
    return request;
}

Request *Request::postDevice(const QString &path, QIODevice *device, const QString &contentType)
{
    auto *request = new Request(Post, path);
    request->setBodyDevice(device, contentType);
    return request;
}

Request *Request::deleteResource(const QString &path)
{
    return new Request(Delete, path);
}

Request::Request(Type type, const QString &path) : QObject(nullptr), m_type(type), m_path(path)
{
    m_requestNumber = ++requestCounter;
    connect(syncDelayTimer(), &QTimer::timeout, this, &Request::onSyncDelayTimerTimeout, Qt::UniqueConnection);
    connect(loginDelayTimer(), &QTimer::timeout, this, &Request::onLoginDelayTimerTimeout, Qt::UniqueConnection);
    // Quitting the application ends a request still under way like any other abort, with its error
    // signal.
    if (auto *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &Request::abort);
}

Request::~Request() = default;

void Request::setJson(const QJsonDocument &document)
{
    setBodyBytes(document.toJson(QJsonDocument::Indented), QStringLiteral("application/json"));
}

void Request::setBodyBytes(const QByteArray &bytes, const QString &contentType)
{
    // The buffer holds the bytes for as long as the request lives, because they are read while the
    // request is being sent.
    auto *buffer = new QBuffer(this);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    setBodyDevice(buffer, contentType);
}

// Takes ownership of the device. An earlier body is deleted unless the same device is passed
// again, and null leaves the request without a body.
void Request::setBodyDevice(QIODevice *device, const QString &contentType)
{
    if (m_body && m_body != device)
        m_body->deleteLater();
    m_body = device;
    m_contentType = contentType;
    if (device)
        device->setParent(this);
}

void Request::setTimeout(int milliseconds)
{
    m_timeout = milliseconds;
}

void Request::setQueryItems(const QMap<QString, QString> &queryItems)
{
    m_queryItems = queryItems;
}

void Request::setRawHeaders(const QMap<QByteArray, QByteArray> &rawHeaders)
{
    m_rawHeaders = rawHeaders;
}

// Beyond the reports, setting a progress callback makes the time-out count from the last progress.
// Without one, the time-out covers the request as a whole. It must be set before executeInner,
// which connects it.
void Request::setDownloadProgressCallback(ProgressCallback callback)
{
    m_downloadProgressCallback = std::move(callback);
}

void Request::setUploadProgressCallback(ProgressCallback callback)
{
    m_uploadProgressCallback = std::move(callback);
}

// Switches the request to reading while data arrives. The reply size checks are then not
// connected, so the callback has to cope with any length.
void Request::setReadyReadCallback(ReadyReadCallback callback)
{
    m_readyReadCallback = std::move(callback);
}

void Request::setCriticalStatuses(const QList<int> &statuses)
{
    m_criticalStatuses = statuses;
}

void Request::setReadBufferSize(qint64 bytes)
{
    m_readBufferSize = bytes;
}

// Consulted for GET alone, where send uses it to choose the way of downloading.
void Request::setExpectedReplySize(qint64 bytes)
{
    m_expectedReplySize = bytes;
}

void Request::setMaximumReplySize(qint64 bytes)
{
    m_maximumReplySize = bytes;
}

// Failures before sending also go through onError, which emits at once. Listeners must therefore
// be connected before this is called.
void Request::executeInner(ISession *session)
{
    m_session = session;
    if (!session) {
        onError(ERR_INTERNAL_ERROR, QStringLiteral("No session"));
        return;
    }
    connect(session, &ISession::abort, this, &Request::abort);

    QString urlError;
    const QUrl url = buildUrl(&urlError);
    if (!url.isValid()) {
        onError(ERR_INVALID_URL, QStringLiteral("Invalid URL: %1").arg(urlError));
        return;
    }
    const QNetworkRequest networkRequest = buildNetworkRequest(url);
    logRequest(networkRequest);

    QNetworkAccessManager *manager = session->networkAccessManager();
    if (!manager) {
        onError(ERR_INTERNAL_ERROR, QStringLiteral("No network access manager"));
        return;
    }
    m_reply = send(networkRequest);
    // The reply belongs to the request, so it can still be read in the success and error slots and
    // goes away together with the request.
    m_reply->setParent(this);
    if (m_readBufferSize > 0)
        m_reply->setReadBufferSize(m_readBufferSize);
    else if (!m_readyReadCallback)
        // Without a bound, Qt takes in whatever a fast sender pushes before the count below can act.
        m_reply->setReadBufferSize(m_maximumReplySize + 1);
    // The manager becomes the parent, so deleting the manager also deletes the requests it still
    // has.
    setParent(manager);
    connectReply();
    startTimer();
}

QUrl Request::buildUrl(QString *errorText) const
{
    // An invalid url is how this method signals failure, so a refused request ends in executeInner
    // before anything is sent.
    if (!m_refusal.isEmpty()) {
        *errorText = m_refusal;
        return QUrl();
    }
    QUrl url(m_session->baseUrl() + m_path, QUrl::TolerantMode);
    if (!m_queryItems.isEmpty()) {
        QUrlQuery query;
        for (auto it = m_queryItems.cbegin(); it != m_queryItems.cend(); ++it)
            query.addQueryItem(it.key(), it.value());
        // setQuery replaces the whole query. One already written in the path survives only if no
        // query items are set.
        url.setQuery(query);
    }
    *errorText = url.errorString();
    return url;
}

QNetworkRequest Request::buildNetworkRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Each redirect is checked in onRedirected: the request carries the session's token, which must
    // never reach another server.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    // The order decides who wins: a raw header given by the caller can replace Accept, while the
    // content type, the token and the user agent are set later and replace the caller's.
    request.setRawHeader("Accept", "application/json");
    for (auto it = m_rawHeaders.cbegin(); it != m_rawHeaders.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    if (m_body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, m_contentType);
        // The length is announced up front, so the device must already report its full size here.
        request.setHeader(QNetworkRequest::ContentLengthHeader, m_body->size());
    }
    const QByteArray xsrfToken = m_session->xsrfToken();
    if (!xsrfToken.isEmpty())
        request.setRawHeader("X-XSRF-TOKEN", xsrfToken);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());

    if (m_session->baseUrl().startsWith(QLatin1String("https:")))
        request.setSslConfiguration(m_session->sslConfiguration());
    return request;
}

QNetworkReply *Request::send(const QNetworkRequest &request)
{
    QNetworkAccessManager *manager = m_session->networkAccessManager();
    switch (m_type) {
    case Get:
        if (DirectReply::suitsDownload(manager, request, m_expectedReplySize))
            return new DirectReply(QNetworkAccessManager::GetOperation, request, nullptr, manager);
        return manager->get(request);
    case Put:
        if (DirectReply::suits(manager, request, m_body))
            return new DirectReply(QNetworkAccessManager::PutOperation, request, m_body, manager);
        // Without a body an empty byte array is sent, so no null device reaches the manager.
        return m_body ? manager->put(request, m_body) : manager->put(request, QByteArray());
    case Post:
        if (DirectReply::suits(manager, request, m_body))
            return new DirectReply(QNetworkAccessManager::PostOperation, request, m_body, manager);
        return m_body ? manager->post(request, m_body) : manager->post(request, QByteArray());
    case Delete:
        return manager->deleteResource(request);
    }
    // qFatal ends the process, so this path needs no return value.
    qFatal("Request::executeInner: Invalid request type");
}

void Request::connectReply()
{
    connect(m_reply, &QNetworkReply::errorOccurred, this, &Request::onErrorOccurred);
    connect(m_reply, &QNetworkReply::redirected, this, &Request::onRedirected);
    connect(m_reply, &QNetworkReply::finished, this, &Request::onFinished);
    connect(m_reply, &QNetworkReply::sslErrors, this, &Request::onSslErrors);
    if (m_downloadProgressCallback) {
        // With the reply as context, the callback is no longer called once the reply is gone.
        connect(m_reply, &QNetworkReply::downloadProgress, m_reply, m_downloadProgressCallback);
        connect(m_reply, &QNetworkReply::downloadProgress, this, &Request::restartTimer);
    }
    if (m_uploadProgressCallback) {
        connect(m_reply, &QNetworkReply::uploadProgress, m_reply, m_uploadProgressCallback);
        connect(m_reply, &QNetworkReply::uploadProgress, this, &Request::restartTimer);
    }
    if (!m_readyReadCallback) {
        // Runs when the headers are in and passes 0, as no body byte has been counted yet.
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this]() { failIfReplyTooLarge(0); });
        // Counted at every arrival: the reply is read only once it has finished, so what it holds
        // is what came. (Progress reports are thinned out by Qt and may miss the last bytes.)
        connect(m_reply, &QIODevice::readyRead, this, [this]() { failIfReplyTooLarge(m_reply->bytesAvailable()); });
    }
    if (m_readyReadCallback) {
        // Only a 2xx reply carries content; the body of an error reply must never reach a reader
        // such as a download target.
        connect(m_reply, &QNetworkReply::readyRead, m_reply, [this]() {
            const int status = httpStatus();
            if (status >= 200 && status <= 299)
                m_readyReadCallback();
        });
    }
}

void Request::startTimer()
{
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setSingleShot(true);
    m_timer->setInterval(m_timeout);
    connect(m_timer, &QTimer::timeout, this, &Request::onTimeout);
    connect(m_session, &ISession::pause, m_timer, &QTimer::stop);
    // Resuming starts the full interval again; the time that had passed before the pause is not
    // counted.
    connect(m_session, &ISession::resume, m_timer, qOverload<>(&QTimer::start));
    m_timer->start();
}

bool Request::isReplyRunning() const
{
    return m_reply && !m_reply->isFinished() && m_reply->isRunning();
}

// Measures from the timer's last start, which progress moves forward. With an interval of 15000
// and 14200 remaining it gives 800; with a stopped timer it gives 0.
int Request::elapsedMilliseconds() const
{
    if (!m_timer || !m_timer->isActive())
        return 0;
    return m_timer->interval() - m_timer->remainingTime();
}

int Request::httpStatus() const
{
    return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

void Request::restartTimer(qlonglong done, qlonglong all)
{
    if (!m_timer)
        return;
    if (done > 0 && all > 0 && done == all) {
        // The body is complete; give the server twice the time to answer.
        m_timer->start(2 * m_timeout);
    } else if (m_timer->isActive()) {
        // Only a timer that is running is restarted here, so progress during a pause does not set
        // it going again. An unknown total, reported as -1, also comes this way.
        m_timer->start(m_timeout);
    }
}

// A request that was not sent yet, or whose reply has finished, emits nothing here.
void Request::abort()
{
    if (m_timer)
        m_timer->stop();
    if (isReplyRunning()) {
        // Aborting can make the reply emit finished before this call returns. onFinished then
        // leaves early because the reply carries an error.
        m_reply->abort();
        onError(ERR_ABORTED, QStringLiteral("Aborted by user."));
    }
}

void Request::onTimeout()
{
    // Checked again because a resume can start the timer after the reply has already finished.
    if (isReplyRunning()) {
        m_reply->abort();
        onError(ERR_TIMEOUT, QStringLiteral("Timeout"));
    }
}

void Request::abortWithError(ErrorCode code, const QString &text)
{
    if (m_timer)
        m_timer->stop();
    if (isReplyRunning()) {
        m_reply->abort();
        onError(code, QStringLiteral("Aborted: ") + text);
    }
}

// Takes the bytes out of the reply, so a second call returns only what has arrived since.
QByteArray Request::readAll()
{
    return m_reply ? m_reply->readAll() : QByteArray();
}

QByteArray Request::rawHeader(const QByteArray &name) const
{
    return m_reply ? m_reply->rawHeader(name) : QByteArray();
}

void Request::onFinished()
{
    // Read before the timer is stopped, since a stopped timer would give 0.
    const int elapsed = elapsedMilliseconds();
    logReplyHeaders();
    // Network errors arrive through errorOccurred, which has its own slot, so they are not
    // reported a second time from here.
    if (m_reply->error() != QNetworkReply::NoError)
        return;
    if (m_errorReported)
        return;
    if (!m_readyReadCallback && failIfReplyTooLarge(m_reply->bytesAvailable()))
        return;
    const int status = httpStatus();
    // A reply without an HTTP status counts as 0 and fails here too.
    if (status < 200 || status > 299) {
        // A reply without a network error is not data unless its status is 2xx (e.g. a 304 or an
        // unfollowed redirect).
        failWithHttpStatus(status);
        return;
    }
    if (m_timer)
        m_timer->stop();
    qInfo() << "Request::onFinished: Request" << m_path << "was successful. Elapsed time:" << elapsed << "ms.";
    if (m_session) {
        // Named while the session hears of it; a nested report restores the outer one.
        const Request *outer = std::exchange(reportingRequest, this);
        m_session->requestSuccessful();
        reportingRequest = outer;
    }
    emit success();
    // Deferred, because this runs inside a signal of the reply, which is a child of this object.
    deleteLater();
}

void Request::onError(ErrorCode errorCode, const QString &message)
{
    if (m_errorReported)
        return;
    // Set before anyone is told: if the session reacts to the failure by aborting its requests,
    // the nested call returns at once.
    m_errorReported = true;
    if (m_timer && m_timer->isActive())
        qWarning() << "Request::onError: Request" << m_path << "failed. Elapsed time" << elapsedMilliseconds() << "ms."
                   << message;
    else
        qWarning() << "Request::onError: Request" << m_path << "failed:" << message;
    if (m_timer)
        m_timer->stop();
    if (m_session) {
        const Request *outer = std::exchange(reportingRequest, this);
        m_session->requestFailed(errorCode);
        reportingRequest = outer;
    }
    qWarning() << "Request::onError: Emitting error, code:" << errorCode << "message:" << message;
    emit error(errorCode, message);
    deleteLater();
}

QByteArray Request::percentEncoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

// Makes one path segment of an id: "a/b" becomes "a%2Fb" and cannot add a level to the path.
// Percent-encoding leaves "." and ".." unchanged, and a url would treat them as steps in the path,
// so these and an empty id give an empty string, which the caller must check for.
QString Request::pathSegment(const QString &id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return QString();
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Must be called before executeInner. The request then ends with ERR_INVALID_URL and this reason
// in the message; an empty reason refuses nothing.
void Request::refuseToSend(const QString &reason)
{
    m_refusal = reason;
}

QString Request::userAgent()
{
    // What cannot change while the process runs is worked out once: reading the system's name and
    // cutting the library's version text cost more than the rest of a small request.
    static const QString openSsl = []() {
        QString description = SslUtil::sslLibraryDescription();
        const qsizetype details = description.indexOf(QLatin1String(" ["));
        if (details >= 0)
            description.truncate(details);
        // Skips the first eight characters and keeps the next word: "LIBNAME 1.2 more [x]" gives
        // "1.2". If no blank follows, left(-1) returns the whole rest.
        description = description.mid(8);
        return description.left(description.indexOf(QLatin1Char(' ')));
    }();
    static const QString productName = QSysInfo::prettyProductName();
    static const QString architecture = QSysInfo::currentCpuArchitecture();
    static const QString qtVersion = QString::fromLatin1(qVersion());
    const ClientConfig *config = ClientConfig::instance();
    const QString coreAppVersion = config ? config->coreAppVersion : QString();
    const QString appNameInternal = config ? config->appNameInternal : QString();
    const QString appVersion = config ? config->appVersion : QString();
    // One arg call fills all the places in a single pass, so a percent sign in a system or
    // application name is not taken for a placeholder.
    return QStringLiteral("kelvara/%1 (%2; %3) qt/%4 openssl/%5 %6/%7")
        .arg(coreAppVersion, productName, architecture, qtVersion, openSsl, appNameInternal, appVersion);
}
