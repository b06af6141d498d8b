#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A local CA and a server certificate it signed, for 127.0.0.1 and "localhost", made fresh with
// OpenSSL and written as PEM files ("ca.pem", "server.pem", "server.key") into a folder of the owner's
// alone (0700, the files 0600). The same CA also signs a certificate for another host ("other.pem",
// "other.key"), which a hostile server may present.
class TestCertificates
{
public:
    // Generates and writes the files; false (with errorString) when something failed.
    bool generate(const QString &folder);
    // Reads the files an earlier generate wrote; false (with errorString) when one is missing or unreadable.
    bool load(const QString &folder);

    const QSslCertificate &caCertificate() const { return m_caCertificate; }
    const QSslCertificate &serverCertificate() const { return m_serverCertificate; }
    const QSslKey &serverKey() const { return m_serverKey; }
    // Valid and signed by the CA, but for "other.invalid" only.
    const QSslCertificate &otherHostCertificate() const { return m_otherHostCertificate; }
    const QSslKey &otherHostKey() const { return m_otherHostKey; }
    QString caCertificatePath() const;
    const QString &errorString() const { return m_errorString; }

private:
    QString m_folder;
    QSslCertificate m_caCertificate;
    QSslCertificate m_serverCertificate;
    QSslKey m_serverKey;
    QSslCertificate m_otherHostCertificate;
    QSslKey m_otherHostKey;
    QString m_errorString;
};
