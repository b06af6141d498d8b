/*
 * Checks how DaemonProcess launches the drive daemon, reads its exit code, schedules restarts and
 * stops it. Each test sets environment variables that tell a small stub program how to behave,
 * starts the process and then watches two sides: the status signals and restart timer of
 * DaemonProcess, and the log the stub appends to. Tests that need a conversation also run a
 * LocalServer, which hands the stub's connection to the process with the same pid. The order of
 * the first tests matters, because the path of the program is kept for the rest of the run once it
 * has been found.
 */
#include <QtTest>

#include "ClientConnection.h"
#include "DaemonProcess.h"
#include "DatabaseTestSupport.h"
#include "LocalServer.h"
#include "LogCapture.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace halvorn::daemon;

namespace {
// Names the client configuration as well as the pipe. The stub builds its socket path from the
// KELVARA_NAME_INT it is given, so the server has to listen under this same name.
const QString internalName = QStringLiteral("kelvara-tst-daemonprocess");

// Changes the environment of this program, which the stub inherits when launched. It therefore
// affects the next launch and not a stub already running. The default code 4 is the one reported
// as Unmounted.
void setStub(const char *mode, int exitCode = 4)
{
    qputenv("STUB_MODE", mode);
    qputenv("STUB_EXIT", QByteArray::number(exitCode));
}
} // namespace

// DaemonProcess over a stand-in of the daemon that ends as each test asks; this program's own copy of
// it is the one on PATH.
class TestDaemonProcess : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the class, unlike m_root: the path of the program in it is remembered
    // across tests and must stay valid.
    QTemporaryDir m_programFolder;
    QString m_originalPath;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<DaemonProcess> m_process;
    std::unique_ptr<LocalServer> m_server;

    QString stubPath() const { return m_programFolder.filePath(QStringLiteral("encrypted")); }
    QString recordPath() const { return m_root->filePath(QStringLiteral("stub.log")); }
    // Empty as long as the stub has written nothing, so waiting loops can call it from the start.
    QString recorded() const
    {
        QFile file(recordPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString mountPath() const { return m_root->filePath(QStringLiteral("Safe")); }

    // The local folder is set with a slash at the end although mountPath() has none; the
    // environment test relies on that difference.
    SyncSetting makeSetting(int id = 17, int kind = 1)
    {
        SyncSetting setting(id);
        setting.setSafeName(QStringLiteral("Safe"));
        setting.setLocalDir(mountPath() + QLatin1Char('/'));
        setting.setEncryption(kind);
        // Larger than 32 bits can hold (4294967295), so a quota cut short on its way to the daemon
        // would show.
        setting.setStorageQuota(123456789012LL);
        return setting;
    }

    // The storage folder is made first, because without it the launch ends in FolderUnavailable. A
    // second call in a test destroys the earlier process, and references to that one become
    // invalid.
    DaemonProcess &makeProcess(const SyncSetting &setting)
    {
        QDir().mkpath(setting.encryptedLocalDir());
        m_process = std::make_unique<DaemonProcess>(setting, nullptr);
        return *m_process;
    }
    DaemonProcess &makeProcess() { return makeProcess(makeSetting()); }

    // Found by its object name, so DaemonProcess has to keep that name; with another one this
    // returns null and the tests would dereference it.
    QTimer *restartTimer() const { return m_process->findChild<QTimer *>(QStringLiteral("restartTimer")); }

    // Runs the event loop while waiting, which the process needs to learn of the end of its child.
    // Returns false once the time is up.
    bool waitForStatus(api::status status, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&]() { return m_process->daemonStatus() == status; }, timeoutMs);
    }

    // Lets the scheduled restart happen now and waits until the launched stand-in has ended.
    bool restartNowAndWaitForEnd()
    {
        // Counting changes is necessary because the status may be the same before and after. A
        // second exit with 215 gives Starting and then 215 again, and a plain wait for 215 would
        // succeed before the restart had even begun.
        QSignalSpy changes(m_process.get(), &IDaemonProcess::daemonStatusChanged);
        // Replaces the scheduled delay, so even a wait of 256 seconds is skipped. The interval
        // reads 0 from here until the end of the new run schedules the next restart.
        restartTimer()->start(0);
        return QTest::qWaitFor([&]() {
            return changes.size() >= 2 && changes.at(0).at(1).value<api::status>() == api::Starting &&
                   !m_process->hasProcess();
        }, 10000);
    }

    // The second argument of the signal is the status; the third, checked in exitTable, is the
    // pid.
    QList<int> statuses(const QSignalSpy &spy)
    {
        QList<int> list;
        for (const QList<QVariant> &change : spy)
            list << int(change.at(1).value<api::status>());
        return list;
    }

    // A local server that binds the connection of the stand-in to the process it was launched by.
    void serveThePipe()
    {
        // The handlers are connected before the server starts, so no client can arrive unnoticed.
        // The pid comparison keeps a late connection of an earlier stub from being bound to the
        // current process.
        m_server = std::make_unique<LocalServer>(nullptr, nullptr);
        connect(m_server.get(), &LocalServer::newClient, this, [this](ClientConnection *client) {
            connect(client, &ClientConnection::clientConnected, this, [this](ClientConnection *connection, int pid) {
                if (m_process && m_process->processId() == pid)
                    m_process->setClientConnection(connection);
            });
        });
        // The name has the Windows form of a pipe, while the stub connects to a socket of the bare
        // name in XDG_RUNTIME_DIR.
        m_server->start(QStringLiteral("\\\\.\\pipe\\") + internalName);
    }

    // A stand-in that registers with its own pid and polls once.
    DaemonProcess &startRegisteredDaemon()
    {
        // The server has to listen before the launch, since the stub tries to connect once and
        // ends if that fails.
        serveThePipe();
        setStub("connect", 4);
        // The stub replaces %PID% with its own pid and each bar with a line break. The poll has id
        // 2, so the first event sent to the stub answers id 2; the polls it adds by itself count
        // up from 100.
        qputenv("STUB_LINES", "{\"id\":1,\"request\":\"ready\",\"body\":{\"pid\":%PID%}}|{\"id\":2,\"request\":\"poll\"}|");
        DaemonProcess &process = makeProcess();
        process.start();
        return process;
    }

private slots:
    void initTestCase()
    {
        // The signal spies store the status in a QVariant, which needs the type registered under
        // the name used in the signal.
        qRegisterMetaType<api::status>("halvorn::daemon::api::status");
        DatabaseTestSupport::createClientConfig(internalName);
        // A copy of its own lets a test take away the right to execute it without touching the
        // built program.
        QVERIFY(QFile::copy(QStringLiteral(KELVARA_DAEMON_STUB_DIR "/encrypted"), stubPath()));
        m_originalPath = qEnvironmentVariable("PATH");
        // Meant for the stub, which inherits it: with the address sanitizer built in, a leak
        // report at exit could replace the exit code that the tests depend on.
        qputenv("ASAN_OPTIONS", "detect_leaks=0");
    }

    // A new folder for each test means a new stub log, so the number of "start" lines counts the
    // launches of that test alone.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        qputenv("STUB_RECORD", QFile::encodeName(recordPath()));
        setStub("exit", 4);
    }

    void cleanup()
    {
        if (m_process && m_process->hasProcess()) {
            // Stops for good, so no restart is scheduled during the wait. Crashed also ends the
            // wait, because a stub that ignores the request is killed.
            m_process->stop(false, false);
            QTest::qWaitFor([&]() { return m_process->isIdle() || m_process->daemonStatus() == api::Crashed; }, 5000);
        }
        // The process goes before the server, since it may still hold a connection that the server
        // made.
        m_process.reset();
        m_server.reset();
    }

    // Runs first: the program's path is remembered once found.
    void aMissingProgramIsReportedOnce()
    {
        qputenv("PATH", "/nonexistent");
        LogCapture log;
        DaemonProcess &process = makeProcess();
        process.start();
        QCOMPARE(process.daemonStatus(), api::ExecutableNotFound);
        QVERIFY(process.isFailedPermanently());
        QVERIFY(!process.hasProcess());
        // The search found no folder, so the message has nothing in front of the slash.
        QVERIFY(log.contains(QStringLiteral("Could not find executable: /encrypted")));
        // Stays set for the tests that follow. The folder of the stub comes first, so a daemon
        // installed on the machine is not picked instead.
        qputenv("PATH", QFile::encodeName(m_programFolder.path() + QLatin1Char(':') + m_originalPath));
    }

    void theProgramIsFoundOnPathAndRemembered()
    {
        DaemonProcess &process = makeProcess();
        process.start();
        QCOMPARE(process.daemonStatus(), api::Starting);
        QVERIFY(waitForStatus(api::Unmounted));
        // The pid can still be read after the program has ended.
        QVERIFY(recorded().contains(QStringLiteral("start %1").arg(process.processId())));
        // Found once: a later launch does not search the path again.
        qputenv("PATH", "/nonexistent");
        QVERIFY(restartNowAndWaitForEnd());
        qputenv("PATH", QFile::encodeName(m_programFolder.path() + QLatin1Char(':') + m_originalPath));
        QCOMPARE(recorded().count(QStringLiteral("start ")), 2);
    }

    void exitTable_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("status");
        // The delay expected after the first exit with that code. The codes with 1 second are
        // those whose delay grows when they repeat.
        QTest::addColumn<int>("delaySeconds"); // -1: no restart
        for (int code : {209, 210, 213, 215})
            QTest::addRow("%d", code) << code << code << 1;
        // 86400 seconds are one day, which makes an interval of 86400000 ms and still fits an int.
        for (int code : {211, 212})
            QTest::addRow("%d", code) << code << code << 86400;
        // The only code after which no restart is scheduled.
        QTest::newRow("214") << 214 << 214 << -1;
        for (int code : {216, 217, 218})
            QTest::addRow("%d", code) << code << code << 2;
        QTest::newRow("unmounted") << 4 << 4 << 2;
        // Codes without a meaning of their own, among them 208 and 219 just outside the range 209
        // to 218, and 0, which counts as unexpected although it usually means success.
        for (int code : {0, 1, 3, 100, 208, 219})
            QTest::addRow("unexpected %d", code) << code << int(api::UnexpectedExit) << 2;
    }

    void exitTable()
    {
        QFETCH(int, exitCode);
        QFETCH(int, status);
        QFETCH(int, delaySeconds);
        setStub("exit", exitCode);
        DaemonProcess &process = makeProcess();
        QSignalSpy changes(&process, &IDaemonProcess::daemonStatusChanged);
        process.start();
        QVERIFY(waitForStatus(api::status(status)));
        // Exactly two changes: the end of the process must not be reported twice, nor with a
        // status in between.
        QCOMPARE(statuses(changes), (QList<int>{int(api::Starting), status}));
        QCOMPARE(changes.at(1).at(2).toLongLong(), process.processId());
        QCOMPARE(restartTimer()->isActive(), delaySeconds >= 0);
        if (delaySeconds >= 0)
            QCOMPARE(restartTimer()->interval(), delaySeconds * 1000);
        QCOMPARE(process.isFailedPermanently(), status == api::PermanentError);
    }

    // Told to stop while it waits to start again, a daemon stays down; a stop for a restart keeps the wait.
    void aStopEndsTheWaitForARestart()
    {
        setStub("exit", 216);
        DaemonProcess &process = makeProcess();
        process.start();
        QVERIFY(waitForStatus(api::status(216)));
        QVERIFY(process.isRestartPending());
        // The second argument tells whether the daemon is to come back: with true the running
        // timer is left alone, with false it is cancelled.
        process.stop(false, true);
        QVERIFY(process.isRestartPending());
        process.stop(false, false);
        QVERIFY(!process.isRestartPending());
        QVERIFY(!restartTimer()->isActive());
        // Code 216 restarts after 2000 ms, so a timer that had survived the stop would have
        // launched the stub by now.
        QTest::qWait(2500);
        QVERIFY(!process.hasProcess());
        QCOMPARE(process.daemonStatus(), api::NotRunning);
    }

    // The daemon, and the mount helper it starts, hold none of the client's files, sockets or pipes.
    void theDaemonInheritsNoDescriptorOfTheClient()
    {
        const QByteArray clientFile = QFile::encodeName(m_root->filePath(QStringLiteral("client-database")));
        // Opened without O_CLOEXEC, so a plain fork and exec would pass it on. It must be above 2,
        // since the stub does not report the standard streams.
        const int inherited = ::open(clientFile.constData(), O_CREAT | O_RDWR, 0600);
        QVERIFY(inherited > 2);
        const auto closeIt = qScopeGuard([inherited] { ::close(inherited); });
        DaemonProcess &process = makeProcess();
        process.start();
        QVERIFY(waitForStatus(api::status(4)));
        const QString record = recorded();
        QVERIFY2(record.contains(QStringLiteral("start ")), qPrintable(record));
        QVERIFY2(!record.contains(QStringLiteral("fd ")), qPrintable(record));
    }

    void backOffGrowsFourfoldAndResets()
    {
        setStub("exit", 215);
        DaemonProcess &process = makeProcess();
        process.start();
        QVERIFY(waitForStatus(api::DriverMountError));
        // The first delay is 1000 ms and each repeat multiplies it by four: 1000, 4000, 16000,
        // 64000, 256000. The loop adds the four values after the first.
        QList<int> delays{restartTimer()->interval()};
        for (int run = 0; run < 4; ++run) {
            QVERIFY(restartNowAndWaitForEnd());
            delays << restartTimer()->interval();
        }
        QCOMPARE(delays, (QList<int>{1000, 4000, 16000, 64000, 256000}));
        // An exit with 216 has a fixed delay of 2000 ms and clears the growth, so the next 215
        // begins at 1000 again instead of going on to 1024000.
        setStub("exit", 216);
        QVERIFY(restartNowAndWaitForEnd());
        QCOMPARE(restartTimer()->interval(), 2000);
        setStub("exit", 215);
        QVERIFY(restartNowAndWaitForEnd());
        QCOMPARE(restartTimer()->interval(), 1000);
    }

    void aCrashRestartsAfterTwoSecondsAndKeepsTheBackOff()
    {
        setStub("exit", 209);
        DaemonProcess &process = makeProcess();
        process.start();
        QVERIFY(waitForStatus(api::NotMounted));
        QCOMPARE(restartTimer()->interval(), 1000);
        setStub("crash");
        QVERIFY(restartNowAndWaitForEnd());
        QCOMPARE(process.daemonStatus(), api::Crashed);
        QCOMPARE(restartTimer()->interval(), 2000);
        setStub("exit", 209);
        QVERIFY(restartNowAndWaitForEnd());
        // The crash in between took its own 2000 ms but did not clear the growth: the first 209
        // waited 1000 ms, so the second waits 4000.
        QCOMPARE(restartTimer()->interval(), 4000);
    }

    void startWhileARestartIsScheduledOnlyLogs()
    {
        setStub("exit", 216);
        DaemonProcess &process = makeProcess();
        process.start();
        QVERIFY(waitForStatus(api::DriverError));
        LogCapture log;
        process.start();
        QVERIFY(log.contains(QStringLiteral("DaemonProcess::start: ignored due to active restart timer")));
        QCOMPARE(process.daemonStatus(), api::DriverError);
        // A single start line proves that the second call launched nothing.
        QCOMPARE(recorded().count(QStringLiteral("start ")), 1);
        QVERIFY(restartTimer()->isActive());
    }

    void aDaemonIgnoringExitIsTerminatedThenKilled()
    {
        setStub("ignore");
        DaemonProcess &process = makeProcess();
        process.start();
        // Waits for the log and not for a status, because a stub that never registers leaves the
        // process at Starting.
        QVERIFY(QTest::qWaitFor([&]() { return recorded().contains(QStringLiteral("start ")); }, 10000));
        QElapsedTimer clock;
        clock.start();
        process.stop(false, false);
        QCOMPARE(process.daemonStatus(), api::Stopping);
        // The process lets go of the child at once, although it is still alive; its end arrives
        // later as a status change.
        QVERIFY(!process.hasProcess());
        qint64 terminatedAt = -1;
        QVERIFY(QTest::qWaitFor([&]() {
            // Notes only the first time the line is seen. The log is looked at in intervals, so
            // the measured time can be later than the signal but not earlier.
            if (terminatedAt < 0 && recorded().contains(QStringLiteral("term")))
                terminatedAt = clock.elapsed();
            return process.daemonStatus() == api::Crashed;
        }, 10000));
        const qint64 endedAt = clock.elapsed();
        // Asked to end at 2000 ms, survived that, and killed at 2500 ms.
        const QString times = QStringLiteral("term at %1 ms, end at %2 ms").arg(terminatedAt).arg(endedAt);
        QVERIFY2(terminatedAt >= 2000 && terminatedAt < endedAt, qPrintable(times));
        // The upper limit leaves 1500 ms for a slow machine.
        QVERIFY2(endedAt >= 2500 && endedAt < 4000, qPrintable(times));
        QVERIFY(!restartTimer()->isActive());
    }

    void stopOfARegisteredDaemonSendsExitAndItsEndRestarts()
    {
        DaemonProcess &process = startRegisteredDaemon();
        QVERIFY(waitForStatus(api::Running));
        QSignalSpy changes(&process, &IDaemonProcess::daemonStatusChanged);
        // The first argument chooses between "exit" (false) and "exit_clean" (true), the second
        // asks for a restart after the end.
        process.stop(false, true);
        QVERIFY(waitForStatus(api::Unmounted));
        QCOMPARE(statuses(changes), (QList<int>{int(api::Stopping), int(api::Unmounted)}));
        // The id is that of the poll the stub had left open, so the event goes out as the answer
        // to it.
        QVERIFY(recorded().contains(QStringLiteral("reply {\"body\":{\"event\":\"exit\"},\"id\":2}")));
        QVERIFY(restartTimer()->isActive());
        QCOMPARE(restartTimer()->interval(), 2000);
    }

    void stopForGoodSendsExitCleanAndSchedulesNothing()
    {
        DaemonProcess &process = startRegisteredDaemon();
        QVERIFY(waitForStatus(api::Running));
        // Sizes and log levels reach the registered daemon as events; it polls again after each.
        process.updateLocalSizeInfo(4096);
        // Each event uses up one poll, and the next has to wait until the stub polls again. The
        // three calls made here in a row are therefore answered in order under the ids 2, 100 and
        // 101.
        process.setLogLevel(ApplicationLog::DBG);
        process.stop(true, false);
        QVERIFY(waitForStatus(api::Unmounted));
        const QString happened = recorded();
        QVERIFY2(happened.contains(QStringLiteral("reply {\"body\":{\"event\":\"size_info\",\"size\":\"4096\"},\"id\":2}")),
                 qPrintable(happened));
        QVERIFY(happened.contains(QStringLiteral("reply {\"body\":{\"event\":\"log\",\"level\":\"DEBUG\"},\"id\":100}")));
        QVERIFY(happened.contains(QStringLiteral("reply {\"body\":{\"event\":\"exit_clean\"},\"id\":101}")));
        QVERIFY(!restartTimer()->isActive());
    }

    void nothingIsSentBeforeTheDaemonRegisters()
    {
        serveThePipe();
        setStub("connect", 4);
        // A poll without the "ready" request before it, so the server never learns which process
        // this connection belongs to.
        qputenv("STUB_LINES", "{\"id\":2,\"request\":\"poll\"}|");
        DaemonProcess &process = makeProcess();
        process.start();
        QVERIFY(QTest::qWaitFor([&]() { return recorded().contains(QStringLiteral("start ")); }, 10000));
        process.updateLocalSizeInfo(4096);
        // Something that must not happen gives no signal to wait for, so a fixed time has to do.
        QTest::qWait(300);
        QVERIFY(!recorded().contains(QStringLiteral("reply")));
        QCOMPARE(process.daemonStatus(), api::Starting);
    }

    void stoppingAFailedLaunchEndsInNotRunning()
    {
        // Without the right to execute, the launch itself fails. The right is given back straight
        // after the status is seen, because later tests use the same file.
        QVERIFY(::chmod(QFile::encodeName(stubPath()).constData(), 0644) == 0);
        DaemonProcess &process = makeProcess();
        process.start();
        QVERIFY(waitForStatus(api::FailedToStart));
        QVERIFY(::chmod(QFile::encodeName(stubPath()).constData(), 0755) == 0);
        QSignalSpy changes(&process, &IDaemonProcess::daemonStatusChanged);
        process.stop(false, false);
        // Both changes are there without running the event loop, so stop() goes through them
        // before it returns.
        QCOMPARE(statuses(changes), (QList<int>{int(api::Stopping), int(api::NotRunning)}));
        QVERIFY(process.isIdle());
        // The process object that never ran goes 3000 ms after the stop.
        QTest::qWait(3100);
    }

    void theEnvironmentCarriesTheSetting_data()
    {
        // Only kind 1 leads to the 128 bit method; the other kinds in the table share the 256 bit
        // one.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("method");
        QTest::newRow("kind 1") << 1 << "AES_CTR_128";
        QTest::newRow("kind 2") << 2 << "AES_CTR_256";
        QTest::newRow("kind 3") << 3 << "AES_CTR_256";
        QTest::newRow("kind 4") << 4 << "AES_CTR_256";
    }

    void theEnvironmentCarriesTheSetting()
    {
        QFETCH(int, kind);
        QFETCH(QString, method);
        SyncSetting setting = makeSetting(17, kind);
        // Set up before the launch, so that the last check covers what is logged while the
        // environment is put together.
        LogCapture log;
        DaemonProcess &process = makeProcess(setting);
        process.setLogLevel(ApplicationLog::WARN);
        process.start();
        QVERIFY(waitForStatus(api::Unmounted));
        const QString happened = recorded();
        // The line break at the end makes the match exact: a value that merely begins with the
        // expected text does not pass.
        const auto expect = [&](const QString &name, const QString &value) {
            return happened.contains(QStringLiteral("env %1=%2\n").arg(name, value));
        };
        const QString cache = QStandardPaths::standardLocations(QStandardPaths::CacheLocation).first();
        QVERIFY2(expect("KELVARA_KEY", QString::fromLatin1(setting.aesKey().toHex())), qPrintable(happened));
        QVERIFY(expect("KELVARA_METHOD", method));
        // The id of the setting, 17, is part of the file name, which keeps the logs of several
        // daemons apart.
        QVERIFY(expect("KELVARA_LOG_FILE", cache + QLatin1Char('/') + internalName + QStringLiteral(".daemon.17.log")));
        QVERIFY(expect("KELVARA_LOG_LEVEL", QStringLiteral("WARN")));
        // The mount path is passed without the slash the setting has at its end, whereas the
        // storage path in the next check keeps it.
        QVERIFY(expect("KELVARA_MOUNT", mountPath()));
        QVERIFY(expect("KELVARA_STORAGE", m_root->filePath(QStringLiteral(".Safe-encrypted/"))));
        QVERIFY(expect("KELVARA_NAME_INT", internalName));
        QVERIFY(expect("KELVARA_BRAND", ClientConfig::instance()->appName));
        QVERIFY(expect("KELVARA_QUOTA", QStringLiteral("123456789012")));
        QVERIFY(expect("KELVARA_VOLUME_ICON", QCoreApplication::applicationDirPath() + "/folder_icon_win.ico"));
        QVERIFY(expect("XDG_RUNTIME_DIR", qEnvironmentVariable("XDG_RUNTIME_DIR")));
        // The key goes to the daemon through its environment and must not turn up in the client's
        // log.
        QVERIFY(!log.mentions(QString::fromLatin1(setting.aesKey().toHex())));
    }

    void theKeyIsWrittenAsLowerCaseHex()
    {
        SyncSetting setting = makeSetting(17, 1);
        // The leading zero and the letters matter: a lost zero or capital letters would change the
        // text.
        setting.setAESKey(QByteArray::fromHex("0aff"));
        DaemonProcess &process = makeProcess(setting);
        process.start();
        QVERIFY(waitForStatus(api::Unmounted));
        QVERIFY(recorded().contains(QStringLiteral("env KELVARA_KEY=0aff\n")));
    }

    void foldersBeforeAndAfterARun()
    {
        // Without its storage folder no daemon starts, for good.
        SyncSetting setting = makeSetting();
        // Built without makeProcess(), which would create the storage folder.
        m_process = std::make_unique<DaemonProcess>(setting, nullptr);
        m_process->start();
        QCOMPARE(m_process->daemonStatus(), api::FolderUnavailable);
        QVERIFY(m_process->isFailedPermanently());

        // A missing mount folder is made for the run and goes with its end.
        DaemonProcess &process = makeProcess(setting);
        process.start();
        // Checked without waiting, so start() has to make the folder before it returns.
        QVERIFY(QFileInfo::exists(mountPath()));
        QVERIFY(waitForStatus(api::Unmounted));
        QVERIFY(!QFileInfo::exists(mountPath()));

        // One holding files is taken with a warning and stays.
        QDir().mkpath(mountPath());
        QFile left(mountPath() + QStringLiteral("/left.txt"));
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();
        LogCapture log;
        // The same process runs again, now with a file in the mount folder: the first message
        // comes from the launch, the second from the end, where the folder is kept because it is
        // not empty.
        QVERIFY(restartNowAndWaitForEnd());
        QVERIFY(log.contains(QStringLiteral("DaemonProcess::createDaemonFolder: folder exists and is not empty!")));
        QVERIFY(log.contains(QStringLiteral("DaemonProcess::removeMountPoint: mount point to be removed is not empty")));
        QVERIFY(QFileInfo::exists(left.fileName()));
    }

    void theShadowFolderIsMadeOrTakenAsItIs()
    {
        SyncSetting setting = makeSetting();
        // Not started: createShadowFolder() works without a running daemon.
        DaemonProcess process(setting, nullptr);
        LogCapture log;
        QVERIFY(process.createShadowFolder());
        QVERIFY(QFileInfo(setting.encryptedLocalDir()).isDir());
        // An existing empty folder is accepted silently; only the call after a file was added logs
        // the warning, and it still succeeds.
        QVERIFY(process.createShadowFolder());
        QVERIFY(!log.contains(QStringLiteral("folder exists and is not empty")));
        QFile file(setting.encryptedLocalDir() + QStringLiteral("1"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(process.createShadowFolder());
        QVERIFY(log.contains(QStringLiteral("DaemonProcess::createShadowFolder: folder exists and is not empty!")));
    }
};

// The process, the server and the timers need an event loop but no windows, so the tests run
// without a display.
QTEST_GUILESS_MAIN(TestDaemonProcess)
#include "tst_daemonprocess.moc"
