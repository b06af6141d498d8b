/*
 * Starts the daemon as a child process, waits for it to end and returns exit code and output as a
 * DaemonRun; validEnvironment() supplies a full set of variables that a test can change before it
 * calls start().
 */
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// Runs the daemon program once with the given environment (nothing inherited but PATH and the
// runtime folder) and collects what it wrote.
struct DaemonRun
{
    // Stays -1 for a run without a normal exit: the program did not start, crashed, or was killed
    // after the timeout.
    int exitCode = -1;
    QString output; // standard output and standard error together

    static DaemonRun start(const QProcessEnvironment &variables, int timeoutMs = 20000)
    {
        QProcessEnvironment environment = variables;
        const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"PATH", "XDG_RUNTIME_DIR", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            // A value set by the caller wins over the inherited one. Sanitizer options are passed
            // on too, so an instrumented daemon runs with the same settings as the test.
            if (!environment.contains(QString::fromLatin1(name)) && inherited.contains(QString::fromLatin1(name)))
                environment.insert(QString::fromLatin1(name), inherited.value(QString::fromLatin1(name)));
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(KELVARA_DAEMON_PROGRAM), {});
        DaemonRun run;
        if (!process.waitForFinished(timeoutMs)) {
            // Killed and then waited for, so that the QProcess is not destroyed while its program
            // still runs. The output stays empty in this case.
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.output = QString::fromUtf8(process.readAll());
        return run;
    }

    // A complete, valid environment for a pipe name nobody serves.
    static QProcessEnvironment validEnvironment()
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("KELVARA_STORAGE"), QStringLiteral("/tmp/kelvara-storage/"));
        environment.insert(QStringLiteral("KELVARA_MOUNT"), QStringLiteral("/tmp/kelvara-mount"));
        environment.insert(QStringLiteral("KELVARA_METHOD"), QStringLiteral("AES_CTR_128"));
        environment.insert(QStringLiteral("KELVARA_KEY"), QStringLiteral("00112233445566778899aabbccddeeff"));
        environment.insert(QStringLiteral("KELVARA_NAME_INT"), QStringLiteral("kelvara-test-nobody"));
        environment.insert(QStringLiteral("KELVARA_QUOTA"), QStringLiteral("1000000"));
        return environment;
    }
};
