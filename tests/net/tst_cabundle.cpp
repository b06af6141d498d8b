/*
 * Checks how a PEM bundle named by SSL_CERT_FILE becomes the process's default set of trusted
 * authorities. The tests write files, load them through CaBundle, compare the default TLS
 * configuration and make a real request to a fake service, which succeeds only if its CA is in
 * that set. The configuration and the variable belong to the whole process and are not restored
 * between tests, so the order of the functions counts: the system's set, files that must change
 * nothing, the bundle with the CA, then its replacement.
 */
#include <QtTest>

#include <QSslConfiguration>
#include <QTemporaryDir>

#include "CaBundle.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "Nothing.h"
#include "Request.h"
#include "ServiceFixture.h"

namespace {
const QString path = FakeService::syncApiPath(QStringLiteral("/test"));
}

// The fake's CA is trusted only through a bundle: the process default TLS configuration starts without it,
// as the program's does.
class TestCaBundle : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir folder;
    FakeService service;
    FakeService otherService;

    // Opens a new session for each call, because a session takes the default TLS configuration
    // when it is created; an older one would not show a bundle loaded since.
    ErrorCode requestError()
    {
        LoopbackSession session(service.baseUrl());
        const Result<Nothing> result = deliver<Nothing>(Request::get(path), session);
        return result.isSuccess() ? ERR_NONE : result.errorCode();
    }

    // Gives the full path, or an empty string if opening or writing fails. Empty content is no
    // failure: 0 bytes written equals size 0.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QString();
        return file.fileName();
    }

private slots:
    void initTestCase()
    {
        // Static, so the object behind the pointer given to ClientConfig outlives this function.
        static ConfigManager builtIn;
        builtIn.load(QStringLiteral(":/config.json"));
        ClientConfig::create(&builtIn);
        QVERIFY(folder.isValid());
        QVERIFY2(service.start(folder.filePath(QStringLiteral("service"))), qPrintable(service.errorString()));
        QVERIFY2(otherService.start(folder.filePath(QStringLiteral("other"))), qPrintable(otherService.errorString()));
        service.script(path, FakeReply::success());
    }

    // Runs first: nothing has touched the process default yet.
    void withoutVariableTheSystemStaysInUse()
    {
        qunsetenv("SSL_CERT_FILE");
        const QList<QSslCertificate> before = QSslConfiguration::defaultConfiguration().caCertificates();
        QVERIFY(CaBundle::useFromEnvironment());
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates(), before);
        QCOMPARE(requestError(), ERR_SSL);
    }

    void fileWithoutCertificatesChangesNothing_data()
    {
        QTest::addColumn<QString>("file");
        // Never written, but the path is not empty, so the test's check for a failed writeFile()
        // lets it through.
        QTest::newRow("missing") << folder.filePath(QStringLiteral("missing.pem"));
        QTest::newRow("empty") << writeFile(QStringLiteral("empty.pem"), QByteArray());
        QTest::newRow("not PEM") << writeFile(QStringLiteral("text.pem"), "-----BEGIN CERTIFICATE-----\nnot base64\n");
        QTest::newRow("key only") << writeFile(QStringLiteral("key.pem"), service.certificates().serverKey().toPem());
    }

    void fileWithoutCertificatesChangesNothing()
    {
        QFETCH(QString, file);
        QVERIFY(!file.isEmpty());
        qputenv("SSL_CERT_FILE", QFile::encodeName(file));
        const QList<QSslCertificate> before = QSslConfiguration::defaultConfiguration().caCertificates();
        // Has to come before the call it covers; the test also fails if the warning never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^CaBundle::use: no certificates in")));
        QVERIFY(!CaBundle::useFromEnvironment());
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates(), before);
        QCOMPARE(requestError(), ERR_SSL);
    }

    void bundleWithTheCaIsTrusted()
    {
        // Another CA before it, as in a bundle of the system's authorities with the local one appended.
        const QByteArray bundle =
            otherService.certificates().caCertificate().toPem() + service.certificates().caCertificate().toPem();
        qputenv("SSL_CERT_FILE", QFile::encodeName(writeFile(QStringLiteral("bundle.pem"), bundle)));
        QVERIFY(CaBundle::useFromEnvironment());
        // Exactly two: the system's authorities are replaced, not extended.
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates().size(), 2);
        QCOMPARE(requestError(), ERR_NONE);
    }

    // The bundle replaces what was trusted before, as SSL_CERT_FILE does for OpenSSL.
    void laterBundleReplacesTheEarlier()
    {
        const QString file =
            writeFile(QStringLiteral("other.pem"), otherService.certificates().caCertificate().toPem());
        QVERIFY(CaBundle::use(file));
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates(),
                 QList<QSslCertificate>{otherService.certificates().caCertificate()});
        // The service's CA was accepted one test earlier, so this failure shows that the old set
        // no longer counts.
        QCOMPARE(requestError(), ERR_SSL);
    }
};

QTEST_GUILESS_MAIN(TestCaBundle)
#include "tst_cabundle.moc"
