/*
 * Gives tests a session whose cookies, tokens and TLS setup they control, and logs each reported
 * success or failure as an event. The constructor copies the process default TLS configuration, so
 * a CA passed to trustCaCertificate reaches only sessions created later.
 */
#include "LoopbackSession.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrl>

LoopbackSession::LoopbackSession(const QString &baseUrl, QObject *parent)
    : ISession(parent), m_baseUrl(baseUrl), m_manager(new QNetworkAccessManager),
      m_sslConfiguration(QSslConfiguration::defaultConfiguration())
{
    m_sslConfiguration.setProtocol(QSsl::TlsV1_2);
}

LoopbackSession::~LoopbackSession()
{
    delete m_manager;
}

void LoopbackSession::requestSuccessful()
{
    m_events.append({true, ERR_NONE});
}

void LoopbackSession::requestFailed(ErrorCode code)
{
    m_events.append({false, code});
}

void LoopbackSession::resetSession(bool)
{
    // abort goes out while the old manager still exists. The new manager brings an empty cookie
    // jar whatever the argument says; the XSRF token and session key stay.
    emit abort();
    if (m_manager)
        m_manager->deleteLater();
    m_manager = new QNetworkAccessManager;
}

void LoopbackSession::adoptServerSession(const QByteArray &sessionId, const QByteArray &xsrfToken,
                                         const QByteArray &key)
{
    m_manager->cookieJar()->setCookiesFromUrl({QNetworkCookie("JSESSIONID", sessionId)}, QUrl(m_baseUrl));
    m_xsrfToken = xsrfToken;
    m_sessionKey = key;
}

void LoopbackSession::trustCaCertificate(const QSslCertificate &certificate)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}
