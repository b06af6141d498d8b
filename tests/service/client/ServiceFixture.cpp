#include "ServiceFixture.h"

#include "ClientConfig.h"
#include "ConfigManager.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>

ServiceFixture::ServiceFixture()
{
    if (!ClientConfig::instance()) {
        // Like the program entry's tree, it lives for the whole run.
        static ConfigManager builtIn;
        builtIn.load(QStringLiteral(":/config.json"));
        ClientConfig::create(&builtIn);
    }
    if (!m_folder.isValid() || !m_service.start(m_folder.filePath(QStringLiteral("certificates"))))
        return;
    LoopbackSession::trustCaCertificate(m_service.certificates().caCertificate());
    m_session = std::make_unique<LoopbackSession>(m_service.baseUrl());
    m_ready = true;
}

FakeService::DirectLogin ServiceFixture::logInWithKey(const QByteArray &key)
{
    const FakeService::DirectLogin login = m_service.logInDirectly(key);
    m_session->adoptServerSession(login.sessionId, login.xsrfToken, key);
    return login;
}

QByteArray ServiceFixture::randomKey()
{
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(key.data()), key.size() / 4);
    return key;
}

namespace {
// The first port of the range the system hands out as the local port of outgoing connections.
int firstOutgoingPort()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!range.open(QIODevice::ReadOnly))
        return 32768;
    bool ok = false;
    const int first = QString::fromLatin1(range.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt(&ok);
    return ok ? first : 32768;
}
} // namespace

// Chosen below the range of outgoing connections: a port from it (what listening on port 0 gives) may become
// the local port of any other test's connection while a service of ours is stopped and started again on it.
quint16 unusedLoopbackPort()
{
    constexpr int lowest = 10000;
    const int highest = firstOutgoingPort() - 1;
    for (int attempt = 0; highest > lowest && attempt < 200; ++attempt) {
        const auto port = quint16(lowest + QRandomGenerator::global()->bounded(highest - lowest + 1));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort();
}
