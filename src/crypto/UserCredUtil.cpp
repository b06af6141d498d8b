#include "UserCredUtil.h"

#include "ClientConfig.h"
#include "DeletePasswordJob.h"
#include "KeychainUtil.h"
#include "ReadPasswordJob.h"
#include "StoredStringCipher.h"
#include "WritePasswordJob.h"

#include <QtDebug>

#include <stdexcept>

namespace {
ClientConfig &clientConfig()
{
    ClientConfig *config = ClientConfig::instance();
    if (!config)
        throw std::logic_error("UserCredUtil: the client configuration does not exist yet");
    return *config;
}

using SystemKeychain =
    KeychainUtil<QKeychain::WritePasswordJob, QKeychain::ReadPasswordJob, QKeychain::DeletePasswordJob>;
} // namespace

UserCredUtil::UserCredUtil() : m_keychain(std::make_unique<SystemKeychain>(clientConfig().appNameInternal)) {}

UserCredUtil::UserCredUtil(std::unique_ptr<IKeychainUtil> keychain) : m_keychain(std::move(keychain)) {}

QString UserCredUtil::userDocumentKey()
{
    return clientConfig().credentialListName();
}

QString UserCredUtil::databaseDocumentKey()
{
    return clientConfig().databaseCredentialListName();
}

void UserCredUtil::checkAccount(const QString &server, const QString &accountName)
{
    if (server.isEmpty())
        throw std::invalid_argument("serverId empty");
    if (accountName.isEmpty())
        throw std::invalid_argument("accountName is empty");
}

void UserCredUtil::logAccountCall(const char *text, const QString &server, const QString &accountName)
{
    qInfo() << text << server;
    qDebug() << text << server << "user:" << accountName;
}

void UserCredUtil::logEncryptionKeys(const SecureSettings &document)
{
    QStringList emptyIds;
    for (auto it = document.localKeys.cbegin(); it != document.localKeys.cend(); ++it) {
        if (it.value().isEmpty())
            emptyIds.append(QString::number(it.key()));
    }
    qDebug() << "UserCredUtil::logEncryptionKeys keys stored:" << document.localKeys.size()
             << "ssIds with empty keys:" << emptyIds.join(QStringLiteral(", "));
}

void UserCredUtil::modify(const QString &key, const Change &change)
{
    for (;;) {
        const quint64 before = m_keychain->storeGeneration(key);
        SecureSettings document = m_keychain->load(key);
        if (!change(document))
            return;
        if (m_keychain->storeGeneration(key) != before) {
            qInfo() << "UserCredUtil::modify: the document changed meanwhile, changing it again";
            continue;
        }
        m_keychain->store(key, document, true);
        if (m_keychain->storeGeneration(key) == before + 1)
            return;
        qInfo() << "UserCredUtil::modify: another store ran during ours, changing the document again";
    }
}

void UserCredUtil::removeUserCred(const QString &server, const QString &accountName)
{
    logAccountCall("UserCredUtil::removeUserCred: server:", server, accountName);
    checkAccount(server, accountName);
    modify(userDocumentKey(), [&](SecureSettings &document) {
        bool changed = false;
        if (document.hasBiometricUser && document.biometricName == accountName && document.biometricServer == server) {
            document.hasBiometricUser = false;
            document.biometricName.clear();
            document.biometricServer.clear();
            changed = true;
        } else if (document.hasBiometricUser) {
            AppConfig *settings = clientConfig().appConfig();
            settings->setValue(QStringLiteral("account/save_username"), true, true);
            settings->setValue(QStringLiteral("account/saved_username"), document.biometricName, true);
            if (document.credentials.contains({document.biometricServer, document.biometricName}))
                settings->setValue(QStringLiteral("account/save_password"), true, true);
        }
        const bool removed = document.credentials.remove({server, accountName}) > 0;
        if (!removed && !changed)
            return false;
        qInfo() << "UserCredUtil::removeUserCred: storing";
        return true;
    });
}

QString UserCredUtil::retrievePassword(const QString &server, const QString &accountName)
{
    logAccountCall("UserCredUtil::retrievePassword: server:", server, accountName);
    checkAccount(server, accountName);
    const SecureSettings document = m_keychain->load(userDocumentKey());
    const auto it = document.credentials.constFind({server, accountName});
    return it == document.credentials.cend() ? QString() : decryptStoredString(it->pw());
}

void UserCredUtil::storePassword(const QString &server, const QString &accountName, const QString &password)
{
    logAccountCall("UserCredUtil::storePassword: server:", server, accountName);
    checkAccount(server, accountName);
    const QString stored = encryptStoredString(password);
    modify(userDocumentKey(), [&](SecureSettings &document) {
        auto it = document.credentials.find({server, accountName});
        if (it != document.credentials.end())
            it->setPw(stored);
        else
            document.credentials.insert({server, accountName}, UserCredential(server, accountName, stored, QString()));
        return true;
    });
}

void UserCredUtil::clearPassword(const QString &server, const QString &accountName)
{
    logAccountCall("UserCredUtil::clearPassword: server:", server, accountName);
    checkAccount(server, accountName);
    modify(userDocumentKey(), [&](SecureSettings &document) {
        auto it = document.credentials.find({server, accountName});
        if (it == document.credentials.end())
            return false;
        it->setPw(QString());
        return true;
    });
}

QString UserCredUtil::retrieveTandrelValue(const QString &server, const QString &accountName)
{
    logAccountCall("UserCredUtil::retrieveTandrelValue: server:", server, accountName);
    if (server.isEmpty() || accountName.isEmpty())
        return QString();
    const SecureSettings document = m_keychain->load(userDocumentKey());
    const auto it = document.credentials.constFind({server, accountName});
    return it == document.credentials.cend() ? QString() : decryptStoredString(it->tnrl());
}

void UserCredUtil::storeTandrelValue(const QString &server, const QString &accountName, const QString &value)
{
    logAccountCall("UserCredUtil::storeTandrelValue: server:", server, accountName);
    checkAccount(server, accountName);
    const QString stored = encryptStoredString(value);
    modify(userDocumentKey(), [&](SecureSettings &document) {
        auto it = document.credentials.find({server, accountName});
        if (it != document.credentials.end())
            it->setTnrl(stored);
        else
            document.credentials.insert({server, accountName}, UserCredential(server, accountName, QString(), stored));
        return true;
    });
}

void UserCredUtil::clearTandrelValue(const QString &server, const QString &accountName)
{
    logAccountCall("UserCredUtil::clearTandrelValue: server:", server, accountName);
    checkAccount(server, accountName);
    modify(userDocumentKey(), [&](SecureSettings &document) {
        auto it = document.credentials.find({server, accountName});
        if (it == document.credentials.end())
            return false;
        it->setTnrl(QString());
        return true;
    });
}

void UserCredUtil::setBiometric(const QString &server, const QString &accountName, bool on)
{
    const char *state = on ? "on" : "off";
    qInfo() << "UserCredUtil::setBiometric: server:" << server << "biometric:" << state;
    qDebug() << "UserCredUtil::setBiometric: server:" << server << "user:" << accountName << "biometric:" << state;
    modify(userDocumentKey(), [&](SecureSettings &document) {
        if (on && document.hasBiometricUser) {
            qInfo() << "UserCredUtil::setBiometric: deactivate biometric for server:" << document.biometricServer;
            qDebug() << "UserCredUtil::setBiometric: deactivate biometric for server:" << document.biometricServer
                     << "user:" << document.biometricName;
            auto previous = document.credentials.find({document.biometricServer, document.biometricName});
            if (previous != document.credentials.end())
                previous->setBiometric(false);
            else
                qCritical() << "UserCredUtil::setBiometric: missing credentials for biometric deactivation";
        }
        auto it = document.credentials.find({server, accountName});
        if (it == document.credentials.end()) {
            qInfo() << "UserCredUtil::setBiometric: missing credentials for biometric activation - creating new record";
            it = document.credentials.insert({server, accountName},
                                             UserCredential(server, accountName, QString(), QString()));
        }
        it->setBiometric(on);
        return true;
    });
}

BiometricUser UserCredUtil::biometricUser()
{
    const SecureSettings document = m_keychain->load(userDocumentKey());
    return {document.biometricName, document.biometricServer, document.hasBiometricUser};
}

QByteArray UserCredUtil::getEncryptionKey(int syncSettingId)
{
    qInfo() << "UserCredUtil::getEncryptionKey ssId: " << syncSettingId;
    const SecureSettings document = m_keychain->load(userDocumentKey());
    logEncryptionKeys(document);
    const auto it = document.localKeys.constFind(syncSettingId);
    if (it == document.localKeys.cend())
        return QByteArray();
    return QByteArray::fromHex(decryptStoredString(it.value()).toUtf8());
}

void UserCredUtil::setEncryptionKey(int syncSettingId, const QByteArray &key)
{
    qInfo() << "UserCredUtil::setEncryptionKey ssId: " << syncSettingId;
    const QString stored = encryptStoredString(QString::fromLatin1(key.toHex()));
    modify(userDocumentKey(), [&](SecureSettings &document) {
        document.localKeys.insert(syncSettingId, stored);
        return true;
    });
}

void UserCredUtil::removeEncryptionKey(int syncSettingId)
{
    qInfo() << "UserCredUtil::removeEncryptionKey ssId: " << syncSettingId;
    modify(userDocumentKey(), [&](SecureSettings &document) {
        if (document.localKeys.remove(syncSettingId) > 0)
            return true;
        qInfo() << "UserCredUtil::removeEncryptionKey ssId not found";
        return false;
    });
}

void UserCredUtil::cleanupEncryptionKeys(const QList<int> &idsToKeep)
{
    qInfo() << "UserCredUtil::cleanupEncryptionKeys" << idsToKeep;
    if (idsToKeep.isEmpty()) {
        qWarning() << "UserCredUtil::cleanupEncryptionKeys: empty list, aborting!";
        return;
    }
    try {
        modify(userDocumentKey(), [&](SecureSettings &document) {
            bool removed = false;
            for (auto it = document.localKeys.begin(); it != document.localKeys.end();) {
                if (idsToKeep.contains(it.key())) {
                    ++it;
                    continue;
                }
                qInfo() << "UserCredUtil::cleanupEncryptionKeys removing unused ssid:" << it.key();
                it = document.localKeys.erase(it);
                removed = true;
            }
            if (!removed)
                qInfo() << "UserCredUtil::cleanupEncryptionKeys - no change";
            return removed;
        });
    } catch (const KeychainException &exception) {
        qWarning(
            "UserCredUtil::cleanupEncryptionKeys: Caught KeychainException: error code: %d, underlying message: %s",
            exception.code, exception.what());
    } catch (const std::runtime_error &error) {
        qWarning("Caught runtime error: %s", error.what());
    }
}

QByteArray UserCredUtil::getDatabaseKey(int userId)
{
    qInfo() << "UserCredUtil::getDatabaseKey userId: " << userId;
    const SecureSettings document = m_keychain->load(databaseDocumentKey());
    logEncryptionKeys(document);
    const QString stored = document.localKeys.value(userId);
    if (stored.isEmpty())
        return QByteArray();
    return QByteArray::fromBase64(decryptStoredString(stored).toUtf8(), QByteArray::Base64UrlEncoding);
}

void UserCredUtil::setDatabaseKey(int userId, const QByteArray &key)
{
    qInfo() << "UserCredUtil::setDatabaseKey userId: " << userId;
    const QString encoded = QString::fromLatin1(key.toBase64(QByteArray::Base64UrlEncoding));
    const QString stored = encryptStoredString(encoded);
    modify(databaseDocumentKey(), [&](SecureSettings &document) {
        document.localKeys.insert(userId, stored);
        return true;
    });
}

void UserCredUtil::removeDatabaseKey(int userId)
{
    qInfo() << "UserCredUtil::removeDatabaseKey userId: " << userId;
    modify(databaseDocumentKey(), [&](SecureSettings &document) {
        if (document.localKeys.remove(userId) > 0)
            return true;
        qInfo() << "UserCredUtil::removeDatabaseKey uid:" << userId << "not found";
        return false;
    });
}

int UserCredUtil::removeEmptyDocuments()
{
    int removed = 0;
    for (const QString &key : {userDocumentKey(), databaseDocumentKey()}) {
        const quint64 before = m_keychain->storeGeneration(key);
        const SecureSettings document = m_keychain->load(key);
        if (!document.credentials.isEmpty() || !document.localKeys.isEmpty() || document.hasBiometricUser)
            continue;
        // A store that ran while this one read may have put something in.
        if (m_keychain->storeGeneration(key) != before) {
            qInfo() << "UserCredUtil::removeEmptyDocuments: the document changed meanwhile, kept:" << key;
            continue;
        }
        qInfo() << "UserCredUtil::removeEmptyDocuments: removing the empty document" << key;
        m_keychain->remove(key);
        ++removed;
    }
    return removed;
}
