/*
 * Replaces the certificate authorities in Qt's default TLS configuration with those of a PEM file.
 * An unset or empty variable counts as success and changes nothing.
 */
#include "CaBundle.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtDebug>

bool CaBundle::useFromEnvironment()
{
    const QString path = qEnvironmentVariable("SSL_CERT_FILE");
    return path.isEmpty() || use(path);
}

bool CaBundle::use(const QString &path)
{
    // FixedString takes the path literally, so characters such as * or [ in a file name are not
    // treated as wildcards.
    const QList<QSslCertificate> certificates =
        QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (certificates.isEmpty()) {
        qWarning("CaBundle::use: no certificates in '%s'; the system's stay in use", qUtf8Printable(path));
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    qInfo("CaBundle::use: %lld certificate authorities from '%s'", static_cast<long long>(certificates.size()),
          qUtf8Printable(path));
    return true;
}
