#include "FakeService.h"

#include "FakeHttpConnection.h"
#include "FakeUploadSink.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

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
    for (const QByteArray &segment : rawPath.mid(encodedPrefix.size()).split('/'))
        segments << QString::fromUtf8(QByteArray::fromPercentEncoding(segment));
    return segments;
}

bool ReceivedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

FakeService::FakeService(QObject *parent) : QObject(parent) {}

FakeService::~FakeService() = default;

bool FakeService::start(const QString &certificateFolder, quint16 port)
{
    TestCertificates certificates;
    if (!certificates.generate(certificateFolder)) {
        m_errorString = certificates.errorString();
        return false;
    }
    return start(certificates, port);
}

bool FakeService::start(const TestCertificates &certificates, quint16 port)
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
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, &FakeService::acceptConnections);
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        m_errorString = QStringLiteral("FakeService::start: cannot listen on 127.0.0.1:%1").arg(port);
        return false;
    }
    m_port = m_server->serverPort();
    return true;
}

void FakeService::acceptConnections()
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

QString FakeService::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

void FakeService::script(const QString &path, const FakeReply &reply)
{
    m_scripts.insert(path, reply);
}

void FakeService::scriptOnce(const QString &path, const FakeReply &reply)
{
    m_onceScripts[path].append(reply);
}

void FakeService::clearScripts()
{
    m_scripts.clear();
    m_onceScripts.clear();
}

QString FakeService::syncApiPath(const QString &suffix)
{
    return QStringLiteral("/api/sync/%1").arg(apiVersion) + suffix;
}

bool FakeService::hasScript(const QString &path) const
{
    return m_scripts.contains(path) || !m_onceScripts.value(path).isEmpty();
}

std::unique_ptr<FakeUploadSink> FakeService::uploadSinkFor(const ReceivedRequest &head)
{
    // A scripted answer gets the body whole, like any other request.
    if (hasScript(head.path))
        return nullptr;
    return m_fileSafes.startUpload(head);
}

void FakeService::record(const ReceivedRequest &request)
{
    ReceivedRequest kept = request;
    kept.body.truncate(1024 * 1024);
    m_received.append(kept);
    emit requestReceived(request.path);
}

std::optional<FakeFault> FakeService::faultFor(const ReceivedRequest &head)
{
    if (m_faults.isEmpty())
        return std::nullopt;
    return m_faults.take(FakeFileSafes::requestKind(head), head.path);
}

void FakeService::holdReply(std::function<void()> writeAnswer)
{
    m_held.append(std::move(writeAnswer));
    emit replyHeld();
}

void FakeService::releaseHeldReplies()
{
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto &writeAnswer : held)
        writeAnswer();
}

void FakeService::recordBrokenOff(const ReceivedRequest &request)
{
    record(request);
}

FakeReply FakeService::faultAnswer(const ReceivedRequest &request, const FakeFault &fault)
{
    switch (fault.type) {
    case FakeFault::Type::Status:
        record(request);
        return FakeReply::raw("", fault.status);
    case FakeFault::Type::TooManyRequests:
        record(request);
        return FakeReply::raw("", 429).withHeader("X-SYNC-DELAY", fault.syncDelay);
    case FakeFault::Type::Stall:
        record(request);
        return FakeReply::stall();
    case FakeFault::Type::Hold:
        // The connection holds the answer back itself.
        return answer(request, nullptr);
    case FakeFault::Type::DropMidBody:
        break;
    }
    // A request without a body of its own: it takes effect, and its answer breaks off half-way.
    FakeReply reply = answer(request, nullptr);
    const qint64 length = reply.bodyStream ? reply.bodyLength : reply.body.size();
    return reply.droppedAfter(length / 2);
}

FakeReply FakeService::answer(const ReceivedRequest &request, FakeUploadSink *sink)
{
    record(request);

    // The session is known before the answer, so the login can tie its steps to it.
    const bool opensSession = m_sessionCookies && !carriesSessionCookie(request);
    if (opensSession) {
        m_sessionId = QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0') +
                      QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0');
        ++m_sessionsOpened;
    }
    const QByteArray sessionId = m_sessionCookies ? m_sessionId : QByteArray();
    FakeReply reply;
    if (m_login.refusesWithoutToken(request, sessionId))
        reply = FakeReply::errorEnvelope(QStringLiteral("XSRF token missing"), 403, 403);
    else
        reply = sink ? m_fileSafes.finishUpload(request, *sink) : replyFor(request, sessionId);
    if (opensSession)
        reply.withHeader("Set-Cookie", "JSESSIONID=" + m_sessionId + "; Path=/; Secure; HttpOnly");
    return reply;
}

bool FakeService::carriesSessionCookie(const ReceivedRequest &request) const
{
    if (m_sessionId.isEmpty())
        return false;
    for (const auto &header : request.headers) {
        if (header.first.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &pair : header.second.split(';')) {
            if (pair.trimmed() == "JSESSIONID=" + m_sessionId)
                return true;
        }
    }
    return false;
}

FakeReply FakeService::replyFor(const ReceivedRequest &request, const QByteArray &sessionId)
{
    const QString &path = request.path;
    auto once = m_onceScripts.find(path);
    if (once != m_onceScripts.end() && !once->isEmpty()) {
        const FakeReply reply = once->takeFirst();
        if (once->isEmpty())
            m_onceScripts.erase(once);
        return reply;
    }
    const auto standing = m_scripts.constFind(path);
    if (standing != m_scripts.cend())
        return *standing;
    if (auto reply = m_login.replyFor(request, sessionId)) {
        // The key the login derived is the one transfers are encrypted with from now on.
        if (!m_login.loggedInKey().isEmpty())
            m_fileSafes.setSessionKey(m_login.loggedInKey());
        return *reply;
    }
    if (auto reply = m_fileSafes.replyFor(request))
        return *reply;
    // Passwords need the key of this very session: another session's login does not unlock them.
    if (auto reply = m_passwords.replyFor(request, m_login.isLoggedIn(sessionId), m_login.sessionKey(sessionId)))
        return *reply;
    if (auto reply = m_account.replyFor(request))
        return *reply;
    return defaultReply(path);
}

FakeReply FakeService::defaultReply(const QString &path) const
{
    if (path == syncApiPath(QStringLiteral("/account/clientvalidation")))
        return FakeReply::success();
    if (path.startsWith(syncApiPath(QStringLiteral("/public/version/"))))
        return FakeReply::success(
            QJsonObject{{"name", "fake"}, {"version_compatible", "2.0.0"}, {"version_latest", "2.25.1"}});
    return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
}
