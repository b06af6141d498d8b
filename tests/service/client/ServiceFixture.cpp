#include "ServiceFixture.h"

#include "ClientConfig.h"
#include "ConfigManager.h"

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

quint16 unusedLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
