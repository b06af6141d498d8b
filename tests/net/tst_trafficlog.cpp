/*
 * Checks what the client writes to the net.traffic log category for requests and replies, and that
 * secrets are masked there. A message handler installed for the whole run collects messages in
 * captured; trafficLines() and everything() read from that list. init() empties the list and
 * switches the category on, so each test sees only its own messages. The tests then send one
 * request to the fake service and search the collected lines.
 */
#include <QtTest>

#include "Nothing.h"
#include "Request.h"
#include "ServiceFixture.h"

namespace {

const QString path = FakeService::syncApiPath(QStringLiteral("/login"));

struct Captured
{
    QString category;
    QString text;
};

QList<Captured> captured;
// The handler that was active before capture(). It receives the forwarded messages and is put back
// at the end of the run.
QtMessageHandler previousHandler = nullptr;

// Keeps each message with its category. Debug messages stop here, which keeps the dumps out of the
// test output; all others also go on to the previous handler, so warnings and failures stay
// visible.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    captured.append({QString::fromLatin1(context.category ? context.category : ""), message});
    if (type != QtDebugMsg)
        previousHandler(type, context, message);
}

// Selects by category, so the client's other log lines do not disturb the counts and positions the
// tests check.
QStringList trafficLines()
{
    QStringList lines;
    for (const Captured &entry : captured) {
        if (entry.category == QLatin1String("net.traffic"))
            lines << entry.text;
    }
    return lines;
}

// Joins the text of all categories, because a secret must not appear in any log line, not just in
// the traffic dump.
QString everything()
{
    QStringList all;
    for (const Captured &entry : captured)
        all << entry.text;
    return all.join('\n');
}

} // namespace

class TestTrafficLog : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ServiceFixture> fixture;

    EmptyResult send(Request *request) { return deliver<Nothing>(request, fixture->session()); }

private slots:
    void initTestCase()
    {
        fixture = std::make_unique<ServiceFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
        // Installed after the fixture is built, so its start-up messages are not captured.
        previousHandler = qInstallMessageHandler(capture);
    }

    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void init()
    {
        captured.clear();
        // Filter rules hold for the whole process and two tests change them, so they are set anew
        // each time.
        QLoggingCategory::setFilterRules(QStringLiteral("net.traffic.debug=true"));
        fixture->session().setXsrfToken(QByteArray());
    }

    void dumpsCarryNoSecrets()
    {
        // Five different secrets travel by five ways: the XSRF token, two fields of the JSON body,
        // the request's Cookie header and the reply's Set-Cookie header. A leak can thus be told
        // by its value.
        fixture->session().setXsrfToken("xsrf-secret-value");
        fixture->service().script(path, FakeReply::success()
                                            .withHeader("Set-Cookie", "JSESSIONID=server-cookie-secret; Secure")
                                            .withHeader("X-SYNC-DELAY", "12"));
        Request *request = Request::postJson(
            path, QJsonDocument(QJsonObject{{"password", "hunter2-password"}, {"key", "session-key-secret"}}));
        request->setRawHeaders({{"Cookie", "JSESSIONID=client-cookie-secret"}});
        // The number is part of the frame lines, so the test can look for exactly this request's
        // dump.
        const int number = request->requestNumber();
        QVERIFY(send(request).isSuccess());

        // The fake saw the real values, so the masking is only in the log.
        QCOMPARE(fixture->service().receivedRequests().last().header("X-XSRF-TOKEN"), QByteArray("xsrf-secret-value"));

        const QString all = everything();
        for (const char *secret : {"xsrf-secret-value", "hunter2-password", "session-key-secret",
                                   "client-cookie-secret", "server-cookie-secret"})
            QVERIFY2(!all.contains(QLatin1String(secret)), secret);

        const QStringList lines = trafficLines();
        const QString requestFrame = QStringLiteral("---------------- NetworkRequest[%1] ----------------").arg(number);
        const QString headersFrame =
            QStringLiteral("----------------- Headers - NetworkReply[%1] -----------------").arg(number);
        const QString envelopeFrame =
            QStringLiteral("----------------- Envelope - NetworkReply[%1] -----------------").arg(number);
        // A frame line stands both above and below its block, so one dump gives two equal lines.
        QCOMPARE(lines.count(requestFrame), 2);
        QCOMPARE(lines.count(headersFrame), 2);
        QCOMPARE(lines.count(envelopeFrame), 2);
        QVERIFY(lines.contains(QStringLiteral("URL: %1%2").arg(fixture->service().baseUrl(), path)));
        QVERIFY(lines.contains(QStringLiteral("Accept: application/json")));
        QVERIFY(lines.contains(QStringLiteral("Content-Type: application/json")));
        // Headers that are not secret keep their values; only the value is replaced by "*****" in
        // the others, and the header name stays readable.
        QVERIFY(lines.contains(QStringLiteral("X-SYNC-DELAY: 12")));
        QVERIFY(lines.contains(QStringLiteral("X-XSRF-TOKEN: *****")));
        QVERIFY(lines.contains(QStringLiteral("Cookie: *****")));
        QVERIFY(lines.contains(QStringLiteral("Set-Cookie: *****")));
        QVERIFY(lines.contains(QStringLiteral("User-Agent: %1").arg(Request::userAgent())));
        const int envelopeStart = lines.indexOf(envelopeFrame);
        // indexOf finds the opening frame, so the line after it is the first of the envelope
        // block, which must tell a size in bytes.
        QVERIFY(lines.at(envelopeStart + 1).contains(QStringLiteral("bytes")));
    }

    void failedReplyGetsHeadersButNoEnvelope()
    {
        fixture->service().script(path, FakeReply::raw("gone", 404));
        Request *request = Request::get(path);
        const int number = request->requestNumber();
        // The 404 carries a body, "gone", yet a failed reply may only have its headers dumped.
        QCOMPARE(send(request).errorCode(), ERR_NETWORK_FAILURE);
        const QStringList lines = trafficLines();
        QCOMPARE(
            lines.count(QStringLiteral("----------------- Headers - NetworkReply[%1] -----------------").arg(number)),
            2);
        QVERIFY(!lines.join('\n').contains(QStringLiteral("Envelope")));
    }

    void emptyBodyGetsNoEnvelope()
    {
        fixture->service().script(path, FakeReply::raw(QByteArray()));
        // The HTTP exchange succeeds here but brings no bytes, which is an error of its own and
        // leaves nothing to put in an envelope.
        QCOMPARE(send(Request::get(path)).errorCode(), ERR_EMPTY_RESPONSE);
        // Makes sure that something was logged at all; otherwise the next check would pass on an
        // empty log.
        QVERIFY(!trafficLines().isEmpty());
        QVERIFY(!trafficLines().join('\n').contains(QStringLiteral("Envelope")));
    }

    void switchedOffWritesNothing()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("net.traffic.debug=false"));
        fixture->service().script(path, FakeReply::success());
        QVERIFY(send(Request::get(path)).isSuccess());
        QVERIFY(trafficLines().isEmpty());
        // The ordinary success message is still there, so the missing traffic lines come from the
        // filter and not from a capture that failed.
        QVERIFY(everything().contains(QStringLiteral("was successful")));
    }

    void offByDefault()
    {
        // Removes the rule that init() set, so the category falls back to its own default level.
        QLoggingCategory::setFilterRules(QString());
        fixture->service().script(path, FakeReply::success());
        QVERIFY(send(Request::get(path)).isSuccess());
        QVERIFY(trafficLines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTrafficLog)
#include "tst_trafficlog.moc"
