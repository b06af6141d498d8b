/*
 * Decides from the edition and the last version whether storage names must be migrated, and runs
 * the migration over the encrypted settings.
 */
#include "FileNameEncryptionMigration.h"

#include "BrandKeys.h"
#include "DravoDatabase.h"
#include "PathEncryptor.h"
#include "StringUtil.h"
#include "SyncSetting.h"

namespace FileNameEncryptionMigration {

bool isDue(const QString &brand, const QString &runningVersion, const QString &lastVersion)
{
    // An unknown last version gives nothing to compare with, so no migration is due.
    if (lastVersion.isEmpty() || !StringUtil::isBaseVersionHigher(runningVersion, lastVersion))
        return false;
    if (brand == BrandKeys::halvorn)
        return StringUtil::isBaseVersionHigher(QStringLiteral("2.6.0"), lastVersion);
    if (brand == BrandKeys::brisel)
        return StringUtil::isBaseVersionHigher(QStringLiteral("1.3.0"), lastVersion);
    return false;
}

int run(DravoDatabase *database, const QList<SyncSetting> &settings, const QString &header, const QString &text)
{
    QList<SyncSetting> encrypted;
    int total = 0;
    for (const SyncSetting &setting : settings) {
        if (setting.encryption() == 0)
            continue;
        encrypted.append(setting);
        // The first pass only counts, so that the total is announced before any folder is
        // migrated.
        total += PathEncryptor(setting).countStorageFiles();
    }
    emit database->encryptDatabase(header, text);
    emit database->encryptDatabaseCountIncrement(total);
    int count = 0;
    // Each migrate starts from the count the previous one returned, so the result is assigned, not
    // added: after a folder of 3 entries the next goes on from 3.
    for (const SyncSetting &setting : encrypted)
        count = PathEncryptor(database, setting, count, total).migrate();
    emit database->databaseEncrypted();
    return count;
}

} // namespace FileNameEncryptionMigration
