#pragma once

#include <QSqlDatabase>

// The one named connection, as every store takes it at the start of an operation.
namespace DatabaseConnection {

// Sets db to the shared connection; false, after a critical "<method>: not valid: <name>" or
// "<method>: not open: <name>", when it cannot be used.
bool take(const char *qualifiedMethod, QSqlDatabase &db);

} // namespace DatabaseConnection
