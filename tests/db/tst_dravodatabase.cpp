/*
 * Tests how DravoDatabase opens, creates, checks and reports on its SQLite file, at the path the
 * client configuration gives. A test may first prepare a file with the sqlite3 program; it then
 * usually calls init() on a DravoDatabase and looks at the result through the shared named
 * connection, signal spies and a second reading by sqlite3. The connection, the file and
 * DeviceInfo::current() are shared by the whole process, so the slot init() resets all three
 * before each test and cleanup() drops the connection afterwards.
 */
#include <QtTest>

#include "DatabaseTestSupport.h"

#include "DatabaseBackup.h"
#include "DeviceInfo.h"
#include "DravoDatabase.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QTemporaryDir>

using namespace DatabaseTestSupport;

// The slot init() belongs to QtTest and runs before each test; database.init() inside the tests is
// the call under test.
class TestDravoDatabase : public QObject
{
    Q_OBJECT
private:
    // What a new database must hold, written out here independently of the code that creates it.
    static QString expectedSchema()
    {
        // The text is compared character by character with the output of .schema, so spacing and
        // the order of creation count. SQLite adds sqlite_sequence itself with the first
        // AUTOINCREMENT table, which is why it follows file_safe. A change to the schema must be
        // repeated here.
        return QStringLiteral(
            "CREATE TABLE db_info (id INTEGER PRIMARY KEY, db_version TEXT, device_id TEXT, device_name TEXT, "
            "creation_time TEXT, parameters BLOB);\n"
            "CREATE TABLE file_safe (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER, safe_id TEXT, "
            "password_safe_id INTEGER, safe_name TEXT, display_safe_name TEXT, safe_type TEXT, access TEXT, "
            "storage_quota INTEGER, storage_used INTEGER, has_trash INTEGER, root_folder_id TEXT, role_type "
            "INTEGER, last_event TEXT, expiry_date TEXT, has_team_password_safe INTEGER);\n"
            "CREATE TABLE sqlite_sequence(name,seq);\n"
            "CREATE TABLE user (id INTEGER PRIMARY KEY AUTOINCREMENT, server_id TEXT, account_name TEXT, "
            "last_login INTEGER);\n"
            "CREATE TABLE fs_object (id INTEGER PRIMARY KEY AUTOINCREMENT, setting_id INTEGER, path TEXT, checksum "
            "TEXT, local_mtime INTEGER, remote_mtime INTEGER, type TEXT, size INTEGER, object_id TEXT, iv BLOB, "
            "parent_id TEXT);\n"
            "CREATE TABLE sync_history (id INTEGER PRIMARY KEY AUTOINCREMENT, start_time INTEGER, end_time "
            "INTEGER, state INTEGER, user_id INTEGER);\n"
            "CREATE TABLE sync_setting (id INTEGER PRIMARY KEY AUTOINCREMENT, file_safe_id INTEGER, remote_dir "
            "TEXT, local_dir TEXT, last_sync INTEGER, mode INTEGER, remote_state INTEGER, root_folder_id TEXT, "
            "synced_last_event TEXT, encryption INTEGER, iv_list_warning_shown INTEGER);\n"
            "CREATE TABLE sync_history_object (id INTEGER PRIMARY KEY AUTOINCREMENT, sync_history_id INTEGER, "
            "local_dir TEXT, remote_dir TEXT, type TEXT, state INTEGER, action INTEGER, timestamp INTEGER, iv "
            "BLOB);\n"
            "CREATE INDEX sync_history_object_timestamp ON sync_history_object(timestamp);\n");
    }

    // A database file written by another program: only db_info, with the given rows.
    static void writeDbInfoOnly(const QStringList &versions)
    {
        // The parameters column stays null in these rows, and an empty list of versions leaves a
        // table without rows. Tests use this to hand init() a file it did not create.
        QString script = QStringLiteral("create table db_info (id INTEGER PRIMARY KEY, db_version TEXT, device_id "
                                        "TEXT, device_name TEXT, creation_time TEXT, parameters BLOB);");
        for (const QString &version : versions) {
            script += QStringLiteral("insert into db_info (db_version, device_id, device_name, creation_time) "
                                     "values ('%1', 'dev', 'name', 'Wed Jan 1 10:00:00 2025');")
                          .arg(version);
        }
        // Only the failure prefix is tested, so the reason for a failure is not shown in the test
        // log.
        QVERIFY(!sqlite3(databasePath(), script).startsWith(QLatin1String("sqlite3 failed")));
    }

    // Returns -1 when the query fails, so a missing table or connection is not mistaken for an
    // empty table. It needs the shared connection to be open.
    static int rowCount(const QString &table)
    {
        QSqlQuery query(connection());
        if (!query.exec(QStringLiteral("select count(*) from ") + table) || !query.next()) {
            return -1;
        }
        return query.value(0).toInt();
    }

private slots:
    void initTestCase() { createClientConfig(); }

    void init()
    {
        // The connection is closed before the files go, or an open handle could still refer to the
        // deleted file.
        dropConnection();
        removeDatabaseFiles();
        // The current device is process-wide; without the reset a test could see the one an
        // earlier test published.
        DeviceInfo::setCurrent(DeviceInfo());
    }

    // Runs even when a check has ended the test early, so the connection does not stay open.
    void cleanup() { dropConnection(); }

    void freshStartCreatesExactlyTheSchema()
    {
        DravoDatabase database;
        QSignalSpy incompatible(&database, &DravoDatabase::incompatibleDatabase);
        QVERIFY(database.init());
        QCOMPARE(incompatible.count(), 0);

        // A separate program reads the file, so this shows what was really written and not what
        // the open connection holds.
        QCOMPARE(sqlite3(databasePath(), QStringLiteral(".schema")), expectedSchema());
        QCOMPARE(sqlite3(databasePath(), QStringLiteral("select count(*) from db_info;")), QStringLiteral("1\n"));
    }

    void freshStartWritesOneDeviceRow()
    {
        DravoDatabase database;
        QVERIFY(database.init());

        QSqlQuery query(connection());
        QVERIFY(query.exec(QStringLiteral("select id, db_version, device_id, device_name, creation_time, "
                                          "parameters from db_info")));
        QVERIFY(query.next());
        QCOMPARE(query.value(1).toString(), QStringLiteral("2.0.2"));
        // The device id is a UUID in lower case without braces.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(query.value(2).toString())
                    .hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^Kelvara desktop app-\\d+$"))
                    .match(query.value(3).toString())
                    .hasMatch());
        // The creation time is stored as text in Qt's own date form, which has whole seconds; the
        // 60 seconds leave room for that and for a slow run.
        const QDateTime created = QDateTime::fromString(query.value(4).toString(), Qt::TextDate);
        QVERIFY(created.isValid());
        QVERIFY(qAbs(created.secsTo(QDateTime::currentDateTime())) < 60);
        const QByteArray parameters = query.value(5).toByteArray();
        QCOMPARE(parameters.size(), 132);
        const qint64 rowId = query.value(0).toLongLong();
        // No second row may follow. The values are read before this call, because it moves the
        // query off the row.
        QVERIFY(!query.next());

        // init() must also publish the row it wrote, with the same id and parameters, as the
        // current device.
        const DeviceInfo current = DeviceInfo::current();
        QCOMPARE(current.id(), rowId);
        QCOMPARE(current.dbVersion(), QStringLiteral("2.0.2"));
        QCOMPARE(current.parameters(), parameters);
    }

    void reopeningKeepsTheRow()
    {
        {
            DravoDatabase first;
            QVERIFY(first.init());
        }
        const QString deviceId = DeviceInfo::current().deviceId();
        // Dropping the connection makes the second init() open the file anew, as the next start of
        // the program would.
        dropConnection();

        DravoDatabase second;
        QSignalSpy incompatible(&second, &DravoDatabase::incompatibleDatabase);
        QVERIFY(second.init());
        // A second row here would mean that an existing database was taken for a new one.
        QCOMPARE(rowCount(QStringLiteral("db_info")), 1);
        QCOMPARE(DeviceInfo::current().deviceId(), deviceId);
        QCOMPARE(incompatible.count(), 0);
    }

    void databaseFileIsPrivate()
    {
        DravoDatabase database;
        QVERIFY(database.init());
        QCOMPARE(unixMode(databasePath()), 0600);
    }

    void freshStartCreatesTheMissingConfigurationFolder()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("not-yet/config"))));
        // The path is kept because databasePath() follows the variable and points elsewhere once
        // it is put back.
        const QString path = databasePath();
        DravoDatabase database;
        const bool opened = database.init();
        // Put back before the first check on the result: a failing QVERIFY returns at once and
        // would leave later tests in the temporary folder.
        qputenv("XDG_CONFIG_HOME", configHome);

        QVERIFY(path.startsWith(home.path()));
        QVERIFY(opened);
        QCOMPARE(unixMode(path), 0600);
        QCOMPARE(sqlite3(path, QStringLiteral("select db_version from db_info;")), QStringLiteral("2.0.2\n"));
    }

    void existingFileGetsPrivatePermissions()
    {
        writeDbInfoOnly({QStringLiteral("2.0.2")});
        // The file starts with mode 0644, so the 0600 below must come from opening an existing
        // database, not from creating one.
        QVERIFY(QFile::setPermissions(databasePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ReadGroup | QFileDevice::ReadOther));
        DravoDatabase database;
        QVERIFY(database.init());
        QCOMPARE(unixMode(databasePath()), 0600);
    }

    void emptyDbInfoIsIncompatible()
    {
        writeDbInfoOnly({});
        DravoDatabase database;
        QSignalSpy incompatible(&database, &DravoDatabase::incompatibleDatabase);
        QTest::ignoreMessage(QtWarningMsg, "DravoDatabase::init: DB schema version is empty!");
        // An unusable version is reported by the signal; init() itself still succeeds, so a caller
        // that looks only at the return value would miss it.
        QVERIFY(database.init());
        QCOMPARE(incompatible.count(), 1);
        // The signal carries the version found, here empty, and then the version the program
        // expects.
        QCOMPARE(incompatible.at(0).at(0).toString(), QString());
        QCOMPARE(incompatible.at(0).at(1).toString(), QStringLiteral("2.0.2"));
        // With no row to read, the current device stays the default one set before the test.
        QCOMPARE(DeviceInfo::current().id(), 0);
        // The missing tables are still created; db_info stays empty.
        QCOMPARE(rowCount(QStringLiteral("db_info")), 0);
        QCOMPARE(rowCount(QStringLiteral("user")), 0);
    }

    void unknownVersionIsReportedAndDevicePublished()
    {
        writeDbInfoOnly({QStringLiteral("9.9.9")});
        DravoDatabase database;
        QSignalSpy incompatible(&database, &DravoDatabase::incompatibleDatabase);
        QVERIFY(database.init());
        QCOMPARE(incompatible.count(), 1);
        QCOMPARE(incompatible.at(0).at(0).toString(), QStringLiteral("9.9.9"));
        // The device row is published even though its version does not fit.
        QCOMPARE(DeviceInfo::current().dbVersion(), QStringLiteral("9.9.9"));
    }

    void currentDeviceRowIsTheGreatestCreationText()
    {
        // The texts compare as stored: "Wed" sorts after "Thu" whatever the dates say.
        QString script = QStringLiteral("create table db_info (id INTEGER PRIMARY KEY, db_version TEXT, device_id "
                                        "TEXT, device_name TEXT, creation_time TEXT, parameters BLOB);");
        // By the calendar the second row is a day older, yet it wins, because the letter W (87)
        // sorts after T (84).
        script += QStringLiteral("insert into db_info (db_version, device_id, creation_time) values "
                                 "('2.0.2', 'older-text', 'Thu Jan 2 10:00:00 2025'),"
                                 "('2.0.2', 'newer-text', 'Wed Jan 1 10:00:00 2025');");
        QCOMPARE(sqlite3(databasePath(), script), QString());
        DravoDatabase database;
        QVERIFY(database.init());
        QCOMPARE(DeviceInfo::current().deviceId(), QStringLiteral("newer-text"));
    }

    void updateParamsRewritesEveryRow()
    {
        // Two rows, so that an update limited to the current device would give a count of 1 below.
        writeDbInfoOnly({QStringLiteral("2.0.2"), QStringLiteral("2.0.2")});
        DravoDatabase database;
        QVERIFY(database.init());
        QSqlDatabase db = connection();
        const QByteArray params = DeviceInfo::generateParameters();
        database.updateParams(db, params);
        // The bytes are written as a hexadecimal blob literal, so SQLite compares them exactly and
        // sqlite3 needs no binary argument.
        QCOMPARE(sqlite3(databasePath(), QStringLiteral("select count(*) from db_info where parameters = x'%1';")
                                             .arg(QString::fromLatin1(params.toHex()))),
                 QStringLiteral("2\n"));
        // Both rows have the same creation text, but as both were rewritten it does not matter
        // which one is read back.
        QCOMPARE(database.getDeviceInfo(db).parameters(), params);
    }

    void unopenableFileFailsInit()
    {
        // A folder where the file should be cannot be opened as a database.
        QVERIFY(QDir().mkpath(databasePath()));
        DravoDatabase database;
        QSignalSpy unable(&database, &DravoDatabase::unableToOpenDatabase);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^DravoDatabase::init: Unable to open database: "));
        const bool opened = database.init();
        // Removed before the checks, since a failing one would return early. removeDatabaseFiles()
        // deletes files only, so the folder would stay and block each later test.
        QDir().rmdir(databasePath());
        QVERIFY(!opened);
        // The failure is announced in two ways, by the return value and by one signal with a text
        // that is not empty.
        QCOMPARE(unable.count(), 1);
        QVERIFY(!unable.at(0).at(0).toString().isEmpty());
    }

    void integrityCheckPassesOnSoundFile()
    {
        DravoDatabase database;
        QVERIFY(database.init());
        QSqlDatabase db = connection();
        QVERIFY(database.integrityCheck(db));
    }

    void integrityCheckDetectsDamage()
    {
        // Enough rows for several pages, then garbage over a page in the middle of the table.
        QString script = QStringLiteral("PRAGMA page_size=4096; create table filler (id INTEGER PRIMARY KEY, "
                                        "payload TEXT); create index filler_payload on filler(payload);");
        script += QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 2000) "
                                 "INSERT INTO filler (payload) SELECT printf('%08d-payload-text', i) FROM n;");
        QCOMPARE(sqlite3(databasePath(), script), QString());
        {
            // The inner block closes the file, so the garbage is on its way to the disk before
            // SQLite opens it.
            QFile file(databasePath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.size() > 8 * 4096);
            // With pages of 4096 bytes this is the fifth page, bytes 16384 to 20479; the size
            // check above makes sure that the file goes on well beyond it.
            QVERIFY(file.seek(4 * 4096));
            QVERIFY(file.write(QByteArray(4096, '\x5a')) == 4096);
        }

        DravoDatabase database;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^DravoDatabase::integrityCheck: failed for: .*"));
        // The connection is opened by hand instead of through init(), so only integrityCheck() is
        // tested. It uses the shared name, which lets cleanup() close it.
        QSqlDatabase db = QSqlDatabase::addDatabase(DravoDatabase::driverName, DravoDatabase::connectionName);
        db.setDatabaseName(databasePath());
        QVERIFY(db.open());
        QVERIFY(!database.integrityCheck(db));
    }

    void initGoesOnAfterFailedIntegrityCheck()
    {
        writeDbInfoOnly({QStringLiteral("2.0.2")});
        QString script = QStringLiteral("create table filler (id INTEGER PRIMARY KEY, payload TEXT);"
                                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < "
                                        "2000) INSERT INTO filler (payload) SELECT printf('%08d-text', i) FROM n;");
        QCOMPARE(sqlite3(databasePath(), script), QString());
        {
            QFile file(databasePath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Hits the third page from the end. The filler was written last and fills the end of
            // the file, so db_info near the front stays readable and init() can go on.
            QVERIFY(file.seek(file.size() - 3 * 4096));
            QVERIFY(file.write(QByteArray(4096, '\x33')) == 4096);
        }
        DravoDatabase database;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^DravoDatabase::integrityCheck: failed for: .*"));
        QVERIFY(database.init());
        // Damage is logged but does not stop init(): the missing tables are still created.
        QVERIFY(database.getAllTables().contains(QStringLiteral("sync_history_object")));
    }

    void execReportsFailures()
    {
        DravoDatabase database;
        QVERIFY(database.init());
        QSignalSpy failures(&database, &DravoDatabase::sqlQueryFailure);
        QSqlQuery query(connection());
        // The column does not exist, so preparing already fails. The result is not checked here
        // because exec() is the one that has to report it.
        query.prepare(QStringLiteral("insert into user (no_such_column) values (:v)"));
        query.bindValue(QStringLiteral(":v"), 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^DravoDatabase::exec: DB error: "));
        QVERIFY(!database.exec(query));
        QCOMPARE(failures.count(), 1);
        const QString message = failures.at(0).at(0).toString();
        // The native error code may be empty, hence the star after the digit; the statement
        // follows on a second line in brackets.
        QVERIFY2(QRegularExpression(QStringLiteral("^DB error: .+ \\(type: (StatementError|ConnectionError|"
                                                   "UnknownError), native error code: \\d*\\)\\n query: \\(.*\\)$"))
                     .match(message)
                     .hasMatch(),
                 qPrintable(message));
    }

    void execBindsValuesAsParameters()
    {
        DravoDatabase database;
        QVERIFY(database.init());
        // The quote and the second statement show that a bound value is stored as plain text: it
        // comes back unchanged, and the user table is still there to be read.
        const QString hostile = QStringLiteral("x'); drop table user; --");
        QSqlQuery insert(connection());
        QVERIFY(insert.prepare(QStringLiteral("insert into user (account_name) values (:name)")));
        insert.bindValue(QStringLiteral(":name"), hostile);
        QVERIFY(database.exec(insert));
        QCOMPARE(sqlite3(databasePath(), QStringLiteral("select account_name from user;")), hostile + "\n");
    }

    void changesCountsTheLastStatement()
    {
        DravoDatabase database;
        QVERIFY(database.init());
        QSqlQuery query(connection());
        QVERIFY(query.exec(QStringLiteral("insert into user (account_name) values ('a')")));
        QVERIFY(query.exec(QStringLiteral("insert into user (account_name) values ('b')")));
        // Starts at -1, a value no statement can give, so the 2 below must have been written by
        // changes().
        int count = -1;
        QVERIFY(query.exec(QStringLiteral("update user set last_login = 5")));
        QVERIFY(DravoDatabase::changes(count));
        QCOMPARE(count, 2);
        QVERIFY(query.exec(QStringLiteral("update user set last_login = 6 where account_name = 'none'")));
        QVERIFY(DravoDatabase::changes(count));
        // An update that matches no row gives 0 and not the 2 of the statement before it.
        QCOMPARE(count, 0);
    }

    void changesWithoutConnectionFails()
    {
        // No database is opened in this test, so the shared connection does not exist. The 7 must
        // survive, which shows that a failure leaves the caller's variable alone.
        int count = 7;
        QTest::ignoreMessage(QtCriticalMsg, "DravoDatabase::changes: not valid: dravodbconn");
        QVERIFY(!DravoDatabase::changes(count));
        QCOMPARE(count, 7);
    }

    // Supplies the rows for getDateTime(): the stored value, the expected time and whether a
    // warning is due. Zero and negative numbers quietly mean "no time"; only a value that cannot
    // be converted warns.
    void getDateTime_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<bool>("warns");
        // The 123 at the end is milliseconds, so a conversion that cut the value to whole seconds
        // would fail.
        const QDateTime sample = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::LocalTime);
        QTest::newRow("milliseconds") << QVariant(qint64(1700000000123)) << sample << false;
        QTest::newRow("text number") << QVariant(QStringLiteral("1700000000123")) << sample << false;
        QTest::newRow("zero") << QVariant(qint64(0)) << QDateTime() << false;
        QTest::newRow("negative") << QVariant(qint64(-5)) << QDateTime() << false;
        QTest::newRow("invalid") << QVariant() << QDateTime() << true;
    }

    void getDateTime()
    {
        QFETCH(QVariant, stored);
        QFETCH(QDateTime, expected);
        QFETCH(bool, warns);
        if (warns) {
            QTest::ignoreMessage(QtWarningMsg, "DravoDatabase::getDateTime - cannot convert to long long -> "
                                               "returning default constructed QDateTime");
        }
        const QDateTime result = DravoDatabase::getDateTime(stored);
        // Validity is compared first; the times themselves are compared only where a valid one is
        // expected.
        QCOMPARE(result.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(result, expected);
        }
    }

    void commitOrRollbackEndsTransactions()
    {
        DravoDatabase database;
        QVERIFY(database.init());
        QVERIFY(database.supportsTransactions());
        QSqlDatabase db = connection();
        QVERIFY(database.transaction(db));
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("insert into user (account_name) values ('kept')")));
        QVERIFY(database.commitOrRollback(db));
        QVERIFY(database.transaction(db));
        QVERIFY(query.exec(QStringLiteral("insert into user (account_name) values ('dropped')")));
        QVERIFY(database.rollback(db));
        // sqlite3 has its own connection, so it sees committed rows only: "kept" must be in the
        // file and "dropped" must not.
        QCOMPARE(sqlite3(databasePath(), QStringLiteral("select account_name from user;")), QStringLiteral("kept\n"));
        // Without an open transaction the commit fails and is reported.
        QTest::ignoreMessage(QtCriticalMsg, "DravoDatabase::commitOrRollback: commit failed");
        // After the failed commit a rollback is tried, which fails as well because no transaction
        // is open; both messages must appear.
        QTest::ignoreMessage(QtCriticalMsg, "DravoDatabase::commitOrRollback: rollback failed");
        QVERIFY(!database.commitOrRollback(db));
    }

    void syncFinishedBacksUpOnlyAfterWork()
    {
        DravoDatabase database;
        QVERIFY(database.init());
        const QString backup = databasePath() + QStringLiteral(".bak");
        // Two zeros mean there was nothing to save. A nonzero number in either place is enough for
        // a backup, as the calls with (0, 2) and (3, 0) show.
        database.on_syncFinished(0, 0);
        QVERIFY(!QFile::exists(backup));
        database.on_syncFinished(0, 2);
        QVERIFY(QFile::exists(backup));
        // Without this the last check would be met by the backup of the call before.
        QFile::remove(backup);
        database.on_syncFinished(3, 0);
        QVERIFY(QFile::exists(backup));
    }

    void getAllTablesWithoutConnectionIsEmpty()
    {
        DravoDatabase database;
        // Creating the object alone opens nothing; without init() there is no shared connection,
        // which is logged and gives an empty list.
        QTest::ignoreMessage(QtCriticalMsg, "DravoDatabase::getAllTables: not valid: dravodbconn");
        QVERIFY(database.getAllTables().isEmpty());
    }
};

// The data folder and connection are shared within the process, and QtTest runs the test functions
// one after the other, so they do not disturb each other.
QTEST_GUILESS_MAIN(TestDravoDatabase)
#include "tst_dravodatabase.moc"
