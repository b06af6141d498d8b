/*
 * Runs DravoDBcleaner against a fresh database, the key and settings stores and fakes for its
 * peers, and checks what one reset removes and what it leaves. Before each test two users get the
 * same set of rows, keys, saved login and folder. alice signs in last, so a reset hits her, and
 * bob's data shows whether it reached too far. A test presets the answers of the fakes, calls the
 * cleaner, then compares the tables, the stores and what the fakes recorded. The order of steps
 * inside a reset is read from values the fakes note at the moment they are called.
 */
#include <QtTest>

#include "StoreTestSupport.h"

#include "DravoDBcleaner.h"
#include "IFolderIconOverlay.h"
#include "IForcedLogout.h"
#include "ILocalDataRemover.h"
#include "IResetConfirmationDialog.h"
#include "ISyncScheduler.h"
#include "SyncSettingsDao.h"
#include "UserCredUtil.h"

#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace StoreTestSupport;

namespace {

// exec() returns at once with a fixed answer, so no user or event loop is needed. The hook runs
// inside exec(), in the time a real dialog would be open and could let a further request in.
class AnsweringDialog : public IResetConfirmationDialog
{
public:
    AnsweringDialog(int answer, bool deleteFiles, std::function<void()> whileOpen)
        : m_answer(answer), m_deleteFiles(deleteFiles), m_whileOpen(std::move(whileOpen))
    {
    }
    int exec() override
    {
        // Runs before the answer is given, while the caller still waits. Calling an empty
        // std::function would throw, hence the check.
        if (m_whileOpen) {
            m_whileOpen();
        }
        return m_answer;
    }
    bool isDeleteLocalDataChecked() const override { return m_deleteFiles; }

private:
    int m_answer;
    bool m_deleteFiles;
    std::function<void()> m_whileOpen;
};

// create() copies the current answers into the new dialog, so a test has to set them before it
// calls the cleaner. The dialog is handed out as a plain pointer and not kept here; just the
// number made is counted.
class AnsweringDialogs : public IResetConfirmationDialogFactory
{
public:
    IResetConfirmationDialog *create(QWidget *) override
    {
        ++created;
        return new AnsweringDialog(answer, deleteFiles, whileOpen);
    }
    void showKeptFiles(QWidget *, const QStringList &files) override
    {
        // One entry per notice, holding that notice's whole list, so the outer size tells how
        // often it was shown.
        shownKept.append(files);
        // Gives the order of notice and logout: 1 means the logout came first, 0 that it was still
        // to come, -1 that the test set no counter to look at.
        logoutsWhenShown = logouts ? *logouts : -1;
    }
    void showResetRefused(QWidget *) override { ++refusalsShown; }
    // 1 confirms the reset and 0 declines it, like QDialog::Accepted and QDialog::Rejected.
    int answer = 1;
    int refusalsShown = 0;
    QList<QStringList> shownKept;
    const int *logouts = nullptr;
    int logoutsWhenShown = -1;
    bool deleteFiles = false;
    std::function<void()> whileOpen;
    int created = 0;
};

// Notes at each call how many settings the database still gave, because the order of decrypting,
// asking for paths and deleting rows cannot be seen in the end state. Neither decrypting nor
// asking touches the disk; removeLocalData does, and deletes whole folders.
class FolderRemover : public ILocalDataRemover
{
public:
    bool decryptCopiesWithUnheldFiles(DravoDatabase *database, QWidget *) override
    {
        calls << QStringLiteral("decrypt");
        // 0 here would mean that the settings were gone before the safes could be decrypted.
        settingsWhenDecrypting = SyncSettingsDao(database).getSettings().size();
        return decrypts;
    }
    LocalCopies getPaths(DravoDatabase *database, bool includeNonEncrypted) override
    {
        calls << QStringLiteral("getPaths");
        SyncSettingsDao settings(database);
        settingsWhenAsked = settings.getSettings().size();
        askedForNonEncrypted = includeNonEncrypted;
        LocalCopies copies;
        for (const QString &path : std::as_const(paths))
            copies << LocalCopy{path, true, {}};
        return copies;
    }
    QStringList removeLocalData(const LocalCopies &copies) override
    {
        // The answer is the preset list, whatever was deleted, so a test can name kept files that
        // did not exist.
        for (const LocalCopy &copy : copies) {
            QDir(copy.folder).removeRecursively();
        }
        return kept;
    }
    QStringList paths;
    // What the removal answers as left in place.
    QStringList kept;
    // -1 tells a call that did not come from one that found no settings.
    int settingsWhenAsked = -1;
    bool askedForNonEncrypted = false;
    // Whether the safes that hold what the service does not could be decrypted.
    bool decrypts = true;
    int settingsWhenDecrypting = -1;
    QStringList calls;
};

// One object plays three peers, so a test finds the starts, stops, logouts and removed icons of a
// reset in one place. It records and does nothing else.
class Recorder : public ISyncScheduler, public IForcedLogout, public IFolderIconOverlay
{
public:
    // Keeps the flag, not just a count, so that a restart after a refused reset can be told from a
    // first login.
    void loggedIn(bool firstTime) override { starts << firstTime; }
    void loggedOut() override { ++stops; }
    void forceLogout() override { ++logouts; }
    void addOverlay(const SyncSetting &) override {}
    void removeOverlay(const SyncSetting &setting) override { overlaysRemoved << setting.id(); }
    QList<bool> starts;
    int stops = 0;
    int logouts = 0;
    QList<int> overlaysRemoved;
};

} // namespace

class TestDravoDBcleaner : public QObject
{
    Q_OBJECT
private:
    // Declared before the cleaner, which gets a plain pointer to it, so that the cleaner is
    // destroyed first.
    std::unique_ptr<DravoDatabase> m_database;
    std::unique_ptr<DravoDBcleaner> m_cleaner;
    AnsweringDialogs m_dialogs;
    FolderRemover m_remover;
    Recorder m_recorder;
    // One directory serves the whole run; the folders in it are made again before each test, as a
    // reset with files deletes them.
    QTemporaryDir m_folders;
    qint64 m_alice = 0;
    qint64 m_bob = 0;
    int m_aliceSetting = 0;
    int m_bobSetting = 0;

    // A safe, an encrypted sync setting with objects and a run with a step, all of the user.
    int addUserData(qint64 userId, const QString &safeId)
    {
        QSqlQuery query(connection());
        query.prepare("insert into file_safe (user_id, safe_id, safe_name) values (:u, :s, :s)");
        query.bindValue(":u", userId);
        query.bindValue(":s", safeId);
        query.exec();
        // Read before the query is used again, since the id belongs to its latest insert.
        const qint64 safe = query.lastInsertId().toLongLong();
        query.prepare("insert into sync_setting (file_safe_id, local_dir, encryption, mode) values (:f, :d, 2, 0)");
        query.bindValue(":f", safe);
        query.bindValue(":d", m_folders.filePath(safeId) + "/");
        query.exec();
        const int setting = query.lastInsertId().toInt();
        // The fill byte follows the setting id, so the keys of two settings differ: setting 1 gets
        // 32 times 'b', setting 2 gets 32 times 'c'.
        UserCredUtil().setEncryptionKey(setting, QByteArray(32, char('a' + setting)));
        run(QStringLiteral("insert into fs_object (setting_id, path) values (%1, 'a'), (%1, 'b')").arg(setting));
        query.prepare("insert into sync_history (user_id, state) values (:u, 3)");
        query.bindValue(":u", userId);
        query.exec();
        run(QStringLiteral("insert into sync_history_object (sync_history_id) values (%1)")
                .arg(query.lastInsertId().toLongLong()));
        UserCredUtil().setDatabaseKey(static_cast<int>(userId), QByteArray(32, 'k'));
        QDir().mkpath(m_folders.filePath(safeId));
        return setting;
    }

    // Adds up the user's rows in six tables; settings, objects and history steps are reached by
    // joins from the safe or run they hang on. After addUserData that is 1 safe, 1 setting, 2
    // objects, 1 run, 1 step and the user row itself, together 7.
    static int rowsOf(qint64 userId)
    {
        return count(QStringLiteral("select (select count(*) from file_safe where user_id = %1) + (select count(*) "
                                    "from sync_setting s join file_safe f on f.id = s.file_safe_id where f.user_id = "
                                    "%1) + (select count(*) from fs_object o join sync_setting s on s.id = "
                                    "o.setting_id join file_safe f on f.id = s.file_safe_id where f.user_id = %1) + "
                                    "(select count(*) from sync_history where user_id = %1) + (select count(*) from "
                                    "sync_history_object o join sync_history h on h.id = o.sync_history_id where "
                                    "h.user_id = %1) + (select count(*) from user where id = %1)")
                         .arg(userId));
    }

private slots:
    void initTestCase()
    {
        createClientConfig(QStringLiteral("kelvara-tst-dravodbcleaner"));
        QVERIFY(m_folders.isValid());
    }

    void init()
    {
        m_database = openFreshDatabase();
        QVERIFY(m_database);
        // alice has to log in after bob: a reset acts on the signed-in user, and the tests expect
        // that to be her.
        m_bob = logIn(m_database.get(), "bob");
        m_alice = logIn(m_database.get(), "alice");
        m_aliceSetting = addUserData(m_alice, "alice-safe");
        m_bobSetting = addUserData(m_bob, "bob-safe");
        UserCredUtil().storePassword("PROD", "alice", "secret-a");
        UserCredUtil().storePassword("PROD", "bob", "secret-b");
        QSettings().setValue("app/sync_interval_minutes", 5);
        // Assigning fresh values clears the answers, hooks and counts of the previous test but
        // keeps the addresses of the members, which the peers below point to.
        m_dialogs = AnsweringDialogs();
        m_remover = FolderRemover();
        m_recorder = Recorder();
        CleanerPeers peers;
        peers.logout = &m_recorder;
        peers.syncScheduler = &m_recorder;
        peers.iconOverlay = &m_recorder;
        peers.localDataRemover = &m_remover;
        peers.confirmationDialogs = &m_dialogs;
        m_cleaner = std::make_unique<DravoDBcleaner>(m_database.get(), peers);
        // Without this check a later count of 0 could also come from rows that were not written.
        QCOMPARE(rowsOf(m_alice), 7);
    }

    void cleanup()
    {
        // The cleaner goes before the database it points to, and the connection is dropped when
        // neither is left to use it.
        m_cleaner.reset();
        m_database.reset();
        dropConnection();
    }

    void resetRemovesExactlyOneUsersData()
    {
        QSignalSpy wiped(m_cleaner.get(), &DravoDBcleaner::settingsWiped);
        m_cleaner->on_forgetCredentials();
        QCOMPARE(rowsOf(m_alice), 0);
        QCOMPARE(rowsOf(m_bob), 7);
        QCOMPARE(UserCredUtil().getEncryptionKey(m_aliceSetting), QByteArray());
        QCOMPARE(UserCredUtil().getDatabaseKey(int(m_alice)), QByteArray());
        QVERIFY(UserCredUtil().retrievePassword("PROD", "alice").isEmpty());
        QCOMPARE(UserCredUtil().getEncryptionKey(m_bobSetting).size(), 32);
        QCOMPARE(UserCredUtil().getDatabaseKey(int(m_bob)).size(), 32);
        QCOMPARE(UserCredUtil().retrievePassword("PROD", "bob"), QStringLiteral("secret-b"));
        // The application settings are not kept per user, so they go as a whole although bob's
        // account stays.
        QVERIFY(QSettings().allKeys().isEmpty());
        QCOMPARE(wiped.count(), 1);
        QCOMPARE(m_recorder.stops, 1);
        QCOMPARE(m_recorder.logouts, 1);
        // Without file deletion every folder stays and every folder icon goes.
        QVERIFY(QDir(m_folders.filePath("alice-safe")).exists());
        QCOMPARE(m_recorder.overlaysRemoved.size(), 2);
    }

    void resetWithFilesDeletesFoldersAfterTheRows()
    {
        m_dialogs.deleteFiles = true;
        m_remover.paths = {m_folders.filePath("alice-safe")};
        m_cleaner->on_forgetCredentials();
        // Two settings are stored, one per user; 1 shows that the paths were asked for while
        // alice's row was still there, and that bob's was not counted.
        QCOMPARE(m_remover.settingsWhenAsked, 1);
        QVERIFY(m_remover.askedForNonEncrypted);
        QVERIFY(!QDir(m_folders.filePath("alice-safe")).exists());
        QVERIFY(QDir(m_folders.filePath("bob-safe")).exists());
        QCOMPARE(rowsOf(m_alice), 0);
        // With the folders deleted no icon is taken off one by one, unlike in a reset that leaves
        // the folders.
        QVERIFY(m_recorder.overlaysRemoved.isEmpty());
    }

    void resetWithFilesDecryptsFirstWhileTheSettingsAreStored()
    {
        m_dialogs.deleteFiles = true;
        m_remover.paths = {m_folders.filePath("alice-safe")};
        m_cleaner->on_forgetCredentials();
        // The whole list is compared, so an extra or repeated call would fail as well. Decrypting
        // comes first because the paths lead straight to deletion.
        QCOMPARE(m_remover.calls, (QStringList{QStringLiteral("decrypt"), QStringLiteral("getPaths")}));
        QCOMPARE(m_remover.settingsWhenDecrypting, 1);
        QCOMPARE(rowsOf(m_alice), 0);
        QCOMPARE(m_dialogs.refusalsShown, 0);
        QVERIFY(m_recorder.starts.isEmpty());
        QCOMPARE(m_recorder.logouts, 1);
    }

    void resetWithoutFilesDecryptsNothing()
    {
        m_cleaner->on_forgetCredentials();
        QCOMPARE(m_remover.calls, QStringList());
        QCOMPARE(rowsOf(m_alice), 0);
    }

    void aFailedDecryptionResetsNothingAndTheSyncGoesOn()
    {
        m_dialogs.deleteFiles = true;
        m_remover.paths = {m_folders.filePath("alice-safe")};
        m_remover.decrypts = false;
        QSignalSpy wiped(m_cleaner.get(), &DravoDBcleaner::settingsWiped);
        // Besides hiding the expected warning, ignoreMessage fails the test if the warning does
        // not come.
        QTest::ignoreMessage(QtWarningMsg, "DravoDBcleaner::resetSignedInUser: not reset, a safe could not be "
                                           "decrypted");
        m_cleaner->on_forgetCredentials();
        // The paths were not even asked for: the reset ends at the failed decryption, before
        // anything is deleted.
        QCOMPARE(m_remover.calls, QStringList{QStringLiteral("decrypt")});
        QCOMPARE(m_dialogs.refusalsShown, 1);
        QVERIFY(m_dialogs.shownKept.isEmpty());
        // Rows, folder, settings, saved login and keys as they were; stopped for the check, the sync runs again.
        QCOMPARE(rowsOf(m_alice), 7);
        QVERIFY(QDir(m_folders.filePath("alice-safe")).exists());
        QCOMPARE(QSettings().value("app/sync_interval_minutes").toInt(), 5);
        QCOMPARE(wiped.count(), 0);
        QCOMPARE(UserCredUtil().retrievePassword("PROD", "alice"), QStringLiteral("secret-a"));
        QCOMPARE(UserCredUtil().getEncryptionKey(m_aliceSetting).size(), 32);
        QCOMPARE(UserCredUtil().getDatabaseKey(int(m_alice)).size(), 32);
        QCOMPARE(m_recorder.logouts, 0);
        QCOMPARE(m_recorder.stops, 1);
        QCOMPARE(m_recorder.starts, QList<bool>{false});
        QVERIFY(m_recorder.overlaysRemoved.isEmpty());
    }

    void keptFilesAreShownOnceTheResetIsDone()
    {
        m_dialogs.deleteFiles = true;
        m_remover.paths = {m_folders.filePath("alice-safe")};
        m_remover.kept = {m_folders.filePath("alice-safe/new.txt"), m_folders.filePath("alice-safe/desktop.ini")};
        // Lets the notice read the recorder's logout count at the moment it is shown.
        m_dialogs.logouts = &m_recorder.logouts;
        m_cleaner->on_forgetCredentials();
        QCOMPARE(m_dialogs.shownKept, QList<QStringList>{m_remover.kept});
        QCOMPARE(m_cleaner->keptFiles(), m_remover.kept);
        // The closing notice: the rows, settings and login are gone by then.
        QCOMPARE(m_dialogs.logoutsWhenShown, 1);
        QCOMPARE(rowsOf(m_alice), 0);
    }

    void nothingKeptShowsNoNotice_data()
    {
        QTest::addColumn<bool>("deleteFiles");
        QTest::newRow("files kept by choice") << false;
        // Files are deleted here, but the preset list of kept files is empty, so there is nothing
        // to report.
        QTest::newRow("every file held") << true;
    }

    void nothingKeptShowsNoNotice()
    {
        QFETCH(bool, deleteFiles);
        m_dialogs.deleteFiles = deleteFiles;
        m_remover.paths = {m_folders.filePath("alice-safe")};
        m_cleaner->on_forgetCredentials();
        QCOMPARE(rowsOf(m_alice), 0);
        QVERIFY(m_dialogs.shownKept.isEmpty());
        QVERIFY(m_cleaner->keptFiles().isEmpty());
    }

    void declinedResetChangesNothing()
    {
        m_dialogs.answer = 0;
        m_cleaner->on_forgetCredentials();
        QCOMPARE(rowsOf(m_alice), 7);
        QCOMPARE(QSettings().value("app/sync_interval_minutes").toInt(), 5);
        QCOMPARE(UserCredUtil().retrievePassword("PROD", "alice"), QStringLiteral("secret-a"));
        QCOMPARE(m_recorder.logouts, 0);
    }

    // The hook asks for a reset again from inside exec(). If the cleaner did not turn that request
    // away, each new dialog would run the same hook and open another without end.
    void secondRequestWhileAskingShowsNoSecondDialog()
    {
        m_dialogs.answer = 0;
        m_dialogs.whileOpen = [this] { m_cleaner->on_forgetCredentials(); };
        m_cleaner->on_forgetCredentials();
        QCOMPARE(m_dialogs.created, 1);
    }

    void failedStatementKeepsRowsFilesAndKeys()
    {
        // Makes one statement of the cleanup fail on a missing table. The next test opens a fresh
        // database, so the name need not be put back.
        QVERIFY(run("ALTER TABLE sync_history RENAME TO sync_history_elsewhere"));
        m_dialogs.deleteFiles = true;
        m_remover.paths = {m_folders.filePath("alice-safe")};
        QSignalSpy failed(m_cleaner.get(), &DravoDBcleaner::forgetCredentialsFailed);
        m_cleaner->on_forgetCredentials();
        QCOMPARE(failed.count(), 1);
        // rowsOf() reads sync_history and cannot be used while that table is renamed, so the safe
        // and its two objects are counted directly.
        QCOMPARE(count(QStringLiteral("select count(*) from file_safe where user_id = %1").arg(m_alice)), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from fs_object where setting_id = %1").arg(m_aliceSetting)), 2);
        QVERIFY(QDir(m_folders.filePath("alice-safe")).exists());
        // Settings and the saved login go all the same; the keys stay with the rows.
        QVERIFY(QSettings().allKeys().isEmpty());
        QVERIFY(UserCredUtil().retrievePassword("PROD", "alice").isEmpty());
        QCOMPARE(UserCredUtil().getEncryptionKey(m_aliceSetting).size(), 32);
        QCOMPARE(UserCredUtil().getDatabaseKey(int(m_alice)).size(), 32);
        QCOMPARE(m_recorder.logouts, 1);
    }

    // carol has a user row but no safe, setting or run, so the cleanup must succeed with nothing
    // to delete in the other tables.
    void userWithoutDataLosesItsRow()
    {
        const qint64 carol = logIn(m_database.get(), "carol");
        QVERIFY(m_cleaner->doCleanup(carol, false, false));
        QCOMPARE(count(QStringLiteral("select count(*) from user where id = %1").arg(carol)), 0);
        QCOMPARE(rowsOf(m_alice), 7);
    }

    // Calls the steps one by one instead of through on_forgetCredentials(): stop once, clean each
    // user, wipe the settings, then the keys. When wipeKeychain() runs, the rows of both users are
    // gone, so setting ids can no longer be looked up there, and still no key may remain.
    void uninstallerOrderRemovesKeysOfEveryCleanedUser()
    {
        m_cleaner->stopSynchronisation();
        QVERIFY(m_cleaner->doCleanup(m_alice, false, false));
        QVERIFY(m_cleaner->doCleanup(m_bob, false, false));
        m_cleaner->wipeQSettings();
        m_cleaner->wipeKeychain(int(m_alice), "alice", "PROD", true);
        m_cleaner->wipeKeychain(int(m_bob), "bob", "PROD", true);
        // doCleanup() does not stop the sync itself; two cleanups after one stop leave the count
        // at 1.
        QCOMPARE(m_recorder.stops, 1);
        QCOMPARE(count("select count(*) from user"), 0);
        QCOMPARE(UserCredUtil().getEncryptionKey(m_aliceSetting), QByteArray());
        QCOMPARE(UserCredUtil().getEncryptionKey(m_bobSetting), QByteArray());
        QCOMPARE(UserCredUtil().getDatabaseKey(int(m_bob)), QByteArray());
    }
};

// Starts a QCoreApplication without a GUI, which is enough because the fakes open no windows.
QTEST_GUILESS_MAIN(TestDravoDBcleaner)
#include "tst_dravodbcleaner.moc"
