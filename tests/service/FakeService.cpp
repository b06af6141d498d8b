#include "FakeService.h"

#include "FakeBodyPump.h"

#include <QBuffer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QMetaEnum>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>

QByteArray ReceivedRequest::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return QByteArray();
}

bool ReceivedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

FakeService::FakeService(QObject *parent) : QAbstractHttpServer(parent) {}

bool FakeService::start(const QString &certificateFolder, quint16 port)
{
    if (!m_certificates.generate(certificateFolder)) {
        m_errorString = m_certificates.errorString();
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificates.serverCertificate());
    configuration.setPrivateKey(m_certificates.serverKey());
    configuration.setProtocol(QSsl::TlsV1_2);
    // HTTP/1.1 only: the client reads reply header names with their exact case.
    configuration.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
    sslSetup(configuration);
    m_port = listen(QHostAddress::LocalHost, port);
    if (m_port == 0) {
        m_errorString = QStringLiteral("FakeService::start: cannot listen on 127.0.0.1:%1").arg(port);
        return false;
    }
    return true;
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

bool FakeService::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ReceivedRequest received;
    received.method =
        QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(static_cast<int>(request.method())))
            .toUpper();
    received.path = request.url().path();
    received.query = request.query();
    received.headers = request.headers();
    received.body = request.body();
    received.bodySize = received.body.size();
    ReceivedRequest kept = received;
    kept.body.truncate(1024 * 1024);
    m_received.append(kept);
    emit requestReceived(received.path);

    FakeReply reply = replyFor(received);
    if (m_sessionCookies && !carriesSessionCookie(received)) {
        m_sessionId = QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0') +
                      QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0');
        ++m_sessionsOpened;
        reply.withHeader("Set-Cookie", "JSESSIONID=" + m_sessionId + "; Path=/; Secure; HttpOnly");
    }
    switch (reply.action) {
    case FakeReply::Action::Respond:
        respond(request, socket, reply);
        break;
    case FakeReply::Action::Stall:
        break;
    case FakeReply::Action::Drop:
        socket->abort();
        break;
    }
    return true;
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

void FakeService::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    respond(request, socket, FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404));
}

FakeReply FakeService::replyFor(const ReceivedRequest &request)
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
    if (auto reply = m_fileSafes.replyFor(request))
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

void FakeService::respond(const QHttpServerRequest &request, QTcpSocket *socket, const FakeReply &reply)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    for (const auto &header : reply.headers)
        responder.writeHeader(header.first, header.second);
    if (!reply.bodyStream && reply.dropAfter < 0) {
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        responder.writeBody(reply.body);
        return;
    }
    std::shared_ptr<QIODevice> body = reply.bodyStream;
    qint64 length = reply.bodyLength;
    if (!body) {
        auto buffer = std::make_shared<QBuffer>();
        buffer->setData(reply.body);
        buffer->open(QIODevice::ReadOnly);
        body = buffer;
        length = reply.body.size();
    }
    responder.writeHeader("Content-Length", QByteArray::number(length));
    // Ends the header block; the pump writes the body as the socket drains.
    responder.writeBody(QByteArray());
    (new FakeBodyPump(socket, body, reply.dropAfter))->start();
}
