/*
 * Tests SyncHistoryDao against a database file: runs are started, stopped or finished, steps are
 * stored under a run, and the results are read back through the DAO or with plain SQL. init gives
 * each test a fresh database with alice logged in and a fresh key, because the paths are stored
 * encrypted and storing fails without a key. The logged-in user and the key are state outside the
 * DAO, so a test can switch users or take the key away while the DAO lives on.
 */
#include <QtTest>

#include "StoreTestSupport.h"

#include "SyncHistoryDao.h"

#include <memory>

using namespace StoreTestSupport;

class TestSyncHistoryDao : public QObject
{
    Q_OBJECT
private:
    // Declared before m_dao, so that it is destroyed after the DAO, which was built with a pointer
    // to it.
    std::unique_ptr<DravoDatabase> m_database;
    std::unique_ptr<SyncHistoryDao> m_dao;
    qint64 m_alice = 0;
    // Just the addresses of these two objects matter, as keys in StepFilters. Codes under one key
    // are alternatives, while different keys in one column must all be met.
    QObject m_rowA;
    QObject m_rowB;

    // The field names differ from the column names: type is stored in the column action, status in
    // state and kind in type. The name becomes the last part of the local path, where loadNames
    // finds it again.
    static SyncHistoryStep step(const QString &name, int type = 8, int status = 2)
    {
        SyncHistoryStep step;
        step.localFilePath = "/home/alice/Team/" + name;
        step.displayPath = "Team: /" + name;
        step.relativePath = name;
        step.safeName = "Team";
        step.kind = "f";
        step.type = type;
        step.status = status;
        return step;
    }

    // One step row with a chosen action, status and time, written through the store.
    qint64 storeAt(qint64 run, const QString &name, int type, int status, qint64 timestamp)
    {
        // The step carries no timestamp, so the wanted one is written afterwards with SQL. The row
        // is found by id because its name is not readable in the table.
        const qint64 id = m_dao->storeSyncHistoryObject(step(name, type, status), run);
        run_(QStringLiteral("update sync_history_object set timestamp = %1 where id = %2").arg(timestamp).arg(id));
        return id;
    }

    // Callers can have a variable named run, which hides the support function of that name; this
    // wrapper avoids the clash.
    static void run_(const QString &sql)
    {
        if (!run(sql)) {
            qWarning("failed: %s", qPrintable(sql));
        }
    }

    // Keeps the order in which load returns the steps, so tests can check the sorting too. A name
    // must not contain a slash, since the part after the last one is taken.
    QStringList loadNames(qint64 from, qint64 to, const SyncHistoryDao::StepFilters &match = {},
                          const SyncHistoryDao::StepFilters &exclude = {}, int limit = 1000)
    {
        QStringList names;
        for (const SyncHistoryObject &object : m_dao->load(QDateTime::fromMSecsSinceEpoch(from),
                                                           QDateTime::fromMSecsSinceEpoch(to), match, exclude, limit)) {
            names << object.localDir().section('/', -1);
        }
        return names;
    }

private slots:
    void initTestCase() { createClientConfig(); }

    void init()
    {
        m_database = openFreshDatabase();
        QVERIFY(m_database);
        m_alice = logIn(m_database.get(), "alice");
        // Also replaces the key state that the test before left behind; withoutKeyNothingIsStored
        // ends without a usable key.
        QVERIFY(useFreshKey(m_alice));
        m_dao = std::make_unique<SyncHistoryDao>(m_database.get());
    }

    void cleanup()
    {
        m_dao.reset();
        m_database.reset();
        dropConnection();
    }

    void runsMoveThroughTheirStates()
    {
        QVERIFY(m_dao->latestFinishedSyncHistory().isNull());
        const SyncHistory started = m_dao->startSync();
        QVERIFY(started.id() > 0);
        QCOMPARE(started.state(), 1);
        QVERIFY(m_dao->latestFinishedSyncHistory().isNull());
        // This run has the higher id, but a stopped run does not count as finished, so the older
        // one becomes the latest once it is finished.
        const SyncHistory stopped = m_dao->startSync();
        m_dao->stopSync(stopped.id());
        QVERIFY(m_dao->latestFinishedSyncHistory().isNull());

        m_dao->finishSync(started.id());
        const SyncHistory latest = m_dao->latestFinishedSyncHistory();
        QCOMPARE(latest.id(), started.id());
        QCOMPARE(latest.state(), 3);
        QVERIFY(latest.startTime().isValid());
        QVERIFY(latest.endTime() >= latest.startTime());
        QCOMPARE(sqlite3(databasePath(), "select state, user_id from sync_history order by id;"),
                 QStringLiteral("3|%1\n2|%1\n").arg(m_alice));

        // Another user's finished run is not this user's latest.
        logIn(m_database.get(), "bob");
        QVERIFY(m_dao->latestFinishedSyncHistory().isNull());
    }

    void storedStepReadsBackAndSharesOneIv()
    {
        const SyncHistory run = m_dao->startSync();
        const qint64 first = m_dao->storeSyncHistoryObject(step("a.txt"), run.id());
        const qint64 second = m_dao->storeSyncHistoryObject(step("a.txt"), run.id());
        QVERIFY(first > 0);
        QVERIFY(second > first);
        const QString rows = sqlite3(databasePath(), "select local_dir, remote_dir, iv, length(iv) from "
                                                     "sync_history_object;");
        const QStringList lines = rows.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // Equal lines mean that the same name gave the same IV and the same encrypted paths in
        // both rows.
        QCOMPARE(lines.at(0), lines.at(1));
        QVERIFY(lines.at(0).endsWith("|16"));
        QVERIFY(!rows.contains("a.txt"));

        const QList<SyncHistoryObject> loaded =
            m_dao->load(QDateTime::fromMSecsSinceEpoch(0), QDateTime::currentDateTime().addSecs(5), {}, {}, 1000);
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded.at(0).localDir(), QStringLiteral("/home/alice/Team/a.txt"));
        QCOMPARE(loaded.at(0).remoteDir(), QStringLiteral("Team: /a.txt"));
        QCOMPARE(loaded.at(0).syncHistoryId(), run.id());
        QCOMPARE(loaded.at(0).type(), QStringLiteral("f"));
        QCOMPARE(loaded.at(0).action(), 8);
        QCOMPARE(loaded.at(0).state(), 2);
        QVERIFY(loaded.at(0).contains("Team: /a"));
        QVERIFY(!loaded.at(0).contains("team: /a"));
    }

    void updateChangesOnlyActionStateAndTime()
    {
        const SyncHistory run = m_dao->startSync();
        SyncHistoryStep stored = step("a.txt", 8, 1);
        stored.historyRowId = m_dao->storeSyncHistoryObject(stored, run.id());
        const QString before = sqlite3(databasePath(), "select local_dir, remote_dir, iv, type from "
                                                       "sync_history_object;");
        // These two fields go into the columns action and state, which read 9|2 afterwards. The
        // column type still holds the kind "f" and, like the paths and the IV, has to stay as it
        // was.
        stored.type = 9;
        stored.status = 2;
        QVERIFY(m_dao->updateSyncHistoryObject(stored, run.id()));
        QCOMPARE(sqlite3(databasePath(), "select local_dir, remote_dir, iv, type from sync_history_object;"), before);
        QCOMPARE(sqlite3(databasePath(), "select action, state from sync_history_object;"), QStringLiteral("9|2\n"));

        SyncHistoryStep missing = stored;
        missing.historyRowId = 999;
        QVERIFY(!m_dao->updateSyncHistoryObject(missing, run.id()));
    }

    void periodBoundsAreInclusiveAndNewestComesFirst()
    {
        const qint64 run = m_dao->startSync().id();
        storeAt(run, "before", 8, 2, 999);
        storeAt(run, "from", 8, 2, 1000);
        storeAt(run, "middle", 8, 2, 1500);
        storeAt(run, "to", 8, 2, 2000);
        storeAt(run, "after", 8, 2, 2001);
        QCOMPARE(loadNames(1000, 2000), QStringList({"to", "middle", "from"}));
        // The limit keeps the newest steps: with 2, the oldest match, "from", drops out.
        QCOMPARE(loadNames(1000, 2000, {}, {}, 2), QStringList({"to", "middle"}));
    }

    void internalStepsNeverShow_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("shown");
        QTest::newRow("undefined") << -1 << false;
        QTest::newRow("no action") << 0 << false;
        QTest::newRow("update sync state") << 1 << false;
        QTest::newRow("remove sync state") << 2 << false;
        // 2 and 3 lie on either side of the lower limit. 41 is hidden on its own, and 42 shows
        // that the next code is visible again.
        QTest::newRow("first real action") << 3 << true;
        QTest::newRow("excluded 41") << 41 << false;
        QTest::newRow("42") << 42 << true;
    }

    void internalStepsNeverShow()
    {
        QFETCH(int, action);
        QFETCH(bool, shown);
        storeAt(m_dao->startSync().id(), "x", action, 2, 1000);
        QCOMPARE(loadNames(0, 5000).size(), shown ? 1 : 0);
    }

    void filtersMatchAndExclude()
    {
        const qint64 run = m_dao->startSync().id();
        storeAt(run, "up-ok", 8, 2, 1001);
        storeAt(run, "down-ok", 9, 2, 1002);
        storeAt(run, "up-failed", 8, 1, 1003);
        storeAt(run, "del-ok", 12, 2, 1004);

        SyncHistoryDao::StepFilters match;
        // Action 8 or 9 is wanted and state 1 is not: del-ok fails the first condition with action
        // 12, up-failed the second with state 1. Without match, del-ok comes back.
        match[0].insert(&m_rowA, 8);
        match[0].insert(&m_rowA, 9);
        SyncHistoryDao::StepFilters exclude;
        exclude[2].insert(&m_rowB, 1);
        QCOMPARE(loadNames(0, 5000, match, exclude), QStringList({"down-ok", "up-ok"}));
        QCOMPARE(loadNames(0, 5000, {}, exclude), QStringList({"del-ok", "down-ok", "up-ok"}));

        // Two filter rows on one column: a step has to match a code of each.
        SyncHistoryDao::StepFilters both;
        both[0].insert(&m_rowA, 8);
        both[0].insert(&m_rowB, 9);
        QCOMPARE(loadNames(0, 5000, both), QStringList());
        // Other columns are ignored.
        SyncHistoryDao::StepFilters otherColumn;
        otherColumn[1].insert(&m_rowA, 8);
        QCOMPARE(loadNames(0, 5000, otherColumn).size(), 4);
    }

    void filterTextForm()
    {
        SyncHistoryDao::StepFilters match;
        match[0].insert(&m_rowA, 8);
        match[0].insert(&m_rowA, 9);
        SyncHistoryDao::StepFilters exclude;
        exclude[2].insert(&m_rowB, 1);
        const QString text = SyncHistoryDao::filterText(match, exclude);
        // The order of the codes under one key is not relied on, so both orders are accepted.
        // Column 0 becomes action and column 2 becomes sho.state.
        QVERIFY2(text == "AND (action=9 OR action=8) AND (sho.state<>1) " ||
                     text == "AND (action=8 OR action=9) AND (sho.state<>1) ",
                 qPrintable(text));
    }

    void onlyTheCurrentUsersStepsAreListed()
    {
        storeAt(m_dao->startSync().id(), "alice-step", 8, 2, 1000);
        const qint64 bob = logIn(m_database.get(), "bob");
        // Bob needs a key of his own before he can store. His step has the same timestamp as
        // alice's, so the user alone separates the two.
        QVERIFY(useFreshKey(bob));
        storeAt(m_dao->startSync().id(), "bob-step", 8, 2, 1000);
        QCOMPARE(loadNames(0, 5000), QStringList({"bob-step"}));
    }

    void rowThatCannotBeReadIsSkipped()
    {
        const qint64 run = m_dao->startSync().id();
        storeAt(run, "good", 8, 2, 1000);
        // The unreadable step is the newer one, so it comes first in the order of load, which
        // still has to deliver the good one after it.
        const qint64 bad = storeAt(run, "bad", 8, 2, 1001);
        QVERIFY(
            StoreTestSupport::run(QStringLiteral("update sync_history_object set iv = 'x' where id = %1").arg(bad)));
        QCOMPARE(loadNames(0, 5000), QStringList({"good"}));
    }

    void withoutKeyNothingIsStored()
    {
        const qint64 run = m_dao->startSync().id();
        SyncHistoryStep stored = step("a.txt");
        stored.historyRowId = m_dao->storeSyncHistoryObject(stored, run);
        // A user whose key was never loaded: nothing can be protected.
        MemoryKeyStore empty;
        // The filter object is gone after this line, yet the DAO calls below must fail, so the key
        // state it changes is shared and outlives it.
        QVERIFY(SensitiveValueFilter(nullptr, &empty).syncKey(999));
        QCOMPARE(m_dao->storeSyncHistoryObject(step("b.txt"), run), Q_INT64_C(-1));
        QVERIFY(!m_dao->updateSyncHistoryObject(stored, run));
        // The one row dates from before the key was taken away. It still exists, but load leaves
        // it out because it cannot be decrypted.
        QCOMPARE(count("select count(*) from sync_history_object"), 1);
        QVERIFY(m_dao->load(QDateTime::fromMSecsSinceEpoch(0), QDateTime::currentDateTime().addSecs(5), {}, {}, 10)
                    .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSyncHistoryDao)
#include "tst_synchistorydao.moc"
