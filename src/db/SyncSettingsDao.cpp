/*
 * Keeps sync settings in the database and their encryption keys in the keychain, and holds the two
 * in step. Reads go through getListInternal, which builds one query from the filters asked for and
 * turns each row into a setting, fetching the key of an encrypted one on the way. Each write opens
 * its own transaction. A key is stored only after the new row is committed and dropped only after
 * the row's removal is, and signals and the drive and icon helpers also wait for the commit.
 */
#include "SyncSettingsDao.h"

#include "ClientConfig.h"
#include "DatabaseBackup.h"
#include "DatabaseConnection.h"
#include "DravoDatabase.h"
#include "DravoSession.h"
#include "EncryptionKeySizes.h"
#include "IFolderIconOverlay.h"
#include "ISettingDriveControl.h"
#include "KeychainException.h"
#include "UserCredUtil.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// Shared by all instances in the process, not held per object. getAllSettings clears it and
// rearmKeyCleanup sets it again.
bool keyCleanupPending = true;

// %1 takes the joined conditions and %2 the sort column. buildFromCursor reads the columns by
// position, so a column added or moved here must be matched there. The inner joins leave out a
// setting whose safe or user row is gone.
const QString listQuery = QStringLiteral(
    "SELECT   s.id,   f.safe_id,   f.safe_name,   f.display_safe_name,   f.safe_type,   s.remote_dir,   s.local_dir,  "
    " s.last_sync,   s.mode,   s.remote_state,   s.root_folder_id,   f.role_type,   s.synced_last_event,   "
    "f.expiry_date,   f.access,   s.encryption,   u.account_name,   u.server_id,   u.id,   s.iv_list_warning_shown,  "
    " f.storage_quota FROM file_safe as f JOIN sync_setting as s ON s.file_safe_id = f.id JOIN user AS u ON u.id = "
    "f.user_id WHERE %1 ORDER BY %2");

// Selects the safe's row rather than looking it up in a sub-select, so a safe the user does not have inserts
// nothing instead of a setting without a safe.
const QString insertSetting = QStringLiteral(
    "INSERT INTO sync_setting (  file_safe_id,   remote_dir,   local_dir,   last_sync,   mode,   remote_state,   "
    "root_folder_id,   synced_last_event,  iv_list_warning_shown,   encryption )  SELECT   f.id,   :remote_dir,   "
    ":local_dir,   :last_sync,   :mode,   :remote_state,   :root_folder_id,   :synced_last_event,   "
    ":iv_list_warning_shown,   :encryption FROM file_safe AS f WHERE f.safe_id = :safe_id AND f.user_id = :user_id "
    "LIMIT 1");

// Both sides end in "/" before the prefix tests, so "/w/Team/" never matches "/w/Teamwork/".
const QString overlapCondition = QStringLiteral(
    "(instr(:new_local_path_1, (CASE WHEN substr(s.local_dir, -1) = '/' THEN s.local_dir ELSE s.local_dir || '/' "
    "END)) == 1 OR instr((CASE WHEN substr(s.local_dir, -1) = '/' THEN s.local_dir ELSE s.local_dir || '/' END), "
    ":new_local_path_2) == 1)");

// Leaves a path that already ends in a slash alone: "/w/Team" and "/w/Team/" both give "/w/Team/".
QString withTrailingSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace

SyncSettingsDao::SyncSettingsDao(DravoDatabase *database, QObject *parent)
    : ISyncSettingsDao(parent), m_database(database)
{
}

void SyncSettingsDao::rearmKeyCleanup()
{
    keyCleanupPending = true;
}

QList<SyncSetting> SyncSettingsDao::getSettings()
{
    return getListInternal(true, false, false, QString(), -1);
}

// These come sorted by last sync, oldest first, so a setting stored with 0 for no sync yet leads
// the list.
QList<SyncSetting> SyncSettingsDao::getAutoSyncSettings()
{
    return getListInternal(true, true, false, QString(), -1);
}

QList<SyncSetting> SyncSettingsDao::getEncryptedSettings()
{
    return getListInternal(true, false, true, QString(), -1);
}

// Finds settings whose folder is the given one, holds it or lies inside it, for all users and not
// just the signed-in one. With "/w/Team/Docs" both "/w/Team/" and "/w/Team/Docs/Old/" match. An
// empty path switches the filter off and lists everything.
QList<SyncSetting> SyncSettingsDao::getListByLocalPath(const QString &path)
{
    return getListInternal(false, false, false, path, -1);
}

// Looks across all users and gives a blank setting with id 0, for which isNew() is true, when no
// row is found. The id -1 can't be looked up, as getListInternal takes it to mean no filter.
SyncSetting SyncSettingsDao::getSetting(int settingId)
{
    const QList<SyncSetting> found = getListInternal(false, false, false, QString(), settingId);
    return found.size() == 1 ? found.first() : SyncSetting(0);
}

// Lists the settings of all users and, while keyCleanupPending is set, hands their ids to the
// keychain cleanup. The unfiltered list matters: ids from the current user's list alone would
// leave out the settings of others.
QList<SyncSetting> SyncSettingsDao::getAllSettings()
{
    qInfo("SyncSettingsDao::getAllSettings");
    const QList<SyncSetting> settings = getListInternal(false, false, false, QString(), -1);
    if (keyCleanupPending) {
        QList<int> ids;
        for (const SyncSetting &setting : settings) {
            ids << setting.id();
        }
        try {
            UserCredUtil().cleanupEncryptionKeys(ids);
        } catch (const KeychainException &e) {
            qWarning("SyncSettingsDao::getAllSettings: keychain exception, error code: %d, message: %s", e.code,
                     e.what());
        } catch (const std::exception &e) {
            qWarning("SyncSettingsDao::getAllSettings: Unable to cleanup encryption keys: %s", e.what());
        }
        // Cleared after a failure too, so a keychain that keeps failing is not asked on every
        // listing; rearmKeyCleanup is the way to try again.
        keyCleanupPending = false;
    }
    return settings;
}

// Does the work for all the list methods. Each filter adds one condition, and all of them must
// hold. The result is empty both when nothing matches and when the database can't be reached or
// queried, so callers can't tell these apart.
QList<SyncSetting> SyncSettingsDao::getListInternal(bool forCurrentUser, bool autoSyncOnly, bool encryptedOnly,
                                                    const QString &path, int settingId)
{
    QList<SyncSetting> settings;
    QSqlDatabase db;
    if (!DatabaseConnection::take("SyncSettingsDao::getListInternal", db)) {
        return settings;
    }
    QStringList conditions;
    if (forCurrentUser) {
        conditions << QStringLiteral("(f.user_id = :user_id AND u.account_name = :account_name AND u.server_id = "
                                     ":server_id)");
    }
    if (autoSyncOnly) {
        conditions << QStringLiteral("(s.mode = 0)");
    }
    if (encryptedOnly) {
        conditions << QStringLiteral("(s.encryption != 0)");
    }
    if (!path.isEmpty()) {
        conditions << overlapCondition;
    }
    if (settingId != -1) {
        conditions << QStringLiteral("s.id = :setting_id");
    }
    // With no filter the condition is the literal 1, true for every row, which keeps the WHERE
    // clause valid.
    const QString condition = conditions.isEmpty() ? QStringLiteral("1") : conditions.join(QStringLiteral(" AND "));
    const QString order = autoSyncOnly ? QStringLiteral("s.last_sync") : QStringLiteral("f.safe_name");

    QSqlQuery query(db);
    // Only fixed text goes into the statement; paths, names and ids are bound below. Each value is
    // bound under the same test that added its condition, so a change to one test must be made to
    // both.
    if (!query.prepare(listQuery.arg(condition, order))) {
        qWarning("SyncSettingsDao::getListInternal: prepare failed");
    }
    if (forCurrentUser) {
        DravoSession *session = DravoSession::instance();
        query.bindValue(QStringLiteral(":user_id"), session->userId());
        query.bindValue(QStringLiteral(":account_name"), session->userAccountName());
        query.bindValue(QStringLiteral(":server_id"), session->serverPrefix());
        qInfo("SyncSettingsDao::getListInternal: server: %s userid: %lld", qUtf8Printable(session->serverPrefix()),
              static_cast<long long>(session->userId()));
        qDebug("SyncSettingsDao::getListInternal: server: %s userid: %lld username: %s",
               qUtf8Printable(session->serverPrefix()), static_cast<long long>(session->userId()),
               qUtf8Printable(session->userAccountName()));
    }
    // The two names carry the same path, one for each direction of the overlap test:
    // "/w/Team/Docs/" starts with a stored "/w/Team/", and a stored "/w/Team/Docs/Old/" starts
    // with "/w/Team/Docs/".
    if (!path.isEmpty()) {
        query.bindValue(QStringLiteral(":new_local_path_1"), withTrailingSlash(path));
        query.bindValue(QStringLiteral(":new_local_path_2"), withTrailingSlash(path));
    }
    if (settingId != -1) {
        query.bindValue(QStringLiteral(":setting_id"), settingId);
    }
    if (!m_database->exec(query)) {
        qWarning("SyncSettingsDao::getListInternal: query failed: %s", "failed");
    }
    while (query.next()) {
        settings.append(buildFromCursor(query));
    }
    qInfo("SyncSettingsDao::getList: loaded %lld entries (%s)", static_cast<long long>(settings.size()),
          autoSyncOnly ? "autosync" : "all");
    return settings;
}

// Reads the row the cursor stands on. The order of the setters matters: the id and the encryption
// kind must be in place before the key is fetched and checked, and the safe name before the
// display name can fall back to it.
SyncSetting SyncSettingsDao::buildFromCursor(const QSqlQuery &query)
{
    SyncSetting setting(0);
    setting.setId(query.value(0).toInt());
    setting.setSafeId(query.value(1).toString());
    setting.setSafeName(query.value(2).toString());
    const QString displayName = query.value(3).toString();
    setting.setDisplaySafeName(displayName.isEmpty() ? setting.safeName() : displayName);
    setting.setSafeType(query.value(4).toString());
    setting.setRemoteDir(query.value(5).toString());
    setting.setLocalDir(query.value(6).toString());
    setting.setLastSync(DravoDatabase::getDateTime(query.value(7)));
    setting.setMode(query.value(8).toInt());
    setting.setRemoteState(query.value(9).toInt());
    setting.setRootFolderId(query.value(10).toString());
    setting.setRoleType(query.value(11).toInt());
    setting.setSyncedLastEvent(query.value(12).toString());
    setting.setExpiryDate(query.value(13).toString());
    setting.setAccess(query.value(14).toString());
    // setEncryption would create a new random key here. Only the kind is set, because the key that
    // fits the stored data comes from the keychain below.
    setting.setEncryptionValue(query.value(15).toInt());
    setting.setAccountName(query.value(16).toString());
    setting.setServerId(query.value(17).toString());
    setting.setUserId(query.value(18).toInt());
    setting.setStorageQuota(query.value(20).toLongLong());
    setting.setIvListWarningShown(query.value(19).toBool());

    if (setting.isEncrypted()) {
        // The setting is returned even if reading its key throws. The key then stays empty, which
        // callers can check with hasValidAESKey.
        try {
            setting.setAESKey(UserCredUtil().getEncryptionKey(setting.id()));
            qInfo("SyncSettingsDao::buildFromCursor loaded key for setting id %d size: %lld expected: %d", setting.id(),
                  static_cast<long long>(setting.aesKey().size()) * 8,
                  EncryptionSizes::keySize(setting.encryption()) * 8);
        } catch (const KeychainException &e) {
            qCritical("SyncSettingsDao::buildFromCursor: keychain exception, error code: %d, message: %s", e.code,
                      e.what());
        } catch (const std::exception &e) {
            qCritical("SyncSettingsDao::buildFromCursor: unable to get encryption key for safe %s (%s): %s",
                      qUtf8Printable(setting.safeName()), qUtf8Printable(setting.safeId()), e.what());
        }
    }
    // Both checks only log; a setting at odds with the client's configuration is still returned.
    const ClientConfig *config = ClientConfig::instance();
    if (config->isForceEncryption() && !config->isEncryptionEnabled()) {
        qCritical("SyncSettingsDao::buildFromCursor: encryption forced but not enabled in the client!");
    }
    if (config->isForceEncryption() && !setting.isEncrypted()) {
        qCritical("SyncSettingsDao::buildFromCursor: encryption forced but the safe is not encrypted!");
    }
    return setting;
}

// A failed backup is logged with the caller's own text and doesn't change the caller's result,
// since the commit has already been made.
void SyncSettingsDao::backUpDatabase(const char *failedLog)
{
    const ClientConfig *config = ClientConfig::instance();
    if (!DatabaseBackup::tryBackup(config->appConfig(), config->databasePath())) {
        qWarning("%s", failedLog);
    }
}

// Inserts the row, commits, stores the key under the new row id, then makes a backup and sends the
// signal. The new id and the session's user id are written back into the setting passed in.
bool SyncSettingsDao::add(SyncSetting &setting)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("SyncSettingsDao::add", db)) {
        return false;
    }
    if (!m_database->transaction(db)) {
        qWarning("SyncSettingsDao::add: begin failed");
    }
    QSqlQuery query(db);
    if (!query.prepare(insertSetting)) {
        qWarning("SyncSettingsDao::add: prepare failed");
    }
    // Only the stored text is changed, the setting keeps its own path: "C:\Work\Team" is stored as
    // "C:/Work/Team/", the form the overlap test compares.
    QString localDir = setting.localDir();
    localDir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    query.bindValue(QStringLiteral(":safe_id"), setting.safeId());
    query.bindValue(QStringLiteral(":remote_dir"), setting.remoteDir());
    query.bindValue(QStringLiteral(":root_folder_id"), setting.rootFolderId());
    query.bindValue(QStringLiteral(":local_dir"), withTrailingSlash(localDir));
    // Milliseconds since the epoch, the unit setSynced writes too; 0 stands for no sync yet.
    query.bindValue(QStringLiteral(":last_sync"),
                    setting.lastSync().isNull() ? qint64(0) : setting.lastSync().toMSecsSinceEpoch());
    query.bindValue(QStringLiteral(":mode"), setting.mode());
    query.bindValue(QStringLiteral(":user_id"), DravoSession::instance()->userId());
    query.bindValue(QStringLiteral(":remote_state"), setting.remoteState());
    query.bindValue(QStringLiteral(":synced_last_event"), setting.syncedLastEvent());
    query.bindValue(QStringLiteral(":encryption"), setting.encryption());
    query.bindValue(QStringLiteral(":iv_list_warning_shown"), setting.ivListWarningShown() ? 1 : 0);
    qInfo("SyncSettingsDao::add: Inserting a setting into DB, encrypted: %s, key length: %lld",
          setting.isEncrypted() ? "Yes" : "No", static_cast<long long>(setting.aesKey().size()));
    if (!m_database->exec(query)) {
        // The insert selects from file_safe, so a safe the user lacks is no SQL error but an
        // insert of zero rows. Only the row count shows it.
        qWarning("SyncSettingsDao::add: exec failed");
    } else if (query.numRowsAffected() != 1) {
        qWarning("SyncSettingsDao::add: the user has no safe %s, no setting added", qUtf8Printable(setting.safeId()));
        m_database->rollback(db);
        return false;
    }
    const QVariant newId = query.lastInsertId();
    if (!m_database->commitOrRollback(db)) {
        qWarning("SyncSettingsDao::add: query failed: %s", qUtf8Printable(insertSetting));
        return false;
    }
    if (!newId.isValid()) {
        // The insert did not run although the empty transaction committed; there is no row to key.
        return false;
    }
    setting.setId(newId.toInt());
    // The row belongs to the session's user; the drive control runs a setting's daemon only for its user.
    setting.setUserId(int(DravoSession::instance()->userId()));
    qInfo("Key length (syncSetting id: %d): %lld", setting.id(), static_cast<long long>(setting.aesKey().size()));
    if (setting.aesKey().isEmpty()) {
        qInfo("Sync setting id %d had no key, generating one", setting.id());
    }

    qInfo("Storing encryption key in keychain");
    // The key is filed under the row id, which exists only after the insert. The keychain takes no
    // part in the transaction, so if storing fails, the committed row has to be taken out by a
    // separate remove.
    try {
        UserCredUtil().setEncryptionKey(setting.id(), setting.aesKey());
    } catch (const KeychainException &e) {
        qCritical("SyncSettingsDao::add: keychain exception, error code: %d, message: %s", e.code, e.what());
        remove(setting, false);
        return false;
    } catch (const std::exception &e) {
        qCritical("SyncSettingsDao::add: unable to store encryption key for safe %s (%s): %s",
                  qUtf8Printable(setting.safeName()), qUtf8Printable(setting.safeId()), e.what());
        remove(setting, false);
        return false;
    }

    // Reached only once the row is committed and the key stored, so a handler of settingAdded
    // finds both in place.
    backUpDatabase("SyncSettingsDao::add: database backup failed");
    emit settingAdded(setting, true);
    qInfo("SyncSettingsDao::add: new setting for safe %s (%s)", qUtf8Printable(setting.safeName()),
          qUtf8Printable(setting.safeId()));
    return true;
}

// Deletes the setting's fs_object rows and its own row in one transaction, then its key. True
// means that a sync_setting row really went, the commit held and the keychain raised no error.
// With notify false the drive and icon helpers are not told, as when add takes back its own row.
bool SyncSettingsDao::remove(const SyncSetting &setting, bool notify)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("SyncSettingsDao::remove", db)) {
        return false;
    }
    if (!m_database->transaction(db)) {
        qWarning("SyncSettingsDao::remove: begin failed");
    }
    int changed = 0;
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("DELETE FROM fs_object WHERE setting_id = :setting_id"))) {
        qWarning("SyncSettingsDao::remove: prepare #1 failed");
    }
    query.bindValue(QStringLiteral(":setting_id"), setting.id());
    // Zero deleted rows is fine here, since a setting need not have any fs_object rows; the count
    // is read but not judged.
    bool ok = m_database->exec(query) && DravoDatabase::changes(changed);
    if (!query.prepare(QStringLiteral("DELETE FROM sync_setting WHERE id = :setting_id"))) {
        qWarning("SyncSettingsDao::remove: prepare #2 failed");
    }
    query.bindValue(QStringLiteral(":setting_id"), setting.id());
    // Kept apart from ok, because the two answer different questions. For an id with no row both
    // statements run and changed is 0: ok is false, yet statementsRan is true and a leftover key
    // is still removed below.
    const bool statementsRan = ok && m_database->exec(query);
    changed = 0;
    ok = statementsRan && DravoDatabase::changes(changed) && changed > 0;

    // The key goes only once the row's removal is committed: a key deleted before a failed
    // commit would leave a stored setting whose local data can no longer be read.
    if (!m_database->commitOrRollback(db)) {
        qWarning("SyncSettingsDao::remove: commit failed, setting id: %d", setting.id());
        return false;
    }
    // If a statement failed, the row may still be there, and its key must stay with it.
    if (statementsRan) {
        try {
            UserCredUtil().removeEncryptionKey(setting.id());
        } catch (const KeychainException &e) {
            qCritical("SyncSettingsDao::remove: keychain exception, error code: %d, message: %s", e.code, e.what());
            ok = false;
        } catch (const std::exception &e) {
            qCritical("SyncSettingsDao::remove: unable to remove encryption key for safe %s (%s): %s",
                      qUtf8Printable(setting.safeName()), qUtf8Printable(setting.safeId()), e.what());
            ok = false;
        }
    }
    backUpDatabase("SyncSettingsDao::remove: database backup failed");
    if (notify) {
        if (m_driveControl) {
            m_driveControl->removeSetting(setting);
        }
        if (m_iconOverlay) {
            m_iconOverlay->removeOverlay(setting);
        }
    }
    return ok;
}

// Runs a single-column update in its own transaction for several of the methods below. The
// statement must contain :setting_id and the given placeholder, as both are bound by name. A
// prepareFailedLog that is not null replaces the usual message.
bool SyncSettingsDao::updateColumn(const char *method, const QString &statement, int settingId,
                                   const QString &placeholder, const QVariant &value, const char *prepareFailedLog)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take(method, db)) {
        return false;
    }
    if (!m_database->transaction(db)) {
        qWarning("%s: begin failed", method);
    }
    QSqlQuery query(db);
    if (!query.prepare(statement)) {
        if (prepareFailedLog) {
            qWarning("%s", prepareFailedLog);
        } else {
            qWarning("%s: prepare failed", method);
        }
    }
    query.bindValue(QStringLiteral(":setting_id"), settingId);
    query.bindValue(placeholder, value);
    if (!m_database->exec(query)) {
        qWarning("%s: exec failed", method);
    }
    if (!m_database->commitOrRollback(db)) {
        qCritical("%s: commit failed", method);
        return false;
    }
    return true;
}

// Success needs exactly one changed row. With an unknown id the UPDATE runs without error but
// changes 0 rows, so the transaction is rolled back and the result is false.
bool SyncSettingsDao::updateMode(int settingId, int mode)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("SyncSettingsDao::updateMode", db)) {
        return false;
    }
    if (!m_database->transaction(db)) {
        qWarning("SyncSettingsDao::updateMode: begin failed");
        return false;
    }
    QSqlQuery query(db);
    bool changed = query.prepare(QStringLiteral("UPDATE sync_setting SET mode = :mode WHERE id = :setting_id"));
    if (changed) {
        query.bindValue(QStringLiteral(":setting_id"), settingId);
        query.bindValue(QStringLiteral(":mode"), mode);
        changed = m_database->exec(query) && query.numRowsAffected() == 1;
    }
    if (!changed) {
        qWarning("SyncSettingsDao::updateMode: no row changed for setting %d", settingId);
        m_database->rollback(db);
        return false;
    }
    if (!m_database->commitOrRollback(db)) {
        qCritical("SyncSettingsDao::updateMode: commit failed");
        return false;
    }
    return true;
}

// Reads the stored state first, so that an unchanged one causes neither a write nor a signal.
void SyncSettingsDao::updateRemoteState(int settingId, SyncSetting::RemoteState state)
{
    if (getSetting(settingId).remoteState() == state) {
        return;
    }
    if (updateColumn("SyncSettingsDao::updateRemoteState",
                     QStringLiteral("UPDATE sync_setting SET remote_state = :remote_state WHERE id = :setting_id"),
                     settingId, QStringLiteral(":remote_state"), static_cast<int>(state))) {
        emit remoteStateChanged(settingId, state);
    }
}

// Skips the write when the stored id is already the same; no signal is sent for a change.
void SyncSettingsDao::updateRootFolderId(int settingId, const QString &rootFolderId)
{
    if (getSetting(settingId).rootFolderId() == rootFolderId) {
        return;
    }
    updateColumn("SyncSettingsDao::updateRootFolderId",
                 QStringLiteral("UPDATE sync_setting SET root_folder_id = :root_folder_id WHERE id = :setting_id"),
                 settingId, QStringLiteral(":root_folder_id"), rootFolderId);
}

// Writes the time and the last event in one statement, so one can't be saved without the other.
// The new time also moves the setting behind those synced earlier in the auto-sync list.
bool SyncSettingsDao::setSynced(int settingId, const QString &lastEvent)
{
    qInfo("SyncSettingsDao::setSynced setting id: %d lastEvent %s", settingId, qUtf8Printable(lastEvent));
    QSqlDatabase db;
    if (!DatabaseConnection::take("SyncSettingsDao::setSynced", db)) {
        return false;
    }
    if (!m_database->transaction(db)) {
        qWarning("SyncSettingsDao::setSynced: begin failed");
    }
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("UPDATE sync_setting SET last_sync = :lastSync,   synced_last_event = "
                                      ":lastEvent WHERE id=:setting_id"))) {
        qWarning("SyncSettingsDao::setSynced: prepare failed");
    }
    query.bindValue(QStringLiteral(":lastSync"), QDateTime::currentMSecsSinceEpoch());
    query.bindValue(QStringLiteral(":lastEvent"), lastEvent);
    query.bindValue(QStringLiteral(":setting_id"), settingId);
    if (!m_database->exec(query)) {
        qWarning("SyncSettingsDao::setSynced: exec failed");
    }
    if (!m_database->commitOrRollback(db)) {
        qCritical("SyncSettingsDao::setSynced: commit failed");
        return false;
    }
    return true;
}

// The stored path gets a trailing slash, while the copy sent with settingChanged has the path as
// given. Going through setLocalDir on that copy also renews the hidden storage folder, so
// listeners get two paths that match.
bool SyncSettingsDao::updateLocalDir(const SyncSetting &setting, const QString &localDir)
{
    if (!updateColumn("SyncSettingsDao::updateLocalDir",
                      QStringLiteral("UPDATE sync_setting SET local_dir = :local_dir WHERE id = :setting_id"),
                      setting.id(), QStringLiteral(":local_dir"), withTrailingSlash(localDir))) {
        return false;
    }
    SyncSetting changed = setting;
    changed.setLocalDir(localDir);
    emit settingChanged(changed);
    return true;
}

// Stores only the kind of encryption; the key the setting carries is not written to the keychain
// here.
bool SyncSettingsDao::updateLocalEncryption(const SyncSetting &setting)
{
    if (!updateColumn("SyncSettingsDao::updateLocalEncryption",
                      QStringLiteral("UPDATE sync_setting SET encryption = :encryption WHERE id = :setting_id"),
                      setting.id(), QStringLiteral(":encryption"), setting.encryption(),
                      "SyncSettingsDao::updateLocalEncryption: update failed")) {
        return false;
    }
    emit settingChanged(setting);
    return true;
}

// Sends no signal; buildFromCursor picks the flag up the next time the setting is loaded.
void SyncSettingsDao::setIvListWarningShown(int settingId, bool shown)
{
    updateColumn("SyncSettingsDao::setIvListWarningShown",
                 QStringLiteral("UPDATE sync_setting SET iv_list_warning_shown = :shown WHERE id = :setting_id"),
                 settingId, QStringLiteral(":shown"), shown);
}
