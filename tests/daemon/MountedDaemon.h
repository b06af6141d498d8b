#pragma once

#include "FakeClient.h"
#include "MountInfo.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

// The daemon program as its own process over a storage and a mount folder of a temporary folder,
// talking to a fake client. Whatever happens, no mount outlives it.
class MountedDaemon
{
public:
    static constexpr const char *key = "00112233445566778899aabbccddeeff";

    explicit MountedDaemon(const QString &pipe = "kelvara-drive-test", bool answerReady = true)
        : client(pipe.toStdString(), answerReady), m_pipe(pipe)
    {
        QDir(root.path()).mkpath("storage");
    }

    MountedDaemon(const QString &pipe, const nlohmann::json &firstPollAnswer)
        : client(pipe.toStdString(), firstPollAnswer), m_pipe(pipe)
    {
        QDir(root.path()).mkpath("storage");
    }

    ~MountedDaemon()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
        if (isMounted(mountPath()))
            ::umount2(QFile::encodeName(mountPath()).constData(), MNT_DETACH);
    }

    QString storagePath() const { return root.filePath("storage"); }
    QString mountPath() const { return root.filePath("mount"); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment;
        const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"PATH", "XDG_RUNTIME_DIR", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (inherited.contains(name))
                environment.insert(name, inherited.value(name));
        }
        environment.insert("KELVARA_STORAGE", storagePath());
        environment.insert("KELVARA_MOUNT", mountPath());
        environment.insert("KELVARA_METHOD", "AES_CTR_128");
        environment.insert("KELVARA_KEY", key);
        environment.insert("KELVARA_NAME_INT", m_pipe);
        environment.insert("KELVARA_QUOTA", "1000000000000");
        environment.insert("KELVARA_BRAND", "KelvaraTest");
        environment.insert("KELVARA_LOG_LEVEL", "DEBUG");
        environment.insert("KELVARA_LOG_FILE", root.filePath("daemon.log"));
        return environment;
    }

    // The program may be another build of the daemon, whose stored files a test compares with this one's.
    void start(const QProcessEnvironment &environment, const QString &program = QStringLiteral(KELVARA_DAEMON_PROGRAM))
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, {});
        process.waitForStarted();
    }
    void start() { start(environment()); }

    // Started and mounted: "ready" came.
    bool startMounted()
    {
        start();
        return client.waitForReady().has_value() && isMounted(mountPath());
    }

    // The exit code, or -1 when the daemon did not end normally in time.
    int waitForExit(int timeoutMs = 30000)
    {
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished(10000);
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString log() const
    {
        QFile file(root.filePath("daemon.log"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir root{QDir::tempPath() + "/kelvara-drive-XXXXXX"};
    FakeClient client;
    QProcess process;

private:
    QString m_pipe;
};
