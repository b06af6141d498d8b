/*
 * Keeps the current user's rows of the table file_safe in step with the list of safes the service
 * returns, and reads them back for callers. A fetch asks the service for the list; its answer
 * arrives in syncFileSafes, which compares it with the stored rows, then updates, inserts or
 * deletes row by row, signals a visible change and finally answers the caller's callback. Each of
 * these writes runs in its own transaction, so a failure in one does not undo those before it. The
 * writes also reach into sync_setting and fs_object, whose rows hang on a safe through the local
 * key file_safe.id, not through the service's safe_id.
 */
#include "FileSafeDao.h"

#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DatabaseConnection.h"
#include "DravoDatabase.h"
#include "DravoSession.h"
#include "FilesafeRI.h"
#include "FilesafesTO.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// readSafe takes these columns by position, so a column added, dropped or moved here has to be
// changed there and in selectOneSafe too.
const QString selectAllSafes = QStringLiteral(
    "SELECT   safe_id,   safe_name,   display_safe_name,   safe_type,   access,   storage_quota,   storage_used,   "
    "has_trash,   root_folder_id,   role_type,   last_event,   expiry_date,   has_team_password_safe,  "
    "password_safe_id FROM file_safe WHERE user_id = :user_id ORDER BY safe_name");

// Has no expiry_date, so the two columns after last_event sit one place earlier than in
// selectAllSafes; readSafe is told so by its flag.
const QString selectOneSafe = QStringLiteral(
    "SELECT   safe_id,   safe_name,   display_safe_name,   safe_type,   access,   storage_quota,   storage_used,   "
    "has_trash,   root_folder_id,   role_type,   last_event,   has_team_password_safe,  password_safe_id FROM "
    "file_safe WHERE user_id = :user_id AND safe_id = :safe_id");

const QString insertSafe = QStringLiteral(
    "INSERT INTO file_safe (  safe_id,   safe_name,   display_safe_name,   safe_type,   access,   storage_quota,   "
    "storage_used,   has_trash,   user_id,   root_folder_id,   role_type,   last_event,   expiry_date,   "
    "has_team_password_safe,   password_safe_id) VALUES (  :safe_id,   :safe_name,   :display_safe_name,   "
    ":safe_type,   :access,   :storage_quota,   :storage_used,   :has_trash,   :user_id,   :root_folder_id,   "
    ":role_type,   :last_event,   :expiry_date,   :has_password_safe,   :password_safe_id)");

// Leaves safe_type out: a stored safe keeps the type it was inserted with. The row is found by
// user and safe_id together, since the table holds safes of several users.
const QString updateSafe = QStringLiteral(
    "UPDATE file_safe SET   safe_name = :safe_name,   display_safe_name = :display_safe_name,   access = :access,   "
    "storage_quota = :storage_quota,   storage_used = :storage_used,   has_trash = :has_trash,   root_folder_id = "
    ":root_folder_id,   role_type = :role_type,   last_event = :last_event,   expiry_date = :expiry_date,   "
    "has_team_password_safe = :has_password_safe,   password_safe_id = :password_safe_id WHERE user_id = :user_id "
    "AND safe_id = :safe_id");

// Copies the safe's root folder into settings that sync the whole safe and have none yet. With
// root_folder_id 42 in file_safe, a setting with remote_dir '/' and 0 becomes 42, while one with
// 17, or with another remote_dir, stays as it is.
const QString completeRootFolderIds = QStringLiteral(
    "UPDATE sync_setting SET root_folder_id = (  SELECT fs.root_folder_id   FROM file_safe AS fs   WHERE "
    "sync_setting.file_safe_id = fs.id) WHERE remote_dir = '/' AND root_folder_id == 0 AND file_safe_id = (  SELECT "
    "id   FROM file_safe   WHERE safe_id = :safe_id   AND user_id = :user_id)");

// Every sync setting of the safe loses its objects, not only the first one a scalar
// sub-select would yield.
const QString deleteSafeObjects = QStringLiteral(
    "DELETE FROM fs_object WHERE setting_id IN (   SELECT s.id   FROM sync_setting as s   JOIN file_safe as f ON "
    "f.id = s.file_safe_id   WHERE f.safe_id = :safe_id   AND f.user_id = :user_ids )");

// The settings are only marked, not deleted, and as long as one of them refers to the safe,
// deleteUnusedSafe keeps the file_safe row.
const QString markSettingsRemoved = QStringLiteral(
    "UPDATE sync_setting SET remote_state = :remote_state WHERE file_safe_id = (  SELECT id   FROM file_safe   WHERE "
    "safe_id = :safe_id   AND user_id = :user_id)");

// NOT EXISTS rather than NOT IN: one setting with a NULL file_safe_id would make NOT IN unknown for every row.
const QString deleteUnusedSafe =
    QStringLiteral("DELETE FROM file_safe WHERE safe_id = :safe_id AND user_id = :user_id AND NOT EXISTS (  SELECT 1 "
                   "FROM sync_setting AS s WHERE s.file_safe_id = file_safe.id)");

// The value of sync_setting.remote_state for a safe the service no longer lists.
constexpr int remoteStateDeleted = 1;

const QString typeInbox = QStringLiteral("INBOX");
const QString typeTeamSafe = QStringLiteral("TEAMSAFE");

// What the store returns for a safe it has no row for: every number 0 and every flag false.
FilesafeTO noSafe()
{
    FilesafeTO safe;
    safe.passwordSafeId = 0;
    safe.teamSafe = 0;
    return safe;
}

// Reads the row the query currently stands on, so next() must have succeeded before. The running
// column number must follow the select list exactly; withExpiryDate has to be true for
// selectAllSafes and false for selectOneSafe.
FilesafeTO readSafe(const QSqlQuery &query, bool withExpiryDate)
{
    // Starts from the empty safe so that fields without a column in the query, such as teamSafe,
    // have a defined value.
    FilesafeTO safe = noSafe();
    int column = 0;
    safe.safeId = query.value(column++).toString();
    safe.safeName = query.value(column++).toString();
    safe.displaySafeName = query.value(column++).toString();
    safe.safeType = query.value(column++).toString();
    safe.access = query.value(column++).toString();
    safe.storageQuota = query.value(column++).toLongLong();
    safe.storageUsed = query.value(column++).toLongLong();
    safe.hasTrash = query.value(column++).toBool();
    safe.rootFolderId = query.value(column++).toString();
    safe.roleType = query.value(column++).toInt();
    safe.lastMod = query.value(column++).toString();
    // Skipping the read without advancing column keeps the rest aligned: the password safe flag
    // and id are columns 12 and 13 with the expiry date, 11 and 12 without it.
    if (withExpiryDate) {
        safe.expiryDate = query.value(column++).toString();
    }
    safe.passwordSafe4TeamsEnabled = query.value(column++).toBool();
    safe.passwordSafeId = query.value(column++).toInt();
    return safe;
}

} // namespace

FileSafeDao::FileSafeDao(DravoDatabase *database, FilesafeRI *filesafes, QObject *parent)
    : QObject(parent), m_database(database), m_filesafes(filesafes)
{
}

qint64 FileSafeDao::currentUserId()
{
    return DravoSession::instance()->userId();
}

// The caller's callback travels along with the request and is answered by syncFileSafes, with an
// error or with the compared lists.
void FileSafeDao::fetchFileSafes(Callback<FileSafes> callback)
{
    m_filesafes->getFilesafes(Callback<FilesafesTO>(this, &FileSafeDao::syncFileSafes, callback));
}

// Gives the safes in order of safe_name. A failed read and a user without stored safes both give
// an empty list; only the log tells them apart.
QList<FilesafeTO> FileSafeDao::getFileSafes()
{
    QList<FilesafeTO> safes;
    QSqlDatabase db;
    if (!DatabaseConnection::take("FileSafeDao::getFileSafes", db)) {
        return safes;
    }
    QSqlQuery query(db);
    if (!query.prepare(selectAllSafes)) {
        qWarning("FileSafeDao::getFileSafes: prepare failed");
    }
    query.bindValue(QStringLiteral(":user_id"), currentUserId());
    if (!m_database->exec(query)) {
        qWarning("FileSafeDao::getFileSafes: query failed");
        return safes;
    }
    while (query.next()) {
        FilesafeTO safe = readSafe(query, true);
        // No column holds this flag, so it is derived from the type: TEAMSAFE gives 1, any other
        // text 0.
        safe.teamSafe = safe.safeType == typeTeamSafe ? 1 : 0;
        safes.append(safe);
    }
    return safes;
}

// Returns the empty safe both when no row matches and when the database cannot be read. The expiry
// date is not part of what this lookup reads.
FilesafeTO FileSafeDao::getFileSafe(const QString &safeId)
{
    FilesafeTO safe = noSafe();
    QSqlDatabase db;
    if (!DatabaseConnection::take("FileSafeDao::getFileSafe", db)) {
        return safe;
    }
    QSqlQuery query(db);
    if (!query.prepare(selectOneSafe)) {
        qWarning("FileSafeDao::getFileSafe: prepare failed");
    }
    query.bindValue(QStringLiteral(":user_id"), currentUserId());
    query.bindValue(QStringLiteral(":safe_id"), safeId);
    if (!m_database->exec(query)) {
        qWarning("FileSafeDao::getFileSafe: query failed");
        return safe;
    }
    while (query.next()) {
        safe = readSafe(query, false);
    }
    return safe;
}

// Whatever is left in stored after the server's safes have been crossed off is what the service no
// longer lists. Each path through here answers the callback once.
void FileSafeDao::syncFileSafes(const Result<FilesafesTO> &result, Callback<FileSafes> callback)
{
    // A failed request must not be taken for an empty list, which would delete the stored safes;
    // here nothing stored is touched.
    if (!result.isSuccess()) {
        qWarning("FileSafeDao::syncFileSafes: failed to retrieve file safes %s", qUtf8Printable(result.message()));
        callback.invokeError(result.errorCode(), result.message());
        return;
    }

    // Has to be read before the loop writes, because the comparison needs the state from before
    // this answer.
    QList<FilesafeTO> stored = getFileSafes();
    FileSafes safes;
    safes.fileSafes = result.value().filesafes;

    int ignored = 0;
    // The inbox is dropped before the comparison, so a row stored for it while the feature was on
    // counts as vanished once the feature is off.
    if (!ClientConfig::instance()->config->readBool(QStringLiteral("feature/inbox"), false)) {
        for (auto it = safes.fileSafes.begin(); it != safes.fileSafes.end();) {
            if (it->safeType == typeInbox) {
                qWarning("Skipping INBOX as it's not supported");
                it = safes.fileSafes.erase(it);
                ++ignored;
            } else {
                ++it;
            }
        }
    }

    bool changed = false;
    // A list the database did not take would leave the stored safes older than the server's: every run
    // would then take their changes for none.
    bool allStored = true;
    for (const FilesafeTO &safe : qAsConst(safes.fileSafes)) {
        const auto known =
            std::find_if(stored.cbegin(), stored.cend(), [&](const FilesafeTO &s) { return s.safeId == safe.safeId; });
        if (known != stored.cend()) {
            // Only what the lists of safes show counts as a change.
            if (known->displaySafeName != safe.displaySafeName || known->expiryDate != safe.expiryDate) {
                changed = true;
            }
            // The call stands to the left of && on purpose: the other way round, the first failure
            // would short-circuit and the remaining safes would not be written.
            allStored = updateFileSafe(safe) && allStored;
        } else {
            allStored = addFileSafe(safe) && allStored;
            safes.newFileSafes.append(safe);
            changed = true;
        }
        // Crosses the safe off, so that it is not deleted below. This invalidates known, which
        // must not be used after this point.
        stored.erase(
            std::remove_if(stored.begin(), stored.end(), [&](const FilesafeTO &s) { return s.safeId == safe.safeId; }),
            stored.end());
    }

    for (const FilesafeTO &vanished : qAsConst(stored)) {
        allStored = deleteFileSafe(vanished.safeId) && allStored;
        changed = true;
    }
    // Taken after the loop, when stored holds just the vanished safes.
    safes.removedFileSafes = stored;

    // Sent once for the whole list and before the callback is answered, also when some write
    // failed. A changed quota or access right alone is stored without a signal.
    if (changed) {
        emit fileSafesChanged();
    }
    // The first number is counted after the inbox was dropped: five listed safes with one skipped
    // inbox show as 4 rows, 1 ignored. The casts make the sizes fit %lld whatever integer type
    // size() returns.
    qInfo("FileSafeDao::syncFileSafes: Received filesafe list (%lld rows, %lld new, %lld removed, %d ignored)",
          static_cast<long long>(safes.fileSafes.size()), static_cast<long long>(safes.newFileSafes.size()),
          static_cast<long long>(safes.removedFileSafes.size()), ignored);
    if (!allStored) {
        qCritical("FileSafeDao::syncFileSafes: the filesafe list could not be stored");
        callback.invokeError(ERR_LOCAL_DATA, QStringLiteral("the filesafe list could not be stored"));
        return;
    }
    callback.invokeValue(safes);
}

// Binds what insertSafe and updateSafe have in common, so a placeholder renamed in one must be
// renamed in the other and here. Call it after prepare, which discards earlier bindings.
void FileSafeDao::bindSafeFields(QSqlQuery &query, const FilesafeTO &safe)
{
    query.bindValue(QStringLiteral(":safe_id"), safe.safeId);
    query.bindValue(QStringLiteral(":safe_name"), safe.safeName);
    query.bindValue(QStringLiteral(":display_safe_name"), safe.displaySafeName);
    query.bindValue(QStringLiteral(":access"), safe.access);
    query.bindValue(QStringLiteral(":storage_quota"), safe.storageQuota);
    query.bindValue(QStringLiteral(":storage_used"), safe.storageUsed);
    query.bindValue(QStringLiteral(":has_trash"), safe.hasTrash);
    query.bindValue(QStringLiteral(":user_id"), currentUserId());
    query.bindValue(QStringLiteral(":root_folder_id"), safe.rootFolderId);
    query.bindValue(QStringLiteral(":role_type"), safe.roleType);
    query.bindValue(QStringLiteral(":last_event"), safe.lastMod);
    query.bindValue(QStringLiteral(":expiry_date"), safe.expiryDate);
    query.bindValue(QStringLiteral(":has_password_safe"), safe.passwordSafe4TeamsEnabled);
    query.bindValue(QStringLiteral(":password_safe_id"), safe.passwordSafeId);
}

bool FileSafeDao::addFileSafe(const FilesafeTO &safe)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("FileSafeDao::addFileSafe", db)) {
        return false;
    }
    if (!m_database->transaction(db)) {
        qWarning("FileSafeDao::addFileSafe: begin failed");
    }
    bool stored = true;
    QSqlQuery query(db);
    if (!query.prepare(insertSafe)) {
        qWarning("FileSafeDao::addFileSafe: prepare failed");
    }
    bindSafeFields(query, safe);
    // Bound here and not in bindSafeFields because only the insert has this placeholder.
    query.bindValue(QStringLiteral(":safe_type"), safe.safeType);
    if (!m_database->exec(query)) {
        stored = false;
        qWarning("FileSafeDao::addFileSafe: query failed");
    }
    // Reached after a failed insert as well, so the transaction does not stay open; stored remains
    // false then, even if this call succeeds.
    if (!m_database->commitOrRollback(db)) {
        stored = false;
        qWarning("FileSafeDao::addFileSafe: commit failed");
    }
    return stored;
}

bool FileSafeDao::updateFileSafe(const FilesafeTO &safe)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("FileSafeDao::updateFileSafe", db)) {
        return false;
    }
    if (!m_database->transaction(db)) {
        qWarning("FileSafeDao::updateFileSafe: begin failed");
    }
    bool stored = true;
    QSqlQuery query(db);
    if (!query.prepare(updateSafe)) {
        qWarning("FileSafeDao::updateFileSafe: prepare #1 failed");
    }
    bindSafeFields(query, safe);
    if (!m_database->exec(query)) {
        stored = false;
        qWarning("FileSafeDao::updateFileSafe: query #1 failed");
    }
    // Must follow the first update, since it copies the root_folder_id just written to file_safe.
    // Both run in one transaction, so safe and settings change together.
    if (!query.prepare(completeRootFolderIds)) {
        qWarning("FileSafeDao::updateFileSafe: prepare #2 failed");
    }
    // Preparing the query anew dropped the values bound for the first statement, so both keys are
    // bound again.
    query.bindValue(QStringLiteral(":safe_id"), safe.safeId);
    query.bindValue(QStringLiteral(":user_id"), currentUserId());
    if (!m_database->exec(query)) {
        stored = false;
        qWarning("FileSafeDao::updateFileSafe: query #2 failed");
    }
    if (!m_database->commitOrRollback(db)) {
        stored = false;
        qCritical("FileSafeDao::updateFileSafe: commit failed");
    }
    return stored;
}

// Removes what is known of a vanished safe as far as its settings allow. For a safe with two
// settings, the objects of both go, both are marked with remote_state 1 and the file_safe row
// stays; for a safe without settings, only that row is deleted.
bool FileSafeDao::deleteFileSafe(const QString &safeId)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("FileSafeDao::deleteFileSafe", db)) {
        return false;
    }
    // Read once, so that all three statements address the same user.
    const qint64 userId = currentUserId();
    if (!m_database->transaction(db)) {
        qWarning("FileSafeDao::deleteFileSafe: begin failed");
    }
    bool stored = true;
    QSqlQuery query(db);
    if (!query.prepare(deleteSafeObjects)) {
        qWarning("FileSafeDao::deleteFileSafe: prepare query #1 failed");
    }
    query.bindValue(QStringLiteral(":safe_id"), safeId);
    // This statement spells its placeholder :user_ids, unlike the two below; the name bound has to
    // match the SQL text.
    query.bindValue(QStringLiteral(":user_ids"), userId);
    if (!m_database->exec(query)) {
        stored = false;
        qWarning("FileSafeDao::deleteFileSafe: delete query #1 failed");
    }
    if (!query.prepare(markSettingsRemoved)) {
        qWarning("FileSafeDao::deleteFileSafe: prepare query #2 failed");
    }
    query.bindValue(QStringLiteral(":remote_state"), remoteStateDeleted);
    query.bindValue(QStringLiteral(":safe_id"), safeId);
    query.bindValue(QStringLiteral(":user_id"), userId);
    if (!m_database->exec(query)) {
        stored = false;
        qWarning("FileSafeDao::deleteFileSafe: update query failed");
    }
    // Deleting no row is a normal outcome here and does not count as a failure: the safe is still
    // in use by a setting.
    if (!query.prepare(deleteUnusedSafe)) {
        qWarning("FileSafeDao::deleteFileSafe: prepare query #3 failed");
    }
    query.bindValue(QStringLiteral(":safe_id"), safeId);
    query.bindValue(QStringLiteral(":user_id"), userId);
    if (!m_database->exec(query)) {
        stored = false;
        qWarning("FileSafeDao::deleteFileSafe: delete query #2 failed");
    }
    if (!m_database->commitOrRollback(db)) {
        stored = false;
        qCritical("FileSafeDao::deleteFileSafe: commit failed");
    }
    return stored;
}
