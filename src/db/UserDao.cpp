/*
 * Reads and writes the rows of the database table user and hands them out as User values or as
 * counts per user id. The public methods take a connection from DatabaseConnection first and give
 * up if there is none, then prepare a statement and run it through m_database->exec. The load
 * methods return false on failure and open no transaction of their own, while createOrUpdate and
 * remove wrap their statements in one and report errors only in the log. The account queries share
 * one column list, which readUser decodes by position, so the two must change together.
 */
#include "UserDao.h"

#include "DatabaseConnection.h"
#include "DravoDatabase.h"
#include "User.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// The order of the columns is a contract with readUser: 0 is id, 1 server_id, 2 account_name, 3
// last_login. The trailing blank lets byAccount be appended as it is.
const QString userQueryHead = QStringLiteral("SELECT   id,   server_id,   account_name,   last_login FROM user u ");
const QString byAccount = QStringLiteral("WHERE account_name = :account_name AND server_id =:server_id ");

// Fills both placeholders of byAccount. Call it after prepare, because preparing a query drops the
// values bound before.
void bindAccount(QSqlQuery &query, const QString &accountName, const QString &serverId)
{
    query.bindValue(QStringLiteral(":account_name"), accountName);
    query.bindValue(QStringLiteral(":server_id"), serverId);
}

} // namespace

UserDao::UserDao(DravoDatabase *database, QObject *parent) : QObject(parent), m_database(database) {}

// The query must stand on a valid row. The User constructor takes the account name before the
// server id, the reverse of the column order, hence index 2 ahead of index 1.
User UserDao::readUser(const QSqlQuery &query)
{
    return User(query.value(0).toLongLong(), query.value(2).toString(), query.value(1).toString(),
                DravoDatabase::getDateTime(query.value(3)));
}

// A true result only means that the lookup worked; found then tells whether the account exists.
// With no match, user keeps its old value, and on a false result neither user nor found is
// touched.
bool UserDao::loadUser(const QString &accountName, const QString &serverId, User &user, bool &found)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("UserDao::loadUser", db)) {
        return false;
    }
    QSqlQuery query(db);
    if (!query.prepare(userQueryHead + byAccount)) {
        qWarning("UserDao::loadUser: prepare failed");
    }
    bindAccount(query, accountName, serverId);
    if (!m_database->exec(query)) {
        qWarning("UserDao::loadUser: query failed: %s", qUtf8Printable(query.lastQuery()));
        return false;
    }
    // Counts the rows by jumping to the last one, as its zero-based position plus one: two matches
    // put at() at 1 and give 2, while an empty result makes last() fail and gives 0. More than one
    // row for an account on a server is treated as an error, not resolved by picking one.
    const int count = query.last() ? query.at() + 1 : 0;
    if (count > 1) {
        qCritical("UserDao::loadUser: expected 0 or 1, but found %d users for name:'%s' (server:%s)", count,
                  qUtf8Printable(accountName), qUtf8Printable(serverId));
        return false;
    }
    if (count == 1) {
        if (!query.first()) {
            return false;
        }
        user = readUser(query);
        found = true;
        return true;
    }
    found = false;
    return true;
}

// Appends to the list without clearing it, so the caller passes an empty one to get just the
// table's rows. The query has no ORDER BY, so their order is not guaranteed.
bool UserDao::loadAllUsers(QList<User> &users)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("UserDao::loadAllUsers", db)) {
        return false;
    }
    QSqlQuery query(db);
    if (!query.prepare(userQueryHead)) {
        qWarning("UserDao::loadAllUsers: prepare failed");
    }
    if (!m_database->exec(query)) {
        qWarning("UserDao::loadAllUsers: query failed: %s", qUtf8Printable(query.lastQuery()));
        return false;
    }
    while (query.next()) {
        users.append(readUser(query));
    }
    return true;
}

// Maps a user id to the number of that user's sync settings with encryption above 0. Settings are
// counted, not safes: two encrypted settings on the same safe give 2.
bool UserDao::loadUsersWithEncryptedSafes(QMap<qint64, int> &counts)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("UserDao::loadUsersWithEncryptedSafes", db)) {
        return false;
    }
    QSqlQuery query(db);
    // The joins are inner ones, so a user without an encrypted setting yields no row and gets no
    // entry in the map, not an entry of 0.
    if (!query.prepare(QStringLiteral("SELECT   u.id,   server_id,   account_name,   last_login,   count(ss.id) "
                                      "FROM user u, sync_setting ss, file_safe fs WHERE ss.file_safe_id = fs.id "
                                      "AND fs.user_id = u.id AND ss.encryption > 0 GROUP BY (u.id) "))) {
        qWarning("UserDao::loadUsersWithEncryptedSafes: prepare failed");
    }
    if (!m_database->exec(query)) {
        qWarning("UserDao::loadUsersWithEncryptedSafes: query failed: %s", qUtf8Printable(query.lastQuery()));
        return false;
    }
    while (query.next()) {
        counts[query.value(0).toLongLong()] = static_cast<int>(query.value(4).toUInt());
    }
    return true;
}

// Looks the account up, then updates or inserts its row in the same transaction, and finally reads
// the row back to build the result. Without a connection, or when the row can't be read back, a
// default User is returned.
User UserDao::createOrUpdate(const QString &accountName, const QString &serverId, bool &created)
{
    created = false;
    qInfo("UserDao::createOrUpdate");
    for (const QString &name : QSqlDatabase::connectionNames()) {
        qInfo("UserDao::createOrUpdate: connection: %s", qUtf8Printable(name));
    }
    QSqlDatabase db;
    if (!DatabaseConnection::take("UserDao::createOrUpdate", db)) {
        return User();
    }
    if (!m_database->transaction(db)) {
        qCritical("UserDao::createOrUpdate: failed to start transaction");
    }

    QSqlQuery lookup(db);
    if (!lookup.prepare(userQueryHead + byAccount)) {
        qWarning("UserDao::createOrUpdate: prepare #1 failed");
    }
    bindAccount(lookup, accountName, serverId);
    if (!m_database->exec(lookup)) {
        qWarning("UserDao::createOrUpdate: query #1 failed");
    }

    // A known account only gets its last login refreshed; a new one is inserted.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool known = lookup.first();
    // The id has to be copied out here, since finish() below ends the lookup and its values can't
    // be read afterwards.
    const qint64 knownId = known ? lookup.value(0).toLongLong() : 0;
    lookup.finish();
    QSqlQuery change(db);
    if (known) {
        if (!change.prepare(QStringLiteral("UPDATE user SET last_login = :last_login WHERE id = :id"))) {
            qWarning("UserDao::createOrUpdate: prepare #2 failed");
        }
        change.bindValue(QStringLiteral(":id"), knownId);
    } else {
        if (!change.prepare(QStringLiteral("INSERT INTO user (  server_id,   account_name,   last_login) VALUES (  "
                                           ":server_id,   :account_name,   :last_login)"))) {
            qWarning("UserDao::createOrUpdate: prepare #3 failed");
        }
        change.bindValue(QStringLiteral(":server_id"), serverId);
        change.bindValue(QStringLiteral(":account_name"), accountName);
    }
    // Bound for both statements, as each has this placeholder. The time is stored in milliseconds
    // since the epoch.
    change.bindValue(QStringLiteral(":last_login"), now);
    if (!m_database->exec(change)) {
        qWarning(known ? "UserDao::createOrUpdate: exec #2 failed" : "UserDao::createOrUpdate: exec #3 failed");
    }
    if (!m_database->commitOrRollback(db)) {
        qCritical("UserDao::createOrUpdate: commit failed");
    }
    created = !known;

    // Reading the row again gives both branches the same way to a complete User, and for a new
    // account it fetches the id that the database assigned on insert.
    QSqlQuery reread(db);
    if (!reread.prepare(userQueryHead + byAccount)) {
        qWarning("UserDao::createOrUpdate: Prepare #4 failed");
    }
    bindAccount(reread, accountName, serverId);
    if (!m_database->exec(reread)) {
        qWarning("UserDao::createOrUpdate: Query #4 failed");
    }
    if (reread.first()) {
        return readUser(reread);
    }
    return User();
}

// Matches on the id alone, so the other fields of user play no part. An id that isn't in the table
// deletes nothing and is no error.
void UserDao::remove(const User &user)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("UserDao::remove", db)) {
        return;
    }
    if (!m_database->transaction(db)) {
        qCritical("UserDao::remove: failed to start transaction");
    }
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("DELETE FROM user WHERE id = :id"))) {
        qWarning("UserDao::remove: prepare failed");
    }
    query.bindValue(QStringLiteral(":id"), user.id());
    if (!m_database->exec(query)) {
        qWarning("UserDao::remove: query failed");
    }
    if (!m_database->commitOrRollback(db)) {
        qCritical("UserDao::remove: commit failed");
    }
}
