#pragma once

#include <QString>

// Looks at a copy of the database before it may replace a backup: a damaged copy must never push
// the good backups out.
namespace DatabaseCopyCheck {

// True when SQLite opens the file read-only and its quick check answers "ok".
bool isIntact(const QString &path);

} // namespace DatabaseCopyCheck
