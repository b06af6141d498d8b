#pragma once

#include <QString>

class IAppConfig;

// Keeps db + ".bak" and five older generations beside the database file, rotated at most once a day.
namespace DatabaseBackup {

// Copies the database to dbPath + ".bak"; true when the new copy is in place. A copy that fails SQLite's
// quick check replaces nothing and rotates nothing.
bool tryBackup(IAppConfig *config, const QString &dbPath);
// The same at the given time (seconds since the epoch), so the daily rotation can be driven by a clock.
bool tryBackup(IAppConfig *config, const QString &dbPath, qint64 nowSecsSinceEpoch);

// Gives the database and its backups owner-only permissions; true when every change succeeded.
bool updatePermissions(const QString &dbPath);

// dbPath + "." + generation + ".bak"
QString numberedBackupPath(const QString &dbPath, int generation);

constexpr int backupGenerations = 5;
constexpr qint64 rotationIntervalSecs = 86400;

} // namespace DatabaseBackup
