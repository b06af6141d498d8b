#pragma once

#include <QList>
#include <QString>

class DravoDatabase;
class SyncSetting;

// The one-time move of older storage folders, which kept the clear names, to numbered names with a name
// index. Runs at start-up, before any drive daemon, after an upgrade from a version that wrote them.
namespace FileNameEncryptionMigration {
// True after an upgrade (the last version known and lower than the running one) from below 2.6.0 of the
// own edition or below 1.3.0 of the bank edition; other editions never migrate.
bool isDue(const QString &brand, const QString &runningVersion, const QString &lastVersion);
// Migrates the storage folders of the encrypted settings one after another under the database's notice
// box; answers the number of storage entries processed.
int run(DravoDatabase *database, const QList<SyncSetting> &settings, const QString &header, const QString &text);
}
