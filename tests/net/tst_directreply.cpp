/*
 * Checks that large uploads and downloads take a connection of their own, and that server and
 * caller see the same as when QNetworkAccessManager carries them. A test scripts the fake
 * service's answer at one path, sends a request through post() or one built by hand, then examines
 * both the result and the request the service recorded. wentDirect() tells the two routes apart
 * from that record. init() and cleanup() give every test and table row a new service and session.
 * Two tables need no traffic and call DirectReply's header joining and route decision directly.
 */
#include <QtTest>

#include <QBuffer>
#include <QElapsedTimer>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QProcess>

#include "AuthenticatingProxy.h"
#include "DirectReply.h"
#include "Nothing.h"
#include "Request.h"
#include "ServiceFixture.h"

// Lets a FakeReply be a column of a test table, since Qt Test keeps the cells as meta types.
Q_DECLARE_METATYPE(FakeReply)

namespace {

const QString path = FakeService::syncApiPath(QStringLiteral("/upload-test"));
// 3145735 bytes: the odd 7 keeps the size from being a multiple of a block size such as 4096.
constexpr qint64 large = 3 * 1024 * 1024 + 7;

QByteArray patternBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The first term repeats every 256 bytes and the second adds one per 4096, so a lost or
    // swapped 4096-byte block shows. Byte 0 is 0 and byte 1 is 7; byte 4096 is 28672 + 1, whose
    // low byte is 1. The pattern repeats only after 1 MiB.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 4096) & 0xff);
    return bytes;
}

QBuffer *bodyOf(const QByteArray &bytes)
{
    auto *buffer = new QBuffer;
    // setData() has no effect on an open buffer, so it comes before open(). The buffer has no
    // parent; the callers here pass it on to a request.
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// The manager's HTTP layer keeps its connections open; an upload on a connection of its own closes it.
bool wentDirect(const ReceivedRequest &request)
{
    return request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
}

class FixedProxyFactory : public QNetworkProxyFactory
{
public:
    explicit FixedProxyFactory(const QNetworkProxy &proxy) : m_proxy(proxy) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &) override { return {m_proxy}; }

private:
    QNetworkProxy m_proxy;
};

} // namespace

class TestDirectReply : public QObject
{
    Q_OBJECT
private:
    // Created by init() and destroyed by cleanup() around each row. The _data functions run before
    // init(), so they must not use service(), url() or post().
    std::unique_ptr<ServiceFixture> fixture;

    FakeService &service() { return fixture->service(); }
    QUrl url() const { return QUrl(fixture->service().baseUrl() + path); }

    // The size picks the route: a few bytes go through the manager and large goes direct. Without
    // a session the fixture's is used.
    Result<Nothing> post(qint64 size, ISession *session = nullptr)
    {
        return deliver<Nothing>(
            Request::postDevice(path, bodyOf(patternBytes(size)), QStringLiteral("application/octet-stream")),
            session ? *session : fixture->session());
    }

private slots:
    void init()
    {
        fixture = std::make_unique<ServiceFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
        service().script(path, FakeReply::success());
    }

    void cleanup()
    {
        fixture.reset();
        // Both timers are reached through static functions and outlive the fixture; one started by
        // a reply such as the 429 would still run in the next test.
        Request::syncDelayTimer()->stop();
        Request::loginDelayTimer()->stop();
    }

    void bodiesFromTheThresholdGoDirect_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("put");
        QTest::addColumn<bool>("direct");
        // One byte under the limit and the limit itself pin the comparison: a body of exactly
        // minimumBodySize goes direct.
        QTest::newRow("below the threshold") << DirectReply::minimumBodySize - 1 << false << false;
        QTest::newRow("at the threshold") << DirectReply::minimumBodySize << false << true;
        QTest::newRow("large post") << large << false << true;
        QTest::newRow("large put") << large << true << true;
    }

    // The same request on the wire either way: method, body, and every header the session adds.
    void bodiesFromTheThresholdGoDirect()
    {
        QFETCH(qint64, size);
        QFETCH(bool, put);
        QFETCH(bool, direct);
        fixture->session().setXsrfToken("token-7");
        const QByteArray body = patternBytes(size);
        auto *request = new Request(put ? Request::Put : Request::Post, path);
        request->setBodyDevice(bodyOf(body), QStringLiteral("application/octet-stream"));
        request->setRawHeaders({{"X-Filename", "a%20b.bin"}});
        QList<QPair<qint64, qint64>> progress;
        request->setUploadProgressCallback([&](qint64 done, qint64 total) { progress.append({done, total}); });
        const Result<Nothing> result = deliver<Nothing>(request, fixture->session());
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));

        // One request in all: neither route may probe first or send the body again.
        QCOMPARE(service().receivedRequests().size(), 1);
        const ReceivedRequest &received = service().receivedRequests().first();
        QCOMPARE(wentDirect(received), direct);
        QCOMPARE(received.method, put ? QByteArray("PUT") : QByteArray("POST"));
        QCOMPARE(received.path, path);
        QCOMPARE(received.bodySize, size);
        // The service keeps the first 1 MiB of a body but counts all of it: for large, 1048576
        // bytes kept and a bodySize of 3145735. This comparison alone would pass with nothing
        // kept; the next line rules that out.
        QCOMPARE(received.body, body.left(received.body.size()));
        QCOMPARE(received.body.size(), qMin<qint64>(size, 1024 * 1024));
        QCOMPARE(received.header("Content-Length"), QByteArray::number(size));
        QCOMPARE(received.header("Content-Type"), QByteArray("application/octet-stream"));
        QCOMPARE(received.header("Accept"), QByteArray("application/json"));
        QCOMPARE(received.header("X-XSRF-TOKEN"), QByteArray("token-7"));
        QCOMPARE(received.header("X-Filename"), QByteArray("a%20b.bin"));
        QCOMPARE(QString::fromUtf8(received.header("User-Agent")), Request::userAgent());
        QVERIFY(received.header("Host").startsWith("127.0.0.1:"));
        // The manager adds a (0, 0) at the very end; both report the whole body on the way.
        QVERIFY(progress.contains(QPair<qint64, qint64>(size, size)));
        for (const auto &[done, total] : progress)
            QVERIFY(done <= size && (total == size || total == 0));
    }

    void largeDownloadsGoDirect_data()
    {
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("direct");
        // The column is what the request announces, not what arrives: the test sends 3145735 bytes
        // in every row, so the first row shows that the announced size, not the real one, picks
        // the route.
        QTest::newRow("small") << DirectReply::minimumBodySize - 1 << false << false;
        QTest::newRow("large") << DirectReply::minimumBodySize << false << true;
        QTest::newRow("large, chunked") << large << true << true;
    }

    // A GET with a large expected reply, read as it arrives under a bounded read buffer.
    void largeDownloadsGoDirect()
    {
        QFETCH(qint64, expected);
        QFETCH(bool, chunked);
        QFETCH(bool, direct);
        const QByteArray content = patternBytes(large);
        FakeReply reply = FakeReply::raw(content, 200, "application/octet-stream").withHeader("X-Extra", "1");
        if (chunked)
            reply.inChunks();
        service().script(path, reply);
        Request *request = Request::get(path);
        request->setExpectedReplySize(expected);
        request->setReadBufferSize(256 * 1024);
        QByteArray received;
        qint64 mostBuffered = 0;
        request->setReadyReadCallback([&received, &mostBuffered, request]() {
            const QByteArray piece = request->readAll();
            mostBuffered = qMax<qint64>(mostBuffered, piece.size());
            received += piece;
        });
        // executeInner() is given no callback, so the two signals are turned into the single
        // result here. The direct connections run the callback inside the emission, not from a
        // queued event.
        const Result<Nothing> result = awaitOneResult<Nothing>([&](const Callback<Nothing> &callback) {
            connect(
                request, &Request::success, request, [callback]() { callback.invokeValue(Nothing()); },
                Qt::DirectConnection);
            connect(
                request, &Request::error, request,
                [callback](ErrorCode code, const QString &text) { callback.invokeError(code, text); },
                Qt::DirectConnection);
            request->executeInner(&fixture->session());
        });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(received.size(), content.size());
        QVERIFY(received == content);
        QCOMPARE(wentDirect(service().receivedRequests().last()), direct);
        QVERIFY(!service().receivedRequests().last().hasHeader("Content-Length"));
        // The limit is 262144 + 65536 = 327680 bytes, about a tenth of the content, so a reply
        // collected whole before it is handed over fails. The manager's route is not held to it.
        if (direct)
            QVERIFY2(mostBuffered <= 256 * 1024 + 64 * 1024, qPrintable(QString::number(mostBuffered)));
    }

    void cookiesTravelBothWays()
    {
        service().setSessionCookies(true);
        QVERIFY(post(16).isSuccess());
        QCOMPARE(service().sessionsOpened(), 1);
        // The small post went through the manager and left the session cookie in its jar; the
        // large one must send that cookie, so the count of sessions stays 1.
        QVERIFY(post(large).isSuccess());
        QVERIFY(wentDirect(service().receivedRequests().last()));
        QVERIFY(service().carriesSessionCookie(service().receivedRequests().last()));
        QCOMPARE(service().sessionsOpened(), 1);

        // Without cookies the upload's reply opens a session, and the jar keeps its cookie.
        auto *jar = new QNetworkCookieJar;
        // The manager takes ownership of the jar, so the test does not delete it.
        fixture->session().networkAccessManager()->setCookieJar(jar);
        QVERIFY(post(large).isSuccess());
        QCOMPARE(service().sessionsOpened(), 2);
        const QList<QNetworkCookie> cookies = jar->cookiesForUrl(url());
        QCOMPARE(cookies.size(), 1);
        QCOMPARE(cookies.first().name(), QByteArray("JSESSIONID"));
        QCOMPARE(cookies.first().value(), service().sessionId());
    }

    // Each as the head's lines, then the headers the reply shows, "name=value" separated by '|'.
    void headLinesJoinAsTheManagerJoinsThem_data()
    {
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("distinct") << QByteArrayList{"A: 1", "B: 2"} << QByteArray("A=1|B=2");
        QTest::newRow("repeated") << QByteArrayList{"Via: a", "Via: b", "X: 1"} << QByteArray("Via=a, b|X=1");
        // Cookies are joined by a line break, since a comma can be part of a cookie line, as in an
        // Expires date.
        QTest::newRow("cookies line by line")
            << QByteArrayList{"Set-Cookie: a=1", "set-cookie: b=2"} << QByteArray("set-cookie=a=1\nb=2");
        // The second X-Trace line takes out the first entry and appends the joined one under its
        // own spelling, so Date comes to stand first.
        QTest::newRow("last spelling, moved to the end")
            << QByteArrayList{"X-Trace: 1", "Date: d", "x-trace: 2"} << QByteArray("Date=d|x-trace=1, 2");
        QTest::newRow("empty first value") << QByteArrayList{"X: ", "X: b"} << QByteArray("X=b");
        // Equal lengths give one value, not "12, 12", which would not read as a number. Unequal
        // ones are refused, see refusedHeadGivesNoCookieAndNoStatus().
        QTest::newRow("agreeing lengths once")
            << QByteArrayList{"Content-Length: 12", "content-length: 12"} << QByteArray("content-length=12");
    }

    void headLinesJoinAsTheManagerJoinsThem()
    {
        QFETCH(QByteArrayList, lines);
        QFETCH(QByteArray, shown);
        HttpResponseReader response;
        QByteArray content;
        response.feed("HTTP/1.1 200 OK\r\n" + lines.join("\r\n") + "\r\n\r\n", content);
        QVERIFY(response.hasHead());
        QByteArrayList joined;
        for (const auto &[name, value] : DirectReply::joinedHeaders(response.headers()))
            joined << name + '=' + value;
        QCOMPARE(joined.join('|'), shown);
    }

    void failuresAreReportedAsTheManagerReportsThem_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("code");
        QTest::newRow("500") << FakeReply::raw("oops", 500) << int(ERR_NETWORK_FAILURE);
        QTest::newRow("502") << FakeReply::raw("gateway", 502) << int(ERR_NETWORK_FAILURE);
        QTest::newRow("404") << FakeReply::raw("none", 404) << int(ERR_NETWORK_FAILURE);
        QTest::newRow("400") << FakeReply::raw("bad", 400) << int(ERR_PROTOCOL_INVALID_OPERATION);
        QTest::newRow("503") << FakeReply::raw("busy", 503) << int(ERR_SERVICE_UNAVAILABLE);
        QTest::newRow("429") << FakeReply::raw("slow down", 429).withHeader("X-SYNC-DELAY", "7")
                             << int(ERR_TOO_MANY_REQUESTS);
        QTest::newRow("a redirect") << FakeReply::raw("", 302).withHeader("Location", "/elsewhere")
                                    << int(ERR_HTTP_REDIRECT);
        // The code stands in the body, so the direct route has to remove the chunk framing before
        // it can be read.
        QTest::newRow("server code in a chunked envelope")
            << FakeReply::errorEnvelope("QuotaExceeded", 10907).inChunks() << int(ERR_STORAGE_QUOTA);
    }

    // The same failure through the manager (a small body) and on a connection of its own (a large
    // one) ends with the same code and text.
    void failuresAreReportedAsTheManagerReportsThem()
    {
        QFETCH(FakeReply, reply);
        QFETCH(int, code);
        // The row's name picks the branch below, so renaming the row changes what is checked.
        const bool redirect = QByteArray(QTest::currentDataTag()) == "a redirect";
        QList<Result<Nothing>> results;
        // The order counts: results.first() is the manager's and results.last() the direct one's.
        for (const qint64 size : {qint64(64), large}) {
            service().script(path, reply);
            results << post(size);
            QCOMPARE(wentDirect(service().receivedRequests().last()), size == large);
            if (code == ERR_TOO_MANY_REQUESTS) {
                QVERIFY(Request::syncDelayTimer()->isActive());
                // A delay of 7 taken as seconds leaves close to 7000 ms; taken as milliseconds it
                // would fail here.
                QVERIFY(Request::syncDelayTimer()->remainingTime() > 6000);
            }
            // Without the stop, the second pass could find the first pass's timer active and
            // succeed without having started one.
            Request::syncDelayTimer()->stop();
            Request::loginDelayTimer()->stop();
        }
        // A redirect is followed by the manager and not for a direct upload, whose body cannot go twice.
        if (redirect) {
            QCOMPARE(int(results.last().errorCode()), code);
            return;
        }
        QCOMPARE(int(results.first().errorCode()), code);
        QCOMPARE(int(results.last().errorCode()), code);
        QCOMPARE(results.last().message(), results.first().message());
    }

    // A head the reader refuses is no answer: its cookies stay out of the jar and the reply fails as a
    // protocol fault, not as whatever status the refused head named.
    void refusedHeadGivesNoCookieAndNoStatus()
    {
        auto *jar = new QNetworkCookieJar;
        fixture->session().networkAccessManager()->setCookieJar(jar);
        // The cookie line stands before the two lengths that disagree, 1 and 2, so a route that
        // stored cookies line by line would already have kept it.
        service().script(path, FakeReply::onTheWire("HTTP/1.1 200 OK\r\nSet-Cookie: forged=1; Path=/\r\n"
                                                    "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab",
                                                    true));
        const Result<Nothing> result = post(large);
        QVERIFY(!result.isSuccess());
        QVERIFY2(result.message().contains(QLatin1String("Invalid Content-Length")), qPrintable(result.message()));
        QVERIFY(wentDirect(service().receivedRequests().last()));
        QVERIFY(jar->cookiesForUrl(url()).isEmpty());
    }

    void droppedConnectionFailsAtOnce()
    {
        service().faults().plan(FakeRequestKind::Any, 1, FakeFault::dropMidBody());
        QElapsedTimer clock;
        clock.start();
        const Result<Nothing> result = post(large);
        QCOMPARE(result.errorCode(), ERR_NETWORK_FAILURE);
        // The failure has to come from the closed connection, not from a timeout running out.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // The one planned fault has been used up, and less than the whole body arrived, so the cut
        // came during the upload.
        QVERIFY(service().faults().isEmpty());
        QVERIFY(service().receivedRequests().last().bodySize < large);
    }

    void stalledServerTimesOut()
    {
        service().script(path, FakeReply::stall());
        // Built by hand because post() offers no way to set a timeout.
        Request *request =
            Request::postDevice(path, bodyOf(patternBytes(large)), QStringLiteral("application/octet-stream"));
        request->setTimeout(300);
        QCOMPARE(deliver<Nothing>(request, fixture->session()).errorCode(), ERR_TIMEOUT);
    }

    void abortMidBodyEndsOnce()
    {
        service().script(path, FakeReply::stall());
        Request *request =
            Request::postDevice(path, bodyOf(patternBytes(large)), QStringLiteral("application/octet-stream"));
        // Aborts from inside the request's own progress callback, and again if more progress
        // follows; still only one result may come. The stalled service gives no answer that could
        // get in first.
        request->setUploadProgressCallback([request](qint64, qint64) { request->abort(); });
        const auto result = awaitOneResult<Nothing>(
            [&](const Callback<Nothing> &callback) { request->execute(&fixture->session(), callback); });
        QCOMPARE(result.errorCode(), ERR_ABORTED);
    }

    void untrustedServerGetsNoBody()
    {
        QSslConfiguration strict = QSslConfiguration::defaultConfiguration();
        // With an empty CA list the handshake fails, and as HTTP starts only after it, the service
        // must not record any request.
        strict.setCaCertificates({});
        LoopbackSession session(service().baseUrl());
        session.setSslConfiguration(strict);
        QCOMPARE(post(large, &session).errorCode(), ERR_SSL);
        QVERIFY(service().receivedRequests().isEmpty());
    }

    void refusedConnectionFails()
    {
        LoopbackSession session(QStringLiteral("https://127.0.0.1:%1").arg(unusedLoopbackPort()));
        QCOMPARE(post(large, &session).errorCode(), ERR_CONNECTION_REFUSED);
    }

    void onlyUnproxiedHttpsUploadsGoDirect_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QNetworkProxy>("proxy");
        QTest::addColumn<bool>("factory");
        QTest::addColumn<bool>("sequential");
        QTest::addColumn<bool>("direct");
        const QNetworkProxy none(QNetworkProxy::NoProxy);
        // The addresses need no proxy behind them: the test asks suits() for a decision and sends
        // nothing.
        const QNetworkProxy http(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 3128);
        const QNetworkProxy socks(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), 1080);
        QTest::newRow("https, no proxy") << "https" << none << false << false << true;
        QTest::newRow("http") << "http" << none << false << false << false;
        QTest::newRow("http proxy") << "https" << http << false << false << false;
        QTest::newRow("socks proxy") << "https" << socks << false << false << false;
        QTest::newRow("proxy from a factory") << "https" << http << true << false << false;
        // A factory by itself does not rule out the direct route; its answer for the request does.
        QTest::newRow("no proxy from a factory") << "https" << none << true << false << true;
        QTest::newRow("body without a length") << "https" << none << false << true << false;
    }

    void onlyUnproxiedHttpsUploadsGoDirect()
    {
        QFETCH(QString, scheme);
        QFETCH(QNetworkProxy, proxy);
        QFETCH(bool, factory);
        QFETCH(bool, sequential);
        QFETCH(bool, direct);
        QNetworkAccessManager manager;
        if (factory)
            manager.setProxyFactory(new FixedProxyFactory(proxy));
        else
            manager.setProxy(proxy);
        const QNetworkRequest request(QUrl(scheme + QStringLiteral("://example.test/upload")));
        QBuffer buffer;
        buffer.setData(QByteArray(large, 'x'));
        buffer.open(QIODevice::ReadOnly);
        // Never started; it serves as a sequential device, whose length is not known in advance as
        // a Content-Length needs.
        QProcess process;
        const QIODevice *body = &buffer;
        if (sequential)
            body = &process;
        QCOMPARE(DirectReply::suits(&manager, request, body), direct);
    }

    // With a proxy the upload takes the manager's way, through the proxy.
    void proxiedUploadKeepsTheManagersWay()
    {
        // Local to the test, so the proxy stops before cleanup() takes the fixture down.
        AuthenticatingProxy proxy(QStringLiteral("alice"), QStringLiteral("s3cret"));
        const QString problem = proxy.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // The name and password have to match those given to the proxy above, or it refuses the
        // connection.
        fixture->session().networkAccessManager()->setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("alice"),
                          QStringLiteral("s3cret")));
        const Result<Nothing> result = post(large);
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(service().receivedRequests().last().bodySize, large);
        // The header is read inside the TLS tunnel, so it is the client's own and not the proxy's.
        QVERIFY(!wentDirect(service().receivedRequests().last()));
    }
};

QTEST_GUILESS_MAIN(TestDirectReply)
#include "tst_directreply.moc"
