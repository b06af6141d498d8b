/*
 * Listens for TLS connections on the loopback address and answers their requests in two stages.
 * Once a head has arrived, routeFor() decides whether its body goes to an upload sink, is
 * collected whole or is refused; answer() then handles the finished request. answer() settles the
 * session, checks the token, and passes the request along the login, file safes, passwords and
 * account services until one replies. With a store set by persistTo(), that work runs inside one
 * transaction, and a failed commit makes the service reload its state. Sessions live in memory and
 * are not part of the store.
 */
#include "LocalService.h"

#include "FakeHttpConnection.h"
#include "FakeUploadSink.h"
#include "ServiceStore.h"
#include "TlsListener.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>

namespace {
const QByteArray sessionCookieName = QByteArrayLiteral("JSESSIONID");
// Sessions that never logged in are let go, oldest first, once this many are kept.
constexpr qsizetype maxSessions = 4096;
} // namespace

LocalService::LocalService(QObject *parent) : QObject(parent)
{
    m_login.setTanListener([this](const QString &account, const QString &method, const QString &tan,
                                  const QString &challenge) { emit tanIssued(account, method, tan, challenge); });
}

LocalService::~LocalService() = default;

void LocalService::setConnectionLimits(const ConnectionLimits &limits)
{
    // Kept as well as passed on, so limits set before start() reach the listener once it exists.
    m_limits = limits;
    if (m_listener)
        m_listener->setLimits(limits);
}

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
    // Kept for presentOtherHostCertificate(), which switches between the two certificates later.
    m_certificates = certificates;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificates.serverCertificate());
    configuration.setPrivateKey(m_certificates.serverKey());
    configuration.setProtocol(QSsl::TlsV1_2);
    // HTTP/1.1 only: the client reads reply header names with their exact case.
    configuration.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
    m_listener = new TlsListener(this);
    m_listener->setConfiguration(configuration);
    // Limits, configuration and the connection handler are in place before listen(), so the first
    // connection already gets them.
    m_listener->setLimits(m_limits);
    connect(m_listener, &TlsListener::connectionReady, this, &LocalService::serve);
    if (!m_listener->listen(QHostAddress::LocalHost, port)) {
        m_portInUse = m_listener->serverError() == QAbstractSocket::AddressInUseError;
        m_errorString =
            m_portInUse ? QStringLiteral("port %1 on 127.0.0.1 is in use by another program").arg(port)
                        : QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(m_listener->errorString());
        // The error and its text are read before the listener goes. Setting the pointer to null
        // matters: the other methods take a non-null m_listener as one they can use.
        delete m_listener;
        m_listener = nullptr;
        return false;
    }
    m_port = m_listener->serverPort();
    return true;
}

void LocalService::presentOtherHostCertificate(bool other)
{
    if (!m_listener)
        return;
    // Starts from the listener's current configuration, so the protocol settings made in start()
    // stay and just the certificate and its key change, which have to match each other.
    QSslConfiguration configuration = m_listener->configuration();
    configuration.setLocalCertificate(other ? m_certificates.otherHostCertificate()
                                            : m_certificates.serverCertificate());
    configuration.setPrivateKey(other ? m_certificates.otherHostKey() : m_certificates.serverKey());
    m_listener->setConfiguration(configuration);
}

void LocalService::serve(QSslSocket *socket)
{
    new FakeHttpConnection(socket, this);
}

std::shared_ptr<void> LocalService::holdBody(qint64 size)
{
    // Gives its room back when the last route that holds it goes.
    struct HeldBody
    {
        HeldBody(LocalService *held, qint64 bytes) : service(held), size(bytes) { service->m_heldBodyBytes += size; }
        HeldBody(const HeldBody &) = delete;
        HeldBody &operator=(const HeldBody &) = delete;
        // Becomes null when the service is destroyed, so a route that outlives it does not touch
        // the counter of a service that is gone.
        QPointer<LocalService> service;
        qint64 size;
        ~HeldBody()
        {
            if (service)
                service->m_heldBodyBytes -= size;
        }
    };
    // Counts the announced size of each body, not the bytes that have arrived. With 256 MiB for
    // all and 64 MiB for one, four of the largest bodies fit together, and a fifth gets null until
    // one of them is let go.
    if (m_heldBodyBytes + size > maxHeldBodies)
        return nullptr;
    return std::make_shared<HeldBody>(this, size);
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
    // These two calls return no result, so a failed read shows in the store's readFailed() below.
    m_login.persistTo(store);
    m_passwords.persistTo(store);
    if (store->readFailed()) {
        m_errorString = store->errorString();
        return false;
    }
    // Set last, after everything was read, so answer() opens no transactions on a store that could
    // not be loaded.
    m_store = store;
    return true;
}

bool LocalService::readBackStore()
{
    // Cleared first, so that the check at the end speaks of this reading and not of an earlier
    // one.
    m_store->clearReadFailure();
    // Sessions stay: they are no part of the store, and a logged-in client goes on as before.
    if (!m_fileSafes.readBack(m_store)) {
        m_errorString = m_fileSafes.errorString();
        return false;
    }
    m_login.readBack(m_store);
    m_passwords.persistTo(m_store);
    if (m_store->readFailed()) {
        m_errorString = m_store->errorString();
        return false;
    }
    return true;
}

QString LocalService::syncApiPath(const QString &suffix)
{
    // The suffix is added after arg() has run, so a percent sign in it is not taken for a
    // placeholder. "/account/clientvalidation" gives "/api/sync/1/account/clientvalidation".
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

// The order of the checks decides which refusal a client sees: a body without a login gets 401
// before its token is looked at, and a missing token gets 403 before any size is checked. Requests
// without a body pass both checks here and meet the token check in answer().
RequestRoute LocalService::routeFor(const ReceivedRequest &head)
{
    RequestRoute route;
    detour(head, route);
    // A double that answers itself or wants the whole body skips everything below: the login and
    // token checks, the size limit and the room for held bodies.
    if (route.answerInstead || route.bodyWhole)
        return route;
    const QByteArray sessionId = sessionOf(head);
    const FakeCaller caller = m_login.caller(sessionId);
    const bool loginStep = head.path == FakeLogin::loginPath();
    // Nobody gets the service to take in a body without a login, but for the login's own small steps.
    if (head.contentLength > 0 && !caller.loggedIn && !loginStep) {
        route.refusal = FakeReply::errorEnvelope(QStringLiteral("NotLoggedIn"), 10401, 401);
        return route;
    }
    if (head.contentLength > 0 && m_login.refusesWithoutToken(head, sessionId)) {
        route.refusal = FakeReply::errorEnvelope(QStringLiteral("XSRF token missing"), 403, 403);
        return route;
    }
    // Asked before the size limits, because a body that goes to a sink is not held in memory and
    // so may be larger than maxWholeBody.
    route.sink = m_fileSafes.startUpload(head, caller, &route.uploadRefusal);
    if (route.sink)
        return route;
    const qint64 limit = loginStep || FakeAccountEndpoints::takesSmallBody(head) ? maxSmallBody : maxWholeBody;
    if (head.contentLength > limit) {
        route.refusal = FakeReply::errorEnvelope(QStringLiteral("PayloadTooLarge"), 0, 413);
        return route;
    }
    if (head.contentLength > 0) {
        // The room is taken before the body is read and belongs to the route, which gives it back
        // by being destroyed.
        route.heldBody = holdBody(head.contentLength);
        if (!route.heldBody)
            route.refusal = FakeReply::errorEnvelope(QStringLiteral("ServiceBusy"), 0, 503);
    }
    return route;
}

QByteArray LocalService::sessionOf(const ReceivedRequest &request) const
{
    return m_sessionCookies ? knownSession(request) : QByteArray();
}

// Takes the first cookie value that names a kept session: of a dropped id followed by a current
// one, the current one is returned.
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
    // Two random 64-bit numbers in hexadecimal. number() leaves out leading zeros, so each half is
    // padded to 16 digits and the id has 32 in every case.
    const QByteArray id = QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0') +
                          QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    m_sessions.insert(id);
    m_sessionOrder.append(id);
    // Set before the clean-up below, which spares this id; otherwise the session just opened could
    // be dropped before its reply is sent.
    m_lastSessionId = id;
    ++m_sessionsOpened;
    if (m_sessions.size() > maxSessions)
        forgetIdleSessions();
    return id;
}

// Goes down to three quarters of the limit, so that it does not run again for each new session:
// the 4097th session starts it, and it stops at 3072 after dropping 1025. When too many are logged
// in, more than that remain, as those are passed over. m_sessions and m_sessionOrder must lose the
// same ids.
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

FakeReply LocalService::answer(const ReceivedRequest &request, FakeUploadSink *sink,
                               const std::optional<FakeReply> &uploadRefusal)
{
    noteRequest(request);

    // The session is known before the answer, so the login can tie its steps to it.
    QByteArray sessionId = sessionOf(request);
    const bool opensSession = m_sessionCookies && sessionId.isEmpty();
    if (opensSession)
        sessionId = openSession();
    // Opened before the handlers run, so that all they change for this request is kept or dropped
    // together.
    if (m_store)
        m_store->begin();
    FakeReply reply;
    // Checked here for requests without a body too, which routeFor() lets through.
    if (m_login.refusesWithoutToken(request, sessionId))
        reply = FakeReply::errorEnvelope(QStringLiteral("XSRF token missing"), 403, 403);
    else
        reply = sink ? m_fileSafes.finishUpload(request, *sink, m_login.caller(sessionId), uploadRefusal)
                     : replyFor(request, sessionId);
    if (m_store && !m_store->commit()) {
        // Nothing of the request was kept (a full disk, say): it is undone here too, and the client hears
        // of a failure of the service's storage; the next request may find room again.
        reply = FakeReply::errorEnvelope(QStringLiteral("StorageFailure"), 0, 500);
        // Copied before readBackStore(), which works on the same store and may change its error
        // text.
        const QString reason = m_store->errorString();
        if (readBackStore())
            emit changeUndone(reason);
        else
            emit storeFailed(reason + QStringLiteral("; ") + m_errorString);
    }
    // Added after the storage check, so a storage failure carries the cookie too: the new session
    // stays open even when the request's changes are undone.
    if (opensSession)
        reply.withHeader("Set-Cookie", sessionCookieName + '=' + sessionId + "; Path=/; Secure; HttpOnly");
    return reply;
}

// The first handler that returns a reply ends the search, so the order counts: a double's scripted
// reply goes before the service's own, and the fixed replies come last.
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
    if (auto reply = m_account.replyFor(request, caller))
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
