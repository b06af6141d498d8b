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
const QString initFinished = QStringLiteral("DravoApplication::initApp: finished");
const QString primaryStart = QStringLiteral("app instance:Primary");
const QString received = QStringLiteral("SingleApplication: message received from instance");
const QRegularExpression infoLine(QStringLiteral(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\] +\d+ INFO (.*)$)"));

bool waitForExit(QProcess *process, int timeoutMs = 60000)
{
    return process->waitForFinished(timeoutMs) || process->state() == QProcess::NotRunning;
}

QString crashSocket(const ProgramRun &run)
{
    return run.runtimeDir() + QStringLiteral("/kvra-breakpad");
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
        QVERIFY2(run.waitForLog(initFinished), qPrintable(run.logLines().join('\n')));

        QProcess *second = run.start({});
        QVERIFY(waitForExit(second));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(run.waitForLog(received));
        QCOMPARE(run.countLogLines(QStringLiteral(": {\"op\":\"wakeUp\"}")), 1);
        QCOMPARE(run.countLogLines(received), 1);
        QCOMPARE(run.countLogLines(QStringLiteral("handleIsRunning: Send wakeup message: ok")), 1);
        // The index counts on from whatever block a killed earlier run may have left.
        QCOMPARE(run.countLogLines(QStringLiteral("app instance:Secondary appId:'")), 1);
        QCOMPARE(primary->state(), QProcess::Running);
    }

    void shareLinkRequestTravelsWithItsAbsolutePath()
    {
        ProgramRun run;
        run.start({});
        QVERIFY(run.waitForLog(initFinished));
        const QString startFolder = run.home() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(startFolder));

        QProcess *second = run.start({QStringLiteral("-dl"), QStringLiteral("docs/report.pdf")}, startFolder);
        QVERIFY(waitForExit(second));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(run.waitForLog(received));
        const QString expected =
            QStringLiteral("{\"fullPathName\":\"%1/docs/report.pdf\",\"op\":\"dl\"}").arg(startFolder);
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
        QVERIFY(waitForExit(first));

        QProcess *next = run.start({});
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
            if (next < steps.size() && match.hasMatch() && match.captured(1).startsWith(steps.at(next)))
                ++next;
        }
        QVERIFY2(next == steps.size(), qPrintable(QStringLiteral("missing or out of order: ") + steps.value(next)));
        // The image formats and library paths are lists that end with a comma.
        for (const QString &line : run.logLines()) {
            if (line.contains(QStringLiteral("main: Qt library paths: ")))
                QVERIFY(line.endsWith(QLatin1Char(',')));
        }
    }

    void crashServerServesItsSocketUntilTheFirstClientEnds()
    {
        ProgramRun run;
        QProcess *server = run.start({QStringLiteral("-oop")});
        QVERIFY(QTest::qWaitFor([&]() { return server->readAllStandardOutput().contains("Breakpad process started."); },
                                30000));
        QLocalSocket first;
        first.connectToServer(crashSocket(run));
        QVERIFY(first.waitForConnected(5000));
        QLocalSocket second;
        second.connectToServer(crashSocket(run));
        QVERIFY(second.waitForConnected(5000));
        first.write("dump /tmp/a.dmp\n");
        first.flush();
        QTest::qWait(200);
        first.disconnectFromServer();

        QVERIFY(waitForExit(server, 30000));
        QCOMPARE(server->exitStatus(), QProcess::NormalExit);
        QCOMPARE(server->exitCode(), 0);
        QFile log(run.dumpFolder() + QStringLiteral("/breakpad.log"));
        QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY(text.contains(QStringLiteral("Info:out_of_process_crash_handler_main: Breakpad starting\n")));
        QVERIFY(text.contains(QStringLiteral("Info:halvorn::crash::Server::start: Server started\n")));
        QCOMPARE(text.count(QStringLiteral("Info:halvorn::crash::clientConnected: Client connected\n")), 2);
        QVERIFY(text.contains(QStringLiteral("Warning:halvorn::crash::clientDumpRequested: Client dump requested to "
                                             "/tmp/a.dmp\n")));
        QVERIFY(text.contains(QStringLiteral("Info:halvorn::crash::clientExited: Client exited, exiting too\n")));
    }

    void secondCrashServerEndsWithItsFailureCode()
    {
        ProgramRun run;
        QProcess *server = run.start({QStringLiteral("-oop")});
        QVERIFY(QTest::qWaitFor([&]() { return server->readAllStandardOutput().contains("Breakpad process started."); },
                                30000));
        QProcess *another = run.start({QStringLiteral("-oop")});
        QVERIFY(waitForExit(another, 30000));
        QCOMPARE(another->exitStatus(), QProcess::NormalExit);
        QCOMPARE(another->exitCode(), 201);
        QCOMPARE(server->state(), QProcess::Running);
    }

    void crashServerOptionWithMoreArgumentsStartsTheClient()
    {
        ProgramRun run;
        QProcess *process = run.start({QStringLiteral("-oop"), QStringLiteral("-x")});
        QVERIFY(run.waitForLog(initFinished));
        QCOMPARE(process->state(), QProcess::Running);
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
        QVERIFY(::chmod(QFile::encodeName(copy).constData(), 04755) == 0);
        QProcess *process = run.start({}, QString(), copy);
        QVERIFY(waitForExit(process));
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
        next->kill();
        QVERIFY(waitForExit(next));

        run.start({});
        QVERIFY(run.waitForLog(initFinished, 3));
        QTest::qWait(1500); // the check runs a second after the start
        QCOMPARE(run.countLogLines(reported), 1);
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.dmp")}, QDir::Files), renamed);
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
