#include "FakeService.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QMetaEnum>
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
    received.method = QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(
                                     static_cast<int>(request.method())))
                          .toUpper();
    received.path = request.url().path();
    received.query = request.query();
    received.headers = request.headers();
    received.body = request.body();
    m_received.append(received);
    emit requestReceived(received.path);

    const FakeReply reply = replyFor(received.path);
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

void FakeService::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    respond(request, socket, FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404));
}

FakeReply FakeService::replyFor(const QString &path)
{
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
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeBody(reply.body);
}
