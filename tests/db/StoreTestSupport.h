#pragma once

#include "DatabaseTestSupport.h"

#include "DravoSession.h"
#include "FileSafeRecord.h"
#include "IDatabaseKeyStore.h"
#include "IFileSafeListSource.h"
#include "SensitiveValueFilter.h"
#include "ServerEntry.h"
#include "User.h"
#include "UserDao.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace StoreTestSupport {

using namespace DatabaseTestSupport;

// Makes the account current in the session, creating its user row; returns the row id.
inline qint64 logIn(DravoDatabase *database, const QString &accountName, const QString &serverPrefix = "PROD")
{
    static QList<ServerEntry *> servers;
    ServerEntry *server = nullptr;
    for (ServerEntry *known : servers) {
        if (known->prefix() == serverPrefix) {
            server = known;
        }
    }
    if (!server) {
        server = new ServerEntry(serverPrefix, serverPrefix, serverPrefix, QStringLiteral("https://127.0.0.1:1"),
                                 QString(), false);
        servers << server;
    }
    UserDao users(database);
    bool created = false;
    const User user = users.createOrUpdate(accountName, serverPrefix, created);
    DravoSession::instance()->setServer(server);
    DravoSession::instance()->setUser(user);
    return user.id();
}

inline void logOut()
{
    DravoSession::instance()->setUser(User());
}

// The safe list as the service sends it, read with the service's JSON keys.
inline QList<FileSafeRecord> safesFromJson(const QByteArray &json)
{
    QList<FileSafeRecord> safes;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array()) {
        const QJsonObject object = value.toObject();
        FileSafeRecord safe;
        safe.safeId = object.value("safe_id").toString();
        safe.safeName = object.value("safe_name").toString();
        safe.displaySafeName = object.value("display_safe_name").toString();
        if (safe.displaySafeName.isEmpty()) {
            safe.displaySafeName = safe.safeName;
        }
        safe.safeType = object.value("safe_type").toString();
        safe.access = object.value("access").toString();
        safe.storageQuota = object.value("storage_quota").toVariant().toLongLong();
        safe.storageUsed = object.value("storage_used").toVariant().toLongLong();
        safe.hasTrash = object.value("has_trash").toBool();
        safe.rootFolderId = object.value("root_folder_id").toString();
        safe.roleType = object.value("role_type").toInt();
        safe.lastEvent = object.value("last_mod").toString();
        safe.expiryDate = object.value("expiry_date").toString();
        safe.hasTeamPasswordSafe = object.value("passwordSafe4TeamsEnabled").toBool();
        safe.passwordSafeId = object.value("safeId").toObject().value("id").toInt();
        safe.isTeamSafe = object.value("safeId").toObject().value("type").toString() == QLatin1String("TEAM");
        safes << safe;
    }
    return safes;
}

inline QList<FileSafeRecord> cannedSafes()
{
    QFile file(QStringLiteral(KELVARA_TEST_DATA_DIR "/filesafes.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return safesFromJson(file.readAll());
}

// Answers the safe list call from the event loop, as a real request would.
class CannedSafeList : public IFileSafeListSource
{
public:
    void getFilesafes(Callback<QList<FileSafeRecord>> callback) override
    {
        ++calls;
        const Result<QList<FileSafeRecord>> answer = failure == ERR_NONE
                                                         ? Result<QList<FileSafeRecord>>(safes)
                                                         : Result<QList<FileSafeRecord>>(failure, failureMessage);
        QTimer::singleShot(0, [callback, answer] { callback.invoke(answer); });
    }

    QList<FileSafeRecord> safes;
    ErrorCode failure = ERR_NONE;
    QString failureMessage;
    int calls = 0;
};

// Database keys held in memory.
class MemoryKeyStore : public IDatabaseKeyStore
{
public:
    QByteArray getDatabaseKey(int userId) override { return keys.value(userId); }
    void setDatabaseKey(int userId, const QByteArray &key) override { keys.insert(userId, key); }
    QMap<int, QByteArray> keys;
};

// Gives the user a fresh database key and makes it the one the stores protect paths with.
inline bool useFreshKey(qint64 userId)
{
    static MemoryKeyStore store;
    SensitiveValueFilter filter(nullptr, &store);
    filter.generateKey();
    return filter.syncKey(static_cast<int>(userId));
}

inline int count(const QString &sql)
{
    QSqlQuery query(connection());
    if (!query.exec(sql) || !query.next()) {
        return -1;
    }
    return query.value(0).toInt();
}

inline bool run(const QString &sql)
{
    QSqlQuery query(connection());
    return query.exec(sql);
}

} // namespace StoreTestSupport
