// The removal of a user's local copies during a reset: which folders are listed, with what the service holds of
// each, while the settings are still stored; that the removal deletes only within those, whatever links, siblings
// or odd paths the settings hold; and that of a synced folder only the files the service holds go.
#include "DatabaseTestSupport.h"
#include "FileObjectDao.h"
#include "FileSafeDao.h"
#include "FileUtil.h"
#include "HeldFilesRemover.h"
#include "LocalDataRemover.h"
#include "LocalFolderSupport.h"
#include "NoDaemonDriverManager.h"
#include "NoFollowFolder.h"
#include "StoreTestSupport.h"
#include "SyncSettingsDao.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace StoreTestSupport;
using namespace LocalFolderSupport;

namespace {

// A drive control whose daemons report a storage folder of the test's choice and count their stops.
class RecordingDrives : public NoDaemonDriverManager
{
public:
    // A folder without an entry gives an empty string, which is how the tests play a drive that is
    // not running.
    QString getStorageFolder(const SyncSetting &setting) override { return reportedStorage.value(setting.localDir()); }
    // Keeps the order and number of the calls, so a test can tell which settings had their drive
    // stopped.
    void removeSetting(const SyncSetting &setting) override { removed << setting.localDir(); }
    bool allProcessesStable() override { return true; }

    QHash<QString, QString> reportedStorage;
    QStringList removed;
};

// Keeps the order of the copies, since the tests also check that a storage folder comes before its
// local folder.
QStringList foldersOf(const LocalCopies &copies)
{
    QStringList folders;
    for (const LocalCopy &copy : copies)
        folders << copy.folder;
    return folders;
}

// Each folder to be removed whole, as the storage folder of an encrypted copy is.
LocalCopies wholeCopies(const QStringList &folders)
{
    LocalCopies copies;
    for (const QString &folder : folders)
        copies << LocalCopy{folder, true, {}};
    // The list of synced objects stays empty, as a folder that goes whole is not compared with
    // stored files.
    return copies;
}

} // namespace

// Sets up real folders in a temporary directory and matching records in a fresh database, lets
// getPaths list the copies and removeCopies delete them, then compares what is left. Settings and
// file records have to be stored before getPaths is called, because the removal works from the
// returned list and no longer from the database.
class TestLocalDataRemover : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<DravoDatabase> m_database;
    QTemporaryDir m_base;
    QString m_home;
    QByteArray m_realHome;

    void addSetting(const QString &safeId, const QString &localDir, bool encrypted)
    {
        QVERIFY(addSyncSetting(m_database.get(), safeId, localDir, encrypted));
    }

    QString under(const QString &relative) const { return m_base.filePath(relative); }

    // The marker text keeps a file that is missing or cannot be opened apart from one that is
    // empty.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // Reads the setting back from the database, because the file records are stored for a setting
    // that has its id. The path must match the stored one exactly, including the trailing
    // separator; without a match a default setting is returned.
    SyncSetting storedSetting(const QString &localDir) const
    {
        for (const SyncSetting &setting : SyncSettingsDao(m_database.get()).getSettings()) {
            if (setting.localDir() == localDir)
                return setting;
        }
        return SyncSetting();
    }

    // Writes the file and stores it for the setting as a sync leaves a file it uploaded or downloaded: its size,
    // modification time and checksum, with an object id.
    void writeSynced(const SyncSetting &setting, const QString &relativePath, const QByteArray &content)
    {
        // Joined without a separator, so the setting's local folder has to end with one.
        const QString path = setting.localDir() + relativePath;
        QVERIFY(writeFile(path, content));
        // The time is read back from the file just written, so that the record and the disk agree.
        storeAs(setting, relativePath, content, QFileInfo(path).lastModified());
    }

    // Stores a record without touching the disk. Passing content or a time that differs from the
    // file's makes a file that was changed after its sync.
    void storeAs(const SyncSetting &setting, const QString &relativePath, const QByteArray &content,
                 const QDateTime &mtime)
    {
        // Computed from the content passed in, not from the file on disk, which is what lets the
        // two differ.
        const QString checksum =
            QStringLiteral("sha256:") +
            QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
        FileObjectDao(m_database.get())
            .store(FsObject(QStringLiteral("O-") + relativePath, relativePath, content.size(), mtime, mtime, QString(),
                            FsObject::typeFile, checksum, QString()),
                   QString(), setting);
    }

    // A synced folder whose every file the service holds: one at the top, one in a subfolder.
    SyncSetting addHeldTeam(const QString &team)
    {
        addSetting(QStringLiteral("S-TEAM"), team, false);
        const SyncSetting setting = storedSetting(team);
        writeSynced(setting, QStringLiteral("report.txt"), "report");
        storeFolder(setting, QStringLiteral("deep"));
        writeSynced(setting, QStringLiteral("deep/notes.txt"), "notes");
        return setting;
    }

    // Adds the record alone; the folder on disk has to be made separately, for instance by writing
    // a file into it. The prefix keeps a folder's object id apart from a file's.
    void storeFolder(const SyncSetting &setting, const QString &relativePath)
    {
        FileObjectDao(m_database.get())
            .store(FsObject(QStringLiteral("D-") + relativePath, relativePath, 0, QDateTime(), QDateTime(), QString(),
                            FsObject::typeDir, QString(), QString()),
                   QString(), setting);
    }

private slots:
    void initTestCase()
    {
        createClientConfig(QStringLiteral("kelvara-tst-localdataremover"));
        QVERIFY(m_base.isValid());
        // The home folder of this run is one of the test's own, so that a refusal that failed could cost
        // nothing but the test's files.
        m_realHome = qgetenv("HOME");
        m_home = under(QStringLiteral("home/user"));
        QVERIFY(QDir().mkpath(m_home));
        qputenv("HOME", QFile::encodeName(m_home));
        // Confirms that Qt takes the home folder from the changed variable. Otherwise the tests
        // that list the home folder for removal would be dealing with the real one.
        QCOMPARE(QDir::homePath(), m_home);
    }

    // Puts back the value saved in initTestCase once the last test is done.
    void cleanupTestCase() { qputenv("HOME", m_realHome); }

    void init()
    {
        // Each test starts from an empty disk of its own.
        QVERIFY(QDir(m_home + QStringLiteral("/Safes")).removeRecursively());
        // Removes the link itself and not the disk it leads to. The result is not checked, because
        // the link is there only after the test that relinks a parent folder.
        QFile::remove(m_home + QStringLiteral("/link"));
        for (const char *folder : {"outside", "disk-a", "disk-b"})
            QVERIFY(QDir(under(QLatin1String(folder))).removeRecursively());
        m_database = openFreshDatabase();
        QVERIFY(m_database);
        // Stored objects are read and written under the user's key, as after a login.
        QVERIFY(useFreshKey(logIn(m_database.get(), QStringLiteral("alice"))));
    }

    void cleanup()
    {
        // The database object is released first, so that it does not outlive the connection it was
        // opened on.
        m_database.reset();
        dropConnection();
    }

    void listsStorageFolderThenLocalFolder_data()
    {
        QTest::addColumn<bool>("includeNonEncrypted");
        QTest::addColumn<QStringList>("expected");
        // The encrypted setting yields two entries, its storage folder directly before its local
        // folder, while the plain setting yields one.
        QTest::newRow("all settings") << true << QStringList{"/data/Plain/", "/data/.Vault-encrypted/", "/data/Vault/"};
        QTest::newRow("encrypted only") << false << QStringList{"/data/.Vault-encrypted/", "/data/Vault/"};
    }

    void listsStorageFolderThenLocalFolder()
    {
        QFETCH(bool, includeNonEncrypted);
        QFETCH(QStringList, expected);
        addSetting(QStringLiteral("S-PLAIN"), QStringLiteral("/data/Plain/"), false);
        addSetting(QStringLiteral("S-VAULT"), QStringLiteral("/data/Vault/"), true);
        RecordingDrives drives;
        drives.reportedStorage.insert(QStringLiteral("/data/Vault/"), QStringLiteral("/data/.Vault-encrypted/"));

        LocalDataRemover remover(&drives);
        const LocalCopies copies = remover.getPaths(m_database.get(), includeNonEncrypted);
        QCOMPARE(foldersOf(copies), expected);
        // The storage folder goes whole, a synced folder only in what the service holds.
        for (const LocalCopy &copy : copies)
            QCOMPARE(copy.whole, copy.folder == QLatin1String("/data/.Vault-encrypted/"));
        // Only the encrypted setting's drive is stopped, before the list is handed back.
        QCOMPARE(drives.removed, QStringList{"/data/Vault/"});
    }

    void storageFolderWithoutADriveIsTheSettingsOwn()
    {
        // After a failed login no drive runs; the encrypted copy must still be listed for deletion.
        addSetting(QStringLiteral("S-VAULT"), QStringLiteral("/data/Vault/"), true);
        // No storage folder is reported here, so the listed one has to be derived from the
        // setting: /data/Vault/ gives /data/.Vault-encrypted/ beside it.
        RecordingDrives drives;
        LocalDataRemover remover(&drives);
        const QStringList paths = foldersOf(remover.getPaths(m_database.get(), false));
        QCOMPARE(paths, (QStringList{"/data/.Vault-encrypted/", "/data/Vault/"}));
    }

    void storageFolderNotTheSettingsOwnIsLeftOut()
    {
        addSetting(QStringLiteral("S-VAULT"), QStringLiteral("/data/Vault/"), true);
        RecordingDrives drives;
        // The reported folder is the parent of the vault. As storage folders are removed whole,
        // accepting it would take everything else in /data/ along.
        drives.reportedStorage.insert(QStringLiteral("/data/Vault/"), QStringLiteral("/data/"));
        LocalDataRemover remover(&drives);
        // QtTest fails the test if an expected message does not appear, so this also checks that
        // the omission is logged.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("not the setting's own"));
        QCOMPARE(foldersOf(remover.getPaths(m_database.get(), false)), QStringList{"/data/Vault/"});
    }

    void refusesPathsThatReachBeyondAFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("relative") << "Team"
                                  << "a relative path";
        QTest::newRow("root") << "/"
                              << "the root folder";
        // Repeated separators must not hide the root folder from the check.
        QTest::newRow("root written twice") << "//"
                                            << "the root folder";
        QTest::newRow("home") << "HOME"
                              << "the home folder or above it";
        QTest::newRow("home with a separator") << "HOME/"
                                               << "the home folder or above it";
        // The parent holds the home folder, so removing it would remove the home folder as well.
        QTest::newRow("above home") << "HOME/.."
                                    << "the home folder or above it";
        // The last part of the test's home path is "user", so going up and down again ends in the
        // home folder. A plain comparison of the strings would miss it.
        QTest::newRow("home by a detour") << "HOME/../user"
                                          << "the home folder or above it";
        // An empty text means that the path is not refused.
        QTest::newRow("a folder in home") << "HOME/Safes/Team"
                                          << "";
    }

    void refusesPathsThatReachBeyondAFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, refusal);
        // The rows write HOME for the run's own home folder, so "HOME/.." becomes the path of its
        // parent. Rows without the word stay as they are.
        path.replace(QStringLiteral("HOME"), m_home);
        // The wording is compared exactly, since the same text ends the messages that removeCopies
        // logs.
        QCOMPARE(LocalDataRemover::refusalOf(path), refusal);
    }

    void removesExactlyTheListedFolders()
    {
        // Two synced folders side by side with one that is not listed, a link out of a synced folder, a
        // setting folder that is itself a link, the home folder and a relative path in the list.
        const QString safes = m_home + QStringLiteral("/Safes");
        const QString outside = under(QStringLiteral("outside"));
        QVERIFY(writeFile(safes + QStringLiteral("/Team/report.txt"), "report"));
        QVERIFY(writeFile(safes + QStringLiteral("/Team/deep/er/notes.txt"), "notes"));
        QVERIFY(writeFile(safes + QStringLiteral("/.Vault-encrypted/1"), "cipher"));
        QVERIFY(writeFile(safes + QStringLiteral("/Vault/plain.txt"), "plain"));
        // The name starts with that of the listed folder Team, so a removal that matched by prefix
        // would take this one too.
        QVERIFY(writeFile(safes + QStringLiteral("/Team2/kept.txt"), "kept"));
        QVERIFY(writeFile(outside + QStringLiteral("/precious/file.txt"), "precious"));
        QVERIFY(writeFile(m_home + QStringLiteral("/.profile"), "profile"));
        // The links lie inside a folder that is removed whole. They have to go as links, without
        // the removal entering or deleting what they point to.
        QVERIFY(QFile::link(outside + QStringLiteral("/precious"), safes + QStringLiteral("/Team/deep/link")));
        QVERIFY(QFile::link(outside + QStringLiteral("/precious/file.txt"), safes + QStringLiteral("/Team/filelink")));
        // This link is itself listed for removal, unlike the two above, and has to be refused.
        QVERIFY(QFile::link(outside, safes + QStringLiteral("/Linked")));
        // Taken before the removal, to be compared with the state afterwards.
        const auto outsideBefore = manifest(outside);
        const auto team2Before = manifest(safes + QStringLiteral("/Team2"));

        QTest::ignoreMessage(QtCriticalMsg, "LocalDataRemover::removeLocalData: Refused to remove a symbolic link");
        QTest::ignoreMessage(QtCriticalMsg,
                             "LocalDataRemover::removeLocalData: Refused to remove the home folder or above it");
        QTest::ignoreMessage(QtCriticalMsg, "LocalDataRemover::removeLocalData: Refused to remove a relative path");
        QTest::ignoreMessage(QtCriticalMsg, "LocalDataRemover::removeLocalData empty path!");
        // The text has to match the logged message letter for letter, its spelling included.
        QTest::ignoreMessage(QtWarningMsg, "LocalDataRemover::removeLocalData: Local folder doen't exist");
        // The entries that are refused or missing come first, so the test also shows that they do
        // not stop the removal of the three after them. Those are given both with and without a
        // trailing separator.
        LocalDataRemover::removeCopies(
            wholeCopies({safes + QStringLiteral("/Linked"), m_home, QStringLiteral("Team2"), QString(),
                         safes + QStringLiteral("/Gone"), safes + QStringLiteral("/Team/"),
                         safes + QStringLiteral("/.Vault-encrypted/"), safes + QStringLiteral("/Vault")}));

        QVERIFY(!QFileInfo::exists(safes + QStringLiteral("/Team")));
        QVERIFY(!QFileInfo::exists(safes + QStringLiteral("/.Vault-encrypted")));
        QVERIFY(!QFileInfo::exists(safes + QStringLiteral("/Vault")));
        // Both links into this folder are gone by now, and its files must be as before.
        QCOMPARE(manifest(outside), outsideBefore);
        QCOMPARE(manifest(safes + QStringLiteral("/Team2")), team2Before);
        QVERIFY(QFileInfo(safes + QStringLiteral("/Linked")).isSymLink());
        QVERIFY(QFileInfo::exists(m_home + QStringLiteral("/.profile")));
    }

    void keepsWhatTheServiceDoesNotHold()
    {
        const QString team = m_home + QStringLiteral("/Safes/Team/");
        const QString outside = under(QStringLiteral("outside"));
        addSetting(QStringLiteral("S-TEAM"), team, false);
        const SyncSetting setting = storedSetting(team);
        // A setting that was not found would have no id, and the records below would then belong
        // to no stored setting.
        QVERIFY(setting.id());
        // Held: as synced and not touched since.
        writeSynced(setting, QStringLiteral("report.txt"), "report");
        storeFolder(setting, QStringLiteral("deep"));
        storeFolder(setting, QStringLiteral("deep/er"));
        writeSynced(setting, QStringLiteral("deep/er/notes.txt"), "notes");
        // Changed since the last sync: grown, and edited in place with its size and time kept.
        writeSynced(setting, QStringLiteral("changed.txt"), "before");
        // The content grows from 6 to 14 bytes, so the file no longer matches the size in its
        // record.
        QVERIFY(writeFile(team + QStringLiteral("changed.txt"), "after the sync"));
        // "edited" and "synced" both have six letters, and the record below takes the file's own
        // time, so just the checksum tells that the content differs.
        QVERIFY(writeFile(team + QStringLiteral("edited.txt"), "edited"));
        storeAs(setting, QStringLiteral("edited.txt"), "synced",
                QFileInfo(team + QStringLiteral("edited.txt")).lastModified());
        // Never synced: new, and names the sync leaves out.
        QVERIFY(writeFile(team + QStringLiteral("new.txt"), "new"));
        QVERIFY(writeFile(team + QStringLiteral("a:b.txt"), "colon"));
        QVERIFY(writeFile(team + QStringLiteral("desktop.ini"), "[.ShellClassInfo]"));
        // A file without content is still a file the service does not hold, so it has to stay.
        QVERIFY(writeFile(team + QStringLiteral("empty.txt"), ""));
        // Lies in a stored folder but has no record itself. It keeps "deep" in place while
        // "deep/er" can go.
        QVERIFY(writeFile(team + QStringLiteral("deep/draft.txt"), "draft"));
        // A link to a folder elsewhere: neither entered nor taken for a held file.
        QVERIFY(writeFile(outside + QStringLiteral("/precious.txt"), "precious"));
        QVERIFY(QFile::link(outside, team + QStringLiteral("link-out")));
        const auto outsideBefore = manifest(outside);

        RecordingDrives drives;
        LocalDataRemover remover(&drives);
        const LocalCopies copies = remover.getPaths(m_database.get(), true);
        QCOMPARE(copies.size(), 1);
        // Folders count as well: report.txt, deep, deep/er, deep/er/notes.txt, changed.txt and
        // edited.txt.
        QCOMPARE(copies.first().synced.size(), 6);
        // The records are deleted between listing and removal, as in a reset, so removeCopies has
        // to manage with what the list carries.
        QVERIFY(run(QStringLiteral("delete from fs_object")));
        QStringList kept = LocalDataRemover::removeCopies(copies);
        // Sorted because the order in which a folder's entries are read is not fixed; the expected
        // names below are already in sorted order.
        kept.sort();

        QStringList expected;
        for (const char *name : {"a:b.txt", "changed.txt", "deep/draft.txt", "desktop.ini", "edited.txt", "empty.txt",
                                 "link-out", "new.txt"})
            expected << team + QLatin1String(name);
        QCOMPARE(kept, expected);
        QVERIFY(!QFileInfo::exists(team + QStringLiteral("report.txt")));
        // Its one file was held, so the emptied folder goes too, although the folder above it
        // stays.
        QVERIFY(!QFileInfo::exists(team + QStringLiteral("deep/er")));
        QCOMPARE(readFile(team + QStringLiteral("changed.txt")), QByteArray("after the sync"));
        QCOMPARE(readFile(team + QStringLiteral("edited.txt")), QByteArray("edited"));
        QCOMPARE(readFile(team + QStringLiteral("deep/draft.txt")), QByteArray("draft"));
        QCOMPARE(readFile(team + QStringLiteral("a:b.txt")), QByteArray("colon"));
        QVERIFY(QFileInfo(team + QStringLiteral("empty.txt")).isFile());
        QVERIFY(QFileInfo(team + QStringLiteral("link-out")).isSymLink());
        QCOMPARE(manifest(outside), outsideBefore);
    }

    void inspectionTellsWhetherAllIsHeldAndRemovesNothing_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("allHeld");
        QTest::newRow("only held files") << "" << true;
        // Folders without files hold nothing that could be lost, so they do not change the answer,
        // even when they have no record.
        QTest::newRow("and an empty folder") << "folder" << true;
        QTest::newRow("and a changed file") << "changed" << false;
        QTest::newRow("and a new file deep down") << "new" << false;
        QTest::newRow("and an excluded name") << "excluded" << false;
        QTest::newRow("and a link") << "link" << false;
    }

    void inspectionTellsWhetherAllIsHeldAndRemovesNothing()
    {
        QFETCH(QString, extra);
        QFETCH(bool, allHeld);
        // Each row starts from the same fully held folder and adds at most one thing, so the
        // answer depends on that alone.
        const QString team = m_home + QStringLiteral("/Safes/Team/");
        const SyncSetting setting = addHeldTeam(team);
        if (extra == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(team + QStringLiteral("later/empty")));
        else if (extra == QLatin1String("changed"))
            QVERIFY(writeFile(team + QStringLiteral("report.txt"), "changed after the sync"));
        else if (extra == QLatin1String("new"))
            QVERIFY(writeFile(team + QStringLiteral("deep/draft.txt"), "draft"));
        else if (extra == QLatin1String("excluded"))
            QVERIFY(writeFile(team + QStringLiteral("desktop.ini"), "[.ShellClassInfo]"));
        else if (extra == QLatin1String("link"))
            QVERIFY(QFile::link(m_home, team + QStringLiteral("deep/link-home")));
        // Taken after the extra entry is added, so that the comparison at the end shows changes
        // made by the inspection alone.
        const auto before = manifest(team);

        bool ok = false;
        // The flag tells a failed load from a folder without records, which would both give an
        // empty hash.
        const QHash<QString, FsObject> synced = FileObjectDao(m_database.get()).load(setting, &ok);
        QVERIFY(ok);
        // The inspection works on an open descriptor, so the folder must have been opened before
        // its fd is passed on.
        const NoFollowFolder folder(team);
        QVERIFY(folder.isOpen());
        QCOMPARE(HeldFilesRemover::holdsOnlyHeld(folder.fd(), synced), allHeld);
        QCOMPARE(manifest(team), before);
    }

    void aFolderOfHeldFilesGoesWhole()
    {
        const QString team = m_home + QStringLiteral("/Safes/Team/");
        const SyncSetting setting = addHeldTeam(team);
        // A folder the sync has not seen yet holds nothing to keep.
        QVERIFY(QDir().mkpath(team + QStringLiteral("later/empty")));

        RecordingDrives drives;
        LocalDataRemover remover(&drives);
        const LocalCopies copies = remover.getPaths(m_database.get(), true);
        // The returned list names what was kept, so it has to be empty when everything in the
        // folder was held or an empty folder.
        QVERIFY(LocalDataRemover::removeCopies(copies).isEmpty());
        QVERIFY(!QFileInfo::exists(team));
        // The removal ends at the synced folder and leaves its parent, even though nothing else is
        // in it.
        QVERIFY(QFileInfo::exists(m_home + QStringLiteral("/Safes")));
    }

    void theMountPointOfAStoppedDriveKeepsItsFiles()
    {
        // Once the drive is stopped the folder no longer shows the safe: what lies there is not the service's.
        const QString vault = m_home + QStringLiteral("/Safes/Vault/");
        addSetting(QStringLiteral("S-VAULT"), vault, true);
        // No record is stored for this file, so it counts as not held and has to be kept.
        QVERIFY(writeFile(vault + QStringLiteral("stray.txt"), "stray"));
        QVERIFY(writeFile(m_home + QStringLiteral("/Safes/.Vault-encrypted/1"), "cipher"));
        RecordingDrives drives;
        LocalDataRemover remover(&drives);
        const QStringList kept = LocalDataRemover::removeCopies(remover.getPaths(m_database.get(), false));
        // The storage folder goes whole and adds nothing to the list; the stray file is reported
        // because the local folder is compared with the records.
        QCOMPARE(kept, QStringList{vault + QStringLiteral("stray.txt")});
        QVERIFY(!QFileInfo::exists(m_home + QStringLiteral("/Safes/.Vault-encrypted")));
    }

    void refusesAFolderWhoseParentWasRelinked()
    {
        // Synced as HOME/link/Team while the link led to one disk; it now leads to another, whose Team holds a
        // file never synced that has the name, size and time of one that was.
        const QString diskA = under(QStringLiteral("disk-a"));
        const QString diskB = under(QStringLiteral("disk-b"));
        QVERIFY(QDir().mkpath(diskA + QStringLiteral("/Team")));
        const QString link = m_home + QStringLiteral("/link");
        QVERIFY(QFile::link(diskA, link));
        // The setting's path runs through the link, so the same text names a folder on whichever
        // disk the link leads to at the time.
        const QString team = link + QStringLiteral("/Team/");
        addSetting(QStringLiteral("S-TEAM"), team, false);
        const SyncSetting setting = storedSetting(team);
        // Written through the link, so the file lands on disk-a.
        writeSynced(setting, QStringLiteral("report.txt"), "report");
        const QDateTime synced = QFileInfo(team + QStringLiteral("report.txt")).lastModified();
        QVERIFY(writeFile(diskB + QStringLiteral("/Team/report.txt"), "report"));
        // Name, size, time and even content now equal the stored record, so a comparison with the
        // record alone would count this file as held and delete it. Refusing the path is what
        // keeps it.
        QCOMPARE(FileUtil::setFileTimes(diskB + QStringLiteral("/Team/report.txt"), synced, synced), 0);
        QVERIFY(writeFile(diskB + QStringLiteral("/Team/other.txt"), "never synced"));
        // Just the link is replaced; the synced copy on disk-a stays and is checked as well.
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(diskB, link));
        const auto diskABefore = manifest(diskA);
        const auto diskBBefore = manifest(diskB);

        RecordingDrives drives;
        LocalDataRemover remover(&drives);
        const LocalCopies copies = remover.getPaths(m_database.get(), true);
        QTest::ignoreMessage(QtCriticalMsg,
                             "LocalDataRemover::removeLocalData: Refused to remove a path through a symbolic link");
        // A refused folder also gives an empty list, so the manifests below, and not this result,
        // show that nothing was removed.
        QVERIFY(LocalDataRemover::removeCopies(copies).isEmpty());
        QCOMPARE(manifest(diskB), diskBBefore);
        QCOMPARE(manifest(diskA), diskABefore);
        QVERIFY(QFileInfo(link).isSymLink());
    }

    void treeRemovalUnlinksLinksAndReportsWhatStays()
    {
        const QString tree = under(QStringLiteral("tree"));
        const QString target = under(QStringLiteral("target"));
        QVERIFY(writeFile(tree + QStringLiteral("/a/b/c.txt"), "c"));
        QVERIFY(writeFile(target + QStringLiteral("/t.txt"), "t"));
        QVERIFY(QFile::link(target, tree + QStringLiteral("/a/to-folder")));
        // A link without a target counts as not existing when it is followed, yet it must be
        // unlinked or the folder around it cannot be removed.
        QVERIFY(QFile::link(under(QStringLiteral("nowhere")), tree + QStringLiteral("/dangling")));
        QVERIFY(FileUtil::removeTree(tree));
        QVERIFY(!QFileInfo::exists(tree));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/t.txt")));
        // A link given as the tree is removed itself, never its target.
        QVERIFY(QFile::link(target, tree));
        // The path was freed by the first removal and now names a link to a folder, so the call
        // has to unlink it without going inside.
        QVERIFY(FileUtil::removeTree(tree));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/t.txt")));
        // A path that was never there is reported as a failure and not as a tree already removed.
        QVERIFY(!FileUtil::removeTree(under(QStringLiteral("never-there"))));
    }
};

QTEST_GUILESS_MAIN(TestLocalDataRemover)
#include "tst_localdataremover.moc"
