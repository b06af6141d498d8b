#pragma once

class QSqlDatabase;

// Older migrations rebuilt the user table without a primary key, so accounts added afterwards
// got no id. This rebuilds such a table with INTEGER PRIMARY KEY AUTOINCREMENT, keeping every row's
// id; a row that never got one is given a fresh id.
namespace UserTableRepair {

bool needsRepair(QSqlDatabase &db);
// One transaction; false, with everything as it was, when any statement fails.
bool repair(QSqlDatabase &db);

} // namespace UserTableRepair
