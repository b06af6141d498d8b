#include <QtTest>

#include "StoreTestSupport.h"

#include "FileSafeDao.h"
#include "IFolderIconOverlay.h"
#include "ISettingDriveControl.h"
#include "SyncSettingsDao.h"
#include "UserCredUtil.h"

#include <memory>

using namespace StoreTestSupport;

namespace {

// Keeps the ids in call order, so a test can tell both which setting was announced and how often.
class RecordingDriveControl : public ISettingDriveControl
{
public:
    void removeSetting(const SyncSetting &setting) override { removed << setting.id(); }
    QList<int> removed;
};

class RecordingOverlay : public IFolderIconOverlay
{
public:
    void addOverlay(const SyncSetting &setting) override { added << setting.id(); }
    void removeOverlay(const SyncSetting &setting) override { removed << setting.id(); }
    QList<int> added;
    QList<int> removed;
};

// Holds a read lock on the database file from a second connection, so a commit on the shared
// connection cannot get its exclusive lock.
class ReadLock
{
public:
    ReadLock()
    {
        // The reader gets a connection name of its own. A second handle on the shared connection
        // would share its transaction and lock nothing out.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reader");
        db.setDatabaseName(databasePath());
        db.open();
        // Beginning a transaction takes no lock in SQLite; the first read does. That is why a
        // select is run here and its query kept alive until the destructor.
        db.transaction();
        m_query = std::make_unique<QSqlQuery>(db);
        m_query->exec("select * from sync_setting");
        m_query->next();
        // Set on the shared connection, not on the reader: with no busy wait, a commit that meets
        // the read lock fails at once instead of waiting for the lock to go.
        QSqlQuery(QStringLiteral("PRAGMA busy_timeout = 0"), connection());
    }
    ~ReadLock()
    {
        // The query belongs to the reader connection and must be gone before that connection is
        // closed and removed.
        m_query.reset();
        {
            // The handle lives in a block of its own because removeDatabase() expects no
            // QSqlDatabase copy of that name to be left in use.
            QSqlDatabase db = QSqlDatabase::database("reader");
            db.rollback();
            db.close();
        }
        QSqlDatabase::removeDatabase("reader");
    }

private:
    std::unique_ptr<QSqlQuery> m_query;
};

} // namespace

class TestSyncSettingsDao : public QObject
{
    Q_OBJECT
private:
    // Declared before m_dao, which works on this object through a raw pointer, so that even
    // default destruction ends the DAO first.
    std::unique_ptr<DravoDatabase> m_database;
    std::unique_ptr<SyncSettingsDao> m_dao;

    // A setting can only be added for a safe the user has, so the safes come first. Their name and
    // expiry date show up again in loaded settings.
    void addSafe(const QString &safeId, const QString &name)
    {
        FilesafeTO safe;
        safe.safeId = safeId;
        safe.safeName = name;
        safe.safeType = "TEAMSAFE";
        safe.expiryDate = "2027-06-30 00:00:00";
        FileSafeDao(m_database.get(), nullptr).addFileSafe(safe);
    }

    // The safe name is filled with the safe id on purpose of contrast: a loaded setting that says
    // "Alpha" took the name from the safe's row. Kind 2 is used where a key is expected, kind 0
    // where none is; mode 0 is listed for automatic synchronisation, mode 1 is not.
    SyncSetting makeSetting(const QString &safeId, const QString &localDir, int kind = 0, int mode = 0)
    {
        SyncSetting setting;
        setting.setSafeId(safeId);
        setting.setSafeName(safeId);
        setting.setRemoteDir("/");
        setting.setRootFolderId("R-" + safeId);
        setting.setLocalDir(localDir);
        setting.setMode(mode);
        setting.setEncryption(kind);
        return setting;
    }

    // add() writes the new id into its argument, so the returned copy identifies the stored row. A
    // failed add only warns here, and the caller's own checks then fail.
    SyncSetting added(const QString &safeId, const QString &localDir, int kind = 0, int mode = 0)
    {
        SyncSetting setting = makeSetting(safeId, localDir, kind, mode);
        if (!m_dao->add(setting)) {
            qWarning("add failed");
        }
        return setting;
    }

    static QList<int> ids(const QList<SyncSetting> &settings)
    {
        QList<int> list;
        for (const SyncSetting &setting : settings) {
            list << setting.id();
        }
        return list;
    }

    // Reads the key store directly, so a test does not depend on the DAO to learn whether a key is
    // there.
    static QByteArray storedKey(int settingId) { return UserCredUtil().getEncryptionKey(settingId); }

private slots:
    void initTestCase() { createClientConfig(QStringLiteral("kelvara-tst-syncsettingsdao")); }

    void init()
    {
        m_database = openFreshDatabase();
        QVERIFY(m_database);
        logIn(m_database.get(), "alice");
        m_dao = std::make_unique<SyncSettingsDao>(m_database.get());
        // "Beta" is stored before "Alpha", so a list sorted by safe name cannot come out right
        // through insertion order alone.
        addSafe("S-B", "Beta");
        addSafe("S-A", "Alpha");
    }

    void cleanup()
    {
        m_dao.reset();
        m_database.reset();
        dropConnection();
    }

    void addStoresRowAndKeyAndAnnouncesIt()
    {
        QSignalSpy addedSpy(m_dao.get(), &SyncSettingsDao::settingAdded);
        // The path is /data\Team without a closing slash. It is stored as /data/Team/: the
        // backslash becomes a slash and a closing one is added.
        SyncSetting setting = makeSetting("S-A", "/data\\Team", 2);
        QVERIFY(m_dao->add(setting));
        QVERIFY(setting.id() > 0);
        QCOMPARE(addedSpy.count(), 1);
        QCOMPARE(addedSpy.at(0).at(1).toBool(), true);
        QCOMPARE(sqlite3(databasePath(), QStringLiteral("select local_dir, encryption from sync_setting;")),
                 QStringLiteral("/data/Team/|2\n"));
        QCOMPARE(storedKey(setting.id()), setting.aesKey());

        const SyncSetting loaded = m_dao->getSetting(setting.id());
        QCOMPARE(loaded.safeName(), QStringLiteral("Alpha"));
        QCOMPARE(loaded.localDir(), QStringLiteral("/data/Team/"));
        QCOMPARE(loaded.aesKey(), setting.aesKey());
        QVERIFY(loaded.hasValidAESKey());
        QCOMPARE(loaded.accountName(), QStringLiteral("alice"));
        QCOMPARE(loaded.expiryDate().date(), QDate(2027, 6, 30));
        QCOMPARE(loaded.safeType(), QStringLiteral("TEAMSAFE"));
    }

    void addRefusesASafeTheUserDoesNotHave()
    {
        QSignalSpy addedSpy(m_dao.get(), &SyncSettingsDao::settingAdded);
        SyncSetting setting = makeSetting("S-UNKNOWN", "/data/unknown");
        // The expected message has to be announced before the call that logs it; Qt Test also
        // fails the function if the message does not come.
        QTest::ignoreMessage(QtWarningMsg, "SyncSettingsDao::add: the user has no safe S-UNKNOWN, no setting added");
        QVERIFY(!m_dao->add(setting));
        QCOMPARE(addedSpy.count(), 0);
        QCOMPARE(sqlite3(databasePath(), QStringLiteral("select count(*) from sync_setting;")), QStringLiteral("0\n"));
        // A setting of a safe the user has is stored as usual.
        SyncSetting known = makeSetting("S-A", "/data/a");
        QVERIFY(m_dao->add(known));
        QCOMPARE(sqlite3(databasePath(), QStringLiteral("select count(*) from sync_setting where file_safe_id is "
                                                        "null;")),
                 QStringLiteral("0\n"));
    }

    // Three settings tell the filters apart: beta is automatic and plain, alpha automatic and
    // encrypted, manual has mode 1. Only the last entry of getSettings() is compared, because two
    // settings share the safe "Alpha" and nothing here fixes the order between them.
    void listsFollowTheirFiltersAndOrder()
    {
        const SyncSetting beta = added("S-B", "/b/", 0, 0);
        const SyncSetting alpha = added("S-A", "/a/", 2, 0);
        const SyncSetting manual = added("S-A", "/m/", 0, 1);
        QVERIFY(m_dao->setSynced(alpha.id(), "ev-1"));
        QCOMPARE(ids(m_dao->getSettings()).size(), 3);
        QCOMPARE(ids(m_dao->getSettings()).last(), beta.id());
        // Never synchronised first, then by last synchronisation.
        QCOMPARE(ids(m_dao->getAutoSyncSettings()), QList<int>({beta.id(), alpha.id()}));
        QCOMPARE(ids(m_dao->getEncryptedSettings()), QList<int>({alpha.id()}));
        QCOMPARE(m_dao->getSetting(alpha.id()).syncedLastEvent(), QStringLiteral("ev-1"));
        QVERIFY(m_dao->getSetting(manual.id()).lastSync().isNull());

        // Without a user the filtered lists are empty, while getAllSettings() and getSetting()
        // still reach every row. An unknown id gives a new setting, not an error.
        logOut();
        QVERIFY(m_dao->getSettings().isEmpty());
        QVERIFY(m_dao->getAutoSyncSettings().isEmpty());
        QCOMPARE(m_dao->getAllSettings().size(), 3);
        QCOMPARE(m_dao->getSetting(beta.id()).id(), beta.id());
        QVERIFY(m_dao->getSetting(9999).isNew());
    }

    // "stored" is the folder of the setting, "asked" the path looked up. Overlap counts in both
    // directions, parent or child, but only at a "/" boundary: "/w/Teamwork/" begins with
    // "/w/Team" and still must not match.
    void overlapIsDecidedOnWholeComponents_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("overlaps");
        QTest::newRow("parent of the folder") << "/w/"
                                              << "/w/Team/" << true;
        QTest::newRow("inside the folder") << "/w/Team/Sub/"
                                           << "/w/Team/" << true;
        QTest::newRow("same folder without slash") << "/w/Team/"
                                                   << "/w/Team" << true;
        QTest::newRow("sibling with longer name") << "/w/Teamwork/"
                                                  << "/w/Team" << false;
        QTest::newRow("sibling with shorter name") << "/w/Tea/"
                                                   << "/w/Team/" << false;
        QTest::newRow("other folder") << "/Workshop/"
                                      << "/w/Team/" << false;
        // Letters must agree in case. SQLite's LIKE ignores ASCII case by default, so a lookup
        // resting on it alone would report an overlap here.
        QTest::newRow("case differs") << "/W/team/"
                                      << "/w/Team/" << false;
        QTest::newRow("quote in the path") << "/w/it's/"
                                           << "/w/it's/x" << true;
    }

    void overlapIsDecidedOnWholeComponents()
    {
        QFETCH(QString, stored);
        QFETCH(QString, asked);
        QFETCH(bool, overlaps);
        const SyncSetting setting = added("S-A", stored);
        QCOMPARE(ids(m_dao->getListByLocalPath(asked)), overlaps ? QList<int>({setting.id()}) : QList<int>());
    }

    void removeDeletesRowObjectsAndKeyAndNotifies()
    {
        RecordingDriveControl drives;
        RecordingOverlay overlay;
        m_dao->setFileSystemDriverManager(&drives);
        m_dao->setIconOverlay(&overlay);
        const SyncSetting setting = added("S-A", "/a/", 2);
        const SyncSetting other = added("S-B", "/b/");
        // One object row for each setting: the count of 1 after the removal shows that only the
        // removed setting's objects went.
        QVERIFY(run(QStringLiteral("insert into fs_object (setting_id, path) values (%1, 'x'), (%2, 'y')")
                        .arg(setting.id())
                        .arg(other.id())));
        QVERIFY(m_dao->remove(setting, true));
        QCOMPARE(count("select count(*) from sync_setting"), 1);
        QCOMPARE(count("select count(*) from fs_object"), 1);
        QVERIFY(storedKey(setting.id()).isEmpty());
        QCOMPARE(drives.removed, QList<int>({setting.id()}));
        QCOMPARE(overlay.removed, QList<int>({setting.id()}));

        // Without notify nobody hears of it.
        QVERIFY(m_dao->remove(other, false));
        QCOMPARE(drives.removed.size(), 1);
    }

    // Deleting no row counts as failure, so callers can tell a stale id from a removal that
    // happened.
    void removeOfUnknownIdReportsFailure()
    {
        SyncSetting ghost(4242);
        QVERIFY(!m_dao->remove(ghost, false));
    }

    // The key may go only once the row's deletion is committed. Were it dropped earlier, a failed
    // commit would leave an encrypted setting without its key.
    void failedCommitKeepsRowAndKey()
    {
        RecordingDriveControl drives;
        m_dao->setFileSystemDriverManager(&drives);
        const SyncSetting setting = added("S-A", "/a/", 2);
        QVERIFY(!storedKey(setting.id()).isEmpty());
        {
            // The lock ends with this block, also when the check inside returns early, so the
            // reads that follow meet a free database.
            ReadLock lock;
            QVERIFY(!m_dao->remove(setting, true));
        }
        QCOMPARE(count("select count(*) from sync_setting"), 1);
        QCOMPARE(storedKey(setting.id()), setting.aesKey());
        QVERIFY(drives.removed.isEmpty());
        // Once the lock is gone the removal goes through, key and all.
        QVERIFY(m_dao->remove(setting, true));
        QVERIFY(storedKey(setting.id()).isEmpty());
    }

    void modeUpdateReportsWhetherTheRowChanged()
    {
        const SyncSetting setting = added("S-A", "/a/", 2);
        QVERIFY(m_dao->updateMode(setting.id(), 1));
        QCOMPARE(m_dao->getSetting(setting.id()).mode(), 1);
        // No such row: nothing changed, so no success.
        QVERIFY(!m_dao->updateMode(4242, 0));
        {
            // A writer locked out: the commit fails and the stored mode stands.
            ReadLock lock;
            QVERIFY(!m_dao->updateMode(setting.id(), 0));
        }
        QCOMPARE(m_dao->getSetting(setting.id()).mode(), 1);
    }

    // The signal follows a change of the stored value, not the call: RemoteExists on a new setting
    // gives 0 signals, the first RemoteDeleted 1, and the repeated one still 1.
    void remoteStateChangesAreSignalledOnce()
    {
        const SyncSetting setting = added("S-A", "/a/");
        QSignalSpy spy(m_dao.get(), &SyncSettingsDao::remoteStateChanged);
        m_dao->updateRemoteState(setting.id(), SyncSetting::RemoteExists);
        QCOMPARE(spy.count(), 0);
        m_dao->updateRemoteState(setting.id(), SyncSetting::RemoteDeleted);
        QCOMPARE(spy.count(), 1);
        m_dao->updateRemoteState(setting.id(), SyncSetting::RemoteDeleted);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(m_dao->getSetting(setting.id()).remoteState(), int(SyncSetting::RemoteDeleted));
    }

    void singleColumnUpdates()
    {
        const SyncSetting setting = added("S-A", "/a/", 2);
        QSignalSpy changed(m_dao.get(), &SyncSettingsDao::settingChanged);
        m_dao->updateMode(setting.id(), 1);
        m_dao->updateRootFolderId(setting.id(), "R-NEW");
        m_dao->setIvListWarningShown(setting.id(), true);
        QVERIFY(m_dao->updateLocalDir(setting, "C:\\Data\\Team"));
        // Four updates have run by now and only updateLocalDir() has emitted settingChanged.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<SyncSetting>().localDir(), QStringLiteral("C:\\Data\\Team"));
        SyncSetting plain = setting;
        plain.setEncryptionValue(0);
        QVERIFY(m_dao->updateLocalEncryption(plain));
        QCOMPARE(changed.count(), 2);
        const SyncSetting loaded = m_dao->getSetting(setting.id());
        QCOMPARE(loaded.mode(), 1);
        QCOMPARE(loaded.rootFolderId(), QStringLiteral("R-NEW"));
        QVERIFY(loaded.ivListWarningShown());
        m_dao->setIvListWarningShown(setting.id(), false);
        QVERIFY(!m_dao->getSetting(setting.id()).ivListWarningShown());
        // The signal carried the path as it was passed in, while the stored one gained a closing
        // "/". The backslashes of this drive path are kept.
        QCOMPARE(loaded.localDir(), QStringLiteral("C:\\Data\\Team/"));
        QCOMPARE(loaded.encryption(), 0);
    }

    void firstFullListDropsKeysOfVanishedSettings()
    {
        const SyncSetting kept = added("S-A", "/a/", 2);
        UserCredUtil().setEncryptionKey(kept.id() + 100, QByteArray(32, 'x'));
        // The cleanup runs once per process and an earlier test may have used it up by calling
        // getAllSettings(), so it is armed again.
        SyncSettingsDao::rearmKeyCleanup();
        m_dao->getAllSettings();
        QVERIFY(UserCredUtil().getEncryptionKey(kept.id() + 100).isEmpty());
        QCOMPARE(storedKey(kept.id()), kept.aesKey());
        // Only once per process.
        UserCredUtil().setEncryptionKey(kept.id() + 101, QByteArray(32, 'y'));
        m_dao->getAllSettings();
        QCOMPARE(UserCredUtil().getEncryptionKey(kept.id() + 101), QByteArray(32, 'y'));
        // This key survived the second listing and lies outside the database that init() replaces,
        // so it is removed by hand.
        UserCredUtil().removeEncryptionKey(kept.id() + 101);
    }

    // A missing key does not make the setting vanish: it loads with its id, and hasValidAESKey()
    // is what tells the caller.
    void encryptedSettingWithoutStoredKeyLoadsWithEmptyKey()
    {
        const SyncSetting setting = added("S-A", "/a/", 2);
        UserCredUtil().removeEncryptionKey(setting.id());
        const SyncSetting loaded = m_dao->getSetting(setting.id());
        QCOMPARE(loaded.id(), setting.id());
        QVERIFY(!loaded.hasValidAESKey());
    }
};

QTEST_GUILESS_MAIN(TestSyncSettingsDao)
#include "tst_syncsettingsdao.moc"
