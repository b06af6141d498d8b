#pragma once

#include "KeychainData.h"
#include "UserCredential.h"

#include <QJsonObject>
#include <QMap>
#include <QPair>
#include <QString>

// The credential document kept in the credential store: remembered accounts, the biometric
// user and local keys (stored strings by id). Secret values inside are always in stored form.
class SecureSettings
{
public:
    using CredentialKey = QPair<QString, QString>; // (server, account name)

    QMap<CredentialKey, UserCredential> credentials;
    QMap<qint32, QString> localKeys;
    qint32 ts = 0;
    bool hasBiometricUser = false;
    QString biometricName;
    QString biometricServer;

    // In attribute form the local keys travel as entry attributes instead of inside the JSON.
    QJsonObject toJsonObject(bool attributeForm) const;
    static KeychainData toBytes(const SecureSettings &document, bool attributeForm);
    // Never throws: a failed read gives a document whose isValid() is false.
    static SecureSettings fromBytes(const KeychainData &data, bool attributeForm);
    bool loadJsonObject(const QJsonObject &object);

    static bool readUserCredential(UserCredential &record, const QJsonObject &object);
    static QJsonObject writeUserCredential(const UserCredential &record);

    bool isValid() const { return m_valid; }

    // Both documents end with the union of their local keys; for an id in both, the newer
    // document's text wins (this one on equal ts).
    void mergeLocalKeys(SecureSettings &other);

private:
    bool loadCredentials(const QJsonObject &object);
    bool loadLocalKeys(const QJsonObject &object);
    void recoverBiometricUser(const QJsonArray &list, int brokenIndex);

    bool m_valid = true;
};
