#include <QtTest>

#include "DeletePasswordJob.h"
#include "KeychainTestSupport.h"
#include "ReadPasswordJob.h"
#include "TestClientConfig.h"
#include "UserCredUtil.h"
#include "WritePasswordJob.h"
#include "platform/ICredentialManager.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>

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
        QTemporaryDir dir;
        QLocalServer silent;
        QVERIFY(silent.listen(dir.filePath("bus")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + silent.fullServerName());
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(CREDENTIAL_STORE_TOOL, {"probe", "500"});
        QVERIFY(probe.waitForFinished(30000));
        const QStringList result = QString::fromLatin1(probe.readAllStandardOutput()).split(' ');
        QCOMPARE(result.value(0), QString::number(int(ICredentialManager::Failure::NoSession)));
        QVERIFY2(result.value(1).trimmed().toInt() < 5000, qPrintable(result.value(1)));
    }
};

QTEST_GUILESS_MAIN(TestCredentialStoreNoBus)
#include "tst_credentialstore_nobus.moc"
