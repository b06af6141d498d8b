#pragma once

#include "DatabaseTestSupport.h"

#include "DravoSession.h"
#include "FilesafesTO.h"
#include "IDatabaseKeyStore.h"
#include "Result.h"
#include "SensitiveValueFilter.h"
#include "ServerEntry.h"
#include "User.h"
#include "UserDao.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

// The safe list as the service sends it, read the way the server interface reads it.
inline QList<FilesafeTO> safesFromJson(const QByteArray &json)
{
    FilesafesTO list;
    if (!list.loadFromJsonObject(QJsonObject{{"filesafes", QJsonDocument::fromJson(json).array()}})) {
        qWarning("safesFromJson: %s", qUtf8Printable(list.errorString()));
    }
    return list.filesafes;
}

inline QList<FilesafeTO> cannedSafes()
{
    QFile file(QStringLiteral(KELVARA_TEST_DATA_DIR "/filesafes.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return safesFromJson(file.readAll());
}

// The server's answer to the safe list call, as the store's reply handler receives it.
struct CannedSafeList
{
    Result<FilesafesTO> answer() const
    {
        if (failure != ERR_NONE) {
            return Result<FilesafesTO>(failure, failureMessage);
        }
        FilesafesTO list;
        list.filesafes = safes;
        return Result<FilesafesTO>(list);
    }

    QList<FilesafeTO> safes;
    ErrorCode failure = ERR_NONE;
    QString failureMessage;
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
