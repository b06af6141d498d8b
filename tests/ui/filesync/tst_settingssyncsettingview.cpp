// The status tile: the precedence of its texts pair by pair and over every drive-daemon status, the phases of a
// run, the percentage over long runs, and, in the real window over the fake service, a full safe and the one
// quota connection that many runs leave, and a setting whose runs fail.
#include "../../UnwritableFolder.h"
#include "FileSafeDao.h"
#include "FilesTabTestSupport.h"
#include "ILockPolicy.h"
#include "LockPolicy.h"
#include "MessageBoxAnswers.h"
#include "MultiSyncher.h"
#include "ProgressInfo.h"
#include "ScriptedDriveManager.h"
#include "TestApplication.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace halvorn::daemon::api;

namespace {
// The answer hangs on the remote directory alone, so a test locks one setting by giving it
// "/locked" while settings with other remote directories in the process stay unlocked.
class FolderLockPolicy : public ILockPolicy
{
public:
    bool isSafeLocked(const SyncSetting &setting) const override
    {
        return setting.remoteDir() == QLatin1String("/locked");
    }
    bool isPrivateSpaceLocked() const override { return false; }
};

// The receivers of a signal, which QObject keeps to itself.
struct SignalReceivers : QObject
{
    // QObject::receivers is protected. Deriving from QObject gives the right to name it, and the
    // member pointer taken here has the type of a QObject member, so it can be called on any
    // sender without a cast. The signal must be passed through the SIGNAL macro, because receivers
    // expects the string in that form. The result counts connections, a signal spy's included.
    static int of(const QObject *sender, const char *signal)
    {
        return (sender->*(&SignalReceivers::receivers))(signal);
    }
};

// One bit per condition, so a row can combine them with the or operator: Encrypted with
// StorageMissing is 4 + 16 = 20. StorageMissing has an effect only together with Encrypted, since
// settingWith makes an encrypted folder for no other setting.
enum Condition : unsigned {
    QuotaFlag = 1,
    Locked = 2,
    Encrypted = 4,
    LocalMissing = 8,
    StorageMissing = 16,
    NoReadRight = 32,
    Expired = 64,
    RemoteGone = 128,
};
} // namespace

// Most tests here build a lone tile on the stack and drive it by hand with start, progress, stop
// and daemon status calls; they need the fixture only for its scheduler. The two tests with a real
// run log in and look at the tiles of the window itself. Qt Test runs the slots in the order of
// their declaration, so the lone tiles are tested before the first login, and the last test can
// find the session of the one before it.
class TestSettingsSyncSettingView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
    // A member rather than a local, because LockPolicy is handed its address and uses it until
    // cleanupTestCase puts the previous policy back.
    FolderLockPolicy m_lockPolicy;
    ILockPolicy *m_previousPolicy = nullptr;
    QTemporaryDir m_base;
    // Counted up before use, so the first setting gets 5001 and the folder "folder5001". A fresh
    // number for each setting keeps tiles able to tell settings apart, and keeps a folder made for
    // an earlier row from standing in for one that should be missing.
    int m_nextId = 5000;

    // A setting in memory with the conditions, its folders made unless they are to be missing.
    SyncSetting settingWith(unsigned conditions)
    {
        SyncSetting setting(++m_nextId);
        setting.setSafeName(QStringLiteral("Team"));
        setting.setDisplaySafeName(QStringLiteral("Team"));
        setting.setSafeType(QStringLiteral("TEAMSAFE"));
        setting.setRemoteDir((conditions & Locked) ? QStringLiteral("/locked") : QStringLiteral("/"));
        const QString local = m_base.path() + QStringLiteral("/folder%1/").arg(m_nextId);
        setting.setLocalDir(local);
        if (conditions & Encrypted)
            setting.setEncryption(2);
        // A missing folder is simply never made: its name is new within the temporary directory,
        // so there is nothing to delete first.
        if (!(conditions & LocalMissing))
            QDir().mkpath(local);
        if ((conditions & Encrypted) && !(conditions & StorageMissing))
            QDir().mkpath(setting.encryptedLocalDir());
        // The rows with NoReadRight rely on "R" being read as a lack of permission, in contrast to
        // "rcud"; the case of the letter matters.
        setting.setAccess((conditions & NoReadRight) ? QStringLiteral("R") : QStringLiteral("rcud"));
        setting.setExpiryDate((conditions & Expired) ? QStringLiteral("2001-01-01 00:00:00")
                                                     : QStringLiteral("2099-01-01 00:00:00"));
        setting.setRemoteState((conditions & RemoteGone) ? SyncSetting::RemoteDeleted : SyncSetting::RemoteExists);
        setting.setQuotaExceeded(conditions & QuotaFlag);
        return setting;
    }
    // Finds the label by its object name, so the name must stay in step with the tile: findChild
    // gives null when no child has it.
    static QString textOf(const SettingsSyncSettingView &tile)
    {
        return tile.findChild<QLabel *>(QStringLiteral("detailsLabel"))->text();
    }
    // Takes the activity as a number so that tables can list it, and feeds the tile directly,
    // without the scheduler. The fields not set here keep the defaults of ProgressInfo.
    static void progress(SettingsSyncSettingView &tile, int activity, int current, int maximum)
    {
        ProgressInfo pi;
        pi.activity = static_cast<ProgressInfo::Activity>(activity);
        pi.currentProgressValue = current;
        pi.maxProgressValue = maximum;
        tile.setSyncProgress(true, pi);
    }

private slots:
    void initTestCase()
    {
        // The policy goes in before the fixture is built, so the window and its views meet the
        // test's policy from their first question on. The old one is remembered for the end.
        m_previousPolicy = LockPolicy::current();
        LockPolicy::install(&m_lockPolicy);
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        QVERIFY(m_base.isValid());
    }

    // The reverse of the set-up: the window goes first, while the policy it may still ask is
    // installed.
    void cleanupTestCase()
    {
        m_fixture.reset();
        LockPolicy::install(m_previousPolicy);
    }

    // Each "a over b" row sets both conditions and expects the text of the first. As every row
    // starts with the loser of the row before, the six of them chain into one order: quota, lock,
    // missing folder, read right, expiry, gone safe, daemon. A new condition needs a row against
    // each neighbour in that chain.
    void thePrecedenceHoldsPairByPair_data()
    {
        QTest::addColumn<unsigned>("conditions");
        QTest::addColumn<int>("daemonStatus");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        const int error = SettingsSyncSettingView::KIND_ERROR;
        const int encryption = SettingsSyncSettingView::KIND_ENCRYPTION;
        const int idle = SettingsSyncSettingView::KIND_IDLE;
        const QString missing = QStringLiteral("Local folder does not exist anymore");
        const QString settingUp = QStringLiteral("Setting up encryption ...");
        QTest::newRow("quota over locked") << unsigned(QuotaFlag | Locked) << 196 << "Quota exceeded" << error;
        QTest::newRow("locked over missing folder") << unsigned(Locked | LocalMissing) << 196 << "Locked" << error;
        QTest::newRow("missing folder over no read right")
            << unsigned(LocalMissing | NoReadRight) << 196 << missing << error;
        QTest::newRow("no read right over expiry")
            << unsigned(NoReadRight | Expired) << 196 << "Insufficient permissions" << error;
        QTest::newRow("expiry over a gone safe")
            << unsigned(Expired | RemoteGone) << 196 << "Subscription expired." << error;
        // Status 193 alone gives "Encryption component missing, please reinstall" in the table
        // below, so this row fails if the daemon is asked before the state of the safe.
        QTest::newRow("gone safe over the daemon")
            << unsigned(RemoteGone | Encrypted) << 193 << "No longer available." << error;
        // With the encrypted storage missing, the daemon status decides the text: 1 and 4 report
        // the folder as gone, 0, 2 and 196 still count as setting up, 3 reads as stopped and 214
        // gives its own error.
        QTest::newRow("encrypted, storage missing, running")
            << unsigned(Encrypted | StorageMissing) << 1 << missing << error;
        QTest::newRow("encrypted, storage missing, ended")
            << unsigned(Encrypted | StorageMissing) << 4 << missing << error;
        // The exception to the missing folder's rank: for an encrypted setting that is still
        // starting, even an absent local folder is no error.
        QTest::newRow("encrypted, folder missing, starting")
            << unsigned(Encrypted | LocalMissing | StorageMissing) << 2 << settingUp << encryption;
        QTest::newRow("encrypted, storage missing, not started")
            << unsigned(Encrypted | StorageMissing) << 0 << settingUp << encryption;
        QTest::newRow("encrypted, storage missing, no daemon")
            << unsigned(Encrypted | StorageMissing) << 196 << settingUp << encryption;
        QTest::newRow("encrypted, storage missing, stopped")
            << unsigned(Encrypted | StorageMissing) << 3 << "Encryption stopped" << encryption;
        QTest::newRow("encrypted, storage missing, may not run")
            << unsigned(Encrypted | StorageMissing) << 214
            << "Cannot run - Update \"Security & Privacy\" in \"System Preferences\"" << error;
        // Setting up excuses missing folders only; a missing read right still wins over it.
        QTest::newRow("encrypted, storage missing, starting, no read right")
            << unsigned(Encrypted | StorageMissing | NoReadRight) << 2 << "Insufficient permissions" << error;
        // The value must have exactly the type given to addColumn, hence 0u here and the unsigned
        // casts above; a plain 0 would be an int and Qt Test would stop on the mismatch.
        QTest::newRow("plain, no daemon") << 0u << 196 << "-" << idle;

        // Every status of a drive daemon over an encrypted setting whose folders are there.
        const struct
        {
            int status;
            const char *text;
            int kind;
        } statuses[] = {{0, "Setting up encryption ...", encryption},
                        {1, "-", idle},
                        {2, "Setting up encryption ...", encryption},
                        {3, "Encryption stopped", encryption},
                        {4, "Encryption stopped", encryption},
                        {192, "Setting up encryption ...", encryption},
                        {193, "Encryption component missing, please reinstall", error},
                        {194, "Setting up encryption ...", encryption},
                        {195, "Setting up encryption ...", encryption},
                        {196, "Setting up encryption ...", encryption},
                        {197, "Setting up encryption ...", encryption},
                        {209, "Setting up encryption ...", encryption},
                        {210, "Setting up encryption ...", encryption},
                        {211, "Encryption library missing, please reinstall", error},
                        {212, "Encryption library out-of-date, please reinstall", error},
                        {213, "Setting up encryption ...", encryption},
                        {214, "Cannot run - Update \"Security & Privacy\" in \"System Preferences\"", error},
                        {215, "Setting up encryption ...", encryption},
                        {216, "Setting up encryption ...", encryption},
                        {217, "Setting up encryption ...", encryption},
                        {218, "Setting up encryption ...", encryption}};
        // addRow formats the row name, for example "daemon status 193", so a failure names the
        // status that caused it.
        for (const auto &row : statuses)
            QTest::addRow("daemon status %d", row.status)
                << unsigned(Encrypted) << row.status << QString::fromLatin1(row.text) << row.kind;
    }

    // No run is started here: the text comes from the setting's conditions and the one emitted
    // status. It is read straight after the emit, without the event loop, so the tile has to take
    // in the status synchronously.
    void thePrecedenceHoldsPairByPair()
    {
        QFETCH(unsigned, conditions);
        QFETCH(int, daemonStatus);
        QFETCH(QString, text);
        QFETCH(int, kind);
        // Declared before the tile and so destroyed after it, because the tile is given a pointer
        // to it. The other tests keep the same order.
        ScriptedDriveManager drives;
        const SyncSetting setting = settingWith(conditions);
        SettingsSyncSettingView tile(m_fixture->scheduler(), &drives, setting, nullptr);
        emit drives.daemonStatusChanged(setting, static_cast<status>(daemonStatus), false);
        QCOMPARE(textOf(tile), text);
        QCOMPARE(int(tile.computeStatus().kind), kind);
        // The table passes the kinds as plain integers and this line compares with the literal 3,
        // so renumbering the kinds in the tile changes what is checked here.
        QCOMPARE(tile.property("class").toStringList().contains(QStringLiteral("error")), kind == 3);
        // The padlock follows the encryption.
        QCOMPARE(tile.findChild<QLabel *>(QStringLiteral("padlockIcon"))->isHidden(), !(conditions & Encrypted));
    }

    void statusesOfOtherSettingsAndDuringAConversionAreDropped()
    {
        ScriptedDriveManager drives;
        const SyncSetting setting = settingWith(Encrypted);
        SettingsSyncSettingView tile(m_fixture->scheduler(), &drives, setting, nullptr);
        // settingWith makes a second setting with an id of its own. If the tile took its status,
        // the text would change from the starting one to an error.
        emit drives.daemonStatusChanged(settingWith(Encrypted), DriverInstallError, false);
        QCOMPARE(textOf(tile), QStringLiteral("Setting up encryption ..."));
        emit drives.daemonStatusChanged(setting, Running, false);
        QCOMPARE(textOf(tile), QStringLiteral("-"));
        // A status that arrives during a conversion is dropped, not kept for later: after the
        // conversion the text is still "-", and only the same status sent again changes it.
        tile.setConversionRunning(true);
        emit drives.daemonStatusChanged(setting, Stopping, false);
        tile.setConversionRunning(false);
        QCOMPARE(textOf(tile), QStringLiteral("-"));
        emit drives.daemonStatusChanged(setting, Stopping, false);
        QCOMPARE(textOf(tile), QStringLiteral("Encryption stopped"));
    }

    void thePercentageTruncatesAndDoesNotOverflow_data()
    {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<qint64>("percent");
        // 1 * 100 / 3 is 33.3 and gives 33; 2 * 100 / 3 is 66.7 and gives 66, where rounding would
        // give 67.
        QTest::newRow("1 of 3") << qint64(1) << qint64(3) << qint64(33);
        QTest::newRow("2 of 3") << qint64(2) << qint64(3) << qint64(66);
        QTest::newRow("all") << qint64(3) << qint64(3) << qint64(100);
        QTest::newRow("past 32-bit steps") << qint64(3000000) << qint64(4000000) << qint64(75);
        // 2147483647 is the largest 32-bit int. Times 100 it is 214748364700, which needs 64 bits
        // before the division brings it back to 100.
        QTest::newRow("largest run") << qint64(2147483647) << qint64(2147483647) << qint64(100);
    }

    void thePercentageTruncatesAndDoesNotOverflow()
    {
        QFETCH(qint64, current);
        QFETCH(qint64, maximum);
        QFETCH(qint64, percent);
        QCOMPARE(SettingsSyncSettingView::progressPercent(current, maximum), percent);
        ScriptedDriveManager drives;
        const SyncSetting setting = settingWith(0);
        SettingsSyncSettingView tile(m_fixture->scheduler(), &drives, setting, nullptr);
        // Without the start the tile would ignore the progress and keep showing "-". The casts to
        // int lose nothing, as the largest value in the table is just the largest int.
        tile.startSync(setting);
        progress(tile, ProgressInfo::Activity_ProcessSyncActions_Progress, int(current), int(maximum));
        QCOMPARE(textOf(tile), QStringLiteral("Process sync actions ... (%1%)").arg(percent));
    }

    void theRunPhasesShowOnlyWhileTheSettingRuns()
    {
        ScriptedDriveManager drives;
        const SyncSetting setting = settingWith(0);
        SettingsSyncSettingView tile(m_fixture->scheduler(), &drives, setting, nullptr);
        // Progress before startSync belongs to some other setting's run and must leave the text
        // alone.
        progress(tile, ProgressInfo::Activity_GetRemoteObjects_Started, 0, 0);
        QCOMPARE(textOf(tile), QStringLiteral("-"));
        tile.startSync(setting);
        const struct
        {
            int activity;
            int maximum;
            const char *text;
        } phases[] = {{10, 0, "Get remote status ..."},          {12, 0, "Get remote status ..."},
                      {20, 0, "Collect status info ..."},        {22, 0, "Collect status info ..."},
                      {31, 0, "Build sync actions ..."},         {40, 0, "Process sync actions ..."},
                      {42, 4, "Process sync actions ... (50%)"}, {90, 4, "Sync error (90)"}};
        // The current value is 2 throughout: activity 42 with a maximum of 4 shows 2 * 100 / 4 =
        // 50 percent, and a maximum of 0 shows no percentage. Activity 90 also has a maximum of 4,
        // but an error shows its own number instead.
        for (const auto &phase : phases) {
            progress(tile, phase.activity, 2, phase.maximum);
            QCOMPARE(textOf(tile), QString::fromLatin1(phase.text));
        }
        QVERIFY(tile.property("class").toStringList().contains(QStringLiteral("error")));
        // An error shown during a run is not final: the next ordinary phase takes the tile back to
        // its syncing look.
        progress(tile, 31, 0, 0);
        QVERIFY(tile.property("class").toStringList().contains(QStringLiteral("syncing")));
        // Another setting starting ends this tile's run.
        tile.startSync(settingWith(0));
        QVERIFY(!tile.isSyncing());
        QCOMPARE(textOf(tile), QStringLiteral("-"));
        tile.startSync(setting);
        tile.endSync(setting);
        // The end of the setting alone changes no text.
        QCOMPARE(textOf(tile), QStringLiteral("-"));
        // endSync closes the setting's part and stopSync the run, and the time appears only after
        // the second.
        tile.stopSync();
        QVERIFY(tile.lastSync().isValid());
        QCOMPARE(textOf(tile), QLocale().toString(tile.lastSync(), QLocale::ShortFormat));
        // A late report after the end must not replace the time with a phase.
        progress(tile, 40, 1, 2);
        QCOMPARE(textOf(tile), QLocale().toString(tile.lastSync(), QLocale::ShortFormat));
    }

    // Under German texts the time of the last run is written the German way, whatever the system's locale: it
    // read "28 Dec 2026 10:14:20" on a desktop without a language.
    void theTimeOfTheLastRunIsWrittenInTheLanguageOfTheTexts()
    {
        TestApplication::useLanguage(QStringLiteral("de"));
        // Runs on every way out, also when a failing check returns early; otherwise the later
        // tests would compare their English texts with German ones.
        const auto english = qScopeGuard([] { TestApplication::useLanguage(QStringLiteral("en")); });
        ScriptedDriveManager drives;
        const SyncSetting setting = settingWith(0);
        SettingsSyncSettingView tile(m_fixture->scheduler(), &drives, setting, nullptr);
        tile.startSync(setting);
        tile.endSync(setting);
        tile.stopSync();
        QVERIFY(tile.lastSync().isValid());
        // The locale is spelled out rather than taken from the default QLocale, so the check
        // cannot pass merely because tile and test share the same wrong default.
        QCOMPARE(textOf(tile),
                 QLocale(QLocale::German, QLocale::Germany).toString(tile.lastSync(), QLocale::ShortFormat));
    }

    void aLongNameIsElidedLeavingRoomForThePadlock()
    {
        ScriptedDriveManager drives;
        SyncSetting setting = settingWith(Encrypted);
        setting.setDisplaySafeName(QString(200, QLatin1Char('N')));
        SettingsSyncSettingView tile(m_fixture->scheduler(), &drives, setting, nullptr);
        // 200 letters cannot fit into 300 pixels, so the name ends in an ellipsis (U+2026); at
        // 4000 pixels the full path must come back. The tile has to be shown, as a hidden widget
        // gets no resize event until then, and the checks retry while the layout settles.
        tile.resize(300, 51);
        tile.show();
        auto *name = tile.findChild<QLabel *>(QStringLiteral("fileSpaceName"));
        QTRY_VERIFY(name->text().endsWith(QChar(0x2026)));
        tile.resize(4000, 51);
        QTRY_COMPARE(name->text(), setting.displayRemotePath());
    }

    // In the real window over the fake service.
    void aFullSafeShowsQuotaExceededAndRunsKeepOneQuotaConnection()
    {
        QVERIFY(m_fixture->logInToMainPage());
        // With the refresh timer stopped and the next automatic run far off, the only runs are
        // those started below, which the exact counts depend on.
        m_fixture->window()->refreshTimer()->stop();
        MultiSyncher *scheduler = m_fixture->scheduler();
        scheduler->setSyncTimer(3600);
        FilesTab tab(*m_fixture);
        tab.tab()->setSelectedTab(IMainFileSafeView::FILE_SAFE_TAB_SYNC_FOLDERS);
        const SyncSetting setting = m_fixture->addSyncedFolder();
        QTRY_COMPARE(tab.rows(), 1);

        QFile file(QDir(setting.localDir()).filePath(QStringLiteral("big.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        // Closing writes out the buffered data, so the run finds all 4096 bytes, far above the
        // quota of 10.
        file.close();
        m_fixture->service().fileSafes().setStorageQuota(m_fixture->privateSafe().safeId, 10);
        QSignalSpy quota(scheduler, &MultiSyncher::quotaExceeded);
        QSignalSpy finished(scheduler, &MultiSyncher::syncFinished);
        // The spy above is one receiver of its own.
        const int before = SignalReceivers::of(scheduler, SIGNAL(quotaExceeded(QString)));
        scheduler->startSync(setting.id());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QVERIFY(quota.count() >= 1);
        QCOMPARE(quota.first().first().toString(), setting.safeName());
        QCOMPARE(tab.tileText(0), QStringLiteral("Quota exceeded"));
        // Each run refreshes the safe list, which rebuilds the rows; once the old tiles are gone, the tile that ran
        // holds the one connection.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(SignalReceivers::of(scheduler, SIGNAL(quotaExceeded(QString))), before + 1);
        // The spy keeps counting across runs, so the number of the run is also the expected count.
        for (int run = 2; run <= 3; ++run) {
            // The finish signal is not taken as a sign that the scheduler is idle; starting waits
            // for that separately.
            QTRY_VERIFY_WITH_TIMEOUT(!scheduler->isSyncing(), 30000);
            scheduler->startSync(setting.id());
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), run, 30000);
            // Deletes the replaced tiles now. Until then their connections would still be counted.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(SignalReceivers::of(scheduler, SIGNAL(quotaExceeded(QString))), before + 1);
            QCOMPARE(tab.tileText(0), QStringLiteral("Quota exceeded"));
        }

        // One tile through many runs of its setting keeps one connection.
        ScriptedDriveManager drives;
        SettingsSyncSettingView standalone(scheduler, &drives, setting, nullptr);
        for (int run = 0; run < 3; ++run) {
            standalone.startSync(setting);
            standalone.stopSync();
        }
        // One connection for the window's tile and one for the lone tile. If each of the three
        // starts added its own, the count would be before + 4. It also shows that stopSync leaves
        // the connection in place.
        QCOMPARE(SignalReceivers::of(scheduler, SIGNAL(quotaExceeded(QString))), before + 2);
        // Sent by hand with the safe's name, this reaches the lone tile although its run is over.
        emit scheduler->quotaExceeded(setting.safeName());
        QCOMPARE(textOf(standalone), QStringLiteral("Quota exceeded"));
        // Gives the safe 10 * 2^30 = 10737418240 again, because the next test uses the same
        // service and must not fail on quota. The cast comes before the shift, which would
        // overflow an int.
        m_fixture->service().fileSafes().setStorageQuota(m_fixture->privateSafe().safeId, qint64(10) << 30);
    }

    // In the real window over the fake service: a folder in which no file can be made fails every run. Its tile
    // then tells the error instead of the tick, also once the rows are built anew, until a run of it completes.
    void aSettingWhoseRunFailsStaysInError()
    {
        // Logs in only when no earlier test has, so this test also works when run alone.
        QVERIFY(m_fixture->login()->isLoggedIn() || m_fixture->logInToMainPage());
        m_fixture->window()->refreshTimer()->stop();
        MultiSyncher *scheduler = m_fixture->scheduler();
        scheduler->setSyncTimer(3600);
        FilesTab tab(*m_fixture);
        tab.removeAllSettings();
        tab.tab()->setSelectedTab(IMainFileSafeView::FILE_SAFE_TAB_SYNC_FOLDERS);
        UnwritableFolder folder;
        QVERIFY2(folder.isReady(), qPrintable(folder.errorString()));
        const SyncSetting setting = m_fixture->addSyncedFolder(folder.path() + QLatin1Char('/'));
        QVERIFY(setting.id() > 0);
        QTRY_COMPARE(tab.rows(), 1);
        QCOMPARE(tab.tileText(0), QStringLiteral("-"));
        // Looks the tile up anew at each call, since the rows are rebuilt in between and a kept
        // pointer would outlive its tile. Both the computed kind and the style class must say
        // error.
        const auto showsError = [&tab]() {
            SettingsSyncSettingView *tile = tab.tile(0);
            return tile && tile->computeStatus().kind == SettingsSyncSettingView::KIND_ERROR &&
                   tile->property("class").toStringList().contains(QStringLiteral("error"));
        };
        QSignalSpy finished(scheduler, &MultiSyncher::syncFinished);
        // Each run's disk check says in a box that the folder is read-only; the boxes are closed.
        MessageBoxAnswers boxes({});
        for (int run = 1; run <= 2; ++run) {
            QTRY_VERIFY_WITH_TIMEOUT(!scheduler->isSyncing(), 30000);
            scheduler->startSync(setting.id());
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), run, 30000);
            QCOMPARE(tab.tileText(0), QStringLiteral("Sync error (91)"));
            QVERIFY(showsError());
            QVERIFY(!tab.tile(0)->isSyncing());
        }
        // One box per failed run, read before the third run so that exactly two are expected.
        QCOMPARE(boxes.askedTitles(), QStringList({"Error", "Error"}));
        // Rows built anew after the run know it too.
        tab.folders()->reloadSyncSettings();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(tab.tileText(0), QStringLiteral("Sync error (91)"));
        QVERIFY(showsError());

        // Mended, the folder syncs, and the tile shows the time of that run.
        folder.makeWritable();
        scheduler->startSync(setting.id());
        // Two failed runs and this one: a failed run also ends with syncFinished, so the signal
        // alone says nothing about success.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 30000);
        QTRY_VERIFY(!showsError());
        QCOMPARE(tab.tileText(0), QLocale().toString(tab.tile(0)->lastSync(), QLocale::ShortFormat));
        QCOMPARE(tab.tile(0)->computeStatus().kind, SettingsSyncSettingView::KIND_IDLE);
        // The settings are removed only once the scheduler has let go of the last run.
        QTRY_VERIFY_WITH_TIMEOUT(!scheduler->isSyncing(), 30000);
        tab.removeAllSettings();
    }
};

int main(int argc, char **argv)
{
    // The application object comes first, as widgets need one, and the process is prepared before
    // initTestCase builds the window. The exit code is that of the test run.
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestSettingsSyncSettingView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingssyncsettingview.moc"
