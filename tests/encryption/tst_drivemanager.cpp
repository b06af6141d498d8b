/*
 * Checks end to end that encrypted drives appear and vanish with login, logout, quit, a crash and
 * the removal of a setting. A test adds its settings through the fixture first and then calls
 * startManager, which makes the manager serve them. Login signals reach the manager only once
 * followTheLogin has connected them; tests without that call steer the manager directly. The
 * daemons are separate processes, so the checks on mounts, statuses and folders mostly follow a
 * wait with a time limit.
 */
#include <QtTest>

#include "DriveTestSupport.h"
#include "DriverUtil.h"
#include "LoginControllerHarness.h"

#include <csignal>

using namespace DriveTestSupport;
using namespace halvorn::daemon;

namespace {
// No test logs this account in, so its daemon runs only when the manager is started with true as
// its first argument.
const char *const otherAccount = "bob@example.org";
const char *const otherServer = "PROD";

// Settings added under this name must belong to the user that the login controller logs in, or the
// first test would find none of them mounted after the login.
QString loginAccount()
{
    return QString::fromLatin1(LoginFixture::accountName).toLower();
}
} // namespace

// The driver manager over the real daemon program, mounting in temporary folders, with the settings of
// two local users in a real database and logins through the login controller against the fake service.
class TestDriveManager : public QObject
{
    Q_OBJECT

private:
    // The fixture works on the database owned by h, so h has to outlive drives. Declared in this
    // order, the members are also destroyed in the right one.
    std::unique_ptr<LoginControllerHarness> h;
    std::unique_ptr<DriveFixture> drives;

    // The spy exists before the click, so a login that completes inside the click is recorded too.
    // In that case wait() sees no further signal and returns false, and the check for a non-empty
    // spy still yields true.
    bool logIn()
    {
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        h->typeCredentials();
        h->controller->loginButtonClicked();
        return loggedIn.wait(60000) || !loggedIn.isEmpty();
    }
    bool logOut()
    {
        QSignalSpy loggedOut(h->controller.get(), &ILoginController::loggedOut);
        h->controller->on_logoutRequested();
        return loggedOut.wait(20000) || !loggedOut.isEmpty();
    }
    // The login controller drives the manager as the application wires it.
    void followTheLogin()
    {
        FileSystemDriverManager *manager = drives->manager();
        // The manager is the context object of both connections, so they end with it when the
        // fixture is reset. Called a second time for the same manager, this would report each
        // login and logout twice.
        connect(h->controller.get(), &LoginController::loggedIn, manager,
                [manager]() { manager->changeOnlineStatus(true); });
        connect(h->controller.get(), &ILoginController::loggedOut, manager,
                [manager]() { manager->changeOnlineStatus(false); });
    }

private slots:
    void initTestCase()
    {
        // QSignalSpy stores signal arguments as QVariant, and the tests read the status back with
        // value<api::status>(), so the type is registered before the first spy on it.
        qRegisterMetaType<api::status>("halvorn::daemon::api::status");
        // The same name is expected in KELVARA_NAME_INT by the environment test, so change both
        // together.
        DatabaseTestSupport::createClientConfig(QStringLiteral("kelvara-tst-drivemanager"));
        putDaemonOnPath();
    }

    void init()
    {
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing: no drive can be mounted here");
        h = std::make_unique<LoginControllerHarness>();
        QVERIFY2(h->fixture.service.isReady(), qPrintable(h->fixture.service.errorString()));
        QVERIFY(h->database);
        h->start();
        drives = std::make_unique<DriveFixture>(h->database.get());
    }

    // A failed check leaves the test function early, so taking the drives down belongs here and
    // not at the end of each test. The fixture goes first, while the database and the session it
    // was given still exist.
    void cleanup()
    {
        drives.reset();
        h.reset();
    }

    void loginAndLogoutRunExactlyTheUsersDaemons()
    {
        // A first login makes the account a local user with its keys.
        QVERIFY(logIn());
        // Nobody is logged in when the manager starts below, and these first two signals are not
        // connected to it.
        QVERIFY(logOut());
        const SyncSetting first = drives->addSetting(loginAccount(), LoginFixture::serverId, QStringLiteral("First"));
        const SyncSetting second = drives->addSetting(loginAccount(), LoginFixture::serverId, QStringLiteral("Second"));
        const SyncSetting foreign = drives->addSetting(otherAccount, otherServer, QStringLiteral("Foreign"));
        const QList<SyncSetting> all{first, second, foreign};
        drives->startManager(false, &h->session());
        followTheLogin();
        // All three settings have a process object although no daemon runs yet; daemons that rest
        // count as stable.
        QCOMPARE(drives->manager()->processes().size(), 3);
        QVERIFY(drives->manager()->allProcessesStable());
        QCOMPARE(drives->mountedIds(all), QList<int>());

        QVERIFY(logIn());
        QVERIFY(drives->waitForStable());
        QCOMPARE(drives->mountedIds(all), (QList<int>{first.id(), second.id()}));
        QCOMPARE(drives->manager()->getDaemonStatus(foreign), api::NotRunning);

        QVERIFY(logOut());
        QVERIFY(drives->waitForStable());
        // The end of the programs is checked apart from the statuses the manager reports.
        QVERIFY(QTest::qWaitFor([&]() { return drives->noDaemonRuns(); }, 15000));
        QCOMPARE(drives->mountedIds(all), QList<int>());
        // Each daemon ended on its own after "exit": unmounted, not restarted, its empty mount folder gone.
        for (const SyncSetting &setting : {first, second}) {
            QCOMPARE(drives->manager()->getDaemonStatus(setting), api::Unmounted);
            QVERIFY(!QFileInfo::exists(setting.localDir()));
        }
        QCOMPARE(drives->manager()->getDaemonStatus(foreign), api::NotRunning);
    }

    // Kinds 1, 3 and 4 all mount: the method follows the key's length.
    void decryptWhenOfflineRunsEveryDaemonUntilTheProgramQuits()
    {
        const QList<SyncSetting> all{
            drives->addSetting(loginAccount(), LoginFixture::serverId, QStringLiteral("Kind1"), 1),
            drives->addSetting(loginAccount(), LoginFixture::serverId, QStringLiteral("Kind3"), 3),
            drives->addSetting(otherAccount, otherServer, QStringLiteral("Kind4"), 4)};
        // No login happens in this test. The true alone makes the daemons run, including the one
        // of the other account.
        drives->startManager(true, &h->session());
        QVERIFY(DriverUtil::waitForDrivers(drives->manager()));
        QCOMPARE(drives->mountedIds(all), (QList<int>{all.at(0).id(), all.at(1).id(), all.at(2).id()}));

        drives->manager()->on_quit();
        // The switch must already be off when on_quit returns; the daemons end afterwards, which
        // the following waits allow for.
        QVERIFY(!drives->manager()->isDecryptWhenOffline());
        QVERIFY(DriverUtil::waitForDrivers(drives->manager()));
        QVERIFY(QTest::qWaitFor([&]() { return drives->noDaemonRuns(); }, 15000));
        QCOMPARE(drives->mountedIds(all), QList<int>());
    }

    void aRequestedRestartIsReportedAsResync()
    {
        const SyncSetting setting = drives->addSetting(otherAccount, otherServer, QStringLiteral("Restarted"));
        drives->startManager(true, &h->session());
        QVERIFY(drives->waitForStable());
        // Created only after the first start has settled, so its Starting and Running are not
        // recorded.
        QSignalSpy changes(drives->manager(), &IFileSystemDriverManager::daemonStatusChanged);
        drives->manager()->restartProcess(setting.id());
        // A restart makes four changes: Stopping, Unmounted, Starting, Running. Quitting before
        // they are through would mix its changes with them; the two it adds bring the count to
        // six.
        QVERIFY(QTest::qWaitFor([&]() { return changes.size() >= 4; }, 20000));
        QVERIFY(drives->waitForStable());
        drives->manager()->on_quit();
        QVERIFY(QTest::qWaitFor([&]() { return changes.size() >= 6; }, 20000));
        // The third signal argument tells a requested restart from a real stop: it is true for the
        // four changes of the restart and false for the two of the quit.
        QList<QPair<int, bool>> seen;
        for (const QList<QVariant> &change : changes) {
            QCOMPARE(change.at(0).value<SyncSetting>().id(), setting.id());
            seen.append({int(change.at(1).value<api::status>()), change.at(2).toBool()});
        }
        const QList<QPair<int, bool>> expected{{api::Stopping, true},  {api::Unmounted, true},
                                               {api::Starting, true},  {api::Running, true},
                                               {api::Stopping, false}, {api::Unmounted, false}};
        QCOMPARE(seen, expected);
    }

    // A daemon killed by a signal is a crash: the drive control starts another over the same storage folder,
    // which mounts the files written before.
    void aKilledDaemonIsStartedAgainOverTheSameFiles()
    {
        const SyncSetting setting = drives->addSetting(otherAccount, otherServer, QStringLiteral("Killed"));
        drives->startManager(true, &h->session());
        QVERIFY(drives->waitForStable());
        QCOMPARE(drives->mountedIds({setting}), QList<int>{setting.id()});
        const QString path = QDir(setting.localDir()).filePath(QStringLiteral("kept.txt"));
        {
            // The inner scope closes the file before the daemon is killed, so no open handle or
            // unflushed buffer is left on the old mount.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("written before the kill"), qint64(23));
        }
        IDaemonProcess *process = drives->processOf(setting);
        QVERIFY(process);
        // Kept to tell the new daemon from the killed one.
        const qint64 killed = process->processId();
        QVERIFY(killed > 0);
        QSignalSpy changes(drives->manager(), &IFileSystemDriverManager::daemonStatusChanged);
        // SIGKILL cannot be caught, so the daemon gets no chance to unmount or to report its end.
        QCOMPARE(::kill(pid_t(killed), SIGKILL), 0);
        QVERIFY(QTest::qWaitFor(
            [&]() {
                // The process is looked up anew at each poll. A mounted drive alone would not show
                // which daemon serves it, so a valid process id that differs from the killed one
                // is required as well.
                IDaemonProcess *now = drives->processOf(setting);
                return now && now->processId() > 0 && now->processId() != killed &&
                       drives->mountedIds({setting}) == QList<int>{setting.id()};
            },
            30000));
        QList<int> seen;
        for (const QList<QVariant> &change : changes)
            seen << int(change.at(1).value<api::status>());
        QVERIFY2(seen.contains(int(api::Crashed)), qPrintable(QString::number(seen.size())));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("written before the kill"));
    }

    void aRemovedSettingsDaemonTakesItsStorageFolderAlong()
    {
        const SyncSetting setting = drives->addSetting(loginAccount(), LoginFixture::serverId, QStringLiteral("Gone"));
        drives->startManager(true, &h->session());
        QVERIFY(drives->waitForStable());
        // Plain concatenation works because localDir() ends with a slash.
        QFile file(setting.localDir() + QStringLiteral("note.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("encrypted on disk");
        file.close();
        // Something in the storage folder shows that the write went through the mount, so the
        // later check is about a folder with content.
        QVERIFY(!QDir(setting.encryptedLocalDir()).isEmpty());

        // The manager is not called here: the removal reaches it through the store.
        QVERIFY(drives->dao()->remove(setting, true));
        QVERIFY(QTest::qWaitFor([&]() { return drives->manager()->getDaemonStatus(setting) == api::NoDaemon; }, 20000));
        QVERIFY(drives->manager()->getStorageFolder(setting).isEmpty());
        QVERIFY(QTest::qWaitFor([&]() { return !QFileInfo::exists(setting.encryptedLocalDir()); }, 20000));
        QVERIFY(QTest::qWaitFor([&]() { return !isMounted(setting.localDir()); }, 20000));
    }

    void aRunningDaemonsEnvironmentHoldsNoKey()
    {
        const SyncSetting setting = drives->addSetting(loginAccount(), LoginFixture::serverId, QStringLiteral("Keyed"));
        drives->startManager(true, &h->session());
        QVERIFY(drives->waitForStable());
        IDaemonProcess *process = drives->processOf(setting);
        QVERIFY(process);
        // On Linux this file holds the environment the process was started with, as NAME=value
        // entries separated by null bytes.
        QFile environ(QStringLiteral("/proc/%1/environ").arg(process->processId()));
        QVERIFY(environ.open(QIODevice::ReadOnly));
        const QByteArray bytes = environ.readAll();
        const QByteArray key = setting.aesKey();
        QCOMPARE(key.size(), 32);
        // The 32 key bytes are searched for as 64 hex digits in lower and upper case, and as raw
        // bytes.
        QVERIFY(!bytes.contains(key.toHex()));
        QVERIFY(!bytes.contains(key.toHex().toUpper()));
        QVERIFY(!bytes.contains(key));
        QMap<QByteArray, QByteArray> variables;
        for (const QByteArray &entry : bytes.split('\0')) {
            // Splits at the first equals sign, so a value may contain more of them. In
            // "KELVARA_METHOD=AES_CTR_256" it is at index 14: left(14) is the name and mid(15) the
            // value.
            const qsizetype equals = entry.indexOf('=');
            if (entry.startsWith("KELVARA_") && equals > 0)
                variables.insert(entry.left(equals), entry.mid(equals + 1));
        }
        // value() gives an empty array for a missing name, so this holds whether the variable is
        // empty or not set.
        QVERIFY(variables.value("KELVARA_KEY").isEmpty());
        QCOMPARE(variables.value("KELVARA_METHOD"), QByteArray("AES_CTR_256"));
        // The mount folder is passed without its trailing slash, hence cleanPath; the storage
        // folder is compared as the setting gives it.
        QCOMPARE(variables.value("KELVARA_MOUNT"), QFile::encodeName(QDir::cleanPath(setting.localDir())));
        QCOMPARE(variables.value("KELVARA_STORAGE"), QFile::encodeName(setting.encryptedLocalDir()));
        QCOMPARE(variables.value("KELVARA_NAME_INT"), QByteArray("kelvara-tst-drivemanager"));
        QVERIFY(variables.value("KELVARA_LOG_FILE").endsWith(".daemon." + QByteArray::number(setting.id()) + ".log"));
    }
};

QTEST_MAIN(TestDriveManager)
#include "tst_drivemanager.moc"
