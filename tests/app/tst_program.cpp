/*
 * Runs the built program as real child processes and judges it from outside: by its log lines,
 * exit status, terminal output, crash server socket, and the files and modes it leaves on disk. A
 * test makes its own ProgramRun, starts one or more processes through it and waits for a log text
 * or a process end before it checks anything. Processes started through the same ProgramRun share
 * a log, so counts and positions in that log tell how the starts dealt with one another. The crash
 * server tests also talk to the server directly, with a line protocol over a local socket.
 */
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "ProgramRun.h"

namespace {
// These texts are matched literally against the log, so rewording a message in the program makes
// the waits on it run out and the counts come to 0.
const QString initFinished = QStringLiteral("DravoApplication::initApp: finished");
const QString primaryStart = QStringLiteral("app instance:Primary");
const QString received = QStringLiteral("SingleApplication: message received from instance");
// Capture 1 is the message after the level. The pattern is anchored at both ends, so a line of
// another level or with a different time format gives no match at all.
const QRegularExpression infoLine(QStringLiteral(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\] +\d+ INFO (.*)$)"));

bool waitForExit(QProcess *process, int timeoutMs = 60000)
{
    // waitForFinished() also returns false when the process had already ended before the call, so
    // the state decides in that case. Only a process still running after the timeout gives false.
    return process->waitForFinished(timeoutMs) || process->state() == QProcess::NotRunning;
}

int unixMode(const QString &path)
{
    struct stat info;
    // The mask drops the file type but keeps the set-uid, set-gid and sticky bits: a regular
    // file's 0100600 becomes 0600. When stat fails the result is -1, which equals no mode, so a
    // missing file fails the comparison instead of passing by accident.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Sets the umask for the programs started while it lives.
class UsualUmask
{
public:
    // umask() returns the value it replaces, which the destructor puts back. The mask belongs to
    // the whole process and is inherited by children at their start, so the object has to exist
    // before the program is started. Under 022 a file created with 0666 ends up as 0644, so a 0600
    // file shows that the program itself asked for privacy.
    UsualUmask() : m_previous(::umask(022)) {}
    ~UsualUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

QString crashSocket(const ProgramRun &run)
{
    return run.runtimeDir() + QStringLiteral("/kvra-breakpad");
}

// Starts the program as crash server and waits until it serves; null when it does not start.
QProcess *startCrashServer(ProgramRun &run)
{
    QProcess *server = run.start({QStringLiteral("-oop")});
    // Each poll takes the pending output out of the process, so whatever the server printed up to
    // this point can't be read again by the caller.
    const bool started =
        QTest::qWaitFor([&]() { return server->readAllStandardOutput().contains("Breakpad process started."); }, 30000);
    return started ? server : nullptr;
}

// The server's next answer line; empty when none comes.
QByteArray nextLine(QLocalSocket &socket)
{
    // Data may arrive in pieces, so this loops until a whole line is buffered. The 10 seconds
    // apply to each wait for more data, not to the line as a whole. The returned line keeps its
    // newline, which is why callers compare with "registered\n", and why an empty result can't be
    // mistaken for an answer.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(10000))
            return QByteArray();
    }
    return socket.readLine();
}

// Connects as a client of the crash server and registers, as the drive daemon does.
bool registerWith(QLocalSocket &socket, const ProgramRun &run)
{
    socket.connectToServer(crashSocket(run));
    if (!socket.waitForConnected(5000))
        return false;
    socket.write("register\n");
    // True only after the server's answer has been read, so a caller knows that the server has
    // processed the registration before it goes on.
    return socket.waitForBytesWritten(5000) && nextLine(socket) == "registered\n";
}
} // namespace

// The program as a user starts it: one primary per user, second starts hand over and end, the crash
// server on its socket, dumps of a crashed run reported by the next.
class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void secondStartWakesThePrimaryOnceAndEnds()
    {
        ProgramRun run;
        QProcess *primary = run.start({});
        // The first start has to be fully up before the second begins; otherwise the two could
        // race for the role of primary.
        QVERIFY2(run.waitForLog(initFinished), qPrintable(run.logLines().join('\n')));

        QProcess *second = run.start({});
        QVERIFY(waitForExit(second));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(run.waitForLog(received));
        QCOMPARE(run.countLogLines(QStringLiteral(": {\"op\":\"wakeUp\"}")), 1);
        // Together with the wake-up count above, this shows that the one message received was the
        // wake-up and that nothing else followed it.
        QCOMPARE(run.countLogLines(received), 1);
        QCOMPARE(run.countLogLines(QStringLiteral("handleIsRunning: Send wakeup message: ok")), 1);
        // The index counts on from whatever block a killed earlier run may have left.
        QCOMPARE(run.countLogLines(QStringLiteral("app instance:Secondary appId:'")), 1);
        QCOMPARE(primary->state(), QProcess::Running);
    }

    // A user starting the program from a terminal reads nothing there: what the start has to say, before its
    // log exists as well, is in the log, and the key-credential steps are in its detailed levels only.
    void aStartSaysNothingOnTheTerminal()
    {
        ProgramRun run;
        QProcess *primary = run.start({});
        QVERIFY2(run.waitForLog(initFinished), qPrintable(run.logLines().join('\n')));
        QProcess *second = run.start({});
        QVERIFY(waitForExit(second));
        QVERIFY(run.waitForLog(received));
        QCOMPARE(QString::fromUtf8(second->readAllStandardOutput() + second->readAllStandardError()), QString());
        QCOMPARE(QString::fromUtf8(primary->readAllStandardOutput() + primary->readAllStandardError()), QString());
        // The lines written before the log was installed come first, in it.
        const QStringList lines = run.logLines();
        // Gives the index of the first line containing the text, or -1. If the primary line were
        // missing, the order check below would compare an index of 0 or more with -1 and fail, so
        // that line needs no check of its own.
        const auto at = [&lines](const QString &text) {
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].contains(text))
                    return i;
            return -1;
        };
        QVERIFY(at(QStringLiteral("INFO dark mode: yes")) >= 0);
        QVERIFY(at(QStringLiteral("INFO ApplicationLog::setLogLevel: Log Level set to:")) >= 0);
        QVERIFY(at(QStringLiteral("INFO dark mode: yes")) < at(primaryStart));
        QCOMPARE(run.countLogLines(QStringLiteral("BiometricAuthAPI::")), 0);
    }

    void shareLinkRequestTravelsWithItsAbsolutePath()
    {
        ProgramRun run;
        run.start({});
        QVERIFY(run.waitForLog(initFinished));
        const QString startFolder = run.home() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(startFolder));

        // The third argument is the folder the process starts in, and the relative path has to be
        // resolved against it. The document itself is never created, so the request must travel
        // without the file existing.
        QProcess *second = run.start({QStringLiteral("-dl"), QStringLiteral("docs/report.pdf")}, startFolder);
        QVERIFY(waitForExit(second));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(run.waitForLog(received));
        const QString expected =
            QStringLiteral("{\"fullPathName\":\"%1/docs/report.pdf\",\"op\":\"dl\"}").arg(startFolder);
        // The JSON is compared as text, so key order and spacing count as well. On failure the
        // message shows the received lines beside the expected one.
        QVERIFY2(run.countLogLines(QStringLiteral(": ") + expected) == 1,
                 qPrintable(run.logLines().filter(received).join('\n') + QStringLiteral("\nexpected: ") + expected));
        // A forwarded request is all the second start sends: no wake-up after it.
        QCOMPARE(run.countLogLines(received), 1);
        QCOMPARE(run.countLogLines(QStringLiteral("handleIsRunning:")), 0);
    }

    void startAfterAKilledPrimaryBecomesPrimary()
    {
        ProgramRun run;
        QProcess *first = run.start({});
        QVERIFY(run.waitForLog(initFinished));
        ::kill(pid_t(first->processId()), SIGKILL);
        // SIGKILL can't be caught, so the first process had no chance to clean up what marked it
        // as primary. The next start has to cope with those leftovers.
        QVERIFY(waitForExit(first));

        QProcess *next = run.start({});
        // The log carries on across starts, so the first process's line is still in it. Waiting
        // for the second occurrence is what proves that the new process came up.
        QVERIFY2(run.waitForLog(initFinished, 2), qPrintable(run.logLines().join('\n')));
        QCOMPARE(run.countLogLines(primaryStart), 2);
        QCOMPARE(next->state(), QProcess::Running);
        // And it serves the next start in turn.
        QProcess *third = run.start({});
        QVERIFY(waitForExit(third));
        QCOMPARE(third->exitCode(), 0);
        QVERIFY(run.waitForLog(received));
    }

    void startLogShowsTheStepsInOrder()
    {
        ProgramRun run;
        run.start({});
        QVERIFY(run.waitForLog(initFinished));
        const QStringList steps = {
            QStringLiteral("DravoApplication startup: '"),
            QStringLiteral("SysInfoWindows::logSysInfo: currentCpuArchitecture:"),
            QStringLiteral("main: Start: "),
            QStringLiteral("main: Qt supported image formats: "),
            QStringLiteral("main: Qt library paths: "),
            QStringLiteral("Platform Name: offscreen"),
            QStringLiteral("SSL support: yes"),
            QStringLiteral("DravoApplication::initApp: start"),
            QStringLiteral("DravoApplication::initApp: Location: Settings:   '"),
            QStringLiteral("DravoApplication::initApp: Location: Sync state: '"),
            QStringLiteral("DravoApplication::initApp: Location: Log:        '"),
            QStringLiteral("DravoApplication::initApp: Autostart: disabled"),
            QStringLiteral("DravoApplication::initApp: Last version: ''"),
            QStringLiteral("DravoApplication::initApp: Loaded font to display passwords"),
            QStringLiteral("DravoApplication::initApp: Initializing database"),
            QStringLiteral("DravoApplication::initApp: Initialized database"),
            initFinished,
        };
        int next = 0;
        for (const QString &line : run.logLines()) {
            const QRegularExpressionMatch match = infoLine.match(line);
            // A line can advance the search by one step at most, and unrelated lines in between
            // are ignored. If the SSL line (step 6) came before the platform line (step 5), it
            // would be passed over while next is 5; the platform line would then raise next to 6,
            // where it would stay, short of the 17 steps.
            if (next < steps.size() && match.hasMatch() && match.captured(1).startsWith(steps.at(next)))
                ++next;
        }
        // value() gives an empty string for an index past the end, which is where next stands once
        // every step was found; at() would assert there.
        QVERIFY2(next == steps.size(), qPrintable(QStringLiteral("missing or out of order: ") + steps.value(next)));
        // The image formats and library paths are lists that end with a comma.
        for (const QString &line : run.logLines()) {
            if (line.contains(QStringLiteral("main: Qt library paths: ")))
                QVERIFY(line.endsWith(QLatin1Char(',')));
        }
    }

    void firstStartKeepsTheAccountFilesPrivate()
    {
        // Declared before the run, so the mask is set before any process starts and is restored
        // only after the run has been destroyed.
        UsualUmask umask;
        ProgramRun run;
        run.start({});
        QVERIFY(run.waitForLog(initFinished));
        // The settings path is taken from the log rather than assumed, so the test follows
        // wherever the program puts the file.
        const QRegularExpression settingsLine(QStringLiteral("Location: Settings: +'([^']+)'"));
        QString settingsFile;
        for (const QString &line : run.logLines()) {
            const QRegularExpressionMatch match = settingsLine.match(line);
            if (match.hasMatch())
                settingsFile = match.captured(1);
        }
        QVERIFY(!settingsFile.isEmpty());
        QCOMPARE(unixMode(settingsFile), 0600);
        QCOMPARE(unixMode(QFileInfo(settingsFile).absolutePath()), 0700);
        QCOMPARE(unixMode(run.logFile()), 0600);
        QCOMPARE(unixMode(QFileInfo(run.logFile()).absolutePath()), 0700);

        QVERIFY(startCrashServer(run));
        QCOMPARE(unixMode(run.dumpFolder() + QStringLiteral("/breakpad.log")), 0600);
    }

    void crashServerServesItsSocketUntilTheFirstClientEnds()
    {
        ProgramRun run;
        QProcess *server = startCrashServer(run);
        QVERIFY(server);
        // A connection that never registers is no client: its leaving ends nothing.
        {
            QLocalSocket passerby;
            passerby.connectToServer(crashSocket(run));
            QVERIFY(passerby.waitForConnected(5000));
            passerby.write("dump 11\n");
            passerby.flush();
            // Gives the server time to handle the stray line while the connection is open; the end
            // of the block then destroys the socket and closes it.
            QTest::qWait(200);
        }
        QLocalSocket first;
        QVERIFY(registerWith(first, run));
        QLocalSocket second;
        QVERIFY(registerWith(second, run));
        QCOMPARE(server->state(), QProcess::Running);
        // The client names no path: the dump lands in the server's folder under a name of its own.
        first.write("dump /tmp/a.dmp\n");
        QVERIFY(first.waitForBytesWritten(5000));
        QCOMPARE(nextLine(first), QByteArray("written\n"));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/a.dmp")));
        // The second client stays connected here, so the server's end below is caused by the first
        // one leaving, not by the last.
        first.disconnectFromServer();

        QVERIFY(waitForExit(server, 30000));
        QCOMPARE(server->exitStatus(), QProcess::NormalExit);
        QCOMPARE(server->exitCode(), 0);
        const QStringList dumps = QDir(run.dumpFolder()).entryList({QStringLiteral("crash-*.dmp")}, QDir::Files);
        // One dump for the registered client's request; the "dump 11" sent without registering has
        // produced none.
        QCOMPARE(dumps.size(), 1);
        QFile log(run.dumpFolder() + QStringLiteral("/breakpad.log"));
        QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY(text.contains(QStringLiteral("Info:out_of_process_crash_handler_main: Breakpad starting\n")));
        QVERIFY(text.contains(QStringLiteral("Info:halvorn::crash::Server::start: Server started\n")));
        // Three connections were made but two are counted: the log names a client only once it has
        // registered.
        QCOMPARE(text.count(QStringLiteral("Info:halvorn::crash::clientConnected: Client connected\n")), 2);
        QVERIFY2(text.contains(QStringLiteral("Warning:halvorn::crash::clientDumpRequested: Client dump requested to "
                                              "%1/%2\n")
                                   .arg(run.dumpFolder(), dumps.first())),
                 qPrintable(text));
        QCOMPARE(text.count(QStringLiteral("Info:halvorn::crash::clientExited: Client exited, exiting too\n")), 1);
    }

    void secondCrashServerEndsWithItsFailureCodeAndLeavesTheFirstServing()
    {
        ProgramRun run;
        QProcess *server = startCrashServer(run);
        QVERIFY(server);
        QProcess *another = run.start({QStringLiteral("-oop")});
        QVERIFY(waitForExit(another, 30000));
        QCOMPARE(another->exitStatus(), QProcess::NormalExit);
        // The process ends by itself with this code; it is neither killed nor does it report
        // success.
        QCOMPARE(another->exitCode(), 201);
        // The first one goes on serving its socket.
        QTest::qWait(500);
        QCOMPARE(server->state(), QProcess::Running);
        QLocalSocket client;
        QVERIFY(registerWith(client, run));
        QCOMPARE(server->state(), QProcess::Running);
    }

    void crashOfARegisteredClientLeavesADumpTheNextStartReports()
    {
        ProgramRun run;
        QProcess *server = startCrashServer(run);
        QVERIFY(server);
        const QString ownDumps = run.home() + QStringLiteral("/own-dumps");
        QVERIFY(QDir().mkpath(ownDumps));
        QProcess *child = run.start({ownDumps}, QString(), QStringLiteral(CRASH_CLIENT_CHILD));
        // Read while the child runs, because processId() returns 0 once the process has ended.
        const qint64 childPid = child->processId();
        QVERIFY(waitForExit(child));
        QCOMPARE(child->readAllStandardOutput(), QByteArray("registered\n"));
        QCOMPARE(child->exitStatus(), QProcess::CrashExit);
        // The server wrote the dump; the child's own handler had nothing to do.
        QVERIFY(QDir(ownDumps).entryList({QStringLiteral("*.dmp")}, QDir::Files).isEmpty());
        const QString folder = run.dumpFolder();
        const QStringList dumps = QDir(folder).entryList({QStringLiteral("*.dmp")}, QDir::Files);
        QCOMPARE(dumps.size(), 1);
        QFile dump(folder + QLatin1Char('/') + dumps.first());
        QVERIFY(dump.open(QIODevice::ReadOnly));
        const QByteArray content = dump.readAll();
        QVERIFY(content.contains("signal: 11\n"));
        // The newline belongs to the match: without it, pid 123 would also be found in a dump that
        // says 1234.
        QVERIFY(content.contains("pid: " + QByteArray::number(childPid) + "\n"));
        QVERIFY(content.contains("written by: crash server\n"));
        QCOMPARE(unixMode(dump.fileName()), 0600);
        // Its registered client gone, the server ends.
        QVERIFY(waitForExit(server, 30000));
        QCOMPARE(server->exitCode(), 0);

        run.start({});
        QVERIFY(run.waitForLog(QStringLiteral("DravoApplication::collectCrashDumps: new crash dump")));
        // The report renames the dump by putting a prefix ending in "_crash_dump_" before the old
        // name, so the old name remains as the tail of the new one.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*_crash_dump_") + dumps.first()}, QDir::Files).size(), 1);
    }

    void crashServerOptionWithMoreArgumentsStartsTheClient()
    {
        ProgramRun run;
        QProcess *process = run.start({QStringLiteral("-oop"), QStringLiteral("-x")});
        QVERIFY(run.waitForLog(initFinished));
        QCOMPARE(process->state(), QProcess::Running);
        // The option selects the server only when it stands alone. With a second argument the
        // normal start runs, and the missing socket shows that no server was started beside it.
        QVERIFY(!QFile::exists(crashSocket(run)));
    }

    void setUidStartIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("making a set-uid copy needs root");
        ProgramRun run;
        const QString copy = run.home() + QStringLiteral("/Kelvara-setuid");
        QVERIFY(QFile::copy(QStringLiteral(KELVARA_PROGRAM), copy));
        QVERIFY(::chown(QFile::encodeName(copy).constData(), 65534, 65534) == 0);
        // The mode is set after the owner because chown() may clear the set-uid bit. Started by
        // root, the copy then runs with real user 0 and effective user 65534, the mismatch this
        // test needs.
        QVERIFY(::chmod(QFile::encodeName(copy).constData(), 04755) == 0);
        QProcess *process = run.start({}, QString(), copy);
        QVERIFY(waitForExit(process));
        // CrashExit means that the process was ended by a signal, so the refusal doesn't show as
        // an exit code. The count below shows that it came before the application's own
        // initialisation began.
        QCOMPARE(process->exitStatus(), QProcess::CrashExit);
        QCOMPARE(run.countLogLines(QStringLiteral("DravoApplication::initApp: start")), 0);
    }

    void dumpOfACrashedRunIsReportedOnce()
    {
        ProgramRun run;
        QProcess *crashing = run.start({});
        QVERIFY(run.waitForLog(initFinished));
        ::kill(pid_t(crashing->processId()), SIGSEGV);
        QVERIFY(waitForExit(crashing));
        // Writing the dump must not swallow the signal: the process still has to end by it, so
        // that its parent sees a crash.
        QCOMPARE(crashing->exitStatus(), QProcess::CrashExit);
        const QString folder = run.dumpFolder();
        const QStringList dumps = QDir(folder).entryList({QStringLiteral("*.dmp")}, QDir::Files);
        QCOMPARE(dumps.size(), 1);
        QFile dump(folder + QLatin1Char('/') + dumps.first());
        QVERIFY(dump.open(QIODevice::ReadOnly));
        QVERIFY(dump.readAll().contains("signal: 11\n"));

        QProcess *next = run.start({});
        const QString reported = QStringLiteral("DravoApplication::collectCrashDumps: new crash dump");
        QVERIFY(run.waitForLog(reported));
        const QStringList renamed =
            QDir(folder).entryList({QStringLiteral("*_crash_dump_") + dumps.first()}, QDir::Files);
        QCOMPARE(renamed.size(), 1);
        // The reporting process has to be gone before the last start; otherwise that start would
        // hand over to it and end, and no third initialisation would be logged.
        next->kill();
        QVERIFY(waitForExit(next));

        run.start({});
        QVERIFY(run.waitForLog(initFinished, 3));
        QTest::qWait(1500); // the check runs a second after the start
        QCOMPARE(run.countLogLines(reported), 1);
        // The renamed file still matches "*.dmp", so the same single name in the folder shows that
        // it was not taken for a new dump and prefixed again.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.dmp")}, QDir::Files), renamed);
    }
};

// Creates a QCoreApplication, which gives the processes, sockets and waits an event loop without
// the test needing a display.
QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
