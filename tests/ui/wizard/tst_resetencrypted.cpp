// The settings reset with "Delete files and passwords on this device" over a safe that the real drive daemon keeps
// encrypted, chosen in the real window's menu after a real login and a real sync against the fake service. A safe
// whose every file the service holds goes whole, storage folder and all, without being decrypted. One that holds a
// file changed since the sync, a new one or one the sync leaves out is decrypted in place first: those files stay as
// plain files at their place in the safe's folder and are named in the closing notice, while the synced files and
// the storage folder go. When that decryption fails, the reset removes nothing and the sync goes on.
#include "ClientConfig.h"
#include "ConversionTestSupport.h"
#include "DatabaseTestSupport.h"
#include "DravoSession.h"
#include "EncryptedFolderSupport.h"
#include "FileSystemDriverManager.h"
#include "IDaemonProcess.h"
#include "LocalFolderSupport.h"
#include "LoginController.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MultiSyncher.h"
#include "ResetTestSupport.h"
#include "SafeConversionFlag.h"
#include "SyncSettingsDao.h"
#include "TestApplication.h"
#include "UninstallerTestSupport.h"
#include "UserCredUtil.h"

#include "../../daemon/MountInfo.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>

using namespace LocalFolderSupport;
using namespace ResetTestSupport;
using halvorn::daemon::api::status;
using UninstallerTestSupport::countIn;

namespace {

// Counts the log lines that contain a text, for as long as it lives, and passes every line on.
class LogCounter
{
public:
    explicit LogCounter(const QString &text)
    {
        s_text = text;
        s_count = 0;
        s_previous = qInstallMessageHandler(&LogCounter::handle);
    }
    ~LogCounter() { qInstallMessageHandler(s_previous); }

    int count() const { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.contains(s_text))
            ++s_count;
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QString s_text;
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

QByteArray encryptionKey(int settingId)
{
    try {
        return UserCredUtil().getEncryptionKey(settingId);
    } catch (...) {
        return QByteArray();
    }
}

// The stored bytes of every entry of a storage folder, as the drive wrote them.
QMap<QString, QByteArray> storedBytes(const QString &storage)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(storage, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(path,
                     QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly) ? QByteArray("<dir>") : file.readAll());
    }
    return files;
}

} // namespace

class TestResetEncrypted : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MainWindowFixture> m_fixture;
    QString m_privateSafe;

    static QString safesFolder() { return QDir::homePath() + QStringLiteral("/Safes"); }

    // The folder synchronised with the private safe, encrypted in place and synced through its mounted drive.
    SyncSetting addSyncedEncryptedFolder(const QString &name)
    {
        const QString folder = safesFolder() + QLatin1Char('/') + name;
        if (!QDir().mkpath(folder))
            return SyncSetting();
        const SyncSetting setting = EncryptedFolderSupport::addEncryptedFolder(*m_fixture, folder + QLatin1Char('/'));
        if (!setting.id() || !isMounted(folder) || !syncOnce(m_fixture->scheduler()))
            return SyncSetting();
        return setting;
    }

    // Holds the scheduler's own timer off and waits for a run in progress, so that nothing writes into the folders
    // while the test works in them.
    void settleSync()
    {
        m_fixture->scheduler()->setSyncTimer(3600);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->scheduler()->isSyncing(), 30000);
    }

    // The drive of the setting is stopped and its process gone; nothing is mounted at the folder.
    void verifyDriveGone(const SyncSetting &setting, qint64 daemonPid)
    {
        QVERIFY(!isMounted(setting.localDir()));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(daemonPid)), 15000);
        QVERIFY(!QFileInfo::exists(QDir::cleanPath(setting.localDir()) + QStringLiteral("_2")));
    }

    qint64 daemonPidOf(const SyncSetting &setting) const
    {
        for (IDaemonProcess *process : m_fixture->daemonDrives()->processes()) {
            if (process->setting().id() == setting.id())
                return process->processId();
        }
        return 0;
    }

private slots:
    void initTestCase()
    {
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing: no drive can be mounted here");
        // The daemon program of this build is the one the drive control finds first.
        qputenv("PATH", QByteArray(KELVARA_DAEMON_DIR) + ':' + qgetenv("PATH"));
        qRegisterMetaType<status>("halvorn::daemon::api::status");
        MainWindowFixture::prepareProcess();
        TestApplication::useLanguage(QStringLiteral("en"));
        m_fixture = std::make_unique<MainWindowFixture>(nullptr, nullptr, MainWindowFixture::Drives::Daemons);
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        QVERIFY(m_fixture->daemonDrives());
    }

    void cleanupTestCase() { m_fixture.reset(); }

    void init()
    {
        if (m_fixture->currentPage() != 1)
            QVERIFY(m_fixture->logInToMainPage());
        m_fixture->window()->refreshTimer()->stop();
        m_fixture->scheduler()->setSyncTimer(3600);
        m_privateSafe = m_fixture->privateSafe().safeId;
        QVERIFY(!m_privateSafe.isEmpty());
        emptySafe(m_fixture->service().fileSafes(), m_privateSafe);
    }

    void aSafeOfHeldFilesGoesWholeWithoutDecryption()
    {
        FakeFileSafes &safes = m_fixture->service().fileSafes();
        safes.addFile(m_privateSafe, QStringLiteral("/report.txt"), "report");
        safes.addFolder(m_privateSafe, QStringLiteral("/Docs"));
        safes.addFile(m_privateSafe, QStringLiteral("/Docs/notes.txt"), "notes");
        const SyncSetting setting = addSyncedEncryptedFolder(QStringLiteral("Held"));
        QVERIFY(setting.id());
        settleSync();
        QCOMPARE(contentOf(setting.localDir() + QStringLiteral("Docs/notes.txt")), QByteArray("notes"));
        const QString storage = QDir::cleanPath(setting.encryptedLocalDir());
        QVERIFY(QFileInfo(storage).isDir());
        const qint64 daemonPid = daemonPidOf(setting);
        QVERIFY(daemonPid > 0);

        BoxReader boxes;
        const LogCounter decryptions(QStringLiteral("SafeConverter state: ADD_NEW_DIR"));
        resetWithFiles(m_fixture->window());
        QTRY_VERIFY(m_fixture->login()->isLoggedOut());

        QCOMPARE(decryptions.count(), 0);
        verifyDriveGone(setting, daemonPid);
        QVERIFY(!QFileInfo::exists(storage));
        QVERIFY(!QFileInfo::exists(setting.localDir()));
        QVERIFY(boxes.seen.isEmpty());
        QVERIFY(safes.objectAt(m_privateSafe, QStringLiteral("/Docs/notes.txt")));
    }

    void keepsWhatTheServiceDoesNotHoldAsPlainFilesAndNamesIt()
    {
        FakeFileSafes &safes = m_fixture->service().fileSafes();
        safes.addFile(m_privateSafe, QStringLiteral("/report.txt"), "report");
        safes.addFolder(m_privateSafe, QStringLiteral("/Docs"));
        safes.addFile(m_privateSafe, QStringLiteral("/Docs/notes.txt"), "notes");
        safes.addFile(m_privateSafe, QStringLiteral("/edited.txt"), "as synced");
        const SyncSetting setting = addSyncedEncryptedFolder(QStringLiteral("Vault"));
        QVERIFY(setting.id());
        settleSync();
        const QString folder = setting.localDir();
        QCOMPARE(contentOf(folder + QStringLiteral("edited.txt")), QByteArray("as synced"));

        // In the mounted drive after the sync: an edit, a new file in a synced folder, and a name the sync leaves out.
        QVERIFY(writeFile(folder + QStringLiteral("edited.txt"), "changed since the sync"));
        QVERIFY(writeFile(folder + QStringLiteral("Docs/draft.txt"), "draft"));
        QVERIFY(writeFile(folder + QStringLiteral("desktop.ini"), "[.ShellClassInfo]"));
        const QStringList keptNames{"Docs/draft.txt", "desktop.ini", "edited.txt"};
        const QString storage = QDir::cleanPath(setting.encryptedLocalDir());
        QVERIFY(QFileInfo(storage).isDir());
        const qint64 daemonPid = daemonPidOf(setting);
        QVERIFY(daemonPid > 0);

        BoxReader boxes;
        resetWithFiles(m_fixture->window());
        QTRY_VERIFY(m_fixture->login()->isLoggedOut());
        QVERIFY(!isSafeConversionActive());

        // Plain files at their place in the folder, readable with the drive gone; the synced files and the storage
        // folder are gone.
        verifyDriveGone(setting, daemonPid);
        QVERIFY(!QFileInfo::exists(storage));
        QCOMPARE(contentOf(folder + QStringLiteral("edited.txt")), QByteArray("changed since the sync"));
        QCOMPARE(contentOf(folder + QStringLiteral("Docs/draft.txt")), QByteArray("draft"));
        QCOMPARE(contentOf(folder + QStringLiteral("desktop.ini")), QByteArray("[.ShellClassInfo]"));
        QStringList left = manifest(folder).keys();
        left.removeAll(QStringLiteral("Docs"));
        left.sort();
        QCOMPARE(left, keptNames);
        // The service still holds its files.
        QVERIFY(safes.objectAt(m_privateSafe, QStringLiteral("/report.txt")));
        QVERIFY(safes.objectAt(m_privateSafe, QStringLiteral("/Docs/notes.txt")));

        // The decryption showed nothing; the closing notice counts and names what stayed.
        QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Files kept on this device")});
        const QString notice = boxes.seen.value(0).text;
        QVERIFY2(notice.startsWith(QStringLiteral("3 files were kept because they are not in your online safe:")),
                 qPrintable(notice));
        for (const QString &name : keptNames)
            QVERIFY2(notice.contains(folder + name), qPrintable(name + QStringLiteral(" in ") + notice));
        QVERIFY(!notice.contains(QStringLiteral("notes.txt")));
    }

    // Last: the user stays logged in with the safe encrypted.
    void aFailedDecryptionRemovesNothingAndTheSyncGoesOn()
    {
        FakeFileSafes &safes = m_fixture->service().fileSafes();
        safes.addFile(m_privateSafe, QStringLiteral("/report.txt"), "report");
        const SyncSetting setting = addSyncedEncryptedFolder(QStringLiteral("Stuck"));
        QVERIFY(setting.id());
        settleSync();
        const QString folder = setting.localDir();
        QVERIFY(writeFile(folder + QStringLiteral("new.txt"), "only here"));
        // The storage folder holds an entry the drive cannot show: the decryption's copy comes out short.
        const QString storage = QDir::cleanPath(setting.encryptedLocalDir());
        const QString stray = storage + QStringLiteral("/4000000000");
        QVERIFY(ConversionTestSupport::writeFile(stray, QByteArray(64, 's'), QDateTime::currentDateTimeUtc()));
        auto removeStray = qScopeGuard([&] { QFile::remove(stray); });
        const QMap<QString, QByteArray> storedBefore = storedBytes(storage);
        const QStringList settingsBefore = QSettings().allKeys();
        const QByteArray keyBefore = encryptionKey(setting.id());
        QCOMPARE(keyBefore.size(), 32);
        const qint64 userId = DravoSession::instance()->userId();
        const QString databasePath = ClientConfig::instance()->databasePath();

        BoxReader boxes;
        QTest::ignoreMessage(QtWarningMsg, "DravoDBcleaner::resetSignedInUser: not reset, a safe could not be "
                                           "decrypted");
        resetWithFiles(m_fixture->window());

        // The conversion tells of its failure, then the reset that it removed nothing.
        QCOMPARE(boxes.titles(), (QStringList{QStringLiteral("Local encryption deactivation failed"),
                                              QStringLiteral("Settings not reset")}));
        QCOMPARE(boxes.seen.value(1).header, QStringLiteral("The settings were not reset"));
        QVERIFY(!isSafeConversionActive());
        // The drive serves the same files over the same storage folder; the name index only gained the number the
        // drive gave the entry it could not show.
        QVERIFY(isMounted(folder));
        QCOMPARE(m_fixture->driveControl()->getDaemonStatus(setting), halvorn::daemon::api::Running);
        QCOMPARE(contentOf(folder + QStringLiteral("new.txt")), QByteArray("only here"));
        QCOMPARE(contentOf(folder + QStringLiteral("report.txt")), QByteArray("report"));
        QMap<QString, QByteArray> storedAfter = storedBytes(storage);
        const QString index = storage + QStringLiteral("/.iv_list");
        const QByteArray indexAfter = storedAfter.take(index);
        QMap<QString, QByteArray> storedEntriesBefore = storedBefore;
        QVERIFY(indexAfter.startsWith(storedEntriesBefore.take(index)));
        QCOMPARE(storedAfter, storedEntriesBefore);
        QVERIFY(!QFileInfo::exists(QDir::cleanPath(folder) + QStringLiteral("_2")));
        // Still logged in and syncing, with every row, key and setting.
        QVERIFY(!m_fixture->login()->isLoggedOut());
        QVERIFY(m_fixture->scheduler()->isSyncTimerActive());
        QCOMPARE(m_fixture->syncSettings()->getSetting(setting.id()).encryption(), 2);
        QCOMPARE(countIn(databasePath, QStringLiteral("select count(*) from user where id = %1;").arg(userId)), 1);
        QCOMPARE(encryptionKey(setting.id()), keyBefore);
        QCOMPARE(QSettings().allKeys(), settingsBefore);
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestResetEncrypted test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resetencrypted.moc"
