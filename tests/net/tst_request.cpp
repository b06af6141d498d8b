/*
 * Sends Request objects to a fake HTTPS service and compares what arrives there: method, path,
 * query, headers and body. One fixture, holding the service and a session, is built in
 * initTestCase and shared by the tests, so init puts both back to a known state before a test
 * runs. The header, query and body tests go through sendAndReceive, while the tests of TLS, timer,
 * abort and reply headers drive a request by hand.
 */
#include <QtTest>

#include <QBuffer>
#include <QRegularExpression>
#include <QSysInfo>

#include <openssl/crypto.h>

#include "ClientConfig.h"
#include "ConfigManager.h"
#include "Nothing.h"
#include "Request.h"
#include "ServiceFixture.h"

namespace {
// Scripts and requests have to name the same path, since init scripts the success reply for this
// one.
const QString path = FakeService::syncApiPath(QStringLiteral("/test"));
}

// QtTest runs the private slots as tests in the order of declaration. A slot ending in _data fills
// the table of rows for the slot of the same name without the suffix; initTestCase and init are
// called by the framework and are not tests themselves.
class TestRequest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ServiceFixture> fixture;

    // Sends the request and returns what the fake saw of it.
    ReceivedRequest sendAndReceive(Request *request)
    {
        // Callers judge what was received, not the reply. If nothing reached the fake, they get a
        // default ReceivedRequest, so their comparison fails instead of last() being called on an
        // empty list.
        deliver<Nothing>(request, fixture->session());
        if (fixture->service().receivedRequests().isEmpty())
            return ReceivedRequest();
        return fixture->service().receivedRequests().last();
    }

    // findChild searches recursively and gives the first QTimer it meets, or null if there is
    // none, so the timer test depends on the request having a single timer below it.
    QTimer *timerOf(Request *request) { return request->findChild<QTimer *>(); }

private slots:
    void initTestCase()
    {
        // Known brand values for the User-Agent; the fixture keeps an existing configuration.
        static ConfigManager tree;
        // The tree is static so that the pointer handed to ClientConfig::create stays valid after
        // this function has returned.
        tree.writeString(QStringLiteral("core/appVersion"), QStringLiteral("9.8.7"));
        tree.writeString(QStringLiteral("brand/appNameInternal"), QStringLiteral("kelvara"));
        tree.writeString(QStringLiteral("brand/appVersion"), QStringLiteral("2.25.1"));
        ClientConfig::create(&tree);
        fixture = std::make_unique<ServiceFixture>();
        // A failure in initTestCase makes QtTest skip the test functions, so a fixture that cannot
        // start gives one error with its reason.
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
    }

    // Runs before each test function and before each row of a data-driven one. The success script
    // comes last, because clearScripts would wipe it; a test that needs another reply scripts the
    // path again.
    void init()
    {
        fixture->service().clearScripts();
        fixture->service().clearReceivedRequests();
        fixture->session().clearEvents();
        fixture->session().setXsrfToken(QByteArray());
        fixture->session().setBaseUrl(fixture->service().baseUrl());
        fixture->service().script(path, FakeReply::success());
    }

    void defaultHeadersOnTheWire()
    {
        const ReceivedRequest received = sendAndReceive(Request::get(path));
        QCOMPARE(received.method, QByteArray("GET"));
        QCOMPARE(received.path, path);
        QCOMPARE(received.header("Accept"), QByteArray("application/json"));
        // Both headers must be absent, not sent empty. This relies on init having cleared the
        // token and on a GET carrying no body.
        QVERIFY(!received.hasHeader("X-XSRF-TOKEN"));
        QVERIFY(!received.hasHeader("Content-Type"));
    }

    void userAgentOnTheWire()
    {
        const ReceivedRequest received = sendAndReceive(Request::get(path));
        // The Qt and OpenSSL versions are asked of the loaded libraries, so the expectation
        // follows the machine running the test. A single arg call fills the seven places in one
        // pass, so a percent sign in a product name could not be taken for a place marker.
        const QString expected =
            QStringLiteral("kelvara/%1 (%2; %3) qt/%4 openssl/%5 %6/%7")
                .arg(QStringLiteral("9.8.7"), QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture(),
                     QString::fromLatin1(qVersion()), QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION_STRING)),
                     QStringLiteral("kelvara"), QStringLiteral("2.25.1"));
        QCOMPARE(QString::fromUtf8(received.header("User-Agent")), expected);
        QCOMPARE(Request::userAgent(), expected);
    }

    void xsrfTokenSentWhenSet()
    {
        fixture->session().setXsrfToken("token-123");
        const ReceivedRequest received = sendAndReceive(Request::get(path));
        QCOMPARE(received.header("X-XSRF-TOKEN"), QByteArray("token-123"));
    }

    void rawHeadersReplaceDefaults()
    {
        Request *request = Request::get(path);
        // The path shows the encoding at work: both slashes become %2F, the blank %20, and the
        // umlaut its two UTF-8 bytes %C3%A4, while the tilde stays.
        request->setRawHeaders(
            {{"Accept", "text/plain"}, {"X-Object-Path", Request::percentEncoded(QStringLiteral("/Ordner ä/b~c"))}});
        const ReceivedRequest received = sendAndReceive(request);
        QCOMPARE(received.header("Accept"), QByteArray("text/plain"));
        QCOMPARE(received.header("X-Object-Path"), QByteArray("%2FOrdner%20%C3%A4%2Fb~c"));
    }

    void percentEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("unreserved kept") << "Az09-._~" << QByteArray("Az09-._~");
        QTest::newRow("blank") << "a b" << QByteArray("a%20b");
        QTest::newRow("root") << "/" << QByteArray("%2F");
        QTest::newRow("umlaut") << QString::fromUtf8("ä") << QByteArray("%C3%A4");
        // The percent sign itself has to become %25, otherwise encoded text could not be told from
        // text that already held an escape.
        QTest::newRow("reserved") << "a+b&c=d%" << QByteArray("a%2Bb%26c%3Dd%25");
    }

    void percentEncoding()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(Request::percentEncoded(text), encoded);
    }

    void queryItemsInKeyOrder()
    {
        Request *request = Request::get(path);
        // Passed as type, depth but expected as depth, type: the order on the wire follows the
        // keys, not the caller. The blank in the value must survive encoding and decoding.
        request->setQueryItems({{"type", "file"}, {"depth", "1 2"}});
        const ReceivedRequest received = sendAndReceive(request);
        const auto items = received.query.queryItems(QUrl::FullyDecoded);
        // A failed QCOMPARE leaves the function, so the indexing below is not reached with fewer
        // than two items.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0], qMakePair(QStringLiteral("depth"), QStringLiteral("1 2")));
        QCOMPARE(items[1], qMakePair(QStringLiteral("type"), QStringLiteral("file")));
    }

    void bodiesAndMethods_data()
    {
        // Selects the factory in the switch of bodiesAndMethods, so the numbers here and the case
        // labels there must change together; 5 is handled by the default branch.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        const QJsonDocument document(QJsonObject{{"name", "x"}});
        // Bodies are compared byte for byte, so the request has to send the indented form; a
        // compact document would fail.
        QTest::newRow("postJson") << 0 << QByteArray("POST") << QByteArray("application/json")
                                  << document.toJson(QJsonDocument::Indented);
        QTest::newRow("putJson") << 1 << QByteArray("PUT") << QByteArray("application/json")
                                 << document.toJson(QJsonDocument::Indented);
        QTest::newRow("postData") << 2 << QByteArray("POST") << QByteArray("text/plain; charset=UTF-8")
                                  << QByteArray("plain");
        QTest::newRow("postDevice") << 3 << QByteArray("POST") << QByteArray("application/octet-stream")
                                    << QByteArray("device bytes");
        QTest::newRow("put") << 4 << QByteArray("PUT") << QByteArray() << QByteArray();
        QTest::newRow("delete") << 5 << QByteArray("DELETE") << QByteArray() << QByteArray();
    }

    void bodiesAndMethods()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        const QJsonDocument document(QJsonObject{{"name", "x"}});
        Request *request = nullptr;
        switch (kind) {
        case 0:
            request = Request::postJson(path, document);
            break;
        case 1:
            request = Request::putJson(path, document);
            break;
        case 2:
            request = Request::postData(path, body, QString::fromUtf8(contentType));
            break;
        case 3: {
            // Created without a parent and opened before it is handed over. The parent check shows
            // that the request takes ownership, and has to come before sending, as the request may
            // be gone afterwards.
            auto *device = new QBuffer;
            device->setData(body);
            device->open(QIODevice::ReadOnly);
            request = Request::postDevice(path, device, QString::fromUtf8(contentType));
            QCOMPARE(device->parent(), request);
            break;
        }
        case 4:
            request = Request::put(path);
            break;
        default:
            request = Request::deleteResource(path);
        }
        const ReceivedRequest received = sendAndReceive(request);
        QCOMPARE(received.method, method);
        QCOMPARE(received.body, body);
        QCOMPARE(received.header("Content-Type"), contentType);
        // For example, "device bytes" must announce a length of 12. The rows without a body leave
        // the length header unchecked.
        if (!body.isEmpty())
            QCOMPARE(received.header("Content-Length"), QByteArray::number(body.size()));
    }

    void requestNumbersCount()
    {
        // These requests are not executed, so the test has to free them itself.
        QScopedPointer<Request> first(Request::get(path));
        QScopedPointer<Request> second(Request::get(path));
        QCOMPARE(second->requestNumber(), first->requestNumber() + 1);
        QVERIFY(first->requestNumber() >= 1);
        QCOMPARE(first->timeout(), 150000);
    }

    void capitalSchemeGetsNoSessionTlsConfiguration()
    {
        // A session configuration without the fake's CA fails the handshake; the platform
        // default (which trusts it) only applies when the scheme is not written "https:".
        // A session configuration without the fake's CA fails the handshake; the platform default
        // (which trusts it) applies when the scheme is not written "https:". Each case gets its own
        // session, since the access manager keeps the TLS settings of its first connection to a host.
        QSslConfiguration strict = QSslConfiguration::defaultConfiguration();
        strict.setCaCertificates({});

        LoopbackSession lowerSession(fixture->service().baseUrl());
        lowerSession.setSslConfiguration(strict);
        ResultRecorder<Nothing> lower;
        Request::get(path)->execute(&lowerSession, Callback<Nothing>(&lower, &ResultRecorder<Nothing>::onResult));
        QVERIFY(lower.waitForResult());
        QCOMPARE(lower.last().errorCode(), ERR_SSL);

        // Only the spelling of the scheme differs from the first case; the same empty CA list is
        // set, yet this request must succeed.
        LoopbackSession upperSession(fixture->service().baseUrl().replace("https:", "HTTPS:"));
        upperSession.setSslConfiguration(strict);
        ResultRecorder<Nothing> upper;
        Request::get(path)->execute(&upperSession, Callback<Nothing>(&upper, &ResultRecorder<Nothing>::onResult));
        QVERIFY(upper.waitForResult());
        QVERIFY2(upper.last().isSuccess(), qPrintable(upper.last().message()));
    }

    void progressRestartsTimer()
    {
        fixture->service().script(path, FakeReply::stall());
        // The QPointer turns null when the request is destroyed, which the end of the test waits
        // for after abort.
        QPointer<Request> request = Request::get(path);
        request->setTimeout(60000);
        request->setDownloadProgressCallback([](qint64, qint64) {});
        request->executeInner(&fixture->session());
        QTimer *timer = timerOf(request);
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 60000);
        QVERIFY(timer->isActive());

        // With 10 of 10 bytes done the interval doubles from 60000 to 120000 ms; with 5 of 10 it
        // returns to the plain timeout.
        request->restartTimer(10, 10);
        QCOMPARE(timer->interval(), 120000);
        request->restartTimer(5, 10);
        QCOMPARE(timer->interval(), 60000);

        emit fixture->session().pause();
        QVERIFY(!timer->isActive());
        // Partial progress must not wake a paused timer, but finished progress does so further
        // down, and the following resume must keep the doubled interval.
        request->restartTimer(5, 10);
        QVERIFY(!timer->isActive());
        emit fixture->session().resume();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 60000);

        emit fixture->session().pause();
        request->restartTimer(10, 10);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 120000);
        emit fixture->session().resume();
        QCOMPARE(timer->interval(), 120000);

        request->abort();
        QTRY_VERIFY(request.isNull());
    }

    void abortBeforeExecutionDoesNothing()
    {
        Request *request = Request::get(path);
        QSignalSpy errors(request, &Request::error);
        request->abort();
        request->abortWithError(ERR_LOCAL_DATA, QStringLiteral("x"));
        QCOMPARE(errors.size(), 0);
        // Neither abort call reports an error or ends the request's life here, so the test still
        // owns it.
        delete request;
    }

    void rawHeaderOfReply()
    {
        fixture->service().script(path, FakeReply::success().withHeader("X-Transport-Iv", "00ff"));
        QByteArray seen;
        Request *request = Request::get(path);
        // The header is copied out while the success signal is being handled; the test does not
        // touch the request after that.
        connect(request, &Request::success, this, [&seen, request]() { seen = request->rawHeader("X-Transport-Iv"); });
        request->executeInner(&fixture->session());
        QTRY_COMPARE(seen, QByteArray("00ff"));
    }
};

// Creates a main with a QCoreApplication, whose event loop the network and timers need, but
// without a GUI. The moc file is included below because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestRequest)
#include "tst_request.moc"
