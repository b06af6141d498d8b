/*
 * Converts plain fs_object and history paths to protected text in one pass. run first loads the
 * settings, the unprotected rows and the users into memory, makes sure that each user found has a
 * key, and only then opens the transaction in which writeProtected updates the rows. Reading first
 * matters, because parent ids are looked up by plain path while those paths are being replaced in
 * the table. The fields are filled but not emptied afterwards, so one object serves one run. A
 * failed statement sets m_incomplete, which keeps the pending mark, while a missing key throws and
 * undoes the whole transaction.
 */
#include "StoredPathEncryption.h"

#include "CryptographyFailure.h"
#include "DravoDatabase.h"
#include "SensitiveValueFilter.h"
#include "SyncSettingsDao.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// Only rows without an IV hold plain paths; rows protected since are left alone on a retry.
const QString selectObjects = QStringLiteral(
    "SELECT fso._rowid_, fso.path, fs.user_id, ss.id, fso.object_id FROM fs_object AS fso JOIN sync_setting AS ss ON "
    "fso.setting_id=ss.id JOIN file_safe AS fs ON ss.file_safe_id = fs.id WHERE fso.iv IS NULL ORDER BY ss.id, "
    "length(path) DESC");
// readHistory uses columns 0, 2, 3 and 5. The user comes from the sync_history row, as a step row
// does not name its user itself.
const QString selectHistory = QStringLiteral(
    "SELECT sho._rowid_, sho.sync_history_id, sho.local_dir, sho.remote_dir, sho.iv, sh.user_id FROM "
    "sync_history_object as sho, sync_history as sh ON sh.id = sho.sync_history_id WHERE sho.iv IS NULL");

// The file header's user version carries the pending mark; no other code uses that field.
constexpr int pendingMark = 1;

} // namespace

StoredPathEncryption::StoredPathEncryption(DravoDatabase *database, IDatabaseKeyStore *keyStore)
    : m_database(database), m_keyStore(keyStore)
{
}

bool StoredPathEncryption::markPending(QSqlDatabase &db)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("PRAGMA user_version = %1").arg(pendingMark));
}

// A file that never had the mark set reads 0 and so is not pending. A failed query or a missing
// row gives false as well.
bool StoredPathEncryption::isPending(QSqlDatabase &db)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("PRAGMA user_version")) && query.next() && query.value(0).toInt() == pendingMark;
}

void StoredPathEncryption::run(QSqlDatabase &db)
{
    qInfo("DravoDatabase::encryptExisting: Encrypting database contents");
    SyncSettingsDao settings(m_database);
    // The list fixes the order in which writeProtected visits the settings, and only rows of a
    // setting in it are written. The root folder id is kept for objects at the top level, which
    // have no parent row.
    for (const SyncSetting &setting : settings.getAllSettings()) {
        m_settingOrder << setting.id();
        m_rootFolderIds.insert(setting.id(), setting.rootFolderId());
    }

    readObjects(db);
    readHistory(db);

    SensitiveValueFilter filter(nullptr, m_keyStore);
    // Without keys nothing is written, and since only writeProtected clears the mark, the work
    // stays pending.
    if (!prepareKeys(db, filter)) {
        qCritical("DravoDatabase::encryptExisting: Failed to migrate DB due to a failure to generate the keys");
    } else {
        writeProtected(db, filter);
    }
    qInfo("DravoDatabase::encryptExisting: Done encrypting database contents");
}

// Groups the plain rows by setting, so that a path is only looked up among the rows of its own
// sync pair. The inner joins leave out rows whose setting or file safe does not exist.
void StoredPathEncryption::readObjects(QSqlDatabase &db)
{
    qInfo("DravoDatabase::encryptExisting: Select (fs_object) begins");
    QSqlQuery query(db);
    query.setForwardOnly(true);
    long count = 0;
    if (!query.prepare(selectObjects) || !m_database->exec(query)) {
        qCritical("DravoDatabase::encryptExisting: select fs_object failed");
        m_incomplete = true;
    } else {
        while (query.next()) {
            const qint64 rowId = query.value(0).toLongLong();
            const int settingId = query.value(3).toInt();
            SettingRows &rows = m_objects[settingId];
            // Set again by each row, with the same value: the user belongs to the setting's file
            // safe, not to the single object.
            rows.userId = query.value(2).toInt();
            rows.rowByPath.insert(query.value(1).toString(), rowId);
            m_objectIds.insert(rowId, query.value(4).toString());
            ++count;
        }
    }
    qInfo("DravoDatabase::encryptExisting: Items (fso): %ld", count);
    // Announces the amount of work before any row is written; writeProtected then reports one step
    // for each row it handles. After a failed select the count is 0.
    emit m_database->encryptDatabaseCountIncrement(count);
}

void StoredPathEncryption::readHistory(QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(selectHistory) || !m_database->exec(query)) {
        qCritical("DravoDatabase::encryptExisting: select from sync history object failed");
        m_incomplete = true;
    }
    qInfo("DravoDatabase::encryptExisting: Select (sync_history) begins");
    // After a failed prepare or exec the query is not active, so the loop is skipped and the
    // history list stays empty.
    while (query.isActive() && query.next()) {
        m_history.append({query.value(0).toLongLong(), query.value(2).toString(), query.value(3).toString(),
                          query.value(5).toInt()});
    }
    qInfo("DravoDatabase::encryptExisting: Items (history): %lld", static_cast<long long>(m_history.size()));
    emit m_database->encryptDatabaseCountIncrement(static_cast<long>(m_history.size()));
}

// Returns true when no user lacks a key, which includes an empty user table. It is also true when
// the select failed: m_keyedUsers is then empty, and keyOf throws for the first row that has to be
// written.
bool StoredPathEncryption::prepareKeys(QSqlDatabase &db, SensitiveValueFilter &filter)
{
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT id FROM user")) || !m_database->exec(query)) {
        qCritical("DravoDatabase::encryptExisting: Select id from user failed");
        m_incomplete = true;
    }
    // A user who already has a key keeps it: paths protected with it after an earlier failed run
    // must stay readable.
    QList<int> withoutKey;
    while (query.isActive() && query.next()) {
        const int userId = query.value(0).toInt();
        // Entered before it is known whether the key exists. This holds because writeProtected is
        // reached only after the missing keys were generated.
        m_keyedUsers.insert(userId);
        if (!filter.loadKey(userId)) {
            withoutKey << userId;
        }
    }
    return withoutKey.isEmpty() || filter.generateKeys_migration(withoutKey);
}

// The exception ends in the catch block of writeProtected, so one row of an unknown user rolls
// back the rows updated before it.
QByteArray StoredPathEncryption::keyOf(SensitiveValueFilter &filter, int userId) const
{
    if (!m_keyedUsers.contains(userId)) {
        qCritical("DravoDatabase::encryptExisting: no key for user id %d", userId);
        throw CryptographyFailure("no key for user");
    }
    return filter.getKey_migration(userId);
}

// Cuts the path at its last separator and looks up the rest. With "/" as separator, "a/b/c.txt" is
// cut at index 3 and gives the object id of the row "a/b", while "c.txt" has no separator and gets
// the root folder id. A parent that is not among the rows read gives a null string.
QString StoredPathEncryption::parentIdOf(int settingId, const QString &path) const
{
    const int separator = path.lastIndexOf(QDir::separator());
    if (separator < 0) {
        return m_rootFolderIds.value(settingId);
    }
    // value() returns a temporary, which the const reference keeps alive to the end of the
    // function. An unknown setting gives an empty map.
    const auto &rows = m_objects.value(settingId).rowByPath;
    const auto parent = rows.constFind(path.left(separator));
    return parent == rows.constEnd() ? QString() : m_objectIds.value(parent.value());
}

void StoredPathEncryption::writeProtected(QSqlDatabase &db, SensitiveValueFilter &filter)
{
    if (!m_database->transaction(db)) {
        qWarning("DravoDatabase::encryptExisting: begin (encrypt fs objects) failed");
    }
    try {
        QSqlQuery objects(db);
        // Prepared once; each row then only binds new values.
        if (!objects.prepare(QStringLiteral("UPDATE fs_object SET path = :path, iv = :iv, parent_id = :parent_id "
                                            "WHERE _rowid_ = :rowid"))) {
            qWarning("DravoDatabase::encryptExisting: prepare update fs_object failed");
        }
        for (int settingId : qAsConst(m_settingOrder)) {
            // A copy that shares its data with the hash, so it is cheap. A setting without plain
            // rows gives an empty map and is passed over.
            const SettingRows rows = m_objects.value(settingId);
            for (auto row = rows.rowByPath.cbegin(); row != rows.rowByPath.cend(); ++row) {
                const QByteArray key = keyOf(filter, rows.userId);
                const QPair<QString, QByteArray> protectedPath =
                    SensitiveValueFilter::protectValueWithIv(row.key(), key);
                objects.bindValue(QStringLiteral(":path"), protectedPath.first);
                objects.bindValue(QStringLiteral(":iv"), protectedPath.second);
                // The lookup takes the plain path, as the map in memory keeps its plain keys
                // although the table already holds protected texts.
                objects.bindValue(QStringLiteral(":parent_id"), parentIdOf(settingId, row.key()));
                objects.bindValue(QStringLiteral(":rowid"), row.value());
                // A failed update does not stop the loop. The row keeps its NULL iv, so the next
                // run selects it again, and m_incomplete makes sure that there is a next run.
                if (!m_database->exec(objects)) {
                    qWarning("DravoDatabase::encryptExisting: exec update_fs_object failed");
                    m_incomplete = true;
                }
                emit m_database->encryptDatabaseProgress(1);
            }
        }

        QSqlQuery history(db);
        if (!history.prepare(QStringLiteral("UPDATE sync_history_object SET local_dir = :local, remote_dir = "
                                            ":remote, iv = :iv WHERE _rowid_ = :rowid"))) {
            qWarning("DravoDatabase::encryptExisting: prepare update sync_history_object failed");
        }
        for (const HistoryRow &row : qAsConst(m_history)) {
            const QByteArray key = keyOf(filter, row.userId);
            // The IV comes back as Base64url text, the form the iv column stores, and has to be
            // decoded before protectValue can use it for the remote directory.
            const QPair<QString, QByteArray> local = SensitiveValueFilter::protectValueWithIv(row.localDir, key);
            // Both directories share the IV derived from the local one, which the row keeps.
            const QString remote = SensitiveValueFilter::protectValue(
                row.remoteDir, key, QByteArray::fromBase64(local.second, QByteArray::Base64UrlEncoding));
            history.bindValue(QStringLiteral(":local"), local.first);
            history.bindValue(QStringLiteral(":remote"), remote);
            history.bindValue(QStringLiteral(":iv"), local.second);
            history.bindValue(QStringLiteral(":rowid"), row.rowId);
            if (!m_database->exec(history)) {
                qWarning("DravoDatabase::encryptExisting: exec update sync_history_object failed");
                m_incomplete = true;
            }
            emit m_database->encryptDatabaseProgress(1);
        }

        filter.clearKeys();
        // The mark is cleared before the commit, so it goes only together with the protected rows.
        // After any failed read or row update it stays, although the rows that did succeed are
        // committed.
        if (!m_incomplete) {
            QSqlQuery done(db);
            if (!done.exec(QStringLiteral("PRAGMA user_version = 0"))) {
                qWarning("DravoDatabase::encryptExisting: clearing the pending mark failed");
            }
        }
        if (!m_database->commit(db)) {
            qCritical("DravoDatabase::encryptExisting: commit failed");
            // Brings back both the plain rows and the pending mark, so the next start finds the
            // file as it was before this run.
            if (!m_database->rollback(db)) {
                qWarning("DravoDatabase::encryptExisiting: rollback failed");
            }
            return;
        }
        qInfo("DravoDatabase::encryptExisting: Done encrypting database");
    } catch (const CryptographyFailure &) {
        // The keys are cleared on this way out too, since the key table is shared and outlives the
        // local filter object.
        filter.clearKeys();
        if (!m_database->rollback(db)) {
            qWarning("DravoDatabase::encryptExisiting: rollback failed");
        }
        qCritical("DravoDatabase::encryptExisting: Failed to migrate the DB because of cryptography failure");
    }
}
