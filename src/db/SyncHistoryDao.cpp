/*
 * Records synchronisation runs and their single steps, and reads them back for the current user. A
 * run is opened by startSync, whose id the steps are stored under, and closed by stopSync or
 * finishSync. Both paths of a step are protected with one IV, derived from the local path and kept
 * in the row; updateSyncHistoryObject reads that IV again to find the row by its protected paths,
 * and load uses it to release them. Writes run in a transaction, and failures are logged and shown
 * by the return value where there is one.
 */
#include "SyncHistoryDao.h"

#include "CryptographyFailure.h"
#include "DatabaseConnection.h"
#include "DravoDatabase.h"
#include "DravoSession.h"
#include "StringUtil.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

constexpr int stateStarted = 1;
constexpr int stateStopped = 2;
constexpr int stateFinished = 3;

// Both time limits are inclusive. Sorting by descending time before the limit applies means that
// the newest steps are kept when there are more than fit.
const QString loadStatement = QStringLiteral(
    "SELECT sho.id, sho.sync_history_id, sho.local_dir, sho.remote_dir, sho.type, sho.state, sho.action, "
    "sho.timestamp, sho.iv FROM sync_history_object as sho JOIN sync_history as sh ON sh.id = sho.sync_history_id "
    "WHERE sh.user_id = :user_id AND sho.timestamp <= :toDate AND sho.timestamp >= :fromDate AND action >= 3 AND "
    "action != 41 %2 ORDER BY sho.timestamp DESC LIMIT %1");

// The directories are compared as protected texts, so they match only when the bound values were
// made with the row's own IV and the same key. The placeholder names have to agree with those
// bound by bindRow.
const QString rowConditions = QStringLiteral(
    "WHERE id = :sho_id AND sync_history_id = :sync_history_id AND local_dir = :local_dir AND remote_dir = "
    ":remote_dir AND type = :type");

// Milliseconds since the epoch do not depend on the time zone and compare directly with the limits
// that load binds.
qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 currentUserId()
{
    return DravoSession::instance()->userId();
}

QByteArray decodeIv(const QByteArray &ivText)
{
    return QByteArray::fromBase64(ivText, QByteArray::Base64UrlEncoding);
}

// Codes are integers written in decimal, so no outside text reaches the statement.
QString filterPart(const SyncHistoryDao::StepFilters &filters, const QString &comparison, const QString &joiner)
{
    QString text;
    for (auto column = filters.cbegin(); column != filters.cend(); ++column) {
        QString name;
        // Key 0 selects the action and key 2 the state; other keys add no condition.
        if (column.key() == 0) {
            name = QStringLiteral("action");
        } else if (column.key() == 2) {
            // The prefix is needed because sync_history, which load joins, has a state column too,
            // and the bare name would be ambiguous.
            name = QStringLiteral("sho.state");
        } else {
            continue;
        }
        const QMultiMap<QObject *, int> &codes = column.value();
        // The map is sorted by object, so the codes of one object lie side by side and form one
        // bracket. Codes 5 and 7 of one object, met in that order, give "AND (action=5 OR
        // action=7) " for a match filter; a second object adds another AND bracket. The outer loop
        // has no step of its own: the inner one moves the iterator, at least once each time, so no
        // bracket is empty.
        for (auto entry = codes.cbegin(); entry != codes.cend();) {
            QObject *row = entry.key();
            text += QStringLiteral("AND (");
            bool first = true;
            for (; entry != codes.cend() && entry.key() == row; ++entry) {
                if (!first) {
                    text += joiner;
                }
                first = false;
                text += name + comparison + QString::number(entry.value());
            }
            text += QStringLiteral(") ");
        }
    }
    return text;
}

} // namespace

SyncHistoryDao::SyncHistoryDao(DravoDatabase *database, QObject *parent)
    : QObject(parent), m_database(database), m_filter(this)
{
}

// Has three kinds of result: the empty record when there is no connection, the record (-1, 1) when
// the commit fails, and otherwise the new row's id with state 1. The start time is written to the
// table but not set in the returned record.
SyncHistory SyncHistoryDao::startSync()
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("SyncHistoryDao::startSync", db)) {
        return SyncHistory();
    }
    if (!m_database->transaction(db)) {
        qWarning("SyncHistoryDao::startSync: begin failed");
    }
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral(
            "INSERT INTO sync_history (start_time, state, user_id) VALUES (:start, :state, :user_id)"))) {
        qWarning("SyncHistoryDao::startSync: prepare insert failed");
    }
    query.bindValue(QStringLiteral(":start"), now());
    query.bindValue(QStringLiteral(":state"), stateStarted);
    query.bindValue(QStringLiteral(":user_id"), currentUserId());
    if (!m_database->exec(query)) {
        qWarning("SyncHistoryDao::startSync: exec failed");
    }
    if (!m_database->commitOrRollback(db)) {
        qCritical("SyncHistoryDao::startSync: query failed, returning a fake");
        return SyncHistory(-1, stateStarted);
    }
    const qint64 id = query.lastInsertId().toLongLong();
    qDebug("SyncHistoryDao::startSync: created sync_history histid:%lld ", static_cast<long long>(id));
    return SyncHistory(id, stateStarted);
}

// The common end of stopSync and finishSync, which differ in the state they store. The three texts
// serve only the log, so that messages name the method that was called. Nothing is returned: a
// caller cannot tell whether the row was updated.
void SyncHistoryDao::endSync(qint64 historyId, int state, const char *method, const char *prepareFailed,
                             const char *execFailed)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take(method, db)) {
        return;
    }
    if (!m_database->transaction(db)) {
        qWarning("%s: begin failed", method);
    }
    QSqlQuery query(db);
    if (!query.prepare(
            QStringLiteral("UPDATE sync_history SET state = :state, end_time = :end  WHERE id = :historyId"))) {
        qWarning("%s: %s", method, prepareFailed);
    }
    query.bindValue(QStringLiteral(":state"), state);
    query.bindValue(QStringLiteral(":end"), now());
    query.bindValue(QStringLiteral(":historyId"), historyId);
    if (!m_database->exec(query)) {
        qWarning("%s: %s", method, execFailed);
    }
    if (!m_database->commitOrRollback(db)) {
        qWarning("%s: query failed", method);
    }
}

void SyncHistoryDao::stopSync(qint64 historyId)
{
    endSync(historyId, stateStopped, "SyncHistoryDao::stopSync", "prepare update failed", "exec update failed");
}

void SyncHistoryDao::finishSync(qint64 historyId)
{
    endSync(historyId, stateFinished, "SyncHistoryDao::finishSync", "prepare failed", "exec failed");
}

// Only runs closed by finishSync count; stopped ones have another state. The rows come with the
// latest end time first, so just the first is read. No connection, a failed query and an empty
// history all give the empty record.
SyncHistory SyncHistoryDao::latestFinishedSyncHistory()
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("SyncHistoryDao::latestFinishedSyncHistory", db)) {
        return SyncHistory();
    }
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT id, start_time, end_time, state FROM sync_history WHERE user_id = "
                                      ":user_id AND state = :state AND end_time IS NOT NULL ORDER BY end_time "
                                      "DESC"))) {
        qWarning("SyncHistoryDao::latestFinishedSyncHistory: prepare failed");
    }
    query.bindValue(QStringLiteral(":user_id"), currentUserId());
    query.bindValue(QStringLiteral(":state"), stateFinished);
    if (!m_database->exec(query)) {
        qWarning("SyncHistoryDao::latestFinishedSyncHistory: query failed");
        return SyncHistory();
    }
    if (!query.next()) {
        return SyncHistory();
    }
    return SyncHistory(query.value(0).toLongLong(), DravoDatabase::getDateTime(query.value(1)),
                       DravoDatabase::getDateTime(query.value(2)), query.value(3).toInt());
}

// Returns the new row's id, which updateSyncHistoryObject later needs as step.historyRowId, or -1
// when the step could not be stored.
qint64 SyncHistoryDao::storeSyncHistoryObject(const SyncHistoryStep &step, qint64 historyId)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("SyncHistoryDao::storeSyncHistoryObject", db)) {
        return -1;
    }
    // Protected before the transaction begins, so a missing key leaves no transaction open.
    QPair<QString, QByteArray> localDir;
    QString remoteDir;
    try {
        // protect derives the IV from the local path. The display path is then protected with the
        // same IV, because the row has a single iv column for both.
        localDir = m_filter.protect(step.localFilePath);
        remoteDir = m_filter.protectWithIv(step.displayPath, decodeIv(localDir.second));
    } catch (const CryptographyFailure &) {
        qCritical("Failed to store sync history object in the DB because of cryptography failure, returning -1");
        return -1;
    }
    if (!m_database->transaction(db)) {
        qWarning("SyncHistoryDao::storeSyncHistoryObject: begin failed");
    }
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral(
            "INSERT INTO sync_history_object (sync_history_id, local_dir, remote_dir, type, state, action, "
            "timestamp, iv) VALUES (:sync_history_id, :local_dir, :remote_dir, :type, :state, :action, :timestamp, "
            ":iv);"))) {
        qWarning("SyncHistoryDao::storeSyncHistoryObject: prepare failed");
    }
    query.bindValue(QStringLiteral(":sync_history_id"), historyId);
    query.bindValue(QStringLiteral(":local_dir"), localDir.first);
    query.bindValue(QStringLiteral(":remote_dir"), remoteDir);
    // The names cross over here: step.kind goes to the column type, step.status to state, and
    // step.type to action. bindRow and the update below use the same assignment.
    query.bindValue(QStringLiteral(":type"), step.kind);
    query.bindValue(QStringLiteral(":state"), step.status);
    query.bindValue(QStringLiteral(":action"), step.type);
    query.bindValue(QStringLiteral(":timestamp"), now());
    query.bindValue(QStringLiteral(":iv"), localDir.second);
    if (!m_database->exec(query)) {
        qWarning("SyncHistoryDao::storeSyncHistoryObject: exec failed");
    }
    // Taken before the commit and checked after it: an invalid value shows that the insert added
    // no row, even if the commit itself succeeds.
    const QVariant rowId = query.lastInsertId();
    if (!m_database->commitOrRollback(db)) {
        qCritical("SyncHistoryDao::storeSyncHistoryObject: query failed, returning -1");
        return -1;
    }
    if (!rowId.isValid()) {
        // Nothing was inserted although the empty transaction committed.
        return -1;
    }
    qDebug("SyncHistoryDao::storeSyncHistoryObject: oid:%lld histid:%lld remote safe name:%s action:%s status:%s "
           "path: '%s'",
           static_cast<long long>(rowId.toLongLong()), static_cast<long long>(historyId), qUtf8Printable(step.safeName),
           qUtf8Printable(step.actionTypeText), qUtf8Printable(step.statusText),
           qUtf8Printable(StringUtil::escapeNonPrintable(step.relativePath)));
    return rowId.toLongLong();
}

// Works in three stages: it reads the row's IV, protects the step's paths with it, and checks that
// the conditions fit no more than one row before updating. The stored IV is needed because the
// WHERE clause compares protected texts. The paths must therefore still be those the row was
// stored with. True means that the transaction was committed, also when no row fitted and nothing
// changed.
bool SyncHistoryDao::updateSyncHistoryObject(const SyncHistoryStep &step, qint64 historyId)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("SyncHistoryDao::updateSyncHistoryObject", db)) {
        return false;
    }
    QSqlQuery ivQuery(db);
    if (!ivQuery.prepare(QStringLiteral("SELECT iv FROM sync_history_object WHERE id = :sho_id AND sync_history_id = "
                                        ":sync_history_id"))) {
        qWarning("SyncHistoryDao::updateSyncHistoryObject: prepare #1 failed");
    }
    ivQuery.bindValue(QStringLiteral(":sho_id"), step.historyRowId);
    ivQuery.bindValue(QStringLiteral(":sync_history_id"), historyId);
    if (!m_database->exec(ivQuery)) {
        qWarning("SyncHistoryDao::updateSyncHistoryObject missing IV");
        return false;
    }
    const QByteArray ivText = ivQuery.next() ? ivQuery.value(0).toByteArray() : QByteArray();
    // Ends the select, so that its open statement does not hold a read lock on the database while
    // the later statements run.
    ivQuery.finish();

    QString localDir;
    QString remoteDir;
    try {
        const QByteArray iv = decodeIv(ivText);
        localDir = m_filter.protectWithIv(step.localFilePath, iv);
        remoteDir = m_filter.protectWithIv(step.displayPath, iv);
    } catch (const CryptographyFailure &) {
        qCritical("SyncHistoryDao::updateSyncHistoryObject: Failed to protect value because of cryptography failure");
        return false;
    }

    // Used for both the check and the update, so the rows counted and the rows changed are chosen
    // by the same values.
    const auto bindRow = [&](QSqlQuery &query) {
        query.bindValue(QStringLiteral(":sho_id"), step.historyRowId);
        query.bindValue(QStringLiteral(":sync_history_id"), historyId);
        query.bindValue(QStringLiteral(":local_dir"), localDir);
        query.bindValue(QStringLiteral(":remote_dir"), remoteDir);
        query.bindValue(QStringLiteral(":type"), step.kind);
    };

    QSqlQuery check(db);
    if (!check.prepare(QStringLiteral("SELECT id FROM sync_history_object ") + rowConditions)) {
        qWarning("SyncHistoryDao::updateSyncHistoryObject: prepare #2 failed");
    }
    bindRow(check);
    if (!m_database->exec(check)) {
        qCritical("SyncHistoryDao::updateSyncHistoryObject: select #2 failed");
        return false;
    }
    int rows = 0;
    // Counted by stepping, as Qt's SQLite driver does not report the size of a result.
    while (check.next()) {
        ++rows;
    }
    check.finish();
    // Several matches mean that the step cannot be tied to one row, so it gives up before a
    // transaction is opened.
    if (rows > 1) {
        qWarning("SyncHistoryDao::updateSyncHistoryObject: too many rows #%d affected: oid:%lld histid:%lld "
                 "action:%s status:%s path: '%s'",
                 rows, static_cast<long long>(step.historyRowId), static_cast<long long>(historyId),
                 qUtf8Printable(step.actionTypeText), qUtf8Printable(step.statusText),
                 qUtf8Printable(StringUtil::escapeNonPrintable(step.relativePath)));
        return false;
    }

    if (!m_database->transaction(db)) {
        qWarning("SyncHistoryDao::updateSyncHistoryObject: begin failed");
    }
    QSqlQuery update(db);
    if (!update.prepare(QStringLiteral("UPDATE sync_history_object SET action = :action, state = :state , "
                                       "timestamp = :timestamp ") +
                        rowConditions + QStringLiteral(" ;"))) {
        qWarning("SyncHistoryDao::updateSyncHistoryObject: prepare update failed");
    }
    // Only the action, the state and the time change. The paths and the type bound by bindRow
    // serve the WHERE clause alone.
    update.bindValue(QStringLiteral(":action"), step.type);
    update.bindValue(QStringLiteral(":state"), step.status);
    update.bindValue(QStringLiteral(":timestamp"), now());
    bindRow(update);
    if (!m_database->exec(update)) {
        qWarning("SyncHistoryDao::updateSyncHistoryObject: exec update failed");
    }
    if (!m_database->commitOrRollback(db)) {
        qWarning("SyncHistoryDao::updateSyncHistoryObject: exec query failed: oid:%lld histid:%lld action:%s "
                 "status:%s path: '%s'",
                 static_cast<long long>(step.historyRowId), static_cast<long long>(historyId),
                 qUtf8Printable(step.actionTypeText), qUtf8Printable(step.statusText),
                 qUtf8Printable(StringUtil::escapeNonPrintable(step.relativePath)));
        return false;
    }
    return true;
}

QString SyncHistoryDao::filterText(const StepFilters &matchFilters, const StepFilters &exclusionFilters)
{
    // A match needs one of an object's codes, so they are joined by OR; an exclusion has to differ
    // from all of them, so it needs AND. With OR, "action<>5 OR action<>7" would hold for every
    // number and exclude nothing.
    return filterPart(matchFilters, QStringLiteral("="), QStringLiteral(" OR ")) +
           filterPart(exclusionFilters, QStringLiteral("<>"), QStringLiteral(" AND "));
}

// Returns at most limit steps, newest first. The list is empty when there is no connection or the
// query fails, and shorter than the number of rows found when some of them cannot be released.
QList<SyncHistoryObject> SyncHistoryDao::load(const QDateTime &from, const QDateTime &to,
                                              const StepFilters &matchFilters, const StepFilters &exclusionFilters,
                                              int limit)
{
    QList<SyncHistoryObject> steps;
    const QString filters = filterText(matchFilters, exclusionFilters);
    qDebug("SyncHistoryDao::load filters: %s", qUtf8Printable(filters));
    QSqlDatabase db;
    if (!DatabaseConnection::take("SyncHistoryDao::load", db)) {
        return steps;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // arg replaces the lowest marker first, so the limit goes to %1 although %2 stands earlier in
    // the text. The filters must come second.
    if (!query.prepare(loadStatement.arg(QString::number(limit)).arg(filters))) {
        qWarning("SyncHistoryDao::load: prepare select failed");
    }
    query.bindValue(QStringLiteral(":user_id"), currentUserId());
    query.bindValue(QStringLiteral(":toDate"), to.toMSecsSinceEpoch());
    query.bindValue(QStringLiteral(":fromDate"), from.toMSecsSinceEpoch());
    if (!m_database->exec(query)) {
        qWarning("SyncHistoryDao::load: query failed");
        return steps;
    }
    // Fetched once for the whole load: the statement selects only the current user's runs, so one
    // key fits all rows.
    const QByteArray key = m_filter.getKey();
    while (query.next()) {
        const QByteArray ivText = query.value(8).toByteArray();
        // The try block covers a single row, so one that cannot be released is logged and left out
        // while the rest still load.
        try {
            const QString localDir = SensitiveValueFilter::releaseValue(query.value(2).toString(), key, ivText);
            const QString remoteDir = SensitiveValueFilter::releaseValue(query.value(3).toString(), key, ivText);
            steps.append(SyncHistoryObject(query.value(0).toLongLong(), query.value(1).toLongLong(), localDir,
                                           remoteDir, query.value(4).toString(), query.value(5).toInt(),
                                           query.value(6).toInt(), DravoDatabase::getDateTime(query.value(7))));
        } catch (const CryptographyFailure &) {
            qCritical("SyncHistoryDao::load: Failed to load an FsObject because of cryptography failure");
        }
    }
    return steps;
}
