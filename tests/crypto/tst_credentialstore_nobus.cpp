#include <QtTest>

#include "DeletePasswordJob.h"
#include "KeychainTestSupport.h"
#include "ReadPasswordJob.h"
#include "TestClientConfig.h"
#include "UserCredUtil.h"
#include "WritePasswordJob.h"
#include "platform/ICredentialManager.h"
#include "platform/SecretServiceCredentialManager.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
// A session bus address whose socket accepts connections and never answers.
class SilentBus
{
public:
    SilentBus() { m_server.listen(m_folder.filePath("bus")); }
    bool isListening() const { return m_server.isListening(); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_server.fullServerName());
        return environment;
    }
    // Runs the credential-store tool on this bus to its end; its standard output.
    QString runTool(const QStringList &arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(CREDENTIAL_STORE_TOOL, arguments);
        if (!tool.waitForFinished(60000))
            return QString();
        return QString::fromLatin1(tool.readAllStandardOutput());
    }

private:
    QTemporaryDir m_folder;
    QLocalServer m_server;
};
} // namespace

// Without any D-Bus session no Secret Service can answer: the main jobs fail with the credential
// system's error at once, and the alternative copy carries the credential store alone.
class TestCredentialStoreNoBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DISPLAY");
        createTestClientConfig();
        loadTestDeviceParameters();
    }

    void mainJobsFailWithoutHanging()
    {
        QSettings settings;
        QElapsedTimer timer;
        timer.start();
        QKeychain::ReadPasswordJob read("kelvara", false);
        runToEnd(read, "nobus.uclist", &settings);
        QCOMPARE(read.error(), 1);
        QCOMPARE(read.errorString(), QStringLiteral("No such logon session"));
        QKeychain::DeletePasswordJob remove("kelvara", false);
        runToEnd(remove, "nobus.uclist", &settings);
        QCOMPARE(remove.error(), 1);
        QKeychain::WritePasswordJob write("kelvara", false);
        write.setKeychainData(KeychainData{"{}", {}});
        runToEnd(write, "nobus.uclist", &settings);
        QCOMPARE(write.error(), 14);
        QVERIFY2(write.errorString().startsWith("Writing credentials failed: error code "),
                 qPrintable(write.errorString()));
        QVERIFY2(timer.elapsed() < 4000, "the jobs waited for a Secret Service");
    }

    void alternativeCopyKeepsWorking()
    {
        UserCredUtil credentials;
        credentials.storePassword("PROD", "alice", "pw-alice");
        credentials.setEncryptionKey(3, QByteArray(32, '\x03'));
        QCOMPARE(credentials.retrievePassword("PROD", "alice"), QStringLiteral("pw-alice"));
        QCOMPARE(UserCredUtil().getEncryptionKey(3), QByteArray(32, '\x03'));
    }

    // A bus that accepts the connection and then never answers: the call ends at its deadline.
    void silentSecretServiceEndsAtTheDeadline()
    {
        SilentBus bus;
        QVERIFY(bus.isListening());
        const QStringList result = bus.runTool({"probe", "500"}).split(' ');
        QCOMPARE(result.value(0), QString::number(int(ICredentialManager::Failure::NoSession)));
        QVERIFY2(result.value(1).trimmed().toInt() < 5000, qPrintable(result.value(1)));
    }

    // A Secret Service that did not answer is asked once: the calls after the first one fail at once instead of
    // waiting for their own deadline (and, for a locked keyring, prompting the user again).
    void aSilentSecretServiceIsAskedOnce()
    {
        SilentBus bus;
        QVERIFY(bus.isListening());
        const QStringList calls = bus.runTool({"series", "1000"}).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(calls.size(), 4);
        for (int i = 0; i < calls.size(); ++i) {
            const QStringList call = calls[i].split(' ');
            QCOMPARE(call.value(0), QString::number(int(ICredentialManager::Failure::NoSession)));
            const int milliseconds = call.value(1).toInt();
            if (i == 0)
                QVERIFY2(milliseconds >= 900, qPrintable(calls[i]));
            else
                QVERIFY2(milliseconds < 500, qPrintable(calls.join(" | ")));
        }
    }

    // A keyring that is there but locked, on a session where no unlock prompt can be shown: the first write
    // finds the collection locked and makes the Secret Service count as not there; nothing after it asks again.
    void aLockedKeyringIsAskedOnce()
    {
        const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
        const QString session = QStandardPaths::findExecutable("dbus-run-session");
        QVERIFY2(!daemon.isEmpty() && !session.isEmpty(), "needs gnome-keyring-daemon and dbus-run-session");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The keyring is made with a password, then its daemon starts again without unlocking it.
        const QString script = QStringLiteral(R"(
            set -u
            export HOME="$1" XDG_DATA_HOME="$1/data" XDG_RUNTIME_DIR="$1/runtime"
            mkdir -m 700 "$XDG_RUNTIME_DIR"
            owned() {
                dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
            }
            start() {
                # Standard input stays the caller's: a job started with & would read /dev/null instead.
                "$2" --foreground $3 --components=secrets <&0 >>"$1/daemon.log" 2>&1 &
                daemon=$!
                for _ in $(seq 100); do owned && return 0; sleep 0.1; done
                return 1
            }
            start "$1" "$2" --unlock < <(printf 'keyring password') || exit 3
            for _ in $(seq 100); do [ -f "$XDG_DATA_HOME/keyrings/login.keyring" ] && break; sleep 0.1; done
            kill $daemon; wait $daemon
            [ -f "$XDG_DATA_HOME/keyrings/login.keyring" ] || exit 4
            start "$1" "$2" "" || exit 5
            "$3" series 3000
            status=$?
            kill $daemon
            exit $status
        )");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        QProcess run;
        run.setProcessEnvironment(environment);
        run.start(session,
                  {"--", "bash", "-c", script, "locked-keyring", folder.path(), daemon, CREDENTIAL_STORE_TOOL});
        QVERIFY(run.waitForFinished(60000));
        const QString errors = QString::fromLocal8Bit(run.readAllStandardError());
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
                 qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode()).arg(errors)));
        QStringList failures;
        for (const QString &call : QString::fromLatin1(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
            failures << call.section(' ', 0, 0);
        // The read finds nothing it may show; the write meets the lock; the delete and the read are not sent.
        const auto code = [](ICredentialManager::Failure failure) { return QString::number(int(failure)); };
        QCOMPARE(
            failures,
            QStringList({code(ICredentialManager::Failure::NotFound), code(ICredentialManager::Failure::NoSession),
                         code(ICredentialManager::Failure::NoSession), code(ICredentialManager::Failure::NoSession)}));
    }

    // Storing a password and a safe key loads and stores the document twice; against a Secret Service that does
    // not answer, all of it waits for one deadline of the process's store, and the protected copy holds both.
    void aStoreWaitsForASilentSecretServiceOnce()
    {
        SilentBus bus;
        QVERIFY(bus.isListening());
        QProcessEnvironment environment = bus.environment();
        environment.insert("KELVARA_TEST_DEVICE_PARAMETERS",
                           QString::fromLatin1(DeviceInfo::current().parameters().toHex()));
        const QString keyHex = QStringLiteral("7c").repeated(32);
        QProcess store;
        store.setProcessEnvironment(environment);
        QElapsedTimer timer;
        timer.start();
        store.start(CREDENTIAL_STORE_TOOL, {"store", "PROD", "erin", "Erin's secret", "12", keyHex});
        QVERIFY(store.waitForFinished(120000));
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(store.exitCode(), 0);
        // One deadline of the store, with room for the key derivations; each further wait would add another.
        QVERIFY2(elapsed < 2 * SecretServiceCredentialManager::DefaultTimeoutMs, qPrintable(QString::number(elapsed)));

        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        QProcess load;
        load.setProcessEnvironment(environment);
        load.start(CREDENTIAL_STORE_TOOL, {"load", "PROD", "erin", "12"});
        QVERIFY(load.waitForFinished(60000));
        QCOMPARE(load.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(load.readAllStandardOutput()), QStringLiteral("Erin's secret\n") + keyHex + '\n');
    }
};

QTEST_GUILESS_MAIN(TestCredentialStoreNoBus)
#include "tst_credentialstore_nobus.moc"
