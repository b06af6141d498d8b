/*
 * Tests a fake HTTPS service that runs inside the test process, against the openssl command line,
 * a raw TLS socket and the client's own request code. One fixture, made in initTestCase, supplies
 * the running service and the session to the tests, so scripts and recorded requests can outlive
 * the test that made them. Service and client share one thread, so a test that waits must keep the
 * event loop running.
 */
#include <QtTest>

#include <QProcess>
#include <QSslSocket>

#include "Nothing.h"
#include "ServiceFixture.h"

namespace {

// Runs the openssl command line; the output with stderr merged, or "FAILED" when it failed.
QByteArray openssl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished is also false when openssl cannot be started, so that gives FAILED as well.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArrayLiteral("FAILED");
    // The suffix gives a silent success a text of its own: pkey -noout prints nothing, so its
    // result is exactly EXIT 0.
    return process.readAll() + QByteArrayLiteral("EXIT 0");
}

} // namespace

class TestFakeService : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ServiceFixture> fixture;

private slots:
    void initTestCase()
    {
        fixture = std::make_unique<ServiceFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
    }

    void certificatesVerifyWithOpenSsl()
    {
        const QString folder = QFileInfo(fixture->service().certificates().caCertificatePath()).absolutePath();
        const QByteArray verified = openssl({"verify", "-CAfile", folder + "/ca.pem", "-purpose", "sslserver",
                                             "-verify_ip", "127.0.0.1", folder + "/server.pem"});
        QVERIFY2(verified.contains(": OK"), verified.constData());
        const QByteArray hostVerified =
            openssl({"verify", "-CAfile", folder + "/ca.pem", "-verify_hostname", "localhost", folder + "/server.pem"});
        QVERIFY2(hostVerified.contains(": OK"), hostVerified.constData());
        // The same certificate must fail for a name it does not hold; otherwise the OK above could
        // come from a host check that was not applied.
        const QByteArray wrongHost = openssl(
            {"verify", "-CAfile", folder + "/ca.pem", "-verify_hostname", "example.org", folder + "/server.pem"});
        QCOMPARE(wrongHost, QByteArray("FAILED"));
        QCOMPARE(openssl({"pkey", "-in", folder + "/server.key", "-noout"}), QByteArray("EXIT 0"));
        QCOMPARE(QFile(folder + "/server.key").permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
        // The certificate a hostile server presents: the CA's own, but for another host only.
        const QByteArray otherHost = openssl(
            {"verify", "-CAfile", folder + "/ca.pem", "-verify_hostname", "other.invalid", folder + "/other.pem"});
        QVERIFY2(otherHost.contains(": OK"), otherHost.constData());
        // The check above shows that the chain is good, so a failure here is down to the address.
        QCOMPARE(openssl({"verify", "-CAfile", folder + "/ca.pem", "-verify_ip", "127.0.0.1", folder + "/other.pem"}),
                 QByteArray("FAILED"));
        QCOMPARE(QFile(folder + "/other.key").permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
    }

    void speaksTls12AndHttp11Only()
    {
        QSslSocket socket;
        socket.setProtocol(QSsl::TlsV1_2OrLater);
        QSslConfiguration configuration = socket.sslConfiguration();
        // Offering h2 first, and newer TLS through TlsV1_2OrLater, leaves the choice to the
        // server, so the results below show its limits and not the client's.
        configuration.setAllowedNextProtocols({"h2", QSslConfiguration::NextProtocolHttp1_1});
        socket.setSslConfiguration(configuration);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), fixture->service().port(),
                                      QStringLiteral("localhost"));
        // The fake runs on this thread, so wait with the event loop running.
        QTRY_VERIFY_WITH_TIMEOUT(socket.isEncrypted(), 10000);
        QCOMPARE(socket.sessionProtocol(), QSsl::TlsV1_2);
        // Not compared with http/1.1, so a server that agrees on no protocol at all passes too.
        QVERIFY(socket.sslConfiguration().nextNegotiatedProtocol() != "h2");
        socket.disconnectFromHost();
    }

    void servesDefaultsAndRecordsRequests()
    {
        // Earlier requests would shift the count and the index checked below.
        fixture->service().clearReceivedRequests();
        const EmptyResult check =
            deliver<Nothing>(Request::get(FakeService::syncApiPath("/account/clientvalidation")), fixture->session());
        QVERIFY2(check.isSuccess(), qPrintable(check.message()));
        const EmptyResult missing = deliver<Nothing>(Request::get("/api/sync/1/nowhere"), fixture->session());
        QCOMPARE(missing.errorCode(), ERR_NETWORK_FAILURE);
        QCOMPARE(fixture->service().receivedRequests().size(), 2);
        QCOMPARE(fixture->service().receivedRequests()[1].path, QStringLiteral("/api/sync/1/nowhere"));
    }

    void scriptOnceComesBeforeStandingScript()
    {
        const QString path = FakeService::syncApiPath("/scripted");
        // The standing reply is set first, yet the first request gets the one-time success; that
        // uses it up, and the second request meets the 500, which the client reports as
        // ERR_NETWORK_FAILURE.
        fixture->service().script(path, FakeReply::raw("", 500));
        fixture->service().scriptOnce(path, FakeReply::success());
        QVERIFY(deliver<Nothing>(Request::get(path), fixture->session()).isSuccess());
        QCOMPARE(deliver<Nothing>(Request::get(path), fixture->session()).errorCode(), ERR_NETWORK_FAILURE);
    }
};

QTEST_GUILESS_MAIN(TestFakeService)
#include "tst_fakeservice.moc"
