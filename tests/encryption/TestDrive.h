/*
 * Runs the daemon program as a child process, configured through environment variables, with a
 * FakeClient at the other end of its pipe. start() sets up the pipe server and folders, launches
 * the program and waits for the ready message and the mount. stop() asks the daemon to leave by an
 * event and falls back to kill(), which the destructor also calls.
 */
#pragma once

#include "../daemon/FakeClient.h"
#include "../daemon/MountInfo.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <memory>
#include <sys/mount.h>
#include <unistd.h>

// The drive daemon "encrypted" over one storage folder and mount point, with a fake pipe server that
// answers "ready". Whatever happens, no mount outlives it.
class TestDrive
{
public:
    // kind 1 is AES_CTR_128 with a 16-byte key, every other kind AES_CTR_256.
    TestDrive(const QString &pipe, const QString &storage, const QString &mount, int kind, const QByteArray &key,
              const QString &logFile)
        : m_pipe(pipe), m_storage(storage), m_mount(mount), m_kind(kind), m_key(key), m_logFile(logFile)
    {
    }

    ~TestDrive() { kill(); }

    bool start()
    {
        // The server comes first, so that the pipe is there when the daemon looks for it.
        m_client = std::make_unique<FakeClient>(m_pipe.toStdString());
        // The client prepares both folders before a launch.
        QDir().mkpath(m_mount);
        QDir().mkpath(m_storage);
        QProcessEnvironment environment;
        const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
        // Only these variables are passed on, so other settings of the test's environment do not
        // reach the daemon. Unset ones stay unset instead of becoming empty.
        for (const char *name : {"PATH", "XDG_RUNTIME_DIR", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (inherited.contains(name))
                environment.insert(name, inherited.value(name));
        }
        environment.insert("KELVARA_STORAGE", m_storage);
        // cleanPath drops a trailing slash, so "/tmp/m/" becomes "/tmp/m"; kill() unmounts by the
        // same form.
        environment.insert("KELVARA_MOUNT", QDir::cleanPath(m_mount));
        environment.insert("KELVARA_METHOD", m_kind == 1 ? "AES_CTR_128" : "AES_CTR_256");
        environment.insert("KELVARA_KEY", QString::fromLatin1(m_key.toHex()));
        environment.insert("KELVARA_NAME_INT", m_pipe);
        environment.insert("KELVARA_QUOTA", "1000000000000");
        environment.insert("KELVARA_BRAND", "KelvaraTest");
        environment.insert("KELVARA_LOG_LEVEL", "INFO");
        environment.insert("KELVARA_LOG_FILE", m_logFile);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(KELVARA_DAEMON_PROGRAM), {});
        if (!m_process.waitForStarted())
            return false;
        // Ready alone is not enough: the folder must also be a mount point. When this gives false
        // the process may still be running, and kill() ends it later.
        m_mounted = m_client->waitForReady(30000).has_value() && ::isMounted(m_mount);
        return m_mounted;
    }

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // "exit_clean" removes the storage folder as well; true when the daemon ended in time.
    bool stop(bool clean)
    {
        // Also covers a drive that was never started, where m_client is still null.
        if (!isRunning())
            return true;
        m_client->sendEvent({{"event", clean ? "exit_clean" : "exit"}});
        const bool ended = m_process.waitForFinished(30000);
        m_mounted = false;
        // The daemon is gone after this, but the result stays false because it did not end by
        // itself.
        if (!ended)
            kill();
        return ended;
    }

    void kill()
    {
        if (isRunning()) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
        // Checked even when no process runs, since a daemon that was killed or crashed cannot
        // unmount its folder. MNT_DETACH takes the mount away even while something still uses it.
        if (::isMounted(m_mount))
            ::umount2(QFile::encodeName(QDir::cleanPath(m_mount)).constData(), MNT_DETACH);
        m_mounted = false;
    }

private:
    QString m_pipe;
    QString m_storage;
    QString m_mount;
    int m_kind;
    QByteArray m_key;
    QString m_logFile;
    std::unique_ptr<FakeClient> m_client;
    QProcess m_process;
    bool m_mounted = false;
};
