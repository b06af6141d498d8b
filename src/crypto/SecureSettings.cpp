#include "SecureSettings.h"

#include "JsonUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtDebug>

#include <atomic>

namespace {
constexpr qint64 DocumentVersion = 2;
std::atomic<bool> versionWarningLogged{false};

void warnParseFailure(const QString &error)
{
    qWarning("%s", qPrintable(QStringLiteral("Failed to parse JSON: ") + error));
}
} // namespace

QJsonObject SecureSettings::writeUserCredential(const UserCredential &record)
{
    QJsonObject object{{"server", record.server()}, {"name", record.name()}, {"pw", record.pw()}};
    if (!record.tnrl().isEmpty())
        object.insert("tnrl", record.tnrl());
    object.insert("biometric", record.biometric());
    return object;
}

bool SecureSettings::readUserCredential(UserCredential &record, const QJsonObject &object)
{
    bool ok = false;
    QString error;
    const QString server = JsonUtil::getString(object, "server", true, ok, error);
    const QString name = ok ? JsonUtil::getString(object, "name", true, ok, error) : QString();
    const QString pw = ok ? JsonUtil::getString(object, "pw", true, ok, error) : QString();
    const QString tnrl = ok ? JsonUtil::getString(object, "tnrl", false, ok, error) : QString();
    const bool biometric = ok ? JsonUtil::getBool(object, "biometric", false, ok, error) : false;
    if (!ok) {
        record.m_errorString = error;
        return false;
    }
    record.m_server = server;
    record.m_name = name;
    record.m_pw = pw;
    record.m_tnrl = tnrl;
    record.m_biometric = biometric;
    record.m_errorString.clear();
    return true;
}

QJsonObject SecureSettings::toJsonObject(bool attributeForm) const
{
    int biometricUsers = 0;
    QJsonArray list;
    for (const UserCredential &record : credentials) {
        biometricUsers += record.biometric() ? 1 : 0;
        list.append(writeUserCredential(record));
    }
    if (biometricUsers > 1)
        qCritical("SecureSettings::toJsonObject: multiple biometric users");
    QJsonObject object{{"ts", ts}, {"version", DocumentVersion}, {"uclist", list}};
    if (!attributeForm) {
        QJsonArray keys;
        for (auto it = localKeys.cbegin(); it != localKeys.cend(); ++it)
            keys.append(QJsonObject{{"id", it.key()}, {"key", it.value()}});
        object.insert("localKeys", keys);
    }
    return object;
}

KeychainData SecureSettings::toBytes(const SecureSettings &document, bool attributeForm)
{
    KeychainData data;
    data.bytes = QJsonDocument(document.toJsonObject(attributeForm)).toJson(QJsonDocument::Compact);
    if (attributeForm) {
        for (auto it = document.localKeys.cbegin(); it != document.localKeys.cend(); ++it)
            data.attributes.insert(QString::number(it.key()), it.value().toUtf8());
    }
    return data;
}

SecureSettings SecureSettings::fromBytes(const KeychainData &data, bool attributeForm)
{
    SecureSettings document;
    if (data.bytes.isEmpty())
        return document;
    bool ok = false;
    QString error;
    const QJsonObject object = JsonUtil::parseObject(data.bytes, ok, error);
    if (!ok) {
        warnParseFailure(error);
        document.m_valid = false;
        return document;
    }
    document.m_valid = document.loadJsonObject(object);
    if (document.m_valid && attributeForm) {
        for (auto it = data.attributes.cbegin(); it != data.attributes.cend(); ++it)
            document.localKeys.insert(it.key().toInt(), QString::fromUtf8(it.value()));
    }
    return document;
}

bool SecureSettings::loadJsonObject(const QJsonObject &object)
{
    hasBiometricUser = false;
    biometricName.clear();
    biometricServer.clear();
    bool ok = false;
    QString error;
    ts = JsonUtil::getInt(object, "ts", false, ok, error);
    return loadCredentials(object) && loadLocalKeys(object);
}

void SecureSettings::recoverBiometricUser(const QJsonArray &list, int brokenIndex)
{
    qInfo("SecureSettings::loadJsonObject: attempting recovery");
    const int otherIndex = (brokenIndex + 1) % 2;
    qInfo("Idx: %d", otherIndex);
    bool ok = false;
    QString error;
    const QJsonObject otherObject = JsonUtil::toObject(list.at(otherIndex), ok, error);
    if (!ok) {
        qInfo("SecureSettings::loadJsonObject: Not valid json object at idx");
        return;
    }
    UserCredential other;
    if (!readUserCredential(other, otherObject)) {
        qInfo("SecureSettings::loadJsonObject: Failed to load other credentials object");
    } else if (other.name().isEmpty() || other.server().isEmpty()) {
        qInfo("SecureSettings::loadJsonObject: The other record is also broken");
    } else {
        biometricName = other.name();
        biometricServer = other.server();
        hasBiometricUser = true;
        qWarning("SecureSettings::loadJsonObject: loaded biometric user as the other user");
    }
}

bool SecureSettings::loadCredentials(const QJsonObject &object)
{
    bool ok = false;
    QString error;
    const QJsonArray list = JsonUtil::getArray(object, "uclist", false, ok, error);
    if (!ok) {
        warnParseFailure(error);
        return false;
    }
    const qint64 version = JsonUtil::getInt64(object, "version", false, ok, error);
    if (!ok) {
        warnParseFailure(error);
        return false;
    }
    if (version != DocumentVersion && !versionWarningLogged.exchange(true))
        qWarning("SecureSettings::loadJsonObject: loaded version = %lld, expected = %lld", static_cast<long long>(version),
                 static_cast<long long>(DocumentVersion));

    bool biometricSeen = false;
    for (int i = 0; i < list.size(); ++i) {
        const QJsonObject recordObject = JsonUtil::toObject(list.at(i), ok, error);
        if (!ok) {
            warnParseFailure(error);
            return false;
        }
        UserCredential record;
        if (!readUserCredential(record, recordObject)) {
            warnParseFailure(record.errorString());
            return false;
        }
        if (record.biometric()) {
            if (biometricSeen)
                qCritical("SecureSettings::loadJsonObject: multiple biometric users");
            biometricSeen = true;
            if (!record.name().isEmpty() && !record.server().isEmpty()) {
                biometricName = record.name();
                biometricServer = record.server();
                hasBiometricUser = true;
            } else if (list.size() == 2) {
                recoverBiometricUser(list, i);
            } else {
                qCritical("SecureSettings::loadJsonObject: missing account name or server id for biometric user - "
                          "irrecoverable, disabling");
                record.setBiometric(false);
            }
        }
        if (!record.server().isEmpty() && !record.name().isEmpty())
            credentials.insert({record.server(), record.name()}, record);
        else
            qCritical("SecureSettings::loadJsonObject: missing server ID or account name - dropping a record");
    }

    bool keptBiometric = false;
    for (const UserCredential &record : std::as_const(credentials))
        keptBiometric = keptBiometric || record.biometric();
    if (!keptBiometric && !biometricName.isEmpty() && !biometricServer.isEmpty()) {
        auto it = credentials.find({biometricServer, biometricName});
        if (it != credentials.end())
            it->setBiometric(true);
    }
    return true;
}

bool SecureSettings::loadLocalKeys(const QJsonObject &object)
{
    bool ok = false;
    QString error;
    // A "localKeys" that is no list counts as an empty one.
    const QJsonArray keys = JsonUtil::getArray(object, "localKeys", false, ok, error);
    for (const QJsonValue &element : keys) {
        const QJsonObject keyObject = JsonUtil::toObject(element, ok, error);
        const qint32 id = ok ? JsonUtil::getInt(keyObject, "id", true, ok, error) : 0;
        const QString key = ok ? JsonUtil::getString(keyObject, "key", true, ok, error) : QString();
        if (!ok) {
            warnParseFailure(error);
            return false;
        }
        localKeys.insert(id, key);
    }
    return true;
}

void SecureSettings::mergeLocalKeys(SecureSettings &other)
{
    SecureSettings &newer = other.ts > ts ? other : *this;
    SecureSettings &older = other.ts > ts ? *this : other;
    for (auto it = newer.localKeys.cbegin(); it != newer.localKeys.cend(); ++it)
        older.localKeys.insert(it.key(), it.value());
    for (auto it = older.localKeys.cbegin(); it != older.localKeys.cend(); ++it)
        newer.localKeys.insert(it.key(), it.value());
}
