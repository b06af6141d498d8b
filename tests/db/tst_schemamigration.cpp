/*
 * Checks how a database file left by an older version is brought to the current schema when
 * DravoDatabase::init() runs. A fresh database built first gives the column sets that migrated
 * files must match. A test then builds a file from an SQL script with the sqlite3 program, opens
 * it through the class and reads the result from outside with that program or through the shared
 * test connection. The database object and that connection are shared state, released after each
 * test. Signal spies have to be attached between constructing the database and calling init(),
 * because the migration runs inside init().
 */
#include <QtTest>

#include "StoreTestSupport.h"

#include "DeviceInfo.h"
#include "SensitiveValueFilter.h"
#include "UserDao.h"

#include <memory>

using namespace StoreTestSupport;

class TestSchemaMigration : public QObject
{
    Q_OBJECT
private:
    // Empty between tests. It must go before the shared connection is dropped, and both must be
    // gone before another database file is opened.
    std::unique_ptr<DravoDatabase> m_database;
    // Table name to its sorted, comma separated column names, filled once by initTestCase() and
    // only read afterwards.
    QMap<QString, QString> m_currentColumns;

    // Added columns come last in a migrated table, so the sets are compared.
    static QString columnsOf(const QString &table)
    {
        return sqlite3(databasePath(), QStringLiteral("select group_concat(name, ',') from (select name from "
                                                      "pragma_table_info('%1') order by name);")
                                           .arg(table))
            .trimmed();
    }

    // Builds the database file from an SQL script, as an older version would have left it.
    static void buildFrom(const QString &script, const QString &extraSql = QString())
    {
        // The script has to start from no file, or its statements would run against the tables of
        // the previous test.
        removeDatabaseFiles();
        const QString out =
            sqlite3(databasePath(), QStringLiteral(".read %1/%2").arg(QStringLiteral(KELVARA_TEST_DATA_DIR), script));
        // A script that loads properly prints nothing, so whatever was printed becomes the failure
        // message.
        QVERIFY2(out.isEmpty(), qPrintable(out));
        if (!extraSql.isEmpty()) {
            QVERIFY(sqlite3(databasePath(), extraSql).isEmpty());
        }
    }

    void open()
    {
        // The order matters: the old object goes first, then the connection, and only then is a
        // new database made, so that init() works on the file as it is now.
        m_database.reset();
        dropConnection();
        m_database = std::make_unique<DravoDatabase>();
        QVERIFY(m_database->init());
    }

    static QString released(int userId, const QString &text, const QByteArray &iv)
    {
        // A new filter is used for each call, so the result depends on the key stored for this
        // user and not on an earlier call.
        SensitiveValueFilter filter;
        if (!filter.loadKey(userId)) {
            // Failures come back as marker texts instead of exceptions, so a comparison shows
            // which row could not be read and why.
            return QStringLiteral("<no key>");
        }
        try {
            return filter.release(text, iv);
        } catch (...) {
            return QStringLiteral("<unreadable>");
        }
    }

    // Path, parent id and whether the row is protected, per object id of the setting.
    static QMap<QString, QStringList> objects(int userId, int settingId)
    {
        QMap<QString, QStringList> rows;
        QSqlQuery query(connection());
        query.prepare("select object_id, path, iv, parent_id from fs_object where setting_id = :s");
        query.bindValue(":s", settingId);
        query.exec();
        while (query.next()) {
            const QByteArray iv = query.value(2).toByteArray();
            // Rows are keyed by object id, so rows sharing an id, or having none, would replace
            // one another. The prefix keeps an unprotected path from being taken for a released
            // one.
            rows.insert(query.value(0).toString(),
                        {iv.isEmpty() ? QStringLiteral("<plain> ") + query.value(1).toString()
                                      : released(userId, query.value(1).toString(), iv),
                         query.value(3).toString()});
        }
        return rows;
    }

    static QString version() { return sqlite3(databasePath(), "select db_version from db_info;").trimmed(); }
    static QString userVersion() { return sqlite3(databasePath(), "PRAGMA user_version;").trimmed(); }

private slots:
    void initTestCase()
    {
        createClientConfig(QStringLiteral("kelvara-tst-schemamigration"));
        removeDatabaseFiles();
        open();
        for (const QString &table : m_database->getAllTables()) {
            // Names beginning with sqlite_ belong to SQLite itself and are not part of the schema
            // under test.
            if (!table.startsWith("sqlite_")) {
                m_currentColumns.insert(table, columnsOf(table));
            }
        }
        // The fixed count guards the later comparison: with an empty map its loop would pass
        // without checking a table.
        QCOMPARE(m_currentColumns.size(), 7);
    }

    void cleanup()
    {
        m_database.reset();
        dropConnection();
    }

    void olderFilesReachTheCurrentSchema_data()
    {
        QTest::addColumn<QString>("script");
        // Whether init() is expected to run the path protection. It is for the two older files,
        // while the 2.0.0 file needs schema steps only.
        QTest::addColumn<bool>("reEncrypted");
        QTest::newRow("0.2.8") << "schema-0.2.8.sql" << true;
        QTest::newRow("1.0.2") << "schema-1.0.2.sql" << true;
        QTest::newRow("2.0.0") << "schema-2.0.0.sql" << false;
    }

    void olderFilesReachTheCurrentSchema()
    {
        QFETCH(QString, script);
        QFETCH(bool, reEncrypted);
        buildFrom(script);
        // open() is not used here, because it would run init() before the spies below could
        // listen.
        m_database = std::make_unique<DravoDatabase>();
        QSignalSpy incompatible(m_database.get(), &DravoDatabase::incompatibleDatabase);
        QSignalSpy encrypting(m_database.get(), &DravoDatabase::encryptDatabase);
        QSignalSpy encrypted(m_database.get(), &DravoDatabase::databaseEncrypted);
        QVERIFY(m_database->init());
        QCOMPARE(incompatible.count(), 0);
        QCOMPARE(version(), QStringLiteral("2.0.2"));
        QCOMPARE(sqlite3(databasePath(), "PRAGMA integrity_check;"), QStringLiteral("ok\n"));
        // This loop finds missing or differing tables but not superfluous ones, which is why the
        // absence of sync_queue is checked on its own.
        for (auto table = m_currentColumns.cbegin(); table != m_currentColumns.cend(); ++table) {
            QCOMPARE(columnsOf(table.key()), table.value());
        }
        QCOMPARE(sqlite3(databasePath(), "select count(*) from sqlite_master where name = 'sync_queue';"),
                 QStringLiteral("0\n"));
        // The stored parameters must have the length that the current device information has, so
        // both sides are held to 132.
        QCOMPARE(sqlite3(databasePath(), "select length(parameters) from db_info;"), QStringLiteral("132\n"));
        QCOMPARE(DeviceInfo::current().parameters().size(), 132);
        QCOMPARE(encrypting.count(), reEncrypted ? 1 : 0);
        QCOMPARE(encrypted.count(), reEncrypted ? 1 : 0);
        // The value 0 says that no protection is outstanding. A rolled back protection leaves 1
        // here, as failedProtectionIsTakenUpAtTheNextStart() shows.
        QCOMPARE(userVersion(), QStringLiteral("0"));
        // A new account gets a real id in the rebuilt user table.
        bool created = false;
        const User carol = UserDao(m_database.get()).createOrUpdate("carol", "PROD", created);
        QVERIFY(created);
        QVERIFY(carol.id() > 1);
    }

    void pathsAreProtectedAndParentsLinked()
    {
        buildFrom("schema-1.0.2.sql");
        m_database = std::make_unique<DravoDatabase>();
        QSignalSpy counted(m_database.get(), &DravoDatabase::encryptDatabaseCountIncrement);
        QSignalSpy progress(m_database.get(), &DravoDatabase::encryptDatabaseProgress);
        QVERIFY(m_database->init());
        // Two batches are announced. The 6 fits the objects D1, A1, S1, B1 and C1 of setting 1
        // plus T2 of setting 2, and the 2 fits the history rows of Alice and Bob. Progress is then
        // reported once per row, 6 + 2 = 8. The stray object and the lost history row are left out
        // of the counts.
        QCOMPARE(counted.count(), 2);
        QCOMPARE(counted.at(0).at(0).toLongLong(), 6);
        QCOMPARE(counted.at(1).at(0).toLongLong(), 2);
        QCOMPARE(progress.count(), 8);

        const QMap<QString, QStringList> alice = objects(1, 1);
        // Each list holds the released path and the parent's object id. Docs/Sub/b.txt, for
        // example, must point to S1, the object whose path is Docs/Sub, while the top level entry
        // Docs points to R1. Orphan/c.txt keeps an empty parent.
        QCOMPARE(alice.value("D1"), QStringList({"Docs", "R1"}));
        QCOMPARE(alice.value("A1"), QStringList({"Docs/a.txt", "D1"}));
        QCOMPARE(alice.value("S1"), QStringList({"Docs/Sub", "D1"}));
        QCOMPARE(alice.value("B1"), QStringList({"Docs/Sub/b.txt", "S1"}));
        QCOMPARE(alice.value("C1"), QStringList({"Orphan/c.txt", ""}));
        QCOMPARE(objects(2, 2).value("T2"), QStringList({"Top.txt", "R2"}));
        // A row of a setting that no longer exists is not touched.
        QCOMPARE(objects(1, 99).value("X9").first(), QStringLiteral("<plain> stray.txt"));

        QSqlQuery history("select local_dir, remote_dir, iv, sync_history_id from sync_history_object order by id",
                          connection());
        QStringList rows;
        while (history.next()) {
            const QByteArray iv = history.value(2).toByteArray();
            // The history id serves as the user id, which holds for the data of this script: each
            // protected row releases with the key of the user with the same number.
            const int user = history.value(3).toInt();
            rows << (iv.isEmpty() ? "<plain> " + history.value(0).toString()
                                  : released(user, history.value(0).toString(), iv) + " | " +
                                        released(user, history.value(1).toString(), iv));
            // Both directory columns share one IV, and it is derived from the local one. Releasing
            // local_dir and hashing it again must therefore give the stored IV text.
            if (!iv.isEmpty()) {
                QCOMPARE(iv, SensitiveValueFilter::getIV(released(user, history.value(0).toString(), iv))
                                 .toBase64(QByteArray::Base64UrlEncoding));
            }
        }
        QCOMPARE(rows, QStringList({"/home/alice/Alpha/Docs/a.txt | Alpha: /Docs/a.txt",
                                    "/home/bob/Beta/Top.txt | Beta: /Top.txt", "<plain> /lost/run.txt"}));
    }

    void oldestFileLosesItsHistoryAndKeepsItsObjects()
    {
        buildFrom("schema-0.2.8.sql");
        open();
        QCOMPARE(
            sqlite3(databasePath(), "select count(*) from sync_history_object; select count(*) from sync_history;"),
            QStringLiteral("0\n0\n"));
        // Objects of that version have no object ids yet.
        QSqlQuery query("select path, iv from fs_object order by id", connection());
        // objects() would put these rows under one empty key, so they are collected in a list by
        // row id instead.
        QStringList paths;
        while (query.next()) {
            paths << released(1, query.value(0).toString(), query.value(1).toByteArray());
        }
        QCOMPARE(paths, QStringList({"Docs", "Docs/a.txt"}));
    }

    void failingStepStopsTheChain()
    {
        // The column is added ahead of time, so the step to 2.0.2 cannot add it and the chain ends
        // at 2.0.1.
        buildFrom("schema-1.0.2.sql", "ALTER TABLE sync_setting ADD COLUMN iv_list_warning_shown INTEGER;");
        m_database = std::make_unique<DravoDatabase>();
        QSignalSpy incompatible(m_database.get(), &DravoDatabase::incompatibleDatabase);
        // init() still returns true. The stop is reported through incompatibleDatabase alone, with
        // the version reached and the version wanted.
        QVERIFY(m_database->init());
        QCOMPARE(version(), QStringLiteral("2.0.1"));
        QCOMPARE(incompatible.count(), 1);
        QCOMPARE(incompatible.at(0).at(0).toString(), QStringLiteral("2.0.1"));
        QCOMPARE(incompatible.at(0).at(1).toString(), QStringLiteral("2.0.2"));
        // The failed step left nothing behind.
        QCOMPARE(sqlite3(databasePath(), "select count(*) from pragma_table_info('file_safe') where name = "
                                         "'password_safe_id';"),
                 QStringLiteral("0\n"));
        // Paths are still protected for a version read that begins with 1.
        QCOMPARE(objects(1, 1).value("A1").first(), QStringLiteral("Docs/a.txt"));
    }

    void failedProtectionIsTakenUpAtTheNextStart()
    {
        // Bob's rows find no key: the whole protection is rolled back.
        buildFrom("schema-1.0.2.sql", "delete from user where id = 2;");
        open();
        // The schema steps are kept although the protection failed, so the version is already
        // current and cannot tell that work remains. The user_version of 1 does.
        QCOMPARE(version(), QStringLiteral("2.0.2"));
        // Alice has a key, yet her row is plain again: the rollback covers the rows of all users,
        // not just Bob's.
        QCOMPARE(objects(1, 1).value("A1").first(), QStringLiteral("<plain> Docs/a.txt"));
        QCOMPARE(userVersion(), QStringLiteral("1"));

        // Rows protected in the meantime with Alice's key must survive the retry.
        SensitiveValueFilter alice;
        QVERIFY(alice.loadKey(1));
        const QPair<QString, QByteArray> later = alice.protect("Docs/later.txt");
        QSqlQuery insert(connection());
        insert.prepare("insert into fs_object (setting_id, path, iv, object_id, type) values (1, :p, :iv, 'L1', 'f')");
        insert.bindValue(":p", later.first);
        insert.bindValue(":iv", later.second);
        QVERIFY(insert.exec());
        // Bob comes back under the same id 2, so the retry finds a key for his rows.
        QVERIFY(run("insert into user (id, server_id, account_name, last_login) values (2, 'PROD', 'bob', 1)"));

        // A new object and a dropped connection before init() stand for a restart of the program.
        m_database = std::make_unique<DravoDatabase>();
        dropConnection();
        QSignalSpy encrypting(m_database.get(), &DravoDatabase::encryptDatabase);
        QVERIFY(m_database->init());
        QCOMPARE(encrypting.count(), 1);
        QCOMPARE(userVersion(), QStringLiteral("0"));
        QCOMPARE(objects(1, 1).value("A1"), QStringList({"Docs/a.txt", "D1"}));
        // Had the retry protected this row a second time, one release would give the inner
        // protected text instead of the path.
        QCOMPARE(objects(1, 1).value("L1").first(), QStringLiteral("Docs/later.txt"));
        QCOMPARE(objects(2, 2).value("T2").first(), QStringLiteral("Top.txt"));

        // Done is done: the next start does not protect again.
        m_database = std::make_unique<DravoDatabase>();
        dropConnection();
        QSignalSpy again(m_database.get(), &DravoDatabase::encryptDatabase);
        QVERIFY(m_database->init());
        QCOMPARE(again.count(), 0);
    }

    void userTableWithoutKeyIsRepaired()
    {
        buildFrom("user-table-without-key.sql");
        open();
        // A pk of 1 with type INTEGER makes id an alias of SQLite's row id, so the database
        // assigns ids by itself.
        QCOMPARE(sqlite3(databasePath(), "select pk, type from pragma_table_info('user') where name = 'id';"),
                 QStringLiteral("1|INTEGER\n"));
        QCOMPARE(sqlite3(databasePath(), "select id, account_name from user order by id;"),
                 QStringLiteral("1|alice\n2|bob\n"));
        bool created = false;
        const User carol = UserDao(m_database.get()).createOrUpdate("carol", "PROD", created);
        // The ids 1 and 2 survived the repair, so the next one assigned is 3.
        QCOMPARE(carol.id(), Q_INT64_C(3));
        QCOMPARE(sqlite3(databasePath(), "PRAGMA integrity_check;"), QStringLiteral("ok\n"));
    }
};

// Runs the tests with a core application and no display. The moc output is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestSchemaMigration)
#include "tst_schemamigration.moc"
