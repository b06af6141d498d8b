#include "DirectReply.h"

#include <QMetaObject>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>
#include <cstring>

namespace {

// What is read from the body at a time, and how much may wait in the socket, plain or encrypted,
// before more is read: large enough that the connection never runs dry, small enough to keep
// memory flat.
constexpr qint64 bodyPieceSize = 256 * 1024;
constexpr qint64 sendAhead = 1024 * 1024;
constexpr qint64 progressInterval = 100;
constexpr qint64 socketStagingSize = 1024 * 1024;

// The proxies the manager would try for the URL, in its order.
QList<QNetworkProxy> proxiesFor(QNetworkAccessManager *manager, const QUrl &url)
{
    const QNetworkProxyQuery query(url);
    if (QNetworkProxyFactory *factory = manager->proxyFactory())
        return factory->queryProxy(query);
    if (manager->proxy().type() == QNetworkProxy::DefaultProxy)
        return QNetworkProxyFactory::proxyForQuery(query);
    return {manager->proxy()};
}

bool reachedWithoutProxy(QNetworkAccessManager *manager, const QUrl &url)
{
    const QList<QNetworkProxy> proxies = proxiesFor(manager, url);
    return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy;
}

// The reply error Qt's HTTP layer gives for a status that is not a success.
QNetworkReply::NetworkError errorForStatus(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        if (status > 500)
            return QNetworkReply::UnknownServerError;
        if (status >= 400)
            return QNetworkReply::UnknownContentError;
        return QNetworkReply::NoError;
    }
}

// The reply error Qt's HTTP layer gives when the connection fails.
QNetworkReply::NetworkError errorForSocket(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

bool isFramingHeader(const QByteArray &name)
{
    return name.compare("Host", Qt::CaseInsensitive) == 0 || name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
           name.compare("Connection", Qt::CaseInsensitive) == 0 ||
           name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0;
}

} // namespace

bool DirectReply::suits(QNetworkAccessManager *manager, const QNetworkRequest &request, const QIODevice *body)
{
    return body && !body->isSequential() && body->size() >= minimumBodySize &&
           suitsDownload(manager, request, body->size());
}

bool DirectReply::suitsDownload(QNetworkAccessManager *manager, const QNetworkRequest &request, qint64 expectedSize)
{
    return manager && expectedSize >= minimumBodySize && request.url().scheme() == QLatin1String("https") &&
           reachedWithoutProxy(manager, request.url());
}

QList<QNetworkReply::RawHeaderPair> DirectReply::joinedHeaders(const QList<QPair<QByteArray, QByteArray>> &lines)
{
    // As setRawHeader keeps them: one entry a name, case aside, moved to the end when set again, and
    // none for a null value.
    QList<RawHeaderPair> headers;
    for (const QPair<QByteArray, QByteArray> &line : lines) {
        const QByteArray &name = line.first;
        const auto sameName = [&name](const RawHeaderPair &header) {
            return header.first.compare(name, Qt::CaseInsensitive) == 0;
        };
        const auto found = std::find_if(headers.cbegin(), headers.cend(), sameName);
        QByteArray joined = found == headers.cend() ? QByteArray() : found->second;
        if (joined.isEmpty() || name.compare("Content-Length", Qt::CaseInsensitive) != 0) {
            if (!joined.isEmpty())
                joined += name.compare("Set-Cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ";
            joined += line.second;
        }
        headers.removeIf(sameName);
        if (!joined.isNull())
            headers.append({name, joined});
    }
    return headers;
}

DirectReply::DirectReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QIODevice *body,
                         QNetworkAccessManager *manager)
    : QNetworkReply(manager), m_socket(new QSslSocket(this)), m_body(body), m_manager(manager),
      m_cookieJar(manager->cookieJar()), m_bodySize(body ? body->size() - body->pos() : 0)
{
    setOperation(operation);
    setRequest(request);
    setUrl(request.url());
    open(ReadOnly | Unbuffered);

    QSslConfiguration configuration = request.sslConfiguration();
    configuration.setAllowedNextProtocols({QByteArray(QSslConfiguration::NextProtocolHttp1_1)});
    m_socket->setSslConfiguration(configuration);
    connect(m_socket, &QSslSocket::encrypted, this, [this]() {
        setAttribute(QNetworkRequest::ConnectionEncryptedAttribute, true);
        m_socket->write(requestHead());
        sendBody();
    });
    connect(m_socket, &QSslSocket::bytesWritten, this, &DirectReply::sendBody);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &DirectReply::sendBody);
    connect(m_socket, &QSslSocket::readyRead, this, &DirectReply::readFromSocket);
    connect(m_socket, &QSslSocket::sslErrors, this, &DirectReply::onSslErrors);
    connect(m_socket, &QSslSocket::errorOccurred, this, &DirectReply::onSocketError);
    connect(m_socket, &QSslSocket::disconnected, this, [this]() {
        readFromSocket();
        m_response.connectionClosed();
        completeReply();
    });
    m_socket->connectToHostEncrypted(request.url().host(), quint16(request.url().port(443)));
}

DirectReply::~DirectReply() = default;

QByteArray DirectReply::requestHead() const
{
    const QNetworkRequest &request = this->request();
    QByteArray target = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray head = methodName() + ' ' + target + " HTTP/1.1\r\n";
    head += "Host: " + request.url().authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const QByteArray &name : request.rawHeaderList()) {
        if (!isFramingHeader(name))
            head += name + ": " + request.rawHeader(name) + "\r\n";
    }
    if (m_cookieJar && !request.hasRawHeader("Cookie")) {
        QByteArray cookies;
        for (const QNetworkCookie &cookie : m_cookieJar->cookiesForUrl(request.url())) {
            if (!cookies.isEmpty())
                cookies += "; ";
            cookies += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        }
        if (!cookies.isEmpty())
            head += "Cookie: " + cookies + "\r\n";
    }
    if (operation() != QNetworkAccessManager::GetOperation)
        head += "Content-Length: " + QByteArray::number(m_bodySize) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

QByteArray DirectReply::methodName() const
{
    switch (operation()) {
    case QNetworkAccessManager::PutOperation:
        return "PUT";
    case QNetworkAccessManager::PostOperation:
        return "POST";
    default:
        return "GET";
    }
}

void DirectReply::sendBody()
{
    // Nothing more goes out once the server has begun to answer: it needs no more of the body.
    if (m_done || !m_socket->isEncrypted() || m_response.state() != HttpResponseReader::State::Head)
        return;
    const qint64 before = m_bodySent;
    while (m_bodySent < m_bodySize && m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() < sendAhead) {
        if (!m_body) {
            fail(QNetworkReply::UnknownNetworkError, QStringLiteral("The upload's body went away"));
            return;
        }
        // The socket copies what it is given, so one buffer serves every piece.
        m_piece.resize(qMin(bodyPieceSize, m_bodySize - m_bodySent));
        const qint64 read = m_body->read(m_piece.data(), m_piece.size());
        if (read <= 0) {
            fail(QNetworkReply::UnknownNetworkError,
                 QStringLiteral("Cannot read the upload's body: %1").arg(m_body->errorString()));
            return;
        }
        m_socket->write(m_piece.constData(), read);
        m_bodySent += read;
    }
    if (m_bodySent != before && (m_bodySent == m_bodySize || progressIsDue(m_uploadProgressClock)))
        emit uploadProgress(m_bodySent, m_bodySize);
}

void DirectReply::readFromSocket()
{
    if (m_done)
        return;
    // A bounded reply is taken only as far as its reader has room; readData takes up the rest.
    const qint64 bound = readBufferSize();
    const qint64 available = m_socket->bytesAvailable();
    const qint64 room = bound > 0 ? bound - m_content.size() : available;
    if (room <= 0 || available == 0)
        return;
    const bool hadHead = m_response.hasHead();
    const qsizetype contentBefore = m_content.size();
    // Only what has arrived: a read allots its whole length first, and the room is often far larger.
    m_response.feed(m_socket->read(qMin(room, available)), m_content);
    if (!hadHead && m_response.hasHead())
        takeReplyHead();
    if (m_done)
        return;
    if (m_content.size() > contentBefore) {
        emit readyRead();
        // The reader may have ended the reply meanwhile.
        if (m_done)
            return;
        if (m_response.state() == HttpResponseReader::State::Done || progressIsDue(m_downloadProgressClock))
            emit downloadProgress(m_response.bodyReceived(), m_response.contentLength());
    }
    completeReply();
}

bool DirectReply::progressIsDue(QElapsedTimer &clock)
{
    // As often as the manager reports progress: each report reaches the caller's progress display.
    if (clock.isValid() && clock.elapsed() < progressInterval)
        return false;
    clock.start();
    return true;
}

void DirectReply::takeReplyHead()
{
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_response.status());
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_response.reasonPhrase());
    for (const auto &[name, value] : joinedHeaders(m_response.headers()))
        setRawHeader(name, value);
    const auto cookies = header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    if (m_cookieJar && !cookies.isEmpty())
        m_cookieJar->setCookiesFromUrl(cookies, url());
    emit metaDataChanged();
}

void DirectReply::completeReply()
{
    if (m_done)
        return;
    switch (m_response.state()) {
    case HttpResponseReader::State::Head:
    case HttpResponseReader::State::Body:
        return;
    case HttpResponseReader::State::Failed:
        fail(QNetworkReply::ProtocolFailure, m_response.errorText());
        return;
    case HttpResponseReader::State::Done:
        break;
    }
    m_done = true;
    m_socket->disconnectFromHost();
    const NetworkError code = errorForStatus(m_response.status());
    if (code != NoError) {
        // As Qt does: the reply's body stays readable.
        setError(code, QStringLiteral("Error transferring %1 - server replied: %2")
                           .arg(url().toString(), QString::fromLatin1(m_response.reasonPhrase())));
        emit errorOccurred(code);
    }
    announceFinished();
}

void DirectReply::onSocketError()
{
    if (m_done)
        return;
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        // The server may close right after its reply; that ends a reply that runs until then.
        readFromSocket();
        m_response.connectionClosed();
        if (m_response.state() == HttpResponseReader::State::Done) {
            completeReply();
            return;
        }
    }
    fail(errorForSocket(m_socket->error()), m_socket->errorString());
}

void DirectReply::onSslErrors(const QList<QSslError> &errors)
{
    // Reported to whoever listens, as the manager would; nothing here ignores them, so the
    // handshake then fails.
    emit sslErrors(errors);
    if (m_manager)
        emit m_manager->sslErrors(this, errors);
}

void DirectReply::fail(NetworkError code, const QString &text)
{
    if (m_done)
        return;
    // Set first: aborting the socket reports its end at once, and that must not end the reply twice.
    m_done = true;
    m_socket->abort();
    setError(code, text);
    emit errorOccurred(code);
    announceFinished();
}

void DirectReply::announceFinished()
{
    setFinished(true);
    emit finished();
    if (m_manager)
        emit m_manager->finished(this);
}

void DirectReply::abort()
{
    if (m_done)
        return;
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 DirectReply::bytesAvailable() const
{
    return m_content.size() + QNetworkReply::bytesAvailable();
}

void DirectReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    // The socket only stages what comes in for the reply's own buffer, so a part of the bound will do.
    m_socket->setReadBufferSize(size > 0 ? qMin(size, socketStagingSize) : 0);
}

qint64 DirectReply::readData(char *data, qint64 maxSize)
{
    if (m_content.isEmpty())
        return m_done ? -1 : 0;
    const qint64 count = qMin<qint64>(maxSize, m_content.size());
    std::memcpy(data, m_content.constData(), std::size_t(count));
    m_content.remove(0, count);
    // What the bound held back in the socket comes in now that there is room.
    if (!m_done && m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &DirectReply::readFromSocket, Qt::QueuedConnection);
    return count;
}
