/*
 * Runs FileSafeDao against a fresh database per test, feeds it canned server lists, and checks
 * what gets stored, which safes are reported as new or removed, and whether fileSafesChanged
 * fires. init() opens the database, logs in alice, turns inboxes off and refills the list, so a
 * test starts with three listed safes and no stored ones. The test then edits that list, calls
 * refresh() and looks at the returned FileSafes, the DAO's getters or the tables themselves.
 * Direct SQL is needed where the getters would hide rows, since they show just the current user's
 * safes.
 */
#include <QtTest>

#include "StoreTestSupport.h"

#include "FileSafeDao.h"

#include <memory>

using namespace StoreTestSupport;

// Receives the result of one refresh.
class SafesReceiver : public QObject
{
    Q_OBJECT
public:
    // Counts calls besides keeping the result, because last alone could not tell a missing or
    // repeated callback from a correct one.
    void onResult(const Result<FileSafes> &result)
    {
        ++calls;
        last = result;
    }
    int calls = 0;
    Result<FileSafes> last;
};

class TestFileSafeDao : public QObject
{
    Q_OBJECT
private:
    // Owned here, while the DAOs get a raw pointer. They are locals of the test functions, so they
    // are gone before cleanup() resets this.
    std::unique_ptr<DravoDatabase> m_database;
    CannedSafeList m_service;
    qint64 m_alice = 0;

    // Hands the store the server's answer as a finished list request would.
    FileSafes refresh(FileSafeDao &dao)
    {
        // The receiver lives on the stack, so the callback must come before syncFileSafes()
        // returns. Any count but one gives a warning and empty lists.
        SafesReceiver receiver;
        dao.syncFileSafes(m_service.answer(), Callback<FileSafes>(&receiver, &SafesReceiver::onResult));
        if (receiver.calls != 1) {
            qWarning("callback called %d times", receiver.calls);
            return {};
        }
        return receiver.last.value();
    }

    // Keeps the list's order, so comparing the result with a QStringList checks the order of the
    // safes as well as their ids.
    static QStringList ids(const QList<FilesafeTO> &safes)
    {
        QStringList list;
        for (const FilesafeTO &safe : safes) {
            list << safe.safeId;
        }
        return list;
    }

    // Settings start with remote_state 0, so a 1 found later shows that a sync set it. The
    // returned row id links fs_object rows to the setting.
    static qint64 addSetting(qint64 fileSafeRowId, const QString &remoteDir, const QString &rootFolderId)
    {
        QSqlQuery query(connection());
        query.prepare("insert into sync_setting (file_safe_id, remote_dir, root_folder_id, remote_state) values "
                      "(:fs, :dir, :root, 0)");
        query.bindValue(":fs", fileSafeRowId);
        query.bindValue(":dir", remoteDir);
        query.bindValue(":root", rootFolderId);
        query.exec();
        return query.lastInsertId().toLongLong();
    }

    // The config is shared by all tests and outlives each of them, which is why init() switches
    // inboxes off again.
    static void setInboxes(bool on) { ClientConfig::instance()->config->writeBool("feature/inbox", on); }

    // Uses count() to read a single number, here the row id. The safe id is pasted into the SQL
    // text, so it must not contain a quote.
    static qint64 safeRowId(const QString &safeId)
    {
        return count(QStringLiteral("select id from file_safe where safe_id = '%1'").arg(safeId));
    }

private slots:
    void initTestCase() { createClientConfig(); }

    // Qt Test calls this before each test function and before each data row, so edits to the
    // canned list or a login as bob do not carry over.
    void init()
    {
        m_database = openFreshDatabase();
        QVERIFY(m_database);
        m_alice = logIn(m_database.get(), "alice");
        setInboxes(false);
        m_service = CannedSafeList();
        m_service.safes = cannedSafes();
        // Tests pick safes by position: 0 is S-PRIV, 1 is S-TEAM and 2 is S-INBOX. A changed
        // canned list should fail here and not in a confusing place later.
        QCOMPARE(m_service.safes.size(), 3);
    }

    void cleanup()
    {
        m_database.reset();
        dropConnection();
    }

    void firstListAddsEverySafeButTheInbox()
    {
        FileSafeDao dao(m_database.get(), nullptr);
        QSignalSpy changed(&dao, &FileSafeDao::fileSafesChanged);
        const FileSafes safes = refresh(dao);
        QCOMPARE(ids(safes.fileSafes), QStringList({"S-PRIV", "S-TEAM"}));
        QCOMPARE(ids(safes.newFileSafes), QStringList({"S-PRIV", "S-TEAM"}));
        QVERIFY(safes.removedFileSafes.isEmpty());
        // One signal covers the whole list, although two safes were added.
        QCOMPARE(changed.count(), 1);

        const QList<FilesafeTO> stored = dao.getFileSafes();
        QCOMPARE(ids(stored), QStringList({"S-PRIV", "S-TEAM"}));
        const FilesafeTO team = stored.at(1);
        QCOMPARE(team.displaySafeName, QStringLiteral("Team"));
        QCOMPARE(team.safeType, QStringLiteral("TEAMSAFE"));
        // This is 5 * 2^30 and does not fit in 32 bits, so a narrowing on the way into or out of
        // the database would show.
        QCOMPARE(team.storageQuota, Q_INT64_C(5368709120));
        QCOMPARE(team.lastMod, QStringLiteral("ev-7"));
        QCOMPARE(team.expiryDate, QStringLiteral("2027-06-30T00:00:00"));
        QCOMPARE(team.passwordSafeId, 41);
        QVERIFY(team.passwordSafe4TeamsEnabled);
        QCOMPARE(team.teamSafe, 1);
        QCOMPARE(stored.at(0).teamSafe, 0);
        // Ordering by safe_id puts S-PRIV first, so the private safe has "rwd" with trash and the
        // team safe "rw" without. Both %1 markers take alice's row id.
        QCOMPARE(sqlite3(databasePath(), "select user_id, access, has_trash from file_safe order by safe_id;"),
                 QStringLiteral("%1|rwd|1\n%1|rw|0\n").arg(m_alice));
    }

    void inboxIsKeptWhenInboxesAreOn()
    {
        setInboxes(true);
        FileSafeDao dao(m_database.get(), nullptr);
        const FileSafes safes = refresh(dao);
        QCOMPARE(ids(safes.newFileSafes), QStringList({"S-PRIV", "S-TEAM", "S-INBOX"}));
        QCOMPARE(count("select count(*) from file_safe where safe_type = 'INBOX'"), 1);
    }

    void sameListAgainReportsNothingNew()
    {
        FileSafeDao dao(m_database.get(), nullptr);
        refresh(dao);
        // Created after the first refresh, whose signal for the added safes would otherwise be
        // counted too.
        QSignalSpy changed(&dao, &FileSafeDao::fileSafesChanged);
        const FileSafes again = refresh(dao);
        QCOMPARE(again.fileSafes.size(), 2);
        QVERIFY(again.newFileSafes.isEmpty());
        QVERIFY(again.removedFileSafes.isEmpty());
        QCOMPARE(changed.count(), 0);
    }

    // Splits the fields in two groups: a new quota, access or role is stored silently, while a new
    // display name or expiry date must also raise the signal.
    void changeCountsOnlyWhenTheListShowsIt_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("signalled");
        QTest::newRow("quota") << "quota" << false;
        QTest::newRow("access") << "access" << false;
        QTest::newRow("role") << "role" << false;
        QTest::newRow("display name") << "display" << true;
        QTest::newRow("expiry date") << "expiry" << true;
    }

    void changeCountsOnlyWhenTheListShowsIt()
    {
        QFETCH(QString, field);
        QFETCH(bool, signalled);
        FileSafeDao dao(m_database.get(), nullptr);
        refresh(dao);
        // A reference into the canned list, so the edit reaches the next answer and can be
        // compared with the stored row. The list must not be resized while it is in use.
        FilesafeTO &team = m_service.safes[1];
        // The final else handles the expiry date. A new data row needs its own branch, or it would
        // change the expiry date instead.
        if (field == "quota")
            team.storageQuota = 1;
        else if (field == "access")
            team.access = "r";
        else if (field == "role")
            team.roleType = 9;
        else if (field == "display")
            team.displaySafeName = "Team Renamed";
        else
            team.expiryDate = "2028-01-01T00:00:00";
        QSignalSpy changed(&dao, &FileSafeDao::fileSafesChanged);
        refresh(dao);
        QCOMPARE(changed.count(), signalled ? 1 : 0);
        // Written whatever counts as a change.
        const FilesafeTO stored = dao.getFileSafes().at(1);
        QCOMPARE(stored.storageQuota, team.storageQuota);
        QCOMPARE(stored.access, team.access);
        QCOMPARE(stored.roleType, team.roleType);
        QCOMPARE(stored.displaySafeName, team.displaySafeName);
    }

    // A safe that still has settings keeps its file_safe row when it vanishes from the list. Its
    // settings are marked with remote_state 1 and lose their objects.
    void vanishedSafeWithSettingsKeepsRowAndDropsAllObjects()
    {
        FileSafeDao dao(m_database.get(), nullptr);
        refresh(dao);
        const qint64 team = safeRowId("S-TEAM");
        // Two settings of the vanishing safe: both lose their objects.
        const qint64 first = addSetting(team, "/", "R-TEAM");
        const qint64 second = addSetting(team, "/Docs", "F-DOCS");
        const qint64 other = addSetting(safeRowId("S-PRIV"), "/", "R-PRIV");
        // Each setting gets one object with the same path, so setting_id alone decides which
        // objects go: those of first and second, not that of other.
        for (qint64 setting : {first, second, other}) {
            QVERIFY(run(QStringLiteral("insert into fs_object (setting_id, path) values (%1, 'p')").arg(setting)));
        }

        m_service.safes.removeAt(1);
        QSignalSpy changed(&dao, &FileSafeDao::fileSafesChanged);
        const FileSafes safes = refresh(dao);
        QCOMPARE(ids(safes.removedFileSafes), QStringList({"S-TEAM"}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(
            count(QStringLiteral("select count(*) from fs_object where setting_id in (%1, %2)").arg(first).arg(second)),
            0);
        QCOMPARE(count(QStringLiteral("select count(*) from fs_object where setting_id = %1").arg(other)), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from sync_setting where remote_state = 1")), 2);
        QCOMPARE(count("select count(*) from file_safe where safe_id = 'S-TEAM'"), 1);
    }

    void vanishedSafeWithoutSettingsLosesItsRow()
    {
        FileSafeDao dao(m_database.get(), nullptr);
        refresh(dao);
        // Leaves S-TEAM as the only listed safe. S-INBOX is dropped as well but was never stored,
        // so S-PRIV is the only one reported as removed.
        m_service.safes = {m_service.safes.at(1)};
        const FileSafes safes = refresh(dao);
        QCOMPARE(ids(safes.removedFileSafes), QStringList({"S-PRIV"}));
        QCOMPARE(count("select count(*) from file_safe where safe_id = 'S-PRIV'"), 0);
    }

    // In SQL, "x NOT IN (...)" is never true once the list holds a NULL. A search for unused safes
    // written that way would find none and S-PRIV would stay.
    void settingWithoutSafeDoesNotKeepAVanishedSafe()
    {
        FileSafeDao dao(m_database.get(), nullptr);
        refresh(dao);
        // A setting stored for a safe that had no row carries no safe row id.
        QVERIFY(run(QStringLiteral("insert into sync_setting (file_safe_id, remote_dir, remote_state) values "
                                   "(NULL, '/', 0)")));
        m_service.safes = {m_service.safes.at(1)};
        const FileSafes safes = refresh(dao);
        QCOMPARE(ids(safes.removedFileSafes), QStringList({"S-PRIV"}));
        QCOMPARE(count("select count(*) from file_safe where safe_id = 'S-PRIV'"), 0);
        QCOMPARE(count("select count(*) from file_safe where safe_id = 'S-TEAM'"), 1);
    }

    void storedInboxIsRemovedWhenInboxesAreOff()
    {
        FileSafeDao dao(m_database.get(), nullptr);
        // Adding the safe directly bypasses the inbox filter of the sync. The server still lists
        // S-INBOX, but with inboxes off it is treated as vanished.
        dao.addFileSafe(m_service.safes.at(2));
        const FileSafes safes = refresh(dao);
        QCOMPARE(ids(safes.removedFileSafes), QStringList({"S-INBOX"}));
        QCOMPARE(count("select count(*) from file_safe where safe_type = 'INBOX'"), 0);
    }

    void failedCallLeavesStoreAndPassesTheError()
    {
        FileSafeDao dao(m_database.get(), nullptr);
        refresh(dao);
        m_service.failure = ERR_NETWORK_FAILURE;
        m_service.failureMessage = "offline";
        // Uses its own receiver because refresh() returns just the value and would lose the error
        // code and message.
        SafesReceiver receiver;
        QSignalSpy changed(&dao, &FileSafeDao::fileSafesChanged);
        dao.syncFileSafes(m_service.answer(), Callback<FileSafes>(&receiver, &SafesReceiver::onResult));
        QCOMPARE(receiver.calls, 1);
        QCOMPARE(receiver.last.errorCode(), ERR_NETWORK_FAILURE);
        QCOMPARE(receiver.last.message(), QStringLiteral("offline"));
        QCOMPARE(changed.count(), 0);
        // Both safes from the first refresh are still there, so a failed call is not mistaken for
        // an empty list, which would have removed them.
        QCOMPARE(count("select count(*) from file_safe"), 2);
    }

    void readsAreLimitedToTheCurrentUser()
    {
        FileSafeDao dao(m_database.get(), nullptr);
        refresh(dao);
        // The same dao is used across the login, so the current user has to be looked up again and
        // not remembered from the earlier refresh.
        logIn(m_database.get(), "bob");
        QVERIFY(dao.getFileSafes().isEmpty());
        // An unknown safe yields an object with an empty safeId and zeroed numbers, not an error,
        // so a caller has to test safeId.
        const FilesafeTO unknown = dao.getFileSafe("S-PRIV");
        QVERIFY(unknown.safeId.isEmpty());
        QCOMPARE(unknown.passwordSafeId, 0);
        QCOMPARE(unknown.teamSafe, 0);
        // Bob's list does not remove Alice's safes.
        m_service.safes = {m_service.safes.at(1)};
        refresh(dao);
        // Alice's two rows plus bob's own row for S-TEAM: the same safe id is stored once per
        // user.
        QCOMPARE(count("select count(*) from file_safe"), 3);
        logIn(m_database.get(), "alice");
        QCOMPARE(dao.getFileSafe("S-PRIV").safeName, QStringLiteral("Private"));
        // Read without the expiry column and the team-safe flag.
        const FilesafeTO team = dao.getFileSafe("S-TEAM");
        QCOMPARE(team.passwordSafeId, 41);
        QVERIFY(team.expiryDate.isEmpty());
        QCOMPARE(team.teamSafe, 0);
    }

    // Only a setting at "/" whose root folder is still "0" takes the safe's root folder. The one
    // at "/Docs" keeps "0", as the safe's root is not its folder, and the known "R-OLD" is not
    // overwritten.
    void updateCompletesRootFolderOfSettingsAtTheRoot()
    {
        FileSafeDao dao(m_database.get(), nullptr);
        refresh(dao);
        const qint64 team = safeRowId("S-TEAM");
        const qint64 atRoot = addSetting(team, "/", "0");
        const qint64 below = addSetting(team, "/Docs", "0");
        const qint64 known = addSetting(team, "/", "R-OLD");
        // The safes have not changed since the first refresh, yet this one must still fill in the
        // settings added in between.
        refresh(dao);
        QCOMPARE(sqlite3(databasePath(), QStringLiteral("select root_folder_id from sync_setting where id in (%1, %2, "
                                                        "%3) order by id;")
                                             .arg(atRoot)
                                             .arg(below)
                                             .arg(known)),
                 QStringLiteral("R-TEAM\n0\nR-OLD\n"));
    }

    // Pasted into a statement, this id would turn the condition into safe_id = 'x' OR '1'='1',
    // which matches every row, and a delete would empty the table.
    void safeIdsTravelAsBoundValues()
    {
        FileSafeDao dao(m_database.get(), nullptr);
        FilesafeTO odd;
        odd.safeId = "x' OR '1'='1";
        odd.safeName = "Odd";
        dao.addFileSafe(odd);
        refresh(dao);
        // The odd id was no longer listed and is gone; nothing else went with it.
        QCOMPARE(count("select count(*) from file_safe"), 2);
        dao.deleteFileSafe("x' OR '1'='1");
        QCOMPARE(count("select count(*) from file_safe"), 2);
    }
};

// The Q_OBJECT classes are defined in this source file, so the moc output has to be included below
// them for the program to link.
QTEST_GUILESS_MAIN(TestFileSafeDao)
#include "tst_filesafedao.moc"
