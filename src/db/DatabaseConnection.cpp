/*
 * Fetches the shared connection by name without opening it and tells a missing connection from a
 * closed one, so that a store can stop before running a statement.
 */
#include "DatabaseConnection.h"

#include "DravoDatabase.h"

namespace DatabaseConnection {

bool take(const char *qualifiedMethod, QSqlDatabase &db)
{
    db = QSqlDatabase::database(DravoDatabase::connectionName, false);
    if (!db.isValid()) {
        qCritical("%s: not valid: %s", qualifiedMethod, qUtf8Printable(DravoDatabase::connectionName));
        return false;
    }
    if (!db.isOpen()) {
        qCritical("%s: not open: %s", qualifiedMethod, qUtf8Printable(DravoDatabase::connectionName));
        return false;
    }
    return true;
}

} // namespace DatabaseConnection
