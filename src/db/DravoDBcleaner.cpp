/*
 * Carries out the reset of the signed-in user and offers its parts separately to other callers.
 * The reset stops the sync, deletes the user's rows in one transaction, then the local files, the
 * settings and the keychain entries, and ends with the forced logout. The ids of deleted sync
 * settings outlive their rows in m_pendingSettingIds and, once the commit succeeded, in
 * m_removedSettingIds, because the encryption keys are stored under these ids. Therefore
 * doCleanup() comes before wipeKeychain(), and its result decides whether keys may go.
 */
#include "DravoDBcleaner.h"

#include "AppConfig.h"
#include "ClientConfig.h"
#include "DatabaseBackup.h"
#include "DatabaseConnection.h"
#include "DravoDatabase.h"
#include "DravoSession.h"
#include "IFolderIconOverlay.h"
#include "IForcedLogout.h"
#include "ILocalDataRemover.h"
#include "IResetConfirmationDialog.h"
#include "ISyncScheduler.h"
#include "KeychainException.h"
#include "SyncSettingsDao.h"
#include "TransactionFailed.h"
#include "User.h"
#include "UserCredUtil.h"

#include <QSemaphore>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThreadPool>

DravoDBcleaner::DravoDBcleaner(DravoDatabase *database, const CleanerPeers &peers, QObject *parent)
    : IDravoDBcleaner(parent), m_database(database), m_peers(peers)
{
    // cleanDatabase() emits this signal when the transaction cannot begin or is rolled back; the
    // object's own slot only logs it.
    connect(this, &DravoDBcleaner::forgetCredentialsFailed, this, &DravoDBcleaner::on_forgetCredentialsFailed);
}

void DravoDBcleaner::on_forgetCredentials()
{
    // exec() runs a nested event loop, so the action can be triggered again while the dialog is
    // open. The QPointer becomes null by itself once the deferred deletion has destroyed the
    // dialog, and the next request gets a new one.
    if (m_dialog) {
        return;
    }
    IResetConfirmationDialog *dialog = m_peers.confirmationDialogs->create(m_mainWindow);
    m_dialog = dialog;
    if (dialog->exec() == 1) {
        resetSignedInUser(dialog->isDeleteLocalDataChecked());
    } else {
        qInfo("DravoDBcleaner::on_forgetCredentials: Fogret credentials action was not confirmed by user.");
    }
    dialog->deleteLater();
}

void DravoDBcleaner::resetSignedInUser(bool deleteFiles)
{
    DravoSession *session = DravoSession::instance();
    qInfo("DravoDBcleaner::on_forgetCredentials: Starting local cleanup, user id: %lld",
          static_cast<long long>(session->userId()));
    if (m_peers.syncScheduler) {
        m_peers.syncScheduler->loggedOut();
    }
    // A safe kept encrypted that holds files the service does not is decrypted first, so that they can stay as
    // plain files; a decryption that fails ends the reset before anything is removed.
    if (deleteFiles && !m_peers.localDataRemover->decryptCopiesWithUnheldFiles(m_database, m_mainWindow)) {
        qWarning("DravoDBcleaner::resetSignedInUser: not reset, a safe could not be decrypted");
        if (m_peers.syncScheduler) {
            // Nothing has been removed yet, so the scheduler that was stopped above is started
            // again for the same user.
            m_peers.syncScheduler->loggedIn(false);
        }
        m_peers.confirmationDialogs->showResetRefused(m_mainWindow);
        return;
    }
    // When the database part fails, the rows are still there and may need their keys: ok is then
    // false and wipeKeychain() removes the user's credentials but leaves the database key and the
    // encryption keys. The settings are wiped and the logout follows in both cases.
    const bool ok = doCleanup(session->userId(), deleteFiles, true);
    wipeQSettings();
    const User user = session->user();
    wipeKeychain(static_cast<int>(user.id()), user.accountName(), user.serverId(), ok);
    if (m_peers.logout) {
        m_peers.logout->forceLogout();
    }
    if (!m_keptFiles.isEmpty()) {
        m_peers.confirmationDialogs->showKeptFiles(m_mainWindow, m_keptFiles);
    }
}

void DravoDBcleaner::on_forgetCredentialsFailed()
{
    qCritical("DravoDBcleaner::on_forgetCredentialsFailed: Failed to forget credentials.");
}

// Works in the order paths, rows, files. The files are touched only after the rows are gone for
// good, so a failed transaction leaves the local copies in place. The result speaks of the
// database part alone; files that were kept do not make it false.
bool DravoDBcleaner::doCleanup(qint64 userId, bool deleteFiles, bool deleteNonEncryptedSafes)
{
    qInfo("DravoDBcleaner::doCleanup: starting the cleanup, userId = %lld , delete files = %s , delete "
          "non-encrypted safes = %s",
          static_cast<long long>(userId), deleteFiles ? "yes" : "no", deleteNonEncryptedSafes ? "yes" : "no");
    // Cleared on each call, so the list never carries names over from an earlier cleanup.
    m_keptFiles.clear();
    LocalCopies copies;
    if (deleteFiles) {
        // Read while the user's sync settings and their stored objects are still in the database.
        copies = m_peers.localDataRemover->getPaths(m_database, deleteNonEncryptedSafes);
    } else {
        // The icons are found through the sync settings, so they have to go before cleanDatabase()
        // deletes those rows.
        removeFolderIcons();
    }
    const bool ok = cleanDatabase(userId);
    if (ok && deleteFiles) {
        qInfo("DravoDBcleaner::on_forgetCredentials: Do delete local files");
        ILocalDataRemover *remover = m_peers.localDataRemover;
        // Starts at zero, so acquire() blocks until the worker has stored its result and released
        // once. This wait is also what keeps the locals captured by reference alive while the
        // worker uses them; returning earlier would leave it with dangling references.
        QSemaphore finished;
        QStringList kept;
        QThreadPool::globalInstance()->start([remover, &copies, &kept, &finished] {
            kept = remover->removeLocalData(copies);
            finished.release();
        });
        finished.acquire();
        m_keptFiles = kept;
    }
    return ok;
}

void DravoDBcleaner::removeFolderIcons()
{
    if (!m_peers.iconOverlay) {
        return;
    }
    SyncSettingsDao settings(m_database, this);
    for (const SyncSetting &setting : settings.getAllSettings()) {
        m_peers.iconOverlay->removeOverlay(setting);
    }
}

// Turns a failed prepare into an exception, as execOrThrow() does for a failed run, so that a
// chain of statements needs a single catch where the rollback happens.
void DravoDBcleaner::prepareOrThrow(QSqlQuery &query, const QString &statement)
{
    if (!query.prepare(statement)) {
        throw TransactionFailed();
    }
}

void DravoDBcleaner::execOrThrow(QSqlQuery &query)
{
    if (!query.exec()) {
        throw TransactionFailed();
    }
}

// Reads the first column of all result rows into a list before returning. The select is finished
// by then, and callers can delete from the same tables while they walk the ids. The placeholder is
// passed with its colon, as it stands in the statement.
QList<qint64> DravoDBcleaner::selectIds(QSqlDatabase &db, const QString &statement, const QString &placeholder,
                                        qint64 value)
{
    QSqlQuery query(db);
    prepareOrThrow(query, statement);
    query.bindValue(placeholder, value);
    execOrThrow(query);
    QList<qint64> ids;
    while (query.next()) {
        ids << query.value(0).toLongLong();
    }
    return ids;
}

// Deletes from the leaves upwards, because the children are found only through their parents' ids.
// If user 3 owns safe 7 with settings 11 and 12, the fs_object rows of 11 and 12 go first, then
// both settings through safe 7, then the safe; the history follows in the same manner and the user
// row comes last. A failure throws halfway, so the caller must hold a transaction open.
void DravoDBcleaner::deleteUserRows(QSqlDatabase &db, qint64 userId)
{
    const auto run = [&db](const QString &statement, const QString &placeholder, qint64 value) {
        QSqlQuery query(db);
        prepareOrThrow(query, statement);
        query.bindValue(placeholder, value);
        execOrThrow(query);
    };

    QList<qint64> settingIds;
    const QList<qint64> safeIds = selectIds(db, QStringLiteral("SELECT id FROM file_safe WHERE user_id = :user_id"),
                                            QStringLiteral(":user_id"), userId);
    for (qint64 safeId : safeIds) {
        qInfo("DravoDBcleaner::cleanDatabase: file safe id: %d", static_cast<int>(safeId));
        const QList<qint64> settings =
            selectIds(db, QStringLiteral("SELECT id FROM sync_setting WHERE file_safe_id = :safe_id"),
                      QStringLiteral(":safe_id"), safeId);
        for (qint64 settingId : settings) {
            qInfo("DravoDBcleaner::cleanDatabase: sync setting id: %d", static_cast<int>(settingId));
            run(QStringLiteral("DELETE FROM fs_object WHERE setting_id = :setting_id"), QStringLiteral(":setting_id"),
                settingId);
        }
        settingIds << settings;
        run(QStringLiteral("DELETE FROM sync_setting WHERE file_safe_id = :safe_id"), QStringLiteral(":safe_id"),
            safeId);
    }
    run(QStringLiteral("DELETE FROM file_safe WHERE user_id = :user_id"), QStringLiteral(":user_id"), userId);
    const QList<qint64> runs = selectIds(db, QStringLiteral("SELECT id FROM sync_history WHERE user_id = :user_id"),
                                         QStringLiteral(":user_id"), userId);
    for (qint64 runId : runs) {
        qInfo("DravoDBcleaner::cleanDatabase: sync history id: %d", static_cast<int>(runId));
        run(QStringLiteral("DELETE FROM sync_history_object WHERE sync_history_id = :sync_id"),
            QStringLiteral(":sync_id"), runId);
    }
    run(QStringLiteral("DELETE FROM sync_history WHERE user_id = :user_id"), QStringLiteral(":user_id"), userId);
    run(QStringLiteral("DELETE FROM user WHERE id = :user_id"), QStringLiteral(":user_id"), userId);
    // Handed over only after every statement has run; in the example above it holds 11 and 12. The
    // ids stay pending until the caller has committed.
    m_pendingSettingIds = settingIds;
}

bool DravoDBcleaner::cleanDatabase(qint64 userId)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("DravoDBcleaner::cleanDatabase", db)) {
        return false;
    }
    // Goes through m_database rather than db, so that inside an open write group the cleanup
    // becomes a savepoint instead of a second transaction, which SQLite would refuse.
    if (m_database->supportsTransactions()) {
        if (!m_database->transaction(db)) {
            qWarning("DravoDBcleaner::cleanDatabase: Failed to begin");
            emit forgetCredentialsFailed();
            return false;
        }
    } else {
        qWarning("DravoDBcleaner::cleanDatabase: Driver does not support transactions");
    }
    try {
        deleteUserRows(db, userId);
        if (!m_database->commit(db)) {
            qWarning("DravoDBcleaner::cleanDatabase: Failed to commit");
            // Joins the path of a failed statement, so a failed commit is rolled back and
            // signalled too.
            throw TransactionFailed();
        }
    } catch (const TransactionFailed &) {
        // After a rollback the settings exist again; ids left here could cost them their
        // encryption keys later.
        m_pendingSettingIds.clear();
        if (!m_database->rollback(db)) {
            qCritical("Failed to rollback database!");
        }
        emit forgetCredentialsFailed();
        return false;
    }
    // Appended rather than assigned: ids from an earlier cleanup of this user whose keys are not
    // yet removed stay queued.
    m_removedSettingIds[userId] << m_pendingSettingIds;
    m_pendingSettingIds.clear();
    const ClientConfig *config = ClientConfig::instance();
    // Runs after the commit so that the new copy has the state without the user. A failed backup
    // is logged and does not turn the finished cleanup into a failure.
    if (!DatabaseBackup::tryBackup(config->appConfig(), config->databasePath())) {
        qCritical("Failed to backup database after cleanup");
    }
    return true;
}

void DravoDBcleaner::wipeQSettings()
{
    QSettings settings;
    // allKeys() returns a list of its own, so removing keys inside the loop does not disturb the
    // iteration.
    for (const QString &key : settings.allKeys()) {
        qDebug("DravoDBcleaner::wipeQSettings: Removing %s from QSettings", qUtf8Printable(key));
        settings.remove(key);
    }
    emit settingsWiped();
}

void DravoDBcleaner::wipeUserSettings(const QString &serverId, const QString &accountName)
{
    QSettings settings;
    const QString group = AppConfig::userGroup(serverId, accountName);
    qDebug("DravoDBcleaner::wipeUserSettings: Removing %s from QSettings", qUtf8Printable(group));
    // Removing a group name takes all keys below it, and the groups of other users stay.
    settings.remove(group);
}

// An exception skips the removals that follow it and is logged here, not passed on, so the
// caller's remaining steps still run. With removeKeys false only the user's credentials are
// removed.
void DravoDBcleaner::wipeKeychain(int userId, const QString &accountName, const QString &serverId, bool removeKeys)
{
    try {
        UserCredUtil credentials;
        credentials.removeUserCred(serverId, accountName);
        if (removeKeys) {
            credentials.removeDatabaseKey(userId);
            wipeEncryptionKeys(credentials, userId);
        }
    } catch (const KeychainException &e) {
        qCritical("DravoDBcleaner::wipeKeychain: keychain exception, error code: %d, message: %s", e.code, e.what());
    } catch (const std::exception &e) {
        qCritical("DravoDBcleaner::wipeKeychain: unable to clear keychain: %s", e.what());
    }
}

// Takes the setting ids from two places: the queue left by cleanDatabase(), then the rows still in
// the database. The second pass serves a wipe without a preceding cleanup; after a successful one
// it finds no safes for the user.
void DravoDBcleaner::wipeEncryptionKeys(UserCredUtil &credentials, int userId)
{
    qInfo("DravoDBcleaner::wipeEncryptionKeys: Remove encryption keys for user %d", userId);
    // Keys of settings whose rows the cleanup already deleted; taken out only once removed.
    QList<qint64> &removed = m_removedSettingIds[userId];
    while (!removed.isEmpty()) {
        const qint64 settingId = removed.first();
        qInfo("DravoDBcleaner::wipeEncryptionKeys: sync setting id: %d", static_cast<int>(settingId));
        // May throw, which is why the id leaves the queue only afterwards. With 11 and 12 queued
        // and a failure at 12, the queue keeps 12 and the next call resumes there.
        credentials.removeEncryptionKey(static_cast<int>(settingId));
        removed.removeFirst();
    }
    // Drops the emptied entry; the reference named removed must not be used beyond this point.
    m_removedSettingIds.remove(userId);

    QSqlDatabase db;
    if (!DatabaseConnection::take("DravoDBcleaner::wipeEncryptionKeys", db)) {
        return;
    }
    try {
        const QList<qint64> safeIds = selectIds(db, QStringLiteral("SELECT id FROM file_safe WHERE user_id = :user_id"),
                                                QStringLiteral(":user_id"), userId);
        for (qint64 safeId : safeIds) {
            qInfo("DravoDBcleaner::wipeEncryptionKeys: file safe id: %d", static_cast<int>(safeId));
            const QList<qint64> settings =
                selectIds(db, QStringLiteral("SELECT id FROM sync_setting WHERE file_safe_id = :safe_id"),
                          QStringLiteral(":safe_id"), safeId);
            for (qint64 settingId : settings) {
                qInfo("DravoDBcleaner::wipeEncryptionKeys: sync setting id: %d", static_cast<int>(settingId));
                credentials.removeEncryptionKey(static_cast<int>(settingId));
            }
        }
    } catch (const TransactionFailed &) {
        // Reached when one of the selects fails; no transaction is open here, so there is nothing
        // to roll back.
        qCritical("Failed to remove sync setting keys");
    }
}

// doCleanup() does not stop the sync itself, so a caller that uses it outside the reset calls this
// first.
void DravoDBcleaner::stopSynchronisation()
{
    if (m_peers.syncScheduler) {
        m_peers.syncScheduler->loggedOut();
    }
}
