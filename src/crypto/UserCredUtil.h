#pragma once

#include "BiometricUser.h"
#include "IKeychainUtil.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// Keeps remembered passwords, second-factor values, the biometric mark, the keys of locally
// encrypted safes and the database keys in the credential store. Every operation loads the
// whole document, changes it and stores it again; secrets are kept as stored strings.
class UserCredUtil
{
public:
    UserCredUtil();
    explicit UserCredUtil(std::unique_ptr<IKeychainUtil> keychain);
    UserCredUtil(UserCredUtil &&) = default;
    UserCredUtil &operator=(UserCredUtil &&) = default;

    void removeUserCred(const QString &server, const QString &accountName);
    QString retrievePassword(const QString &server, const QString &accountName);
    void storePassword(const QString &server, const QString &accountName, const QString &password);
    void clearPassword(const QString &server, const QString &accountName);
    QString retrieveTandrelValue(const QString &server, const QString &accountName);
    void storeTandrelValue(const QString &server, const QString &accountName, const QString &value);
    void clearTandrelValue(const QString &server, const QString &accountName);
    void setBiometric(const QString &server, const QString &accountName, bool on);
    BiometricUser biometricUser();

    QByteArray getEncryptionKey(int syncSettingId);
    void setEncryptionKey(int syncSettingId, const QByteArray &key);
    void removeEncryptionKey(int syncSettingId);
    // Removes every key whose id is not listed; an empty list removes nothing.
    void cleanupEncryptionKeys(const QList<int> &idsToKeep);

    QByteArray getDatabaseKey(int userId);
    void setDatabaseKey(int userId, const QByteArray &key);
    void removeDatabaseKey(int userId);

    // Takes both documents out of the credential store once they hold nothing: no account, no key and no
    // biometric mark. A document that still holds anything stays as it is. The number of documents removed.
    int removeEmptyDocuments();

private:
    // Returns true when it changed the document, which is then stored.
    using Change = std::function<bool(SecureSettings &)>;

    // Load, change, store as one unit: when another operation stores the same document while
    // this one waits in a nested event loop, the change is made again on the newer document,
    // so neither update is lost.
    void modify(const QString &key, const Change &change);

    static QString userDocumentKey();
    static QString databaseDocumentKey();
    static void checkAccount(const QString &server, const QString &accountName);
    static void logAccountCall(const char *text, const QString &server, const QString &accountName);
    static void logEncryptionKeys(const SecureSettings &document);

    std::unique_ptr<IKeychainUtil> m_keychain;
};
