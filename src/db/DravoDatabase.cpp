/*
 * Opens the shared SQLite connection, brings the file to the current schema and gives the stores
 * their helpers for statements and transactions. init() has to run first, because the other
 * methods find the connection by its name. It creates missing tables, reads the version, migrates
 * step by step, repairs the user table and completes pending path protection, reporting through
 * signals. Afterwards m_writeGroupOpen steers the transaction helpers: with a write group open
 * they work on savepoints inside it, otherwise on a transaction of their own. A finished sync that
 * handled something leads to a backup.
 */
#include "DravoDatabase.h"

#include "ClientConfig.h"
#include "DatabaseBackup.h"
#include "DatabaseConnection.h"
#include "DatabaseFilePermissions.h"
#include "DatabaseSchema.h"
#include "DeviceInfo.h"
#include "SchemaMigrationSteps.h"
#include "StoredPathEncryption.h"
#include "UserTableRepair.h"

#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

const QString DravoDatabase::connectionName = QStringLiteral("dravodbconn");
const QString DravoDatabase::driverName = QStringLiteral("QSQLITE");
// Written into new databases and compared for equality at each start. Raising it needs a migration
// step that ends at the new value; otherwise existing files stay behind and init() reports them as
// incompatible.
const QString DravoDatabase::schemaVersion = QStringLiteral("2.0.2");

namespace {

QString errorTypeName(int type)
{
    switch (type) {
    case QSqlError::NoError:
        return QStringLiteral("NoError");
    case QSqlError::ConnectionError:
        return QStringLiteral("ConnectionError");
    case QSqlError::StatementError:
        return QStringLiteral("StatementError");
    case QSqlError::TransactionError:
        return QStringLiteral("TransactionError");
    case QSqlError::UnknownError:
        return QStringLiteral("UnknownError");
    default:
        return QStringLiteral("unknown");
    }
}

} // namespace

// The texts are translated once, here, and travel with the encryptDatabase signal. The entity in
// the second one is a non-breaking hyphen, so the receiver has to show it as rich text.
DravoDatabase::DravoDatabase(QObject *parent)
    : QObject(parent), m_encryptionHeader(tr("New database encryption")),
      m_encryptionText(tr("To make data storage even more secure, the database is re&#8209;encrypted on your device. "
                          "This process occurs once only and may take some time. Please do not interrupt the update."))
{
}

void DravoDatabase::logConnectionNames() const
{
    for (const QString &name : QSqlDatabase::connectionNames()) {
        qInfo("DravoDatabase::init: connection: %s", qUtf8Printable(name));
    }
}

// Returns false only when the file cannot be opened. Later failures are logged and the start goes
// on, so true does not mean that the schema is current; incompatibleDatabase tells that.
bool DravoDatabase::init()
{
    qInfo("DravoDatabase::init: enter");
    logConnectionNames();

    const QString path = ClientConfig::instance()->databasePath();
    DatabaseBackup::updatePermissions(path);
    // SQLite would create a missing file with the process umask; create it owner-only first.
    DatabaseFilePermissions::createPrivateFileIfMissing(path);

    // Registers the connection under the name that DatabaseConnection::take() looks up;
    // createMissingTables() below already depends on it.
    QSqlDatabase db = QSqlDatabase::addDatabase(driverName, connectionName);
    qInfo("DravoDatabase::init: driver: %s", qUtf8Printable(db.driverName()));
    qInfo("DravoDatabase::init database file: %s", qUtf8Printable(path));
    db.setDatabaseName(path);
    if (!db.open()) {
        const QString error = db.lastError().text();
        qWarning("DravoDatabase::init: Unable to open database: %s error: %s", qUtf8Printable(path),
                 qUtf8Printable(error));
        emit unableToOpenDatabase(error);
        return false;
    }

    logConnectionNames();
    // The page size takes effect only while the file has no content, so it is set before the first
    // table is created.
    QSqlQuery(QStringLiteral("PRAGMA page_size=4096;"), db);
    // A negative value counts KiB, not pages: 40000 KiB is about 10000 pages of 4096 bytes.
    QSqlQuery(QStringLiteral("PRAGMA cache_size=-40000;"), db);

    integrityCheck(db);
    // Must precede reading the version: in a new file this creates db_info with a first row that
    // has the current version, so the migration is skipped.
    createMissingTables(db);

    QString version = readSchemaVersion(db);
    // Empty when the query failed or found no row. No migration is tried then, since there is no
    // starting point, and the signal further down passes the empty version on.
    if (version.isEmpty()) {
        qWarning("DravoDatabase::init: DB schema version is empty!");
    } else if (version == schemaVersion) {
        qInfo("DravoDatabase::init: DB version is up to date: %s", qUtf8Printable(version));
        DeviceInfo::setCurrent(getDeviceInfo(db));
    } else {
        migrate(db, version);
    }

    if (UserTableRepair::needsRepair(db) && !UserTableRepair::repair(db)) {
        qCritical("DravoDatabase::init: repairing the user table failed");
    }
    // Also picks up a protection run that did not complete at an earlier start.
    if (StoredPathEncryption::isPending(db)) {
        emit encryptDatabase(m_encryptionHeader, m_encryptionText);
        encryptExisting(db);
        // Tells that the run has returned, not that it succeeded; a run left incomplete is found
        // again by isPending() at the next start.
        emit databaseEncrypted();
    }

    // migrate() changes version through its reference, so a difference here means that a step
    // failed or that no step starts from the version found.
    if (version != schemaVersion) {
        emit incompatibleDatabase(version, schemaVersion);
    }

    qInfo("DravoDatabase::init: done");
    return true;
}

// Both flags are taken from the version before the steps change it. A version that begins with 0
// or 1 needs path protection and new parameters, "2.0.0" needs new parameters only, and "2.0.1"
// needs neither.
void DravoDatabase::migrate(QSqlDatabase &db, QString &version)
{
    const bool oldMajor = version.startsWith(QLatin1Char('0')) || version.startsWith(QLatin1Char('1'));
    const bool newParametersDue = oldMajor || version == QLatin1String("2.0.0");
    // Marked before the schema steps, which move the version past the point where it would show.
    if (oldMajor && !StoredPathEncryption::markPending(db)) {
        qCritical("DravoDatabase::init: marking the path protection as pending failed");
    }
    // Each step runs only when version equals its starting point, so the list has to be in
    // ascending order. If a step from A to B fails, version stays A and the step from B to C
    // passes by without effect.
    for (const SchemaMigrationSteps::Step &step : SchemaMigrationSteps::steps()) {
        migration(db, version, step.from, step.to, step.statements);
    }
    if (newParametersDue) {
        updateParams(db, DeviceInfo::generateParameters());
    }
    // Read again after the changes, so that the current device information has the new version and
    // parameters.
    DeviceInfo::setCurrent(getDeviceInfo(db));
}

// Runs one step in its own transaction. The statements and the new version number are committed
// together, so the file never claims a version whose statements were only partly applied, and a
// failed step can be tried again at the next start.
void DravoDatabase::migration(QSqlDatabase &db, QString &version, const QString &from, const QString &to,
                              const QStringList &statements)
{
    if (version != from) {
        return;
    }
    qInfo("DravoDatabase::migration: from %s to %s", qUtf8Printable(version), qUtf8Printable(to));
    if (!db.isValid()) {
        qCritical("DravoDatabase::migration: not valid: %s", qUtf8Printable(connectionName));
        return;
    }
    if (!db.isOpen()) {
        qCritical("DravoDatabase::migration: not open: %s", qUtf8Printable(connectionName));
        return;
    }
    db.transaction();
    // Errors are counted instead of ending the loop, so the log shows each failing statement of
    // the step; a single one is enough for the rollback.
    int errors = 0;
    for (const QString &statement : statements) {
        qWarning("DravoDatabase::migration: Query: %s", qUtf8Printable(statement));
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            ++errors;
            qWarning("DravoDatabase::migration: Error: %s [%s]", qUtf8Printable(query.lastError().text()),
                     qUtf8Printable(query.lastError().nativeErrorCode()));
        }
    }
    if (errors > 0) {
        db.rollback();
        qWarning("DravoDatabase::migration: DB migration errors: %d", errors);
        return;
    }
    QSqlQuery update(db);
    if (!update.prepare(QStringLiteral("UPDATE db_info SET db_version = :version;"))) {
        qWarning("DravoDatabase::migration: prepare version update failed");
    }
    update.bindValue(QStringLiteral(":version"), to);
    if (!exec(update) || !db.commit()) {
        db.rollback();
        qWarning("DravoDatabase::migration: recording version %s failed", qUtf8Printable(to));
        return;
    }
    // Moved only after the commit succeeded, because this value lets the next step run.
    version = to;
    qInfo("DravoDatabase::migration: migrated DB to %s", qUtf8Printable(to));
}

void DravoDatabase::encryptExisting(QSqlDatabase &db)
{
    StoredPathEncryption(this).run(db);
}

// Compares names only and leaves a table that exists untouched, whatever its columns. A table that
// cannot be created is logged and skipped together with its index, and the remaining ones are
// still tried.
void DravoDatabase::createMissingTables(QSqlDatabase &db)
{
    const QStringList existing = getAllTables();
    for (const DatabaseSchema::Table &table : DatabaseSchema::tables()) {
        if (existing.contains(table.name)) {
            continue;
        }
        QSqlQuery create(db);
        if (!create.exec(table.createStatement)) {
            const QSqlError error = create.lastError();
            QString line = table.createFailedLog;
            // arg() warns about text without placeholders, so it is applied only where they occur.
            // The call with three arguments fills them in one pass, and a percent sign inside an
            // error text is not mistaken for a placeholder.
            if (line.contains(QLatin1String("%1"))) {
                line = line.arg(error.databaseText(), error.driverText(), error.nativeErrorCode());
            }
            qCritical("%s", qUtf8Printable(line));
            continue;
        }
        // The first row belongs to a table created just now; a db_info that was found keeps its
        // rows and its device id.
        if (table.name == QLatin1String("db_info")) {
            insertFirstDeviceRow(db);
        }
        if (!table.indexStatement.isEmpty()) {
            QSqlQuery index(db);
            if (!index.exec(table.indexStatement)) {
                qWarning("DravoDatabase::init: create sync_history_object_timestamp index failed");
            }
        }
    }
}

// Gives the new database its identity: a random UUID as device id and a name made of the
// application name, a hyphen and a random 32-bit number.
void DravoDatabase::insertFirstDeviceRow(QSqlDatabase &db)
{
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("insert into db_info (db_version, device_id, device_name, creation_time, "
                                       "parameters) values (:db_version, :device_id, :device_name, :creation_time, "
                                       ":parameters);"))) {
        qWarning("DravoDatabase::init: prepare db_info insert failed");
    }
    const QString deviceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString deviceName =
        ClientConfig::instance()->appName + QLatin1Char('-') + QString::number(QRandomGenerator::system()->generate());
    insert.bindValue(QStringLiteral(":db_version"), schemaVersion);
    insert.bindValue(QStringLiteral(":device_id"), deviceId);
    insert.bindValue(QStringLiteral(":device_name"), deviceName);
    insert.bindValue(QStringLiteral(":creation_time"), QDateTime::currentDateTime().toString(Qt::TextDate));
    insert.bindValue(QStringLiteral(":parameters"), DeviceInfo::generateParameters());
    if (!exec(insert)) {
        qCritical("DravoDatabase::init: insert into db_info failed");
    }
}

QString DravoDatabase::readSchemaVersion(QSqlDatabase &db)
{
    QSqlQuery select(db);
    if (!select.prepare(QStringLiteral("select db_version from db_info order by creation_time desc limit 1"))) {
        qWarning("DravoDatabase::init: prepare select db_info failed");
    }
    QString version;
    if (!exec(select)) {
        qCritical("DravoDatabase::init: select db_info query failed");
        return version;
    }
    while (select.next()) {
        version = select.value(0).toString();
    }
    return version;
}

// Runs a query that is already prepared and bound. Besides the log, a failure is announced through
// sqlQueryFailure, which execStatement() does not do.
bool DravoDatabase::exec(QSqlQuery &query)
{
    if (query.exec()) {
        return true;
    }
    const QSqlError error = query.lastError();
    const QString message =
        QStringLiteral("DB error: %1 (type: %2, native error code: %4)\n query: (%3)")
            .arg(error.text(), errorTypeName(error.type()), query.lastQuery(), error.nativeErrorCode());
    qWarning("DravoDatabase::exec: %s", message.toUtf8().constData());
    emit sqlQueryFailure(message);
    return false;
}

namespace {

// The name of the savepoint a transaction becomes inside a write group; savepoints of one name nest.
const QString groupStep = QStringLiteral("store_step");

} // namespace

bool DravoDatabase::execStatement(QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    if (query.exec(statement)) {
        return true;
    }
    qWarning("DravoDatabase::execStatement: %s failed: %s", qUtf8Printable(statement),
             qUtf8Printable(query.lastError().text()));
    return false;
}

// SQLite cannot begin a transaction inside another, so within a write group the call opens a
// savepoint. Each successful call needs one matching commit() or rollback(), otherwise later steps
// act on the wrong savepoint.
bool DravoDatabase::transaction(QSqlDatabase &db)
{
    if (m_writeGroupOpen) {
        return execStatement(db, QStringLiteral("SAVEPOINT ") + groupStep);
    }
    return db.transaction();
}

// Within a write group this only merges the step into the group. Its changes become permanent with
// commitWriteGroup() and are lost if that fails.
bool DravoDatabase::commit(QSqlDatabase &db)
{
    if (m_writeGroupOpen) {
        return execStatement(db, QStringLiteral("RELEASE ") + groupStep);
    }
    return db.commit();
}

bool DravoDatabase::rollback(QSqlDatabase &db)
{
    if (m_writeGroupOpen) {
        // Undoes the step only; the group and the steps before it stay.
        const bool undone = execStatement(db, QStringLiteral("ROLLBACK TO ") + groupStep);
        // ROLLBACK TO undoes the changes but keeps the savepoint on the stack, so it has to be
        // released as well. The release stands first in the expression so that it runs even when
        // the undo failed.
        return execStatement(db, QStringLiteral("RELEASE ") + groupStep) && undone;
    }
    return db.rollback();
}

// The result tells about the commit alone: false also when the rollback after it worked.
bool DravoDatabase::commitOrRollback(QSqlDatabase &db)
{
    if (commit(db)) {
        return true;
    }
    qCritical("DravoDatabase::commitOrRollback: commit failed");
    if (!rollback(db)) {
        qCritical("DravoDatabase::commitOrRollback: rollback failed");
    }
    return false;
}

bool DravoDatabase::beginWriteGroup()
{
    // Groups are not counted. A second begin joins the open group, and the first
    // commitWriteGroup() ends it for both callers.
    if (m_writeGroupOpen) {
        return true;
    }
    QSqlDatabase db;
    if (!DatabaseConnection::take("DravoDatabase::beginWriteGroup", db)) {
        return false;
    }
    // Pages changed by the group stay in memory instead of reaching the file before the commit.
    execStatement(db, QStringLiteral("PRAGMA cache_spill = OFF"));
    if (!db.transaction()) {
        qWarning("DravoDatabase::beginWriteGroup: begin failed: %s", qUtf8Printable(db.lastError().text()));
        // Without a group the connection must go back to its usual cache behaviour, as it does
        // after a commit.
        execStatement(db, QStringLiteral("PRAGMA cache_spill = ON"));
        return false;
    }
    m_writeGroupOpen = true;
    return true;
}

bool DravoDatabase::commitWriteGroup()
{
    if (!m_writeGroupOpen) {
        return true;
    }
    // Reset before anything can fail, so that after a failed commit the stores return to
    // transactions of their own instead of setting savepoints in a group that is gone.
    m_writeGroupOpen = false;
    QSqlDatabase db;
    if (!DatabaseConnection::take("DravoDatabase::commitWriteGroup", db)) {
        return false;
    }
    const bool committed = db.commit();
    if (!committed) {
        // A failed statement may have ended the transaction already; then there is nothing to undo.
        qCritical("DravoDatabase::commitWriteGroup: commit failed: %s", qUtf8Printable(db.lastError().text()));
        db.rollback();
    }
    execStatement(db, QStringLiteral("PRAGMA cache_spill = ON"));
    return committed;
}

bool DravoDatabase::supportsTransactions()
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    return db.driver() && db.driver()->hasFeature(QSqlDriver::Transactions);
}

// SQLite reports the rows changed by the latest completed INSERT, UPDATE or DELETE on this
// connection, so this has to be called directly after the statement in question. On false, count
// keeps its old value.
bool DravoDatabase::changes(int &count)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("DravoDatabase::changes", db)) {
        return false;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT changes()")) || !query.next()) {
        return false;
    }
    count = query.value(0).toInt();
    return true;
}

QDateTime DravoDatabase::getDateTime(const QVariant &value)
{
    if (!value.canConvert<qlonglong>()) {
        qWarning("DravoDatabase::getDateTime - cannot convert to long long -> returning default constructed QDateTime");
        return QDateTime();
    }
    const qlonglong msecs = value.toLongLong();
    // Zero and negative values stand for "no time": 0 gives an invalid QDateTime, while 86400000
    // gives the moment one day after the epoch, expressed in local time.
    if (msecs <= 0) {
        return QDateTime();
    }
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
}

// The list is also empty when the connection or the query fails. It includes SQLite's own tables,
// such as sqlite_sequence, which exists because of the AUTOINCREMENT columns.
QStringList DravoDatabase::getAllTables()
{
    QStringList tables;
    QSqlDatabase db;
    if (!DatabaseConnection::take("DravoDatabase::getAllTables", db)) {
        return tables;
    }
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"))) {
        while (query.next()) {
            tables << query.value(0).toString();
        }
    }
    return tables;
}

DeviceInfo DravoDatabase::getDeviceInfo(QSqlDatabase &db)
{
    QSqlQuery query(db);
    // Uses the same order and limit as readSchemaVersion(), so both speak of the same row.
    if (!query.prepare(QStringLiteral("select id, db_version, device_id, device_name, creation_time, parameters "
                                      "from db_info order by creation_time desc limit 1"))) {
        qWarning("DravoDatabase::getDeviceInfo: prepare failed");
    }
    if (!exec(query)) {
        qWarning("DravoDatabase::getDeviceInfo: exec failed");
        return DeviceInfo();
    }
    if (!query.next()) {
        qWarning("DravoDatabase::getDeviceInfo: select returned no rows, returning empty info");
        return DeviceInfo();
    }
    DeviceInfo info(query.value(1).toString(), query.value(2).toString(), query.value(3).toString(),
                    query.value(4).toString(), query.value(5).toByteArray());
    info.setId(query.value(0).toLongLong());
    qInfo("DravoDatabase::getDeviceInfo: current db_info: id:%lld db_version:%s ts:'%s'",
          static_cast<long long>(query.value(0).toLongLong()), qUtf8Printable(query.value(1).toString()),
          qUtf8Printable(query.value(4).toString()));
    return info;
}

void DravoDatabase::updateParams(QSqlDatabase &db, const QByteArray &params)
{
    qInfo("DravoDatabase::updateParams");
    QSqlQuery query(db);
    // Has no WHERE clause, so every row of db_info gets the same parameters.
    if (!query.prepare(QStringLiteral("UPDATE db_info SET parameters = :params"))) {
        qWarning("DravoDatabase::updateParams: prepare failed");
    }
    query.bindValue(QStringLiteral(":params"), params);
    if (!exec(query)) {
        qWarning("DravoDatabase::updateParams: exec failed");
    }
}

// The quick check answers with one row "ok" when it finds nothing and with descriptions of the
// problems otherwise, so reading the first row is enough. init() goes on after a failure, which is
// only logged.
bool DravoDatabase::integrityCheck(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("PRAGMA quick_check;")) && query.next() &&
        query.value(0).toString() == QLatin1String("ok")) {
        qInfo("DravoDatabase::integrityCheck successful");
        return true;
    }
    const QString error = query.lastError().isValid() ? query.lastError().text() : db.lastError().text();
    qCritical("DravoDatabase::integrityCheck: failed for: %s error: %s", qUtf8Printable(db.databaseName()),
              qUtf8Printable(error));
    return false;
}

void DravoDatabase::on_syncFinished(int nDone, int nFailed)
{
    qInfo("DravoDatabase::on_syncFinished: nDone: %d nFailed: %d", nDone, nFailed);
    // A sync that handled nothing causes no new copy. Failures count as well: 0 done and 2 failed
    // leads to a backup, 0 and 0 does not.
    if (nDone <= 0 && nFailed <= 0) {
        return;
    }
    if (!DatabaseBackup::tryBackup(ClientConfig::instance()->appConfig(), ClientConfig::instance()->databasePath())) {
        qWarning("DravoDatabase::on_syncFinished: database backup failed");
    }
}
