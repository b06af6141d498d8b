#include "ServiceFixture.h"

ServiceFixture::ServiceFixture()
{
    if (!m_folder.isValid() || !m_service.start(m_folder.filePath(QStringLiteral("certificates"))))
        return;
    LoopbackSession::trustCaCertificate(m_service.certificates().caCertificate());
    m_session = std::make_unique<LoopbackSession>(m_service.baseUrl());
    m_ready = true;
}
