#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "TestCertificates.h"

class FakeLogin;

// What the fake keeps in a folder of its own when it runs as a user's local service: its certificates
// (reused while they are valid), one account with its salt and a random password made on the first
// start. The folder is the user's alone (0700), the password and account files too (0600).
class LocalServiceState
{
public:
    explicit LocalServiceState(const QString &folder);

    // Makes the folder private, loads or renews the certificates, loads or creates the account.
    bool prepare();
    // Gives the fake the account, so it can be logged in with the stored password.
    void addAccountTo(FakeLogin &login) const;

    const TestCertificates &certificates() const { return m_certificates; }
    const QString &accountName() const { return m_accountName; }
    const QString &password() const { return m_password; }
    QString passwordPath() const;
    // True when prepare made the account just now.
    bool accountCreated() const { return m_accountCreated; }
    const QString &errorString() const { return m_errorString; }

    // Certificates worth reusing at that moment: the server's signed by the CA, with its own key,
    // both valid for at least another day.
    static bool certificatesUsable(const TestCertificates &certificates, const QDateTime &now);

private:
    bool makeFolderPrivate();
    bool prepareCertificates();
    bool loadAccount();
    bool createAccount();
    bool fail(const QString &message);

    QString m_folder;
    TestCertificates m_certificates;
    QString m_accountName;
    QString m_password;
    QByteArray m_salt;
    QStringList m_iterations;
    bool m_accountCreated = false;
    QString m_errorString;
};
