/*
 * Checks UserDao on a SQLite database whose files are deleted and built again before each test.
 * Rows come either from the DAO itself or, where it would not produce the wanted state, from raw
 * SQL through run() and addSettings(). The calls report on two levels: the return value says
 * whether the query worked, and an output argument says what it found or created. The last two
 * tests take the connection away, first closed and then removed, and expect each state to be
 * logged in its own words.
 */
#include <QtTest>

#include "DatabaseTestSupport.h"

#include "DravoDatabase.h"
#include "User.h"
#include "UserDao.h"

#include <memory>

using namespace DatabaseTestSupport;

class TestUserDao : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<DravoDatabase> m_database;

    // QVERIFY2 returns from this helper only. After a failed statement the test is marked as
    // failed but its remaining lines still run.
    static void run(const QString &sql)
    {
        QSqlQuery query(connection());
        QVERIFY2(query.exec(sql), qPrintable(sql));
    }

    // One file safe of the user with the given encryption kinds of its sync settings.
    static void addSettings(qint64 userId, const QList<int> &kinds)
    {
        QSqlQuery safe(connection());
        QVERIFY(safe.prepare(QStringLiteral("insert into file_safe (user_id, safe_id) values (:user, 'safe')")));
        safe.bindValue(QStringLiteral(":user"), userId);
        QVERIFY(safe.exec());
        // The settings refer to the safe by its row id, not by the text 'safe', and reach the user
        // only through that safe.
        const qint64 safeId = safe.lastInsertId().toLongLong();
        for (int kind : kinds) {
            QSqlQuery setting(connection());
            QVERIFY(setting.prepare(QStringLiteral("insert into sync_setting (file_safe_id, encryption) values "
                                                   "(:safe, :kind)")));
            setting.bindValue(QStringLiteral(":safe"), safeId);
            setting.bindValue(QStringLiteral(":kind"), kind);
            QVERIFY(setting.exec());
        }
    }

private slots:
    void initTestCase() { createClientConfig(); }

    // The connection is dropped before the files are deleted, since an open SQLite file may not be
    // removable or may live on behind the connection. This also clears what an aborted run left.
    void init()
    {
        dropConnection();
        removeDatabaseFiles();
        m_database = std::make_unique<DravoDatabase>();
        QVERIFY(m_database->init());
    }

    // The database object goes before the connection it works on.
    void cleanup()
    {
        m_database.reset();
        dropConnection();
    }

    void createInsertsThenRefreshes()
    {
        UserDao dao(m_database.get());
        bool created = false;
        // Taken before the call as a lower bound, because the exact login time cannot be known.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const User first = dao.createOrUpdate(QStringLiteral("alice"), QStringLiteral("PROD"), created);
        QVERIFY(created);
        QVERIFY(first.id() > 0);
        QCOMPARE(first.accountName(), QStringLiteral("alice"));
        QCOMPARE(first.serverId(), QStringLiteral("PROD"));
        QVERIFY(first.lastLogin().toMSecsSinceEpoch() >= before);

        // Pushes the stored login far into the past. Otherwise both calls could fall into the same
        // millisecond and a missing refresh would go unnoticed.
        run(QStringLiteral("update user set last_login = 1000"));
        const User again = dao.createOrUpdate(QStringLiteral("alice"), QStringLiteral("PROD"), created);
        QVERIFY(!created);
        QCOMPARE(again.id(), first.id());
        QVERIFY(again.lastLogin().toMSecsSinceEpoch() >= before);
        QCOMPARE(sqlite3(databasePath(), QStringLiteral("select count(*) from user;")), QStringLiteral("1\n"));
    }

    // An account is identified by name and server together, so "alice" on PROD and "alice" on TEST
    // get separate rows.
    void sameNameOnAnotherServerIsAnotherUser()
    {
        UserDao dao(m_database.get());
        bool created = false;
        const User prod = dao.createOrUpdate(QStringLiteral("alice"), QStringLiteral("PROD"), created);
        const User test = dao.createOrUpdate(QStringLiteral("alice"), QStringLiteral("TEST"), created);
        QVERIFY(created);
        QVERIFY(prod.id() != test.id());
    }

    void loadUserFindsKnownAccount()
    {
        UserDao dao(m_database.get());
        bool created = false;
        const User stored = dao.createOrUpdate(QStringLiteral("bob"), QStringLiteral("PROD"), created);

        User user;
        bool found = false;
        QVERIFY(dao.loadUser(QStringLiteral("bob"), QStringLiteral("PROD"), user, found));
        QVERIFY(found);
        QCOMPARE(user.id(), stored.id());
        QCOMPARE(user.accountName(), QStringLiteral("bob"));
        QCOMPARE(user.serverId(), QStringLiteral("PROD"));
        QCOMPARE(user.lastLogin(), stored.lastLogin());
    }

    // A missing row is a successful load with found set to false. Both outputs start with other
    // values, true and id 9, to show that found is written and the user is left untouched.
    void loadUserWithoutRowLeavesUserAlone()
    {
        UserDao dao(m_database.get());
        const User previous(9, QStringLiteral("x"), QStringLiteral("y"), QDateTime());
        User user = previous;
        bool found = true;
        QVERIFY(dao.loadUser(QStringLiteral("nobody"), QStringLiteral("PROD"), user, found));
        QVERIFY(!found);
        QCOMPARE(user.id(), previous.id());
    }

    void loadUserTakesOutsideTextAsValue()
    {
        UserDao dao(m_database.get());
        bool created = false;
        dao.createOrUpdate(QStringLiteral("carol"), QStringLiteral("PROD"), created);
        User user;
        bool found = false;
        // Pasted into the statement, this text would make the condition true and find carol. Bound
        // as a value it is merely a name nobody has.
        QVERIFY(dao.loadUser(QStringLiteral("x' OR '1'='1"), QStringLiteral("PROD"), user, found));
        QVERIFY(!found);
        // The same for writing: the name is stored character for character, and the user table is
        // still there afterwards.
        const QString hostile = QStringLiteral("eve'; DROP TABLE user; --");
        const User eve = dao.createOrUpdate(hostile, QStringLiteral("PROD"), created);
        QVERIFY(created);
        QCOMPARE(eve.accountName(), hostile);
        QVERIFY(m_database->getAllTables().contains(QStringLiteral("user")));
    }

    void duplicateRowsAreRefused()
    {
        // Two equal rows need raw SQL, because createOrUpdate() would refresh the first. The table
        // accepts them, so it is loadUser() that has to notice the duplicate.
        run(QStringLiteral("insert into user (server_id, account_name, last_login) values ('PROD', 'dup', 1)"));
        run(QStringLiteral("insert into user (server_id, account_name, last_login) values ('PROD', 'dup', 2)"));
        UserDao dao(m_database.get());
        User user;
        bool found = false;
        QTest::ignoreMessage(QtCriticalMsg,
                             "UserDao::loadUser: expected 0 or 1, but found 2 users for name:'dup' (server:PROD)");
        QVERIFY(!dao.loadUser(QStringLiteral("dup"), QStringLiteral("PROD"), user, found));
        QVERIFY(!found);
        // Neither of the two rows is picked: the user keeps its default id 0.
        QCOMPARE(user.id(), 0);
    }

    // A stored 0 means no login time and must not be read as the first moment of 1970.
    void zeroLastLoginReadsAsNull()
    {
        run(QStringLiteral("insert into user (server_id, account_name, last_login) values ('PROD', 'old', 0)"));
        UserDao dao(m_database.get());
        User user;
        bool found = false;
        QVERIFY(dao.loadUser(QStringLiteral("old"), QStringLiteral("PROD"), user, found));
        QVERIFY(found);
        QVERIFY(user.lastLogin().isNull());
    }

    void loadAllUsersAppends()
    {
        UserDao dao(m_database.get());
        bool created = false;
        dao.createOrUpdate(QStringLiteral("a"), QStringLiteral("PROD"), created);
        dao.createOrUpdate(QStringLiteral("b"), QStringLiteral("PROD"), created);
        // The list starts with an entry of its own, so 1 + 2 = 3 users show that loading appends
        // instead of replacing.
        QList<User> users{User(99, QStringLiteral("kept"), QStringLiteral("X"), QDateTime())};
        QVERIFY(dao.loadAllUsers(users));
        QCOMPARE(users.size(), 3);
        QCOMPARE(users.at(0).accountName(), QStringLiteral("kept"));
        QStringList names{users.at(1).accountName(), users.at(2).accountName()};
        // The order of the loaded rows is not part of the contract, so the names are sorted before
        // they are compared.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }

    // Of alice's kinds 2, 2, 2, 0 three count. Bob, with only plain settings, and carol, without a
    // safe, get no entry at all instead of a zero. The entry 9999 was there before and stays,
    // because the map is added to and not cleared.
    void countsOnlyEncryptedSettings()
    {
        UserDao dao(m_database.get());
        bool created = false;
        const User alice = dao.createOrUpdate(QStringLiteral("alice"), QStringLiteral("PROD"), created);
        const User bob = dao.createOrUpdate(QStringLiteral("bob"), QStringLiteral("PROD"), created);
        dao.createOrUpdate(QStringLiteral("carol"), QStringLiteral("PROD"), created);
        addSettings(alice.id(), {2, 2, 2, 0});
        addSettings(bob.id(), {0, 0});

        QMap<qint64, int> counts{{9999, 5}};
        QVERIFY(dao.loadUsersWithEncryptedSafes(counts));
        const QMap<qint64, int> expected{{9999, 5}, {alice.id(), 3}};
        QCOMPARE(counts, expected);
    }

    // Counts are keyed by user id. Keyed by name, the 1 and the 2 would fall together into one
    // entry for "alice".
    void accountsOfOneNameOnTwoServersAreCountedApart()
    {
        UserDao dao(m_database.get());
        bool created = false;
        const User here = dao.createOrUpdate(QStringLiteral("alice"), QStringLiteral("PROD"), created);
        const User there = dao.createOrUpdate(QStringLiteral("alice"), QStringLiteral("CUSTOM"), created);
        QVERIFY(here.id() != there.id());
        addSettings(here.id(), {2});
        addSettings(there.id(), {2, 2});

        QMap<qint64, int> counts;
        QVERIFY(dao.loadUsersWithEncryptedSafes(counts));
        const QMap<qint64, int> expected{{here.id(), 1}, {there.id(), 2}};
        QCOMPARE(counts, expected);
    }

    void removeDeletesOnlyThatRow()
    {
        UserDao dao(m_database.get());
        bool created = false;
        const User gone = dao.createOrUpdate(QStringLiteral("gone"), QStringLiteral("PROD"), created);
        dao.createOrUpdate(QStringLiteral("stays"), QStringLiteral("PROD"), created);
        dao.remove(gone);
        QList<User> users;
        QVERIFY(dao.loadAllUsers(users));
        QCOMPARE(users.size(), 1);
        QCOMPARE(users.first().accountName(), QStringLiteral("stays"));
    }

    void closedConnectionFailsEveryOperation()
    {
        UserDao dao(m_database.get());
        // QSqlDatabase handles of one name share the connection, so closing this copy closes it
        // for the DAO too. The name stays registered, hence "not open" and not "not valid".
        connection().close();
        // Starts as true to show that a failed call resets it; the returned user then has id 0.
        bool created = true;
        QTest::ignoreMessage(QtCriticalMsg, "UserDao::createOrUpdate: not open: dravodbconn");
        QCOMPARE(dao.createOrUpdate(QStringLiteral("a"), QStringLiteral("PROD"), created).id(), 0);
        QVERIFY(!created);

        User user;
        bool found = false;
        QTest::ignoreMessage(QtCriticalMsg, "UserDao::loadUser: not open: dravodbconn");
        QVERIFY(!dao.loadUser(QStringLiteral("a"), QStringLiteral("PROD"), user, found));
        QList<User> users;
        QTest::ignoreMessage(QtCriticalMsg, "UserDao::loadAllUsers: not open: dravodbconn");
        QVERIFY(!dao.loadAllUsers(users));
        QMap<qint64, int> counts;
        QTest::ignoreMessage(QtCriticalMsg, "UserDao::loadUsersWithEncryptedSafes: not open: dravodbconn");
        QVERIFY(!dao.loadUsersWithEncryptedSafes(counts));
        // remove() returns nothing, so the logged message is the one sign of its failure.
        QTest::ignoreMessage(QtCriticalMsg, "UserDao::remove: not open: dravodbconn");
        dao.remove(User(1, QStringLiteral("a"), QStringLiteral("PROD"), QDateTime()));
    }

    void missingConnectionIsNotValid()
    {
        UserDao dao(m_database.get());
        m_database.reset();
        // Here the connection name itself is unregistered, which the DAO reports differently from
        // a closed connection.
        dropConnection();
        QList<User> users;
        QTest::ignoreMessage(QtCriticalMsg, "UserDao::loadAllUsers: not valid: dravodbconn");
        QVERIFY(!dao.loadAllUsers(users));
    }
};

QTEST_GUILESS_MAIN(TestUserDao)
#include "tst_userdao.moc"
