/*
 * Checks which daemons FileSystemDriverManager starts, stops, marks as removed or reports, without
 * running a program. A factory hands the manager fake processes; the tests keep pointers to them,
 * move them from status to status by hand and read back the recorded calls. A status change emits
 * a signal that the manager handles within the same call, so many checks need no waiting. Each
 * test makes its own manager: settings added before start() are found by it, later ones reach the
 * manager through the store. The last tests cover the waiting in DriverUtil.
 */
#include <QtTest>

#include "DriveTestSupport.h"
#include "DriverUtil.h"
#include "IEncryptionProgressView.h"
#include "LogCapture.h"
#include "NoDaemonDriverManager.h"
#include "SafeConversionFlag.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace DriveTestSupport;
using namespace halvorn::daemon;

namespace {
// A daemon process that runs nothing: the test sets its status and reads what it was asked.
class FakeDaemonProcess : public IDaemonProcess
{
public:
    FakeDaemonProcess(const SyncSetting &setting, QObject *parent) : IDaemonProcess(parent), m_setting(setting) {}

    // The connection itself is ignored; only its effect on the status is imitated.
    void setClientConnection(ClientConnection *) override { setStatus(api::Running); }
    void setLogLevel(ApplicationLog::LogLevel logLevel) override { logLevels << logLevel; }
    // Stopping does not count as having a process here, nor do the error statuses.
    bool hasProcess() override { return m_status == api::Starting || m_status == api::Running; }
    qint64 processId() override { return pid; }
    const SyncSetting &setting() override { return m_setting; }
    api::status daemonStatus() override { return m_status; }
    // Goes no further than Starting. The test decides when the daemon runs, through setStatus or
    // runAll, and can look at the manager while the start is still under way.
    void start() override
    {
        ++starts;
        setStatus(api::Starting);
    }
    // Records the two flags as a pair in the order of the parameters: {true, false} means remove
    // the storage folder and do not restart. The fake then stays in Stopping until the test sets
    // another status, and it never carries out a restart by itself.
    void stop(bool removeShadowFolder, bool restart) override
    {
        stops << QPair<bool, bool>(removeShadowFolder, restart);
        setStatus(api::Stopping);
    }
    // The process id is appended so that two processes of the same setting report different
    // folders and a test can tell whose answer the manager passed on.
    QString storageFolder() override { return m_setting.encryptedLocalDir() + QString::number(pid); }
    QString mountFolder() override { return m_setting.localDir(); }
    void setRemoved(bool removed) override { m_removed = removed; }
    bool isRemoved() override { return m_removed; }
    bool isFailedPermanently() override { return m_status == api::PermanentError; }
    // DriverMountError is neither idle nor a permanent failure, and it has no process either. The
    // tests on pending restarts and on the back-off build on that state.
    bool isIdle() override { return m_status == api::NotRunning || m_status == api::Unmounted; }
    bool isRestartPending() override { return restartPending; }
    void updateLocalSizeInfo(qint64 size) override { sizes << size; }
    // Counts the call and reports success: the first call makes the counter 1, and 1 > 0 is true.
    bool createShadowFolder() override { return ++shadowFolders > 0; }

    // Setting the current status again emits nothing. The member changes before the signal goes
    // out, because the manager may ask for daemonStatus() while it handles the signal.
    void setStatus(api::status status)
    {
        if (status == m_status)
            return;
        m_status = status;
        emit daemonStatusChanged(m_setting, status, pid);
    }

    qint64 pid = 0;
    bool restartPending = false;
    int starts = 0;
    int shadowFolders = 0;
    QList<QPair<bool, bool>> stops;
    QList<ApplicationLog::LogLevel> logLevels;
    QList<qint64> sizes;

private:
    SyncSetting m_setting;
    api::status m_status = api::NotRunning;
    bool m_removed = false;
};

// Keeps every report in order, so last() is what the view was told most recently.
class RecordingProgressView : public IEncryptionProgressView
{
public:
    void encryptionInProgress(bool stable) override { reports << stable; }
    QList<bool> reports;
};
} // namespace

// The rules by which the driver manager runs and stops daemons, over daemon processes that run nothing.
class TestDriveManagerRules : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DravoDatabase> m_database;
    std::unique_ptr<DriveFixture> m_drives;
    DaemonCleanup m_cleanup;
    std::unique_ptr<FileSystemDriverManager> m_manager;
    // In order of creation, and not owned: each process is created with the parent the manager
    // passes to the factory. Once a removed process has been deleted, its entry here must not be
    // used any more.
    QList<FakeDaemonProcess *> m_processes;
    RecordingProgressView m_view;
    bool m_upgradeRequired = false;
    // Not reset between tests, so process ids stay unique over the whole run. The first fake gets
    // 1001.
    qint64 m_pid = 1000;

    // Only builds and connects the manager; the test calls start() itself when its settings are in
    // place. The upgrade check reads m_upgradeRequired each time it is asked, so a test can change
    // the answer while the manager runs.
    void makeManager(bool decryptWhenOffline)
    {
        m_manager = std::make_unique<FileSystemDriverManager>(
            m_drives->dao(),
            [this](const SyncSetting &setting, QObject *parent) -> IDaemonProcess * {
                auto *process = new FakeDaemonProcess(setting, parent);
                process->pid = ++m_pid;
                m_processes << process;
                return process;
            },
            &m_cleanup, decryptWhenOffline, nullptr);
        m_manager->setMainWindow(&m_view);
        m_manager->setUpgradeCheck([this]() { return m_upgradeRequired; });
    }
    // Makes the account the session's user, as a login does.
    void logIn(const QString &account)
    {
        // Tells the manager nothing: a test calls changeOnlineStatus(true) afterwards. The account
        // and server must match those of the settings, so that they belong to this user. The
        // created flag is only needed for the call.
        bool created = false;
        DravoSession::instance()->setUser(UserDao(m_database.get()).createOrUpdate(account, QStringLiteral("PROD"), created));
    }
    // Returns the first match, removed processes included. When a setting has had two processes
    // this is the older one, so the test for that case picks them by index. Null if there is none.
    FakeDaemonProcess *processOf(const SyncSetting &setting) const
    {
        for (FakeDaemonProcess *process : m_processes) {
            if (process->setting().id() == setting.id())
                return process;
        }
        return nullptr;
    }
    // Moves on only the daemons the manager has started. Those of a user who may not run them stay
    // in NotRunning.
    void runAll()
    {
        for (FakeDaemonProcess *process : m_processes) {
            if (process->daemonStatus() == api::Starting)
                process->setStatus(api::Running);
        }
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<api::status>("halvorn::daemon::api::status");
        DatabaseTestSupport::createClientConfig(QStringLiteral("kelvara-tst-drivemanagerrules"));
    }

    void init()
    {
        m_database = DatabaseTestSupport::openFreshDatabase();
        QVERIFY(m_database);
        m_drives = std::make_unique<DriveFixture>(m_database.get());
        // These pointers belong to the manager of the previous test, which is gone by now.
        m_processes.clear();
        m_view.reports.clear();
        m_upgradeRequired = false;
    }

    void cleanup()
    {
        // Each object goes before the one it uses: the manager before the store of the fixture,
        // the fixture before the database, and the connection last.
        m_manager.reset();
        m_drives.reset();
        m_database.reset();
        DatabaseTestSupport::dropConnection();
        // The session user and the two flags are shared by the whole program and outlive a test.
        // The safe conversion test leaves both flags set, which would hold up a logout in the next
        // one.
        DravoSession::instance()->setUser(User());
        markSafeConversionInactive();
        clearDriverLogoutPending();
    }

    void startCountsEverySettingAndServesTheEncryptedOnes()
    {
        // The last argument 0 makes a setting without encryption. Two of the three are such, so
        // the log counts 3 drives while the manager makes one process.
        m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("Plain"), 0);
        const SyncSetting encrypted =
            m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("Secret"));
        m_drives->addSetting(QStringLiteral("bob"), QStringLiteral("PROD"), QStringLiteral("Other"), 0);
        makeManager(false);
        LogCapture log;
        m_manager->start();
        QVERIFY(log.contains(QStringLiteral("FileSystemDriverManager::start: Starting FS driver manager with 3 drives")));
        QCOMPARE(m_manager->processes().size(), 1);
        QCOMPARE(m_manager->processes().at(0)->setting().id(), encrypted.id());
        // Registered with the store, which releases the drive of a removed setting through it.
        QCOMPARE(m_drives->dao()->fileSystemDriverManager(), static_cast<ISettingDriveControl *>(m_manager.get()));
        // For a setting that exists before start() no storage folder is created, unlike for one
        // added later. Nothing starts either, as nobody is online and offline decryption is off.
        QCOMPARE(m_processes.at(0)->shadowFolders, 0);
        QCOMPARE(m_processes.at(0)->starts, 0);
    }

    void aNewSettingGetsItsStorageFolder()
    {
        makeManager(true);
        m_manager->start();
        // Added after start(), the setting reaches the manager through the store; the test does
        // not call the manager's addSetting.
        const SyncSetting setting =
            m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("Fresh"));
        QCOMPARE(m_processes.size(), 1);
        QCOMPARE(m_processes.at(0)->setting().id(), setting.id());
        QCOMPARE(m_processes.at(0)->shadowFolders, 1);
        QCOMPARE(m_processes.at(0)->starts, 1);
    }

    // Added while its user is logged in, the setting's daemon starts at once.
    void aSettingAddedOnlineRunsForItsUser()
    {
        makeManager(false);
        m_manager->start();
        logIn(QStringLiteral("alice"));
        m_manager->changeOnlineStatus(true);
        const SyncSetting setting =
            m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("Online"));
        QCOMPARE(m_processes.size(), 1);
        QCOMPARE(m_processes.at(0)->setting().userId(), setting.userId());
        // Rules out that the comparison above held merely because both ids were unset.
        QVERIFY(setting.userId() > 0);
        QCOMPARE(m_processes.at(0)->starts, 1);
    }

    void aKeyOfTheWrongSizeIsNeverServed()
    {
        makeManager(true);
        SyncSetting setting(41);
        setting.setLocalDir(QStringLiteral("/tmp/never/"));
        setting.setEncryption(2);
        // 16 bytes do not fit this kind of encryption. The process object is still made, but
        // marked as removed, so the status is NotRunning and not NoDaemon. Neither offline
        // decryption, which is on here, nor going online may start it.
        setting.setAESKey(QByteArray(16, 'k'));
        LogCapture log;
        m_manager->addSetting(setting, false);
        QVERIFY(log.contains(QStringLiteral("FileSystemDriverManager::addSetting: ignored, wrong key size for settingId: 41")));
        QCOMPARE(m_processes.size(), 1);
        QVERIFY(m_processes.at(0)->isRemoved());
        QCOMPARE(m_processes.at(0)->starts, 0);
        QCOMPARE(m_manager->getDaemonStatus(setting), api::NotRunning);
        m_manager->changeOnlineStatus(true);
        QCOMPARE(m_processes.at(0)->starts, 0);
    }

    void aSettingWithoutDaemonHasNone()
    {
        makeManager(false);
        m_manager->start();
        SyncSetting unknown(77);
        QCOMPARE(m_manager->getDaemonStatus(unknown), api::NoDaemon);
        QVERIFY(m_manager->getStorageFolder(unknown).isEmpty());
        // An empty list of processes counts as stable and not busy, so nothing waits for drives
        // that do not exist.
        QVERIFY(m_manager->allProcessesStable());
        QVERIFY(!m_manager->isDriverBusy());
    }

    void goingOnlineWhileDaemonsChangeWaitsForThem()
    {
        const SyncSetting one = m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("One"));
        const SyncSetting two = m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("Two"));
        const SyncSetting bobs = m_drives->addSetting(QStringLiteral("bob"), QStringLiteral("PROD"), QStringLiteral("Bobs"));
        makeManager(false);
        m_manager->start();
        FakeDaemonProcess *first = processOf(one);
        FakeDaemonProcess *second = processOf(two);
        FakeDaemonProcess *foreign = processOf(bobs);
        logIn(QStringLiteral("alice"));
        LogCapture log;
        m_manager->changeOnlineStatus(true);
        QCOMPARE(first->starts, 1);
        QCOMPARE(second->starts, 1);
        QCOMPARE(foreign->starts, 0);
        QCOMPARE(m_view.reports.last(), false);
        // Both daemons are still in Starting, so this second call is postponed and logged as
        // pending.
        m_manager->changeOnlineStatus(true);
        QCOMPARE(log.count(QStringLiteral("FileSystemDriverManager::changeOnlineStatus: change to online is pending")), 1);
        first->setStatus(api::Running);
        // The count is still one while the second daemon starts. It becomes two when both run,
        // which is when the postponed change goes through.
        QCOMPARE(log.count(QStringLiteral("FileSystemDriverManager::changeOnlineStatus: changed status to online")), 1);
        second->setStatus(api::Running);
        QCOMPARE(log.count(QStringLiteral("FileSystemDriverManager::changeOnlineStatus: changed status to online")), 2);
        QVERIFY(log.contains(QStringLiteral("FileSystemDriverManager::on_daemonStatusChanged: all processes stable")));
        QCOMPARE(m_view.reports.last(), true);

        // Logging out stops the user's daemons with "exit" and no restart.
        m_manager->changeOnlineStatus(false);
        QCOMPARE(first->stops, (QList<QPair<bool, bool>>{{false, false}}));
        QCOMPARE(second->stops, (QList<QPair<bool, bool>>{{false, false}}));
        QVERIFY(foreign->stops.isEmpty());
    }

    void loggingOutDuringASafeConversionWaitsForItsEnd()
    {
        m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("Busy"));
        makeManager(false);
        m_manager->start();
        logIn(QStringLiteral("alice"));
        m_manager->changeOnlineStatus(true);
        runAll();
        // Set only after the daemon runs, so that the conversion is the one thing that holds up
        // the logout.
        markSafeConversionActive();
        LogCapture log;
        m_manager->changeOnlineStatus(false);
        QVERIFY(log.contains(QStringLiteral("FileSystemDriverManager::changeOnlineStatus: change to offline is pending")));
        // The logout is remembered in the flag instead of being carried out: the daemon gets no
        // stop and its status remains Running.
        QVERIFY(isDriverLogoutPending());
        QVERIFY(m_processes.at(0)->stops.isEmpty());
        QCOMPARE(m_manager->getDaemonStatus(m_processes.at(0)->setting()), api::Running);
    }

    // A daemon that ended on its own and waits to start again is told to stop when it may no longer run, or it
    // would mount the drive again after going offline.
    void aDaemonWaitingToRestartStopsWhenItMayNoLongerRun()
    {
        m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("Waiting"));
        m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("Ended"));
        makeManager(false);
        m_manager->start();
        logIn(QStringLiteral("alice"));
        m_manager->changeOnlineStatus(true);
        runAll();
        QCOMPARE(m_processes.size(), 2);
        // Both daemons now look as if they had ended by themselves. Only the first is given a
        // pending restart below, so that flag alone decides which of them is told to stop.
        for (FakeDaemonProcess *process : m_processes)
            process->setStatus(api::DriverMountError);
        m_processes.at(0)->restartPending = true;
        m_manager->changeOnlineStatus(false);
        QCOMPARE(m_processes.at(0)->stops, (QList<QPair<bool, bool>>{{false, false}}));
        QCOMPARE(m_processes.at(1)->stops, (QList<QPair<bool, bool>>{}));
    }

    void aRequiredUpgradeStopsEveryDaemonAndStartsNone()
    {
        m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("A"));
        m_drives->addSetting(QStringLiteral("bob"), QStringLiteral("PROD"), QStringLiteral("B"));
        makeManager(true);
        m_manager->start();
        runAll();
        QVERIFY(m_manager->allProcessesStable());
        // The check must already say that an upgrade is required when later calls ask for it; the
        // argument of on_newClientAvailable carries the same message for this one call.
        m_upgradeRequired = true;
        m_manager->on_newClientAvailable(true);
        for (FakeDaemonProcess *process : m_processes) {
            QCOMPARE(process->stops, (QList<QPair<bool, bool>>{{false, false}}));
            // The fake does not leave Stopping by itself. Completing the stop here makes sure that
            // the calls below are not merely postponed because daemons are still changing.
            process->setStatus(api::Unmounted);
        }
        m_manager->changeOnlineStatus(true);
        m_manager->changeOfflineDecryption(true);
        // The one start dates from start() with offline decryption on. Neither going online nor
        // switching offline decryption on may add a second.
        for (FakeDaemonProcess *process : m_processes)
            QCOMPARE(process->starts, 1);
        QVERIFY(m_manager->allProcessesStable());
    }

    void anOptionalUpdateChangesNothing()
    {
        m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("A"));
        makeManager(true);
        m_manager->start();
        runAll();
        // With false the update is not required, so the daemon gets no stop and stays stable.
        m_manager->on_newClientAvailable(false);
        QVERIFY(m_processes.at(0)->stops.isEmpty());
        QVERIFY(m_manager->allProcessesStable());
    }

    // A process left by an earlier conversion must not hide the setting's live daemon.
    void lookupsTakeTheProcessThatIsNotRemoved()
    {
        const SyncSetting setting =
            m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("Twice"));
        makeManager(true);
        m_manager->start();
        runAll();
        // The old process is told to stop and to remove its storage folder. The fake stays in
        // Stopping, so it is still around when the same setting is added again.
        m_manager->removeSetting(setting);
        FakeDaemonProcess *old = m_processes.at(0);
        QVERIFY(old->isRemoved());
        QCOMPARE(old->stops, (QList<QPair<bool, bool>>{{true, false}}));
        // The same setting id now has a second process, at index 1.
        m_manager->addSetting(setting, true);
        FakeDaemonProcess *live = m_processes.at(1);
        QCOMPARE(live->starts, 1);
        live->setStatus(api::Running);
        QCOMPARE(m_manager->getDaemonStatus(setting), api::Running);
        // The two folders differ by the process id at their end, so this shows which process
        // answered.
        QCOMPARE(m_manager->getStorageFolder(setting), live->storageFolder());
        m_manager->updateLocalSizeInfo(setting, 2048);
        QCOMPARE(live->sizes, QList<qint64>{2048});
        QVERIFY(old->sizes.isEmpty());
        m_manager->restartProcess(setting.id());
        // A restart keeps the storage folder, hence {false, true}.
        QCOMPARE(live->stops, (QList<QPair<bool, bool>>{{false, true}}));
        QCOMPARE(old->stops.size(), 1);
        // The restart left the fake in Stopping. It has to run again, because removing a setting
        // sends a stop only to a daemon that has something to stop.
        live->setStatus(api::Running);
        m_manager->removeSetting(setting);
        QVERIFY(live->isRemoved());
        QCOMPARE(live->stops.last(), (QPair<bool, bool>{true, false}));
    }

    void aRemovedDaemonLeavesTheListWhenItDisconnects()
    {
        const SyncSetting setting =
            m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("Leaving"));
        const SyncSetting kept = m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("Kept"));
        makeManager(true);
        m_manager->start();
        runAll();
        // Makes no assumption about the order in which start() takes up the settings.
        FakeDaemonProcess *leaving = m_processes.at(0)->setting().id() == setting.id() ? m_processes.at(0) : m_processes.at(1);
        FakeDaemonProcess *staying = leaving == m_processes.at(0) ? m_processes.at(1) : m_processes.at(0);
        // A disconnect alone does not take a daemon off the list: its setting still exists, so the
        // count remains 2.
        m_manager->unregisterClient(int(staying->pid));
        QCOMPARE(m_manager->processes().size(), 2);
        m_manager->removeSetting(setting);
        // A QPointer becomes null when its object is deleted. The process leaves the list at once
        // but is still alive right after the call, and is deleted later; the wait below runs the
        // event loop for that.
        QPointer<FakeDaemonProcess> gone = leaving;
        m_manager->unregisterClient(int(leaving->pid));
        QCOMPARE(m_manager->processes().size(), 1);
        QCOMPARE(m_manager->getDaemonStatus(setting), api::NoDaemon);
        QCOMPARE(m_manager->getDaemonStatus(kept), api::Running);
        QVERIFY(gone);
        QTRY_VERIFY_WITH_TIMEOUT(!gone, 7000);
    }

    void removingADaemonThatNeverRanOnlyMarksIt()
    {
        const SyncSetting setting =
            m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("Idle"));
        makeManager(false);
        m_manager->start();
        m_manager->removeSetting(setting);
        // A daemon that never ran gets the mark but no stop, and it stays on the list, unlike one
        // that disconnects after its removal.
        QVERIFY(m_processes.at(0)->isRemoved());
        QVERIFY(m_processes.at(0)->stops.isEmpty());
        QCOMPARE(m_manager->processes().size(), 1);
    }

    void onlyANewLogLevelReachesTheDaemons()
    {
        m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("Loud"));
        m_drives->addSetting(QStringLiteral("bob"), QStringLiteral("PROD"), QStringLiteral("Quiet"));
        makeManager(true);
        m_manager->start();
        // Each daemon has been given the current level once by the time start() returns.
        for (FakeDaemonProcess *process : m_processes)
            QCOMPARE(process->logLevels, QList<ApplicationLog::LogLevel>{ApplicationLog::INFO});
        // INFO is already in force and is not passed on; DBG is. A repeated INFO would leave three
        // entries in the list instead of two.
        m_manager->setLogLevel(ApplicationLog::INFO);
        m_manager->setLogLevel(ApplicationLog::DBG);
        for (FakeDaemonProcess *process : m_processes)
            QCOMPARE(process->logLevels, (QList<ApplicationLog::LogLevel>{ApplicationLog::INFO, ApplicationLog::DBG}));
    }

    void waitingForDriversEndsAtOnceWithoutDaemons()
    {
        makeManager(false);
        m_manager->start();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(DriverUtil::waitForDrivers(m_manager.get()));
        // The limit lies below the pace of one second, so the wait must look at the drives before
        // its first pause.
        QVERIFY(clock.elapsed() < 900);
    }

    // The wait asks again at every change of a daemon's status, not only at its pace: drives that are settled
    // for a moment after a change are seen settled.
    void waitingForDriversLooksAgainAtEveryStatusChange()
    {
        // Lets the test switch the answer of the manager directly, without settings or processes.
        class BrieflySettled : public NoDaemonDriverManager
        {
        public:
            bool allProcessesStable() override { return settled; }
            bool settled = false;
        } manager;
        // With a delay of 0 this runs only when the wait enters the event loop, so the first look
        // still finds the drives unsettled. They are then settled for 100 ms, and only a look
        // prompted by the signal falls into that time.
        QTimer::singleShot(0, &manager, [&manager] {
            manager.settled = true;
            emit manager.daemonStatusChanged(SyncSetting(), api::Running, false);
            // Unsettled again long before a look at a pace of a second would come.
            QTimer::singleShot(100, &manager, [&manager] { manager.settled = false; });
        });
        QVERIFY(DriverUtil::waitForDrivers(&manager));
    }

    void waitingForADaemonInBackOffEndsAfterThirtySeconds()
    {
        m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("PROD"), QStringLiteral("Stuck"));
        makeManager(true);
        m_manager->start();
        // Nothing moves the fake out of this status, so the drives never become stable and only
        // the time limit can end the wait.
        m_processes.at(0)->setStatus(api::DriverMountError);
        QElapsedTimer clock;
        clock.start();
        LogCapture log;
        QVERIFY(!DriverUtil::waitForDrivers(m_manager.get()));
        // The lower bound allows for timers that fire slightly early, the upper one for a slow
        // machine. The test really takes about half a minute.
        QVERIFY2(clock.elapsed() >= 29500 && clock.elapsed() < 40000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(log.contains(QStringLiteral("DriverUtil::waitForDrivers finished, result: 0")));
    }
};

// The tests need an event loop for timers, delayed deletion and waiting, but no windows, so they
// run without a display.
QTEST_GUILESS_MAIN(TestDriveManagerRules)
#include "tst_drivemanagerrules.moc"
