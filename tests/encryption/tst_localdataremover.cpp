// The removal of a user's local copies during a reset: which folders are listed while the settings are still
// stored, and that the removal deletes exactly those, whatever links, siblings or odd paths the settings hold.
#include "DatabaseTestSupport.h"
#include "FileSafeDao.h"
#include "FileUtil.h"
#include "LocalDataRemover.h"
#include "LocalFolderSupport.h"
#include "NoDaemonDriverManager.h"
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
    QString getStorageFolder(const SyncSetting &setting) override { return reportedStorage.value(setting.localDir()); }
    void removeSetting(const SyncSetting &setting) override { removed << setting.localDir(); }
    bool allProcessesStable() override { return true; }

    QHash<QString, QString> reportedStorage;
    QStringList removed;
};

} // namespace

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
        QCOMPARE(QDir::homePath(), m_home);
    }

    void cleanupTestCase() { qputenv("HOME", m_realHome); }

    void init()
    {
        m_database = openFreshDatabase();
        QVERIFY(m_database);
        logIn(m_database.get(), QStringLiteral("alice"));
    }

    void cleanup()
    {
        m_database.reset();
        dropConnection();
    }

    void listsStorageFolderThenLocalFolder_data()
    {
        QTest::addColumn<bool>("includeNonEncrypted");
        QTest::addColumn<QStringList>("expected");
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
        QCOMPARE(remover.getPaths(m_database.get(), includeNonEncrypted), expected);
        // Only the encrypted setting's drive is stopped, before the list is handed back.
        QCOMPARE(drives.removed, QStringList{"/data/Vault/"});
    }

    void storageFolderWithoutADriveIsTheSettingsOwn()
    {
        // After a failed login no drive runs; the encrypted copy must still be listed for deletion.
        addSetting(QStringLiteral("S-VAULT"), QStringLiteral("/data/Vault/"), true);
        RecordingDrives drives;
        LocalDataRemover remover(&drives);
        const QStringList paths = remover.getPaths(m_database.get(), false);
        QCOMPARE(paths, (QStringList{"/data/.Vault-encrypted/", "/data/Vault/"}));
    }

    void storageFolderNotTheSettingsOwnIsLeftOut()
    {
        addSetting(QStringLiteral("S-VAULT"), QStringLiteral("/data/Vault/"), true);
        RecordingDrives drives;
        drives.reportedStorage.insert(QStringLiteral("/data/Vault/"), QStringLiteral("/data/"));
        LocalDataRemover remover(&drives);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("not the setting's own"));
        QCOMPARE(remover.getPaths(m_database.get(), false), QStringList{"/data/Vault/"});
    }

    void refusesPathsThatReachBeyondAFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("relative") << "Team"
                                  << "a relative path";
        QTest::newRow("root") << "/"
                              << "the root folder";
        QTest::newRow("root written twice") << "//"
                                            << "the root folder";
        QTest::newRow("home") << "HOME"
                              << "the home folder or above it";
        QTest::newRow("home with a separator") << "HOME/"
                                               << "the home folder or above it";
        QTest::newRow("above home") << "HOME/.."
                                    << "the home folder or above it";
        QTest::newRow("home by a detour") << "HOME/../user"
                                          << "the home folder or above it";
        QTest::newRow("a folder in home") << "HOME/Safes/Team"
                                          << "";
    }

    void refusesPathsThatReachBeyondAFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, refusal);
        path.replace(QStringLiteral("HOME"), m_home);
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
        QVERIFY(writeFile(safes + QStringLiteral("/Team2/kept.txt"), "kept"));
        QVERIFY(writeFile(outside + QStringLiteral("/precious/file.txt"), "precious"));
        QVERIFY(writeFile(m_home + QStringLiteral("/.profile"), "profile"));
        QVERIFY(QFile::link(outside + QStringLiteral("/precious"), safes + QStringLiteral("/Team/deep/link")));
        QVERIFY(QFile::link(outside + QStringLiteral("/precious/file.txt"), safes + QStringLiteral("/Team/filelink")));
        QVERIFY(QFile::link(outside, safes + QStringLiteral("/Linked")));
        const auto outsideBefore = manifest(outside);
        const auto team2Before = manifest(safes + QStringLiteral("/Team2"));

        QTest::ignoreMessage(QtCriticalMsg, "LocalDataRemover::removeLocalData: Refused to remove a symbolic link");
        QTest::ignoreMessage(QtCriticalMsg,
                             "LocalDataRemover::removeLocalData: Refused to remove the home folder or above it");
        QTest::ignoreMessage(QtCriticalMsg, "LocalDataRemover::removeLocalData: Refused to remove a relative path");
        QTest::ignoreMessage(QtCriticalMsg, "LocalDataRemover::removeLocalData empty path!");
        QTest::ignoreMessage(QtWarningMsg, "LocalDataRemover::removeLocalData: Local folder doen't exist");
        LocalDataRemover::removeFolders({safes + QStringLiteral("/Linked"), m_home, QStringLiteral("Team2"), QString(),
                                         safes + QStringLiteral("/Gone"), safes + QStringLiteral("/Team/"),
                                         safes + QStringLiteral("/.Vault-encrypted/"),
                                         safes + QStringLiteral("/Vault")});

        QVERIFY(!QFileInfo::exists(safes + QStringLiteral("/Team")));
        QVERIFY(!QFileInfo::exists(safes + QStringLiteral("/.Vault-encrypted")));
        QVERIFY(!QFileInfo::exists(safes + QStringLiteral("/Vault")));
        QCOMPARE(manifest(outside), outsideBefore);
        QCOMPARE(manifest(safes + QStringLiteral("/Team2")), team2Before);
        QVERIFY(QFileInfo(safes + QStringLiteral("/Linked")).isSymLink());
        QVERIFY(QFileInfo::exists(m_home + QStringLiteral("/.profile")));
    }

    void treeRemovalUnlinksLinksAndReportsWhatStays()
    {
        const QString tree = under(QStringLiteral("tree"));
        const QString target = under(QStringLiteral("target"));
        QVERIFY(writeFile(tree + QStringLiteral("/a/b/c.txt"), "c"));
        QVERIFY(writeFile(target + QStringLiteral("/t.txt"), "t"));
        QVERIFY(QFile::link(target, tree + QStringLiteral("/a/to-folder")));
        QVERIFY(QFile::link(under(QStringLiteral("nowhere")), tree + QStringLiteral("/dangling")));
        QVERIFY(FileUtil::removeTree(tree));
        QVERIFY(!QFileInfo::exists(tree));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/t.txt")));
        // A link given as the tree is removed itself, never its target.
        QVERIFY(QFile::link(target, tree));
        QVERIFY(FileUtil::removeTree(tree));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/t.txt")));
        QVERIFY(!FileUtil::removeTree(under(QStringLiteral("never-there"))));
    }
};

QTEST_GUILESS_MAIN(TestLocalDataRemover)
#include "tst_localdataremover.moc"
