/*
 * Detects a SQLite user table whose id is not an integer primary key and rebuilds it through a
 * temporary copy. needsRepair only reads the schema, and repair does not consult it, so the caller
 * decides.
 */
#include "UserTableRepair.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace UserTableRepair {

// SQLite numbers new rows through id only if it is declared exactly INTEGER and is the primary
// key, so both are checked: an INT key still needs repair. A missing table or an absent id column
// gives false.
bool needsRepair(QSqlDatabase &db)
{
    QSqlQuery info(db);
    if (!info.exec(QStringLiteral("PRAGMA table_info(user)"))) {
        return false;
    }
    bool hasId = false;
    while (info.next()) {
        // Columns: cid, name, type, notnull, dflt_value, pk.
        if (info.value(1).toString() == QLatin1String("id")) {
            hasId = true;
            if (info.value(5).toInt() == 1 &&
                info.value(2).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) {
                return false;
            }
        }
    }
    return hasId;
}

bool repair(QSqlDatabase &db)
{
    qInfo("UserTableRepair::repair: rebuilding the user table with its primary key");
    // The order matters: rows are copied out before the drop, which also frees the name. Rows with
    // ids go back first so that fresh ids can't take theirs: 5, NULL, 2 returns as 2, 5, then 6.
    const QStringList statements = {
        QStringLiteral("CREATE TEMPORARY TABLE user_repair(id,server_id,account_name,last_login);"),
        QStringLiteral("INSERT INTO user_repair SELECT id,server_id,account_name,last_login FROM user;"),
        QStringLiteral("DROP TABLE user;"),
        QStringLiteral("create table user (id INTEGER PRIMARY KEY AUTOINCREMENT, server_id TEXT, account_name TEXT, "
                       "last_login INTEGER)"),
        // Rows with an id keep it, so file safes and keys stay linked; NULL ids get new ones.
        QStringLiteral("INSERT INTO user (id, server_id, account_name, last_login) SELECT id, server_id, "
                       "account_name, last_login FROM user_repair ORDER BY id IS NULL, id;"),
        QStringLiteral("DROP TABLE user_repair;"),
    };
    // SQLite covers table creation and dropping by the transaction too, so a rollback brings the
    // dropped table back.
    if (!db.transaction()) {
        qWarning("UserTableRepair::repair: begin failed");
        return false;
    }
    for (const QString &statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            qWarning("UserTableRepair::repair: Error: %s [%s]", qUtf8Printable(query.lastError().text()),
                     qUtf8Printable(query.lastError().nativeErrorCode()));
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        qWarning("UserTableRepair::repair: commit failed");
        db.rollback();
        return false;
    }
    return true;
}

} // namespace UserTableRepair
