/*
 * Sends requests to a fake service that answers 429 or 503 and checks the delays the client then
 * puts on itself. A 429 starts the sync delay, whose length comes from the X-SYNC-DELAY header; a
 * 503 ends that delay and starts a login delay of random length. Both timers and the throttle
 * settings are shared by the whole process, so init() must reset them before each test. Most tests
 * go through send(), which scripts one reply, delivers one request and returns its result, and
 * then look at the timers.
 */
#include <QtTest>

#include <random>

#include "Nothing.h"
#include "Request.h"
#include "ServerThrottle.h"
#include "ServiceFixture.h"

namespace {
const QString path = FakeService::syncApiPath(QStringLiteral("/throttled"));
}

class TestThrottling : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ServiceFixture> fixture;

    // The reply has to be scripted before the request is delivered, because both use the same path
    // and the fake answers from its script.
    EmptyResult send(const FakeReply &reply)
    {
        fixture->service().script(path, reply);
        return deliver<Nothing>(Request::get(path), fixture->session());
    }

    static FakeReply tooMany(const QByteArray &headerName = QByteArray(), const QByteArray &value = QByteArray())
    {
        FakeReply reply = FakeReply::raw(QByteArray(), 429);
        // Only an empty name leaves the header out. A name with an empty value still goes out as a
        // header, which the "empty value" row needs to differ from "no header".
        if (!headerName.isEmpty())
            reply.withHeader(headerName, value);
        return reply;
    }

private slots:
    void initTestCase()
    {
        fixture = std::make_unique<ServiceFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
    }

    // A login delay left running by an earlier test would turn the next failure into
    // ERR_SERVICE_UNAVAILABLE, and a running sync delay would keep its old interval. The base URL
    // is set again because one test points it at a dead port.
    void init()
    {
        ServerThrottle::instance().setMillisecondsPerSecond(1000);
        Request::syncDelayTimer()->stop();
        Request::loginDelayTimer()->stop();
        fixture->session().setBaseUrl(fixture->service().baseUrl());
        fixture->session().clearEvents();
    }

    void syncDelayLength_data()
    {
        QTest::addColumn<QByteArray>("headerName");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("interval");
        // Without a usable header the delay is 900 seconds, which is 900000 ms at 1000 ms per
        // second.
        QTest::newRow("no header") << QByteArray() << QByteArray() << 900000;
        QTest::newRow("30 s") << QByteArray("X-SYNC-DELAY") << QByteArray("30") << 30000;
        QTest::newRow("empty value") << QByteArray("X-SYNC-DELAY") << QByteArray("") << 900000;
        // The header name is matched by case, so this spelling counts as no header and gives the
        // default.
        QTest::newRow("lower-case name") << QByteArray("x-sync-delay") << QByteArray("30") << 900000;
        // Text that is not a number gives a delay of 0, not the default of 900 seconds.
        QTest::newRow("not a number") << QByteArray("X-SYNC-DELAY") << QByteArray("soon") << 0;
        QTest::newRow("negative") << QByteArray("X-SYNC-DELAY") << QByteArray("-5") << 0;
        // Neither this value nor the next fits in 32 bits. Both must be cut to one day, 86400 s or
        // 86400000 ms, and not wrap around to a short or negative delay.
        QTest::newRow("too large") << QByteArray("X-SYNC-DELAY") << QByteArray("99999999999") << 86400000;
        QTest::newRow("far too large") << QByteArray("X-SYNC-DELAY") << QByteArray("999999999999") << 86400000;
        QTest::newRow("one day") << QByteArray("X-SYNC-DELAY") << QByteArray("86400") << 86400000;
    }

    void syncDelayLength()
    {
        QFETCH(QByteArray, headerName);
        QFETCH(QByteArray, value);
        QFETCH(int, interval);
        const EmptyResult result = send(tooMany(headerName, value));
        QCOMPARE(result.errorCode(), ERR_TOO_MANY_REQUESTS);
        QCOMPARE(result.message(), QStringLiteral("HTTP status: 429"));
        QCOMPARE(Request::syncDelayTimer()->interval(), interval);
        QVERIFY(Request::syncDelayTimer()->isSingleShot());
        QVERIFY(!Request::loginDelayTimer()->isActive());
        // A timer with interval 0 still fires only from the event loop, so the end of such a delay
        // is waited for, while a longer one must be active right away.
        if (interval > 0)
            QVERIFY(Request::isDelayActive());
        else
            QTRY_VERIFY(!Request::isDelayActive());
    }

    void negativeDelayEndsAtOnceAndSaysSo()
    {
        // An expected message that never arrives fails the test, so this line is the check of the
        // log text. It must stand before the send that causes the message.
        QTest::ignoreMessage(QtInfoMsg, "Request::activateSyncDelayTimer: negative delay, the delay ends at once");
        send(tooMany("X-SYNC-DELAY", "-5"));
        QTRY_VERIFY(!Request::isDelayActive());
    }

    void hugeDelayLogsItsTrueRemainingTime()
    {
        // The pattern accepts 80000000 to 89999999 ms: one day is 86400000 ms, and a little of it
        // may have passed when the line is written.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral(
                                            "^Request::activateSyncDelayTimer: sync delay timer started - remaining "
                                            "time \\(ms\\): 8[0-9]{7}$")));
        send(tooMany("X-SYNC-DELAY", "999999999999"));
        QVERIFY(Request::syncDelayTimer()->isActive());
    }

    void secondTooManyDoesNotRestart()
    {
        send(tooMany("X-SYNC-DELAY", "30"));
        // The second 429 asks for 60 s while the first delay of 30 s is running. It is still
        // reported as too many requests, but the interval stays at 30000.
        const EmptyResult second = send(tooMany("X-SYNC-DELAY", "60"));
        QCOMPARE(second.errorCode(), ERR_TOO_MANY_REQUESTS);
        QCOMPARE(Request::syncDelayTimer()->interval(), 30000);
    }

    void serviceUnavailableStartsLoginDelay()
    {
        send(tooMany("X-SYNC-DELAY", "30"));
        QVERIFY(Request::syncDelayTimer()->isActive());
        const EmptyResult result = send(FakeReply::raw(QByteArray(), 503));
        QCOMPARE(result.errorCode(), ERR_SERVICE_UNAVAILABLE);
        QCOMPARE(result.message(), QStringLiteral("HTTP status: 503"));
        // The two delays do not run side by side: the 503 stops the sync delay before the login
        // delay counts.
        QVERIFY(!Request::syncDelayTimer()->isActive());
        QVERIFY(Request::loginDelayTimer()->isActive());
        QVERIFY(Request::loginDelayTimer()->isSingleShot());
        const int interval = Request::loginDelayTimer()->interval();
        // The length is a random whole number of seconds from 1 to 60, so only its range and its
        // step can be checked without a seed.
        QVERIFY2(interval >= 1000 && interval <= 60000 && interval % 1000 == 0, qPrintable(QString::number(interval)));
        QVERIFY(Request::isDelayActive());
    }

    void loginDelaysAreSuccessiveDraws()
    {
        ServerThrottle::instance().seedLoginDelayRandom(4711);
        // The same generator, seed and distribution as the throttle's give the same sequence. Both
        // reference objects live outside the loop, so round 2 is compared with the second draw and
        // not with the first again.
        std::mt19937 reference(4711);
        std::uniform_int_distribution<int> seconds(1, 60);
        for (int round = 0; round < 3; ++round) {
            // While the login delay runs, a further 503 draws no new value, so the timer has to be
            // stopped to get a fresh draw in each round.
            Request::loginDelayTimer()->stop();
            send(FakeReply::raw(QByteArray(), 503));
            QCOMPARE(Request::loginDelayTimer()->interval(), seconds(reference) * 1000);
        }
    }

    void everyFailureDuringLoginDelayIsUnavailable()
    {
        ServerThrottle::instance().seedLoginDelayRandom(1);
        send(FakeReply::raw(QByteArray(), 503));
        const int interval = Request::loginDelayTimer()->interval();
        std::mt19937 reference(1);
        std::uniform_int_distribution<int> seconds(1, 60);
        // Skips the value the first 503 has already used, so the reference stands at the second
        // draw for the last comparison.
        seconds(reference);

        QCOMPARE(send(FakeReply::raw("missing", 404)).errorCode(), ERR_SERVICE_UNAVAILABLE);
        const EmptyResult tooManyNow = send(tooMany("X-SYNC-DELAY", "30"));
        QCOMPARE(tooManyNow.errorCode(), ERR_SERVICE_UNAVAILABLE);
        // During the login delay a 429 is reported as unavailable and must not start a sync delay,
        // even with a valid header.
        QVERIFY(!Request::syncDelayTimer()->isActive());

        const quint16 port = unusedLoopbackPort();
        QVERIFY(port != 0);
        // Nothing listens on this port, so the connection itself fails and the scripted success is
        // never fetched. That failure too must be reported as unavailable.
        fixture->session().setBaseUrl(QStringLiteral("https://127.0.0.1:%1").arg(port));
        QCOMPARE(send(FakeReply::success()).errorCode(), ERR_SERVICE_UNAVAILABLE);

        // Still the first delay: no new value was drawn.
        QCOMPARE(Request::loginDelayTimer()->interval(), interval);
        // Had any of the failures above drawn a value, the throttle would now be ahead of the
        // reference and the two numbers would differ.
        QCOMPARE(ServerThrottle::instance().drawLoginDelaySeconds(), seconds(reference));
    }

    void successDuringDelayIsUntouched()
    {
        send(tooMany("X-SYNC-DELAY", "30"));
        const EmptyResult result = send(FakeReply::success());
        QVERIFY(result.isSuccess());
        // A success passes through during the delay as usual, but does not end the delay early.
        QVERIFY(Request::isDelayActive());
    }

    void expiryIsLoggedByLivingRequests()
    {
        // One "second" now lasts 1 ms, so the delay of 20 ends after 20 ms. The scale has to be
        // set before the send that starts the timer.
        ServerThrottle::instance().setMillisecondsPerSecond(1);
        send(tooMany("X-SYNC-DELAY", "20"));
        // This request is never sent. It only has to exist when the timer expires, since living
        // requests write the expiry message.
        QScopedPointer<Request> idle(Request::get(path));
        QTest::ignoreMessage(QtInfoMsg,
                             "Request::onSyncDelayTimerTimeout: Sync delay timer expired. Sync is now possible");
        QTRY_VERIFY(!Request::isDelayActive());
        // Keeps the event loop running a little longer while the idle request still exists.
        QTest::qWait(10);
    }
};

QTEST_GUILESS_MAIN(TestThrottling)
#include "tst_throttling.moc"
