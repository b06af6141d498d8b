#include "LocalService.h"

#include "FakeHttpConnection.h"
#include "FakeUploadSink.h"
#include "ServiceStore.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

namespace {
const QByteArray sessionCookieName = QByteArrayLiteral("JSESSIONID");
// Sessions that never logged in are let go, oldest first, once this many are kept.
constexpr qsizetype maxSessions = 4096;
// A body the service collects whole (every request but an upload) may be this large.
constexpr qint64 maxWholeBody = 64 * 1024 * 1024;
} // namespace

LocalService::LocalService(QObject *parent) : QObject(parent) {}

LocalService::~LocalService() = default;

bool LocalService::start(const QString &certificateFolder, quint16 port)
{
    TestCertificates certificates;
    if (!certificates.generate(certificateFolder)) {
        m_errorString = certificates.errorString();
        return false;
    }
    return start(certificates, port);
}

bool LocalService::start(const TestCertificates &certificates, quint16 port)
{
    m_certificates = certificates;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificates.serverCertificate());
    configuration.setPrivateKey(m_certificates.serverKey());
    configuration.setProtocol(QSsl::TlsV1_2);
    // HTTP/1.1 only: the client reads reply header names with their exact case.
    configuration.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
    m_server = new QSslServer(this);
    m_server->setSslConfiguration(configuration);
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, &LocalService::acceptConnections);
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        m_portInUse = m_server->serverError() == QAbstractSocket::AddressInUseError;
        m_errorString =
            m_portInUse ? QStringLiteral("port %1 on 127.0.0.1 is in use by another program").arg(port)
                        : QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_port = m_server->serverPort();
    return true;
}

void LocalService::presentOtherHostCertificate(bool other)
{
    if (!m_server)
        return;
    QSslConfiguration configuration = m_server->sslConfiguration();
    configuration.setLocalCertificate(other ? m_certificates.otherHostCertificate() : m_certificates.serverCertificate());
    configuration.setPrivateKey(other ? m_certificates.otherHostKey() : m_certificates.serverKey());
    m_server->setSslConfiguration(configuration);
}

void LocalService::acceptConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *sslSocket = qobject_cast<QSslSocket *>(socket);
        if (!sslSocket) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new FakeHttpConnection(sslSocket, this);
    }
}

QString LocalService::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

bool LocalService::persistTo(ServiceStore *store, const QString &contentFolder)
{
    m_sessionCookies = true;
    if (!m_fileSafes.persistTo(store, contentFolder)) {
        m_errorString = m_fileSafes.errorString();
        return false;
    }
    m_login.persistTo(store);
    m_passwords.persistTo(store);
    if (store->readFailed()) {
        m_errorString = store->errorString();
        return false;
    }
    m_store = store;
    return true;
}

QString LocalService::syncApiPath(const QString &suffix)
{
    return QStringLiteral("/api/sync/%1").arg(apiVersion) + suffix;
}

void LocalService::detour(const ReceivedRequest &, RequestRoute &) {}

std::optional<FakeReply> LocalService::scriptedReply(const ReceivedRequest &)
{
    return std::nullopt;
}

void LocalService::noteRequest(const ReceivedRequest &request)
{
    emit requestReceived(request.path);
}

RequestRoute LocalService::routeFor(const ReceivedRequest &head)
{
    RequestRoute route;
    detour(head, route);
    if (route.answerInstead || route.bodyWhole)
        return route;
    route.sink = m_fileSafes.startUpload(head, m_login.caller(sessionOf(head)));
    if (!route.sink)
        route.wholeBodyLimit = maxWholeBody;
    return route;
}

QByteArray LocalService::sessionOf(const ReceivedRequest &request) const
{
    return m_sessionCookies ? knownSession(request) : QByteArray();
}

QByteArray LocalService::knownSession(const ReceivedRequest &request) const
{
    // A client may still send the cookie of a session the service no longer keeps beside its current one.
    for (const QByteArray &id : request.cookieValues(sessionCookieName)) {
        if (m_sessions.contains(id))
            return id;
    }
    return QByteArray();
}

QByteArray LocalService::openSession()
{
    const QByteArray id = QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0') +
                          QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    m_sessions.insert(id);
    m_sessionOrder.append(id);
    m_lastSessionId = id;
    ++m_sessionsOpened;
    if (m_sessions.size() > maxSessions)
        forgetIdleSessions();
    return id;
}

void LocalService::forgetIdleSessions()
{
    // Clients that keep no cookies open a session per request; the logged-in ones stay.
    for (auto it = m_sessionOrder.begin(); it != m_sessionOrder.end() && m_sessions.size() > maxSessions * 3 / 4;) {
        if (*it == m_lastSessionId || m_login.isLoggedIn(*it)) {
            ++it;
            continue;
        }
        m_login.forgetSession(*it);
        m_sessions.remove(*it);
        it = m_sessionOrder.erase(it);
    }
}

FakeReply LocalService::answer(const ReceivedRequest &request, FakeUploadSink *sink)
{
    noteRequest(request);

    // The session is known before the answer, so the login can tie its steps to it.
    QByteArray sessionId = sessionOf(request);
    const bool opensSession = m_sessionCookies && sessionId.isEmpty();
    if (opensSession)
        sessionId = openSession();
    if (m_store)
        m_store->begin();
    FakeReply reply;
    if (m_login.refusesWithoutToken(request, sessionId))
        reply = FakeReply::errorEnvelope(QStringLiteral("XSRF token missing"), 403, 403);
    else
        reply =
            sink ? m_fileSafes.finishUpload(request, *sink, m_login.caller(sessionId)) : replyFor(request, sessionId);
    if (m_store && !m_store->commit()) {
        reply = FakeReply::errorEnvelope(QStringLiteral("StorageFailure"), 0, 500);
        emit storeFailed(m_store->errorString());
    }
    if (opensSession)
        reply.withHeader("Set-Cookie", sessionCookieName + '=' + sessionId + "; Path=/; Secure; HttpOnly");
    return reply;
}

FakeReply LocalService::replyFor(const ReceivedRequest &request, const QByteArray &sessionId)
{
    if (auto reply = scriptedReply(request))
        return *reply;
    if (auto reply = m_login.replyFor(request, sessionId))
        return *reply;
    const FakeCaller caller = m_login.caller(sessionId);
    if (auto reply = m_fileSafes.replyFor(request, caller))
        return *reply;
    // Passwords need the key of this very session: another session's login does not unlock them.
    if (auto reply = m_passwords.replyFor(request, caller))
        return *reply;
    if (auto reply = m_account.replyFor(request))
        return *reply;
    return defaultReply(request.path);
}

FakeReply LocalService::defaultReply(const QString &path) const
{
    if (path == syncApiPath(QStringLiteral("/account/clientvalidation")))
        return FakeReply::success();
    if (path.startsWith(syncApiPath(QStringLiteral("/public/version/"))))
        return FakeReply::success(
            QJsonObject{{"name", "fake"}, {"version_compatible", "2.0.0"}, {"version_latest", "2.25.1"}});
    return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
}
