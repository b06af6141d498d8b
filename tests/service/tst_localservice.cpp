/*
 * Runs the service's start script as a child process under a temporary HOME, then checks what it
 * leaves there, what it prints and whether a client can log in. The tests reach the script through
 * runScript, which gives the exit status and keeps the text in output. They run in the order of
 * their declaration and build on each other: the first start makes the account and certificates,
 * the login test sets SSL_CERT_FILE for the rest of the process, and later tests stop and restart
 * the same service.
 */
#include <QtTest>

#include <QProcess>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "CaBundle.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "LocalServiceProcess.h"
#include "LocalServiceState.h"
#include "LoginFixture.h"
#include "TestCertificates.h"

using namespace ServiceFiles;

namespace {
// Passed to the script as USER, and expected as the name of the account it makes; logIn uses the
// same name.
const QString accountName = QStringLiteral("tester");

} // namespace

// The local service as scripts/run.sh starts it (scripts/local-service.sh over kelvara-local-service),
// for a user whose HOME is a fresh folder; the client side logs in over HTTPS trusting only the CA bundle
// the script writes, the way the program does with SSL_CERT_FILE.
class TestLocalService : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir home;
    quint16 port = 0;
    // Text of the last run that ended; a run that timed out leaves the earlier text in place.
    QString output;

    QString stateFolder() const { return home.filePath(QStringLiteral(".local/share/kelvara-local-service")); }
    QString statePath(const QString &name) const { return stateFolder() + QLatin1Char('/') + name; }
    QString settingsFile() const { return home.filePath(QStringLiteral(".config/Halvorn/kelvara.conf")); }

    // Runs the script as run.sh does; its exit status, or -1 when it did not end. The output is kept.
    int runScript(const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("USER"), accountName);
        environment.insert(QStringLiteral("KELVARA_LOCAL_SERVICE_PORT"), QString::number(port));
        // Inherited XDG folders could lead the script out of the temporary home, away from the
        // paths the tests read.
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        QProcess script;
        script.setProcessEnvironment(environment);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("bash"), QStringList{QStringLiteral(KELVARA_LOCAL_SERVICE_SCRIPT)} + arguments);
        if (!script.waitForFinished(60000)) {
            script.kill();
            script.waitForFinished();
            return -1;
        }
        output = QString::fromUtf8(script.readAll());
        return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
    }

    // The tests expect 0 for a fresh start, 3 when the service runs already and 1 when it cannot
    // use its store.
    int startService() { return runScript({QStringLiteral("start"), QStringLiteral(KELVARA_LOCAL_SERVICE_PROGRAM)}); }

    QString storedPassword() const
    {
        return QString::fromUtf8(contentOf(statePath(QStringLiteral("password")))).trimmed();
    }

    // Each call builds its own credentials, session and recorder, so no earlier login can help it
    // succeed. The answer comes through the callback, and waitForResult holds the objects passed
    // by pointer in scope until then, or for 60 seconds at most.
    EmptyResult logIn(const QString &password)
    {
        UserCredUtil credentials{std::make_unique<MemoryKeychain>()};
        LoopbackSession session(QStringLiteral("https://127.0.0.1:%1").arg(port));
        LoginRI loginRI(&credentials, nullptr, &session, LoginFixture::device(), nullptr);
        ResultRecorder<Nothing> recorder;
        loginRI.doLogin(User(1, accountName, QStringLiteral("CUSTOM"), QDateTime()), password,
                        Callback<Nothing>(&recorder, &ResultRecorder<Nothing>::onResult));
        if (!recorder.waitForResult(60000))
            return EmptyResult(ERR_INTERNAL_ERROR, QStringLiteral("no result delivered"));
        // A success that brought no session key is turned into an error, so callers need to look
        // at the result alone.
        if (recorder.last().isSuccess() && session.sessionKey().isEmpty())
            return EmptyResult(ERR_INTERNAL_ERROR, QStringLiteral("logged in without a session key"));
        return recorder.last();
    }

    // A bare TCP connection, dropped again at once: it tells that something listens on the port,
    // not that TLS or a login works.
    bool portAccepts()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(2000);
    }

private slots:
    void initTestCase()
    {
        LocalServiceProcess::prepareClientProcess();
        QVERIFY(home.isValid());
        // One port for the whole run, so that a restarted service is found where the stopped one
        // was.
        port = unusedLoopbackPort();
        QVERIFY(port != 0);
    }

    // After a full pass the service is stopped already; this is for a run where a failed test left
    // it up, and it comes before the temporary home is removed.
    void cleanupTestCase() { runScript({QStringLiteral("stop")}); }

    void firstStartMakesPrivateStateAndShowsThePasswordOnce()
    {
        QVERIFY2(startService() == 0, qPrintable(output));
        const QString password = storedPassword();
        // Checked before the contains calls: an empty password would be found in any output.
        QCOMPARE(password.size(), 20);
        QVERIFY2(output.contains(QStringLiteral("Created the local account \"%1\"").arg(accountName)),
                 qPrintable(output));
        QVERIFY2(output.contains(statePath(QStringLiteral("password"))), qPrintable(output));
        QVERIFY2(output.contains(password), qPrintable(output));
        QCOMPARE(modeOf(stateFolder()), 0700);
        for (const char *folder : {"certificates", "contents"})
            QCOMPARE(modeOf(statePath(QLatin1String(folder))), 0700);
        for (const char *file : {"password", "store.db", "certificates/server.key", "certificates/ca.pem",
                                 "service.log", "service.pid", "ca-bundle.pem"})
            QVERIFY2(modeOf(statePath(QLatin1String(file))) == 0600, file);
        // The service writes its log without the password, which only the terminal saw.
        QVERIFY(!contentOf(statePath(QStringLiteral("service.log"))).contains(password.toUtf8()));
        QVERIFY(portAccepts());
    }

    void bundleHoldsTheSystemAuthoritiesAndTheLocalCa()
    {
        const QByteArray bundle = contentOf(statePath(QStringLiteral("ca-bundle.pem")));
        const QByteArray localCa = contentOf(statePath(QStringLiteral("certificates/ca.pem")));
        // An empty CA would make endsWith true for any bundle.
        QVERIFY(!localCa.isEmpty());
        QVERIFY(bundle.endsWith(localCa));
        const QByteArray system = contentOf(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
        QCOMPARE(bundle, system + localCa);
    }

    // Without the bundle the client refuses the service's certificate; with it the login succeeds.
    void clientLogsInOverTheBundleOnly()
    {
        // This must come before SSL_CERT_FILE is set and read, as the process trusts the local CA
        // from then on. Asking for ERR_SSL and not just any failure shows that the certificate was
        // refused, not the password.
        QCOMPARE(logIn(storedPassword()).errorCode(), ERR_SSL);
        qputenv("SSL_CERT_FILE", QFile::encodeName(statePath(QStringLiteral("ca-bundle.pem"))));
        QVERIFY(CaBundle::useFromEnvironment());
        const EmptyResult result = logIn(storedPassword());
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QVERIFY(!logIn(QStringLiteral("not the password")).isSuccess());
    }

    void startWhileRunningLeavesTheServiceAlone()
    {
        const QByteArray pid = contentOf(statePath(QStringLiteral("service.pid")));
        QCOMPARE(startService(), 3);
        QVERIFY2(output.contains(QStringLiteral("runs already")), qPrintable(output));
        QCOMPARE(contentOf(statePath(QStringLiteral("service.pid"))), pid);
        QVERIFY(portAccepts());
    }

    // A pid file whose number now belongs to another program: that program is left alone.
    void stalePidFileIsIgnored()
    {
        QCOMPARE(runScript({QStringLiteral("stop")}), 0);
        // The test's own process plays the other program: it is surely alive and is not the
        // service. A stop that went by the number alone would end the test itself.
        const QByteArray ownPid = QByteArray::number(QCoreApplication::applicationPid());
        QVERIFY(writeFile(statePath(QStringLiteral("service.pid")), ownPid));
        QCOMPARE(runScript({QStringLiteral("stop")}), 0);
        QVERIFY(!QFile::exists(statePath(QStringLiteral("service.pid"))));
        // Once more for start, which must not take the living process for the service and answer
        // 3; it must start one and write the new number.
        QVERIFY(writeFile(statePath(QStringLiteral("service.pid")), ownPid));
        QVERIFY2(startService() == 0, qPrintable(output));
        QVERIFY(portAccepts());
        QVERIFY(contentOf(statePath(QStringLiteral("service.pid"))).trimmed() != ownPid);
    }

    void secondStartReusesAccountAndCertificates()
    {
        QCOMPARE(runScript({QStringLiteral("stop")}), 0);
        // Asked as soon as stop returns, so stop has to wait until the port is closed.
        QVERIFY(!portAccepts());
        QVERIFY(!QFile::exists(statePath(QStringLiteral("service.pid"))));
        const QString password = storedPassword();
        const QByteArray ca = contentOf(statePath(QStringLiteral("certificates/ca.pem")));
        const QByteArray server = contentOf(statePath(QStringLiteral("certificates/server.pem")));

        QVERIFY2(startService() == 0, qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("Created")), qPrintable(output));
        QVERIFY(!output.contains(password));
        QCOMPARE(storedPassword(), password);
        QCOMPARE(contentOf(statePath(QStringLiteral("certificates/ca.pem"))), ca);
        QCOMPARE(contentOf(statePath(QStringLiteral("certificates/server.pem"))), server);
        // The client still holds the bundle it read before the restart, so this works only because
        // the CA is unchanged.
        const EmptyResult result = logIn(password);
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
    }

    void unusableCertificatesAreRenewedWithTheAccountKept()
    {
        QCOMPARE(runScript({QStringLiteral("stop")}), 0);
        const QString password = storedPassword();
        const QByteArray ca = contentOf(statePath(QStringLiteral("certificates/ca.pem")));
        // One missing file is enough: without its key the set cannot serve, and the CA is renewed
        // along with it.
        QVERIFY(QFile::remove(statePath(QStringLiteral("certificates/server.key"))));

        QVERIFY2(startService() == 0, qPrintable(output));
        const QByteArray renewed = contentOf(statePath(QStringLiteral("certificates/ca.pem")));
        QVERIFY(!renewed.isEmpty());
        QVERIFY(renewed != ca);
        QVERIFY(contentOf(statePath(QStringLiteral("ca-bundle.pem"))).endsWith(renewed));
        QCOMPARE(storedPassword(), password);
        // The client trusts the new CA once it reads the new bundle, as at its next start.
        QCOMPARE(logIn(password).errorCode(), ERR_SSL);
        QVERIFY(CaBundle::useFromEnvironment());
        const EmptyResult result = logIn(password);
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
    }

    // The service keeps the account in its store: the password file is for the user alone.
    void accountOutlivesItsPasswordFile()
    {
        QCOMPARE(runScript({QStringLiteral("stop")}), 0);
        const QString password = storedPassword();
        QVERIFY(QFile::remove(statePath(QStringLiteral("password"))));
        QVERIFY2(startService() == 0, qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("Created")), qPrintable(output));
        const EmptyResult result = logIn(password);
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
    }

    // A store the service cannot use: the script reports the service's own message and starts nothing.
    void unusableStoreIsReported()
    {
        QCOMPARE(runScript({QStringLiteral("stop")}), 0);
        const QString store = statePath(QStringLiteral("store.db"));
        // Read after the stop, so that no running service is writing to the file, and put back at
        // the end.
        const QByteArray kept = contentOf(store);
        QVERIFY(writeFile(store, QByteArray(8192, 'x')));
        QCOMPARE(startService(), 1);
        QVERIFY2(output.contains(QStringLiteral("is damaged")), qPrintable(output));
        QVERIFY(!portAccepts());
        QVERIFY(writeFile(store, kept));
    }

    void certificatesUsableWhileValidAndMatching()
    {
        TestCertificates stored;
        QVERIFY2(stored.load(statePath(QStringLiteral("certificates"))), qPrintable(stored.errorString()));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(LocalServiceState::certificatesUsable(stored, now));
        // The time is passed in, so expiry is tested without waiting. One hour before its end the
        // server certificate already counts as unusable, so the margin is at least that long; a
        // day past the CA's end and a minute before the server certificate's start are refused
        // too.
        QVERIFY(!LocalServiceState::certificatesUsable(stored, stored.serverCertificate().expiryDate().addSecs(-3600)));
        QVERIFY(!LocalServiceState::certificatesUsable(stored, stored.caCertificate().expiryDate().addDays(1)));
        QVERIFY(
            !LocalServiceState::certificatesUsable(stored, stored.serverCertificate().effectiveDate().addSecs(-60)));

        // A server certificate of another CA, and a server key of another certificate.
        QTemporaryDir folder;
        TestCertificates other;
        QVERIFY(other.generate(folder.filePath(QStringLiteral("other"))));
        // Writes a set put together from three sources to a folder of its own and loads it again.
        // When writing or loading fails it returns an empty set, which the last check shows to be
        // unusable.
        const auto mixed = [&](const char *name, const TestCertificates &ca, const TestCertificates &server,
                               const TestCertificates &key) {
            const QString path = folder.filePath(QLatin1String(name));
            TestCertificates result;
            const bool written = QDir().mkpath(path) && writeFile(path + "/ca.pem", ca.caCertificate().toPem()) &&
                                 writeFile(path + "/server.pem", server.serverCertificate().toPem()) &&
                                 writeFile(path + "/server.key", key.serverKey().toPem());
            return written && result.load(path) ? result : TestCertificates();
        };
        // All three from one source: this must pass, or the refusals below could come from the
        // helper itself.
        QVERIFY(LocalServiceState::certificatesUsable(mixed("same", other, other, other), now));
        // Server certificate and key match here, but another CA issued the certificate; in the
        // next case the CA fits and only the key is wrong.
        QVERIFY(!LocalServiceState::certificatesUsable(mixed("foreign server", stored, other, other), now));
        QVERIFY(!LocalServiceState::certificatesUsable(mixed("foreign key", other, other, stored), now));
        QVERIFY(!LocalServiceState::certificatesUsable(TestCertificates(), now));
    }

    void serverSelection_data()
    {
        QTest::addColumn<QByteArray>("before"); // empty: no settings file yet
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("otherKey"); // a setting that must survive, if any
        QTest::newRow("no file") << QByteArray() << "CUSTOM" << QString();
        QTest::newRow("other groups") << QByteArray("[app]\nlast_version=2.25.1\n") << "CUSTOM"
                                      << "app/last_version";
        QTest::newRow("net without server")
            << QByteArray("[net]\nproxy=none\n\n[app]\nstart_minimized=true\n") << "CUSTOM"
            << "net/proxy";
        QTest::newRow("server chosen") << QByteArray("[net]\nserver=PROD\n") << "PROD" << QString();
        // Only the server key of the net group counts as a choice: user/server stays PROD, and
        // net/server is still set to CUSTOM.
        QTest::newRow("server of another group") << QByteArray("[user]\nserver=PROD\n") << "CUSTOM"
                                                 << "user/server";
    }

    void serverSelection()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, selected);
        QFETCH(QString, otherKey);
        QFile::remove(settingsFile());
        if (!before.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).path()));
            QVERIFY(writeFile(settingsFile(), before));
        }
        // Read before the script runs, and through QSettings both times, so the comparison is
        // about the value and not about how the file spells it.
        QVariant otherValue;
        if (!otherKey.isEmpty())
            otherValue = QSettings(settingsFile(), QSettings::IniFormat).value(otherKey);

        QCOMPARE(runScript({QStringLiteral("select-server")}), 0);
        // Opened only after the script has ended, so it reads what the script wrote; a file that
        // is not valid INI shows in status.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        QCOMPARE(settings.status(), QSettings::NoError);
        QCOMPARE(settings.value(QStringLiteral("net/server")).toString(), selected);
        if (!otherKey.isEmpty())
            QCOMPARE(settings.value(otherKey), otherValue);
        // The mode is checked only where the script made the file itself.
        if (before.isEmpty())
            QCOMPARE(modeOf(settingsFile()), 0600);
    }
};

QTEST_GUILESS_MAIN(TestLocalService)
#include "tst_localservice.moc"
