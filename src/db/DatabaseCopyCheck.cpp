/*
 * Opens the given file over a separate short-lived connection, reads the first answer of SQLite's
 * quick check and logs the reason when that answer is not "ok".
 */
#include "DatabaseCopyCheck.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {
const QString checkConnectionName = QStringLiteral("DatabaseCopyCheck");
}

namespace DatabaseCopyCheck {

bool isIntact(const QString &path)
{
    bool intact = false;
    QString error;
    {
        // The enclosing block ends the lives of db and query before removeDatabase() runs below;
        // Qt expects no handle or query to use a connection when its name is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), checkConnectionName);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            intact = query.exec(QStringLiteral("PRAGMA quick_check;")) && query.next() &&
                     query.value(0).toString() == QLatin1String("ok");
            error = query.lastError().isValid() ? query.lastError().text() : query.value(0).toString();
            query.finish();
            db.close();
        } else {
            error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(checkConnectionName);
    if (!intact) {
        qCritical("DatabaseCopyCheck::isIntact: quick check failed for: %s error: %s", qUtf8Printable(path),
                  qUtf8Printable(error));
    }
    return intact;
}

} // namespace DatabaseCopyCheck
