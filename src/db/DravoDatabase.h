#pragma once

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

class DeviceInfo;
class QSqlQuery;

// Owns the client's single SQLite database: opens or creates the file, creates the missing
// tables, publishes the device record and offers the small helpers every store uses.
// The connection stays open under connectionName() for the life of the process.
class DravoDatabase : public QObject
{
    Q_OBJECT
public:
    static const QString connectionName;
    static const QString driverName;
    static const QString schemaVersion;

    explicit DravoDatabase(QObject *parent = nullptr);

    // Opens the database file and brings it to the current schema; false only when the file
    // cannot be opened.
    bool init();

    bool exec(QSqlQuery &query);
    bool transaction(QSqlDatabase &db);
    bool commit(QSqlDatabase &db);
    bool rollback(QSqlDatabase &db);
    bool commitOrRollback(QSqlDatabase &db);
    bool supportsTransactions();

    // A write group: from beginWriteGroup to commitWriteGroup every transaction of the stores runs as
    // a savepoint inside one transaction. Each stays atomic and is still rolled back on its own, but
    // only the group's commit goes to the disk, with one journal and one sync in place of one per
    // transaction. Until then the file keeps the state from before the group (its pages stay in
    // memory), so a crash, or a copy of the file, finds the whole group undone.
    bool beginWriteGroup();
    bool commitWriteGroup();
    bool isWriteGroupOpen() const { return m_writeGroupOpen; }

    static bool changes(int &count);
    static QDateTime getDateTime(const QVariant &value);

    QStringList getAllTables();
    DeviceInfo getDeviceInfo(QSqlDatabase &db);
    void updateParams(QSqlDatabase &db, const QByteArray &params);
    bool integrityCheck(QSqlDatabase &db);

    // Runs one schema step when version equals from; on success version becomes to.
    void migration(QSqlDatabase &db, QString &version, const QString &from, const QString &to,
                   const QStringList &statements);
    // Protects the paths that older versions stored in plain text (see StoredPathEncryption).
    void encryptExisting(QSqlDatabase &db);

public slots:
    void on_syncFinished(int nDone, int nFailed);

signals:
    void incompatibleDatabase(QString localVersion, QString expectedVersion);
    void unableToOpenDatabase(QString msg);
    void sqlQueryFailure(QString msg);
    void encryptDatabase(QString header, QString text);
    void databaseEncrypted();
    void encryptDatabaseCountIncrement(long countIncrement);
    void encryptDatabaseProgress(long processedIncrement);

private:
    void logConnectionNames() const;
    void createMissingTables(QSqlDatabase &db);
    void insertFirstDeviceRow(QSqlDatabase &db);
    QString readSchemaVersion(QSqlDatabase &db);
    void migrate(QSqlDatabase &db, QString &version);

    bool execStatement(QSqlDatabase &db, const QString &statement);

    QString m_encryptionHeader;
    QString m_encryptionText;
    bool m_writeGroupOpen = false;
};
