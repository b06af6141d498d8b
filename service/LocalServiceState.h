#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

#include "DataFolder.h"
#include "TestCertificates.h"

class LocalService;
class QTextStream;
class ServiceStore;

// What the local service keeps in its data folder, and the way in: the store with the accounts, safes,
// files and passwords ("store.db"), the files' contents ("contents/"), the certificates ("certificates/",
// reused while they are valid) and the password of the first account ("password", written once). The
// folder is the user's alone (0700, its files 0600), and one program at a time works on it.
class LocalServiceState
{
public:
    explicit LocalServiceState(const QString &folder);
    ~LocalServiceState();

    // Checks the folder (making it when missing), takes its lock, opens the store (making it when
    // missing) and loads it into the service, which keeps every change in it from then on. To serve,
    // it also loads or renews the certificates and makes the first account when there is none.
    bool open(LocalService &service, bool serve);
    // Adds an account with a private and a team safe; its name is taken in lower case. With second factors
    // (FakeLogin::secondFactorMethods, in any case), its login asks for one of them after the password.
    bool addAccount(LocalService &service, const QString &name, const QString &password,
                    const QStringList &secondFactors = {});
    // Prints the account's safes and objects (see AccountListing), without taking the lock: a
    // running service goes on meanwhile.
    bool list(const QString &account, QTextStream &out);

    const TestCertificates &certificates() const { return m_certificates; }
    // The account the first start made, with its password, while it is new.
    bool accountCreated() const { return m_accountCreated; }
    const QString &accountName() const { return m_accountName; }
    const QString &password() const { return m_password; }
    QString passwordPath() const { return m_folder.filePath(DataFolder::passwordName); }
    const QString &errorString() const { return m_errorString; }
    // The name an account of this user gets by default: the login name in lower case.
    static QString defaultAccountName();

    // Certificates worth reusing at that moment: the server's signed by the CA, with its own key,
    // both valid for at least another day.
    static bool certificatesUsable(const TestCertificates &certificates, const QDateTime &now);

private:
    bool prepareCertificates();
    bool openStore(bool create);
    bool makeFirstAccount(LocalService &service);
    // The private file safe "Private" and the team safe "Team" of a new account, each with its password safe.
    void giveSafes(LocalService &service, const QString &account);
    bool fail(const QString &message);

    DataFolder m_folder;
    std::unique_ptr<ServiceStore> m_store;
    TestCertificates m_certificates;
    QString m_accountName;
    QString m_password;
    bool m_accountCreated = false;
    QString m_errorString;
};
