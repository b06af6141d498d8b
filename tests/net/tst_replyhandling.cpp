/*
 * Sends single requests to a local fake HTTPS service and checks what comes of them: the result or
 * error, how often it is delivered and which outcome the session is told. Most tests script a
 * reply for one path, execute a request through run() and compare the Result, often together with
 * the session's recorded events. Tests that abort a request, delete its receiver or read the raw
 * body need a hold on it while it is under way, so they execute it themselves. Service and session
 * live in one shared fixture, and init() brings it back to a known state before each test.
 */
#include <QtTest>

#include <QBuffer>

#include <sys/resource.h>

#include "FakeFillerDevice.h"
#include "Nothing.h"
#include "Request.h"
#include "ServiceFixture.h"

// Lets a FakeReply travel inside a QVariant, as the "reply" column and its QFETCH require.
Q_DECLARE_METATYPE(FakeReply)

// The address sanitizer keeps freed memory aside (256 MB by default) before reusing it, which would
// count every transient TLS buffer into the peak measured below; a small quarantine keeps the
// figure about what the client holds. Unused in builds without the sanitizer.
extern "C" const char *__asan_default_options()
{
    // The sanitizer's runtime looks this function up by its name at start-up, hence the C linkage.
    // Options set in ASAN_OPTIONS still take precedence.
    return "quarantine_size_mb=16";
}

namespace {

// The figure is a high-water mark of the whole process and never falls, so it says something only
// as the difference between two calls.
qint64 peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives the value in kilobytes: 51200 becomes 52428800 bytes. The cast comes first so
    // that the product is computed in 64 bits even where long has 32.
    return qint64(usage.ru_maxrss) * 1024;
}

const QString path = FakeService::syncApiPath(QStringLiteral("/test"));

// Reads the data as it arrives; fails when the data lacks "name", like a real transfer object.
class NamedTO
{
public:
    bool loadFromJsonObject(const QJsonObject &object)
    {
        // Assigned before the check, so data is filled even when the read fails. The row "data
        // unreadable" builds on this: it expects an empty value in the Result, which shows that a
        // half-read object is not passed on.
        data = object;
        if (!object.value("name").isString()) {
            error = QStringLiteral("json object: missing key: 'name'");
            return false;
        }
        return true;
    }
    QString errorString() const { return error; }

    QJsonObject data;
    QString error;
};

// Takes any object without complaint, so a test can look at what the client makes of a body that
// is no envelope.
class RawTO
{
public:
    bool loadFromJsonObject(const QJsonObject &object)
    {
        data = object;
        return true;
    }
    QString errorString() const { return QString(); }

    QJsonObject data;
};

// Puts the events into one short text that can be compared at once: a success followed by a
// failure with code 27 becomes "ok,fail:27". The order of the events is part of the comparison.
QString describe(const QList<LoopbackSession::Event> &events)
{
    QStringList parts;
    for (const auto &event : events)
        parts << (event.success ? QStringLiteral("ok") : QStringLiteral("fail:%1").arg(int(event.code)));
    return parts.join(',');
}

} // namespace

class TestReplyHandling : public QObject
{
    Q_OBJECT
private:
    // Created in initTestCase() and not in a constructor, so that a failed start can be reported
    // as a test failure. Data functions use it too, for the service's port.
    std::unique_ptr<ServiceFixture> fixture;

    // Follows the request to its end: first the result, then the deletion of the request, then a
    // short wait for a second delivery. The caller must not touch the request afterwards. If no
    // result comes or the request stays alive, it returns ERR_INTERNAL_ERROR and leaves deliveries
    // alone; callers start that at 0, so their check for 1 fails as well.
    template <typename T> Result<T> run(Request *request, LoopbackSession &session, int *deliveries = nullptr)
    {
        ResultRecorder<T> recorder;
        // Becomes null when the request is deleted, so the deletion can be awaited without
        // touching a dead object.
        QPointer<Request> guard(request);
        request->execute(&session, Callback<T>(&recorder, &ResultRecorder<T>::onResult));
        if (!recorder.waitForResult())
            return Result<T>(ERR_INTERNAL_ERROR, QStringLiteral("no result delivered"));
        // The request deletes itself; give it the chance, then check nothing more arrives.
        if (!QTest::qWaitFor([&guard]() { return guard.isNull(); }, 5000))
            return Result<T>(ERR_INTERNAL_ERROR, QStringLiteral("request not deleted"));
        QTest::qWait(20);
        if (deliveries)
            *deliveries = recorder.results.size();
        // The first result is the one returned; a second one would show up only in deliveries.
        return recorder.results.first();
    }

private slots:
    void initTestCase()
    {
        fixture = std::make_unique<ServiceFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
    }

    void init()
    {
        // Both timers are reached through static functions, so a delay begun in one test would
        // outlast it. Stopping them keeps it away from the next request.
        Request::syncDelayTimer()->stop();
        Request::loginDelayTimer()->stop();
        fixture->service().clearScripts();
        fixture->service().clearReceivedRequests();
        fixture->session().clearEvents();
        // Some tests point the shared session at another address, so the fake service's own is put
        // back here.
        fixture->session().setBaseUrl(fixture->service().baseUrl());
    }

    void scriptedReplies_data()
    {
        // Each row holds a reply and what must come of it, with the events written as describe()
        // writes them. A message of "*" accepts any text that is not empty, for errors whose
        // wording is not pinned down here.
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("critical");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("events");

        QTest::newRow("exact envelope") << FakeReply::success(QJsonObject{{"name", "x"}}) << false << 0 << ""
                                        << "ok";
        // Within the envelope a status of 0 is a success just as 200 is, but 201 is not: its row
        // below expects ERR_SERVER_ERROR.
        QTest::newRow("status 0") << FakeReply::json(QJsonObject{{"status", 0}, {"data", QJsonObject{{"name", "y"}}}})
                                  << false << 0 << ""
                                  << "ok";
        // Two events, because the transfer itself worked and is reported as ok before the content
        // turns out to be unusable. Rows where HTTP or the connection fails have the failure
        // alone.
        QTest::newRow("empty body") << FakeReply::raw(QByteArray()) << false << int(ERR_EMPTY_RESPONSE)
                                    << "Received empty response"
                                    << "ok,fail:27";
        QTest::newRow("data unreadable") << FakeReply::success(QJsonObject{{"other", 1}}) << false
                                         << int(ERR_BAD_RESPONSE) << "Response data: json object: missing key: 'name'"
                                         << "ok,fail:28";
        QTest::newRow("status 201") << FakeReply::json(QJsonObject{{"status", 201}, {"message", "Created"}}) << false
                                    << int(ERR_SERVER_ERROR) << "Response status: code:201 message: Created"
                                    << "ok,fail:11";
        // Gives the same error code as the row "http 429" below, but with an ok in front, as here
        // the limit is stated in the body of a reply that did arrive.
        QTest::newRow("status 429 in envelope")
            << FakeReply::json(QJsonObject{{"status", 429}, {"message", "slow"}}) << false << int(ERR_TOO_MANY_REQUESTS)
            << "Response status: code:429 message: slow"
            << "ok,fail:10";
        // The name "ValidationException" overrides the code that was sent: 5 goes in and 10901 is
        // reported. The next row sends it in lower case with 10904, which is kept and leads to
        // ERR_NOT_FOUND, so capitals matter.
        QTest::newRow("validation") << FakeReply::errorEnvelope("ValidationException", 5) << false
                                    << int(ERR_SERVER_ERROR)
                                    << "Response status: code:10901 message: ValidationException"
                                    << "ok,fail:11";
        QTest::newRow("validation other case")
            << FakeReply::errorEnvelope("validationexception", 10904) << false << int(ERR_NOT_FOUND)
            << "Response status: code:10904 message: validationexception"
            << "ok,fail:31";
        // The key 'error' alone makes this a failure. The missing code is taken as 0, which here
        // does not mean success as a status of 0 does.
        QTest::newRow("error without code") << FakeReply::json(QJsonObject{{"error", "Broken"}}) << false
                                            << int(ERR_SERVER_ERROR) << "Response status: code:0 message: Broken"
                                            << "ok,fail:11";
        QTest::newRow("quota") << FakeReply::errorEnvelope("Quota", 10907) << false << int(ERR_STORAGE_QUOTA)
                               << "Response status: code:10907 message: Quota"
                               << "ok,fail:23";
        // A status that is no number does not count as one. The reply is then read as an error
        // envelope, which is why the message complains about 'error' and not about 'status'.
        QTest::newRow("status as text") << FakeReply::json(QJsonObject{{"status", "200"}}) << false
                                        << int(ERR_BAD_RESPONSE) << "Bad response: json object: missing key: 'error'"
                                        << "ok,fail:28";
        // Null is not the same as absent: the row "status 0" has no message and passes, while a
        // null message spoils the reply in spite of its status 200.
        QTest::newRow("message null") << FakeReply::raw(R"({"status":200,"message":null})", 200, "application/json")
                                      << false << int(ERR_BAD_RESPONSE)
                                      << "Bad response: json object: key 'message': value is not a string"
                                      << "ok,fail:28";
        // With an HTTP error the envelope does not decide: code 10904 gave ERR_NOT_FOUND in a
        // reply that succeeded, but under a 404 the result is the general ERR_NETWORK_FAILURE.
        QTest::newRow("http 404") << FakeReply::errorEnvelope("NotFound", 10904, 404) << false
                                  << int(ERR_NETWORK_FAILURE) << "*"
                                  << "fail:4";
        QTest::newRow("http 404 critical") << FakeReply::errorEnvelope("NotFound", 10904, 404) << true
                                           << int(ERR_CRITICAL_STATUS) << "Critical HTTP error received"
                                           << "fail:35";
        QTest::newRow("http 500") << FakeReply::raw("boom", 500) << false << int(ERR_NETWORK_FAILURE) << "*"
                                  << "fail:4";
        // 503 and 429 have error codes of their own, so a caller can tell an overloaded service
        // from a plain failure such as the 500 above.
        QTest::newRow("http 503") << FakeReply::raw("", 503) << false << int(ERR_SERVICE_UNAVAILABLE)
                                  << "HTTP status: 503"
                                  << "fail:7";
        QTest::newRow("http 429") << FakeReply::raw("", 429) << false << int(ERR_TOO_MANY_REQUESTS)
                                  << "HTTP status: 429"
                                  << "fail:10";
        // A reply without a network error is still no data unless its status is 2xx.
        QTest::newRow("http 300 with envelope") << FakeReply::success(QJsonObject{{"name", "x"}}).withHeader("X", "1")
                                                << false << int(ERR_HTTP_REDIRECT) << "HTTP status: 300"
                                                << "fail:8";
        QTest::newRow("dropped connection") << FakeReply::drop() << false << int(ERR_NETWORK_FAILURE) << "*"
                                            << "fail:4";
    }

    void scriptedReplies()
    {
        QFETCH(FakeReply, reply);
        QFETCH(bool, critical);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, events);

        // This row needs a good envelope under a bad status, so only the status is changed here.
        // The text has to match the row's tag, or the reply keeps its success status and the row
        // fails.
        if (QByteArray(QTest::currentDataTag()) == "http 300 with envelope")
            reply.status = 300;
        fixture->service().script(path, reply);
        Request *request = Request::get(path);
        // An empty list does not switch the check off: with it the 404 of the critical row counts
        // as critical, while the same reply without this call gives ERR_NETWORK_FAILURE.
        if (critical)
            request->setCriticalStatuses({});
        int deliveries = 0;
        const Result<NamedTO> result = run<NamedTO>(request, fixture->session(), &deliveries);
        QCOMPARE(deliveries, 1);
        QCOMPARE(int(result.errorCode()), code);
        if (message == QLatin1String("*"))
            QVERIFY(!result.message().isEmpty());
        else
            QCOMPARE(result.message(), message);
        if (result.isSuccess())
            QVERIFY(result.value().data.value("name").isString());
        else
            QVERIFY(result.value().data.isEmpty());
        QCOMPARE(describe(fixture->session().events()), events);
    }

    void rawBodiesArriveAsBase64_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("plain text") << QByteArray("alpha\nbeta\n");
        QTest::newRow("error code -1") << QByteArray(R"({"error":"x","code":-1})");
    }

    // A body that is no envelope still counts as a success and reaches the transfer object as
    // Base64 under "bytes", so "{}" arrives as "e30=".
    void rawBodiesArriveAsBase64()
    {
        QFETCH(QByteArray, body);
        fixture->service().script(path, FakeReply::raw(body));
        const Result<RawTO> raw = run<RawTO>(Request::get(path), fixture->session());
        QVERIFY2(raw.isSuccess(), qPrintable(raw.message()));
        // The row with error code -1 is the exception: it too is a success, but one without data,
        // so there is no "bytes" entry.
        if (body.startsWith("{\"error\""))
            QVERIFY(raw.value().data.isEmpty());
        else
            QCOMPARE(raw.value().data, (QJsonObject{{"bytes", QString::fromLatin1(body.toBase64())}}));

        // The script answers this second request as well. With Nothing as the result type the
        // content does not matter, so each of the bodies has to succeed.
        const EmptyResult empty = run<Nothing>(Request::get(path), fixture->session());
        QVERIFY(empty.isSuccess());
    }

    void stalledReplyTimesOut()
    {
        fixture->service().script(path, FakeReply::stall());
        Request *request = Request::get(path);
        // The stalled reply never completes, so this limit of 200 ms is what ends the request.
        request->setTimeout(200);
        int deliveries = 0;
        const EmptyResult result = run<Nothing>(request, fixture->session(), &deliveries);
        QCOMPARE(deliveries, 1);
        QCOMPARE(result.errorCode(), ERR_TIMEOUT);
        QCOMPARE(result.message(), QStringLiteral("Timeout"));
        QCOMPARE(describe(fixture->session().events()), QStringLiteral("fail:5"));
    }

    void sessionAbortEndsRunningRequestOnce()
    {
        fixture->service().script(path, FakeReply::stall());
        ResultRecorder<Nothing> recorder;
        QPointer<Request> request = Request::get(path);
        request->execute(&fixture->session(), Callback<Nothing>(&recorder, &ResultRecorder<Nothing>::onResult));
        // Waits until the service has received the request, so that the abort meets one that is
        // running and not one still to be sent.
        QTRY_COMPARE(fixture->service().receivedRequests().size(), 1);
        emit fixture->session().abort();
        // Follows the first signal with no run of the event loop in between, when the request may
        // still exist. It must add neither a second result nor a second event.
        emit fixture->session().abort();
        QTRY_VERIFY(request.isNull());
        QTest::qWait(50);
        QCOMPARE(recorder.results.size(), 1);
        QCOMPARE(recorder.last().errorCode(), ERR_ABORTED);
        QCOMPARE(recorder.last().message(), QStringLiteral("Aborted by user."));
        QCOMPARE(describe(fixture->session().events()), QStringLiteral("fail:2"));
    }

    void abortAfterFinishChangesNothing()
    {
        ResultRecorder<Nothing> recorder;
        // Nothing is scripted for this path, as init() has cleared the scripts; the fake service
        // answers it with a success by itself.
        Request *request = Request::get(FakeService::syncApiPath("/account/clientvalidation"));
        request->execute(&fixture->session(), Callback<Nothing>(&recorder, &ResultRecorder<Nothing>::onResult));
        QVERIFY(recorder.waitForResult());
        // The result is out, but the request may not have deleted itself yet, so the signal can
        // still reach it. The success and its single event have to stand.
        emit fixture->session().abort();
        QTest::qWait(20);
        QCOMPARE(recorder.results.size(), 1);
        QVERIFY(recorder.last().isSuccess());
        QCOMPARE(describe(fixture->session().events()), QStringLiteral("ok"));
    }

    void abortWithErrorUsesOwnersCode()
    {
        fixture->service().script(path, FakeReply::stall());
        ResultRecorder<Nothing> recorder;
        Request *request = Request::get(path);
        request->execute(&fixture->session(), Callback<Nothing>(&recorder, &ResultRecorder<Nothing>::onResult));
        QTRY_COMPARE(fixture->service().receivedRequests().size(), 1);
        // The owner's code and text take the place of ERR_ABORTED and "Aborted by user."; the text
        // only gets "Aborted: " in front.
        request->abortWithError(ERR_LOCAL_DATA, QStringLiteral("cannot decrypt"));
        QVERIFY(recorder.waitForResult());
        QCOMPARE(recorder.last().errorCode(), ERR_LOCAL_DATA);
        QCOMPARE(recorder.last().message(), QStringLiteral("Aborted: cannot decrypt"));
    }

    void destroyedReceiverGetsNothing()
    {
        fixture->service().script(path, FakeReply::success(QJsonObject{{"name", "x"}}));
        auto *recorder = new ResultRecorder<NamedTO>;
        QPointer<Request> request = Request::get(path);
        request->execute(&fixture->session(), Callback<NamedTO>(recorder, &ResultRecorder<NamedTO>::onResult));
        // The receiver is deleted before the event loop gets to handle the reply. Only the
        // callback falls away: the request still has to finish, tell the session and delete
        // itself.
        delete recorder;
        QTRY_VERIFY(request.isNull());
        QCOMPARE(describe(fixture->session().events()), QStringLiteral("ok"));
    }

    void untrustedCertificateFails()
    {
        QTemporaryDir folder;
        FakeService untrusted;
        // A second service with a certificate folder of its own, so it presents a certificate that
        // the session does not accept.
        QVERIFY2(untrusted.start(folder.filePath("certificates")), qPrintable(untrusted.errorString()));
        fixture->session().setBaseUrl(untrusted.baseUrl());
        int deliveries = 0;
        const EmptyResult result = run<Nothing>(Request::get(FakeService::syncApiPath("/account/clientvalidation")),
                                                fixture->session(), &deliveries);
        QCOMPARE(deliveries, 1);
        QCOMPARE(result.errorCode(), ERR_SSL);
        QVERIFY2(result.message().startsWith("network reply ssl errors: [#"), qPrintable(result.message()));
        QVERIFY(result.message().contains(":11)"));
        // The connection has to end during the handshake, before the path or a header is sent.
        QVERIFY(untrusted.receivedRequests().isEmpty());
        QCOMPARE(describe(fixture->session().events()), QStringLiteral("fail:14"));
    }

    void refusedPortFails()
    {
        // Nobody listens on this port, so the connection is refused instead of running into a
        // timeout.
        const quint16 port = unusedLoopbackPort();
        QVERIFY(port != 0);
        fixture->session().setBaseUrl(QStringLiteral("https://127.0.0.1:%1").arg(port));
        const EmptyResult result = run<Nothing>(Request::get(path), fixture->session());
        QCOMPARE(result.errorCode(), ERR_CONNECTION_REFUSED);
        QVERIFY(!result.message().isEmpty());
    }

    void invalidUrlFailsAtOnce()
    {
        // The space in the host name makes the URL invalid, so the request fails before a
        // connection is tried. The session is told of it as of other failures.
        fixture->session().setBaseUrl(QStringLiteral("https://exa mple.test"));
        const EmptyResult result = run<Nothing>(Request::get(path), fixture->session());
        QCOMPARE(result.errorCode(), ERR_INVALID_URL);
        QVERIFY(result.message().startsWith(QStringLiteral("Invalid URL: ")));
        QCOMPARE(describe(fixture->session().events()), QStringLiteral("fail:3"));
    }

    void errorReplyBodyNeverReachesReader()
    {
        fixture->service().script(path, FakeReply::raw("error page content", 404));
        QByteArray read;
        ResultRecorder<Nothing> recorder;
        Request *request = Request::get(path);
        // A ready-read callback together with executeInner() hands over the raw body, with no
        // parsed Result at the end. The error signal is therefore turned into one below, so that
        // the recorder can wait for it.
        request->setReadyReadCallback([&read, request]() { read += request->readAll(); });
        connect(request, &Request::error, &recorder,
                [&recorder](ErrorCode code, const QString &message) { recorder.onResult(EmptyResult(code, message)); });
        request->executeInner(&fixture->session());
        QVERIFY(recorder.waitForResult());
        QCOMPARE(recorder.last().errorCode(), ERR_NETWORK_FAILURE);
        // Without this rule a reader that writes a download to disk would take the text of an
        // error page for the content of the file.
        QVERIFY(read.isEmpty());
    }

    void redirectsKeepTheTokenOnTheServer_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("followed");
        const QString landing = FakeService::syncApiPath(QStringLiteral("/landing"));
        // The port is known only when the service is running, so this data function depends on
        // initTestCase().
        const QString port = QString::number(fixture->service().port());
        QTest::newRow("same server, relative") << landing << true;
        QTest::newRow("same server, absolute") << "https://127.0.0.1:" + port + landing << true;
        // The same fake under another name is another server to the client.
        QTest::newRow("another host") << "https://localhost:" + port + landing << false;
        QTest::newRow("another host, capitals") << "HTTPS://LOCALHOST:" + port + landing << false;
        QTest::newRow("another port") << "https://127.0.0.1:" + QString::number(unusedLoopbackPort()) + landing
                                      << false;
        // Host and port are the same, so the scheme alone decides here: following it would send
        // the token unencrypted.
        QTest::newRow("down to http") << "http://127.0.0.1:" + port + landing << false;
    }

    void redirectsKeepTheTokenOnTheServer()
    {
        QFETCH(QString, target);
        QFETCH(bool, followed);
        const QString landing = FakeService::syncApiPath(QStringLiteral("/landing"));
        fixture->service().script(path, FakeReply::raw(QByteArray(), 302).withHeader("Location", target.toUtf8()));
        // Scripted for the refused rows too: a redirect to localhost that was followed by mistake
        // would land on this same service and show up in the list below.
        fixture->service().script(landing, FakeReply::success(QJsonObject{{"name", "landed"}}));
        fixture->session().setXsrfToken("token-of-the-session");
        const Result<NamedTO> result = run<NamedTO>(Request::get(path), fixture->session());
        // Taken back before the checks, because a failing QVERIFY2 or QCOMPARE leaves the function
        // at once and init() does not clear the token for the tests after it.
        fixture->session().setXsrfToken(QByteArray());

        QList<QByteArray> landedTokens;
        for (const ReceivedRequest &request : fixture->service().receivedRequests()) {
            if (request.path == landing)
                landedTokens << request.header("X-XSRF-TOKEN");
        }
        if (followed) {
            QVERIFY2(result.isSuccess(), qPrintable(result.message()));
            // Exactly one request may land, and it has to carry the session's token; a missing
            // header would give an empty entry and fail the comparison.
            QCOMPARE(landedTokens, QList<QByteArray>({"token-of-the-session"}));
        } else {
            QCOMPARE(result.errorCode(), ERR_NETWORK_FAILURE);
            QCOMPARE(result.message(), QStringLiteral("Redirect to another server refused"));
            QVERIFY(landedTokens.isEmpty());
            QCOMPARE(describe(fixture->session().events()), QStringLiteral("fail:4"));
        }
    }

    void oversizedJsonReplyFailsWithoutFillingTheMemory_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("announced by Content-Length") << false;
        QTest::newRow("chunked, counted as it arrives") << true;
    }

    void oversizedJsonReplyFailsWithoutFillingTheMemory()
    {
        QFETCH(bool, chunked);
        const qint64 size = 1024 * 1024 * 1024;
        // The device produces the body while it is being sent. The service runs in this same
        // process, so a body held in memory would count into the peak that is measured.
        FakeReply reply =
            FakeReply::stream(std::make_shared<FakeFillerDevice>(size, "{\"status\":200,\"data\":{\"name\":\""), size,
                              "application/json");
        if (chunked)
            reply.inChunks();
        fixture->service().scriptOnce(path, reply);
        const qint64 peakBefore = peakResidentBytes();
        const Result<NamedTO> result = run<NamedTO>(Request::get(path), fixture->session());
        const qint64 growth = peakResidentBytes() - peakBefore;
        QCOMPARE(result.errorCode(), ERR_BAD_RESPONSE);
        QCOMPARE(result.message(),
                 QStringLiteral("Bad response: reply larger than %1 bytes").arg(Request::defaultMaximumReplySize));
        // The bound is a quarter of the reply, 256 MiB for 1 GiB, which leaves room for buffers
        // but not for a client that collects the whole body. The shift by 20 turns bytes into MiB.
        QVERIFY2(growth < size / 4, qPrintable(QStringLiteral("peak grew by %1 MiB").arg(growth >> 20)));
        QCOMPARE(describe(fixture->session().events()), QStringLiteral("fail:28"));
    }

    void replyAtTheLimitIsRead()
    {
        const QByteArray head = "{\"status\":200,\"data\":{\"name\":\"";
        const QByteArray tail = "\"}}";
        // The limit itself is still allowed, only more than that is refused. The head has 30 bytes
        // and the tail 3, so the name is filled with the limit less 33 letters and the body ends
        // up at exactly the limit.
        const qint64 size = Request::defaultMaximumReplySize;
        auto body = std::make_shared<QBuffer>();
        body->setData(head + QByteArray(size - head.size() - tail.size(), 'a') + tail);
        QVERIFY(body->open(QIODevice::ReadOnly));
        // Sent in chunks, so that the counting of arriving bytes is tested at its edge and not the
        // announced length.
        fixture->service().scriptOnce(path, FakeReply::stream(body, size, "application/json").inChunks());
        const Result<NamedTO> result = run<NamedTO>(Request::get(path), fixture->session());
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(result.value().data.value("name").toString().size(), size - head.size() - tail.size());
    }

    void successfulReplyReachesReader()
    {
        fixture->service().script(path, FakeReply::raw("file content"));
        QByteArray read;
        bool succeeded = false;
        Request *request = Request::get(path);
        // The body may come in several pieces, so each call adds to what was read before, and the
        // comparison waits for the success signal.
        request->setReadyReadCallback([&read, request]() { read += request->readAll(); });
        connect(request, &Request::success, this, [&succeeded]() { succeeded = true; });
        request->executeInner(&fixture->session());
        QTRY_VERIFY(succeeded);
        QCOMPARE(read, QByteArray("file content"));
    }
};

// The test class with its Q_OBJECT is defined in a .cpp file, so the output of moc has to be
// included after it; without that the class would lack its meta-object code.
QTEST_GUILESS_MAIN(TestReplyHandling)
#include "tst_replyhandling.moc"
