/*
 * Runs the request classes for account data (private space lock, statistics, inheritance, word
 * list, feature flags) against a fake service and checks both the answer and the request that was
 * sent. One fixture is built and logged in before the first test, and init() then resets scripts,
 * recorded requests, timers and the base URL before each data row. A test sets state on the fake
 * or scripts a reply, starts the call through awaitOneResult, then reads the result and the last
 * recorded request. Account state set on the fake is not reset by init(), so a test has to set
 * what it relies on.
 */
#include <QtTest>

#include "ApiTarvekRI.h"
#include "DataInheritanceRI.h"
#include "FakeFillerDevice.h"
#include "FeaturesTO.h"
#include "GermanDictionaryRI.h"
#include "LogCapture.h"
#include "PrivateSpaceLockRI.h"
#include "ServiceFixture.h"
#include "StatisticsData.h"
#include "StatisticsRI.h"
#include "StringUtil.h"

// QTest keeps table cells by metatype, so a FakeReply can be a column in the two failure tables
// only if it is known as one.
Q_DECLARE_METATYPE(FakeReply)

namespace {

// These paths are computed during static initialisation, before initTestCase() has built a
// fixture, so syncApiPath() has to work without a running service.
const QString lockPath = FakeService::syncApiPath(QStringLiteral("/account/getPrivateSpaceLocked"));
const QString statisticsPath = FakeService::syncApiPath(QStringLiteral("/statistics/receive"));
const QString infoPath = FakeService::syncApiPath(QStringLiteral("/inheritance/loadInheritanceInfo"));
const QString cancelPath = FakeService::syncApiPath(QStringLiteral("/inheritance/cancelInheritance"));

// Four of the fifteen values vary and the rest stay fixed, which lets statisticsText() compare a
// complete string. Arguments are matched by position: the run of booleans is biometricsUsed,
// rememberUsernameAndPwd, allowAccessWhenOffline, showPwdSafe and consentAgreed, so swapping two
// of them still compiles.
StatisticsData sampleStatistics(const QString &biometrics, bool biometricsUsed, const QString &lockMinutes,
                                bool consent)
{
    return StatisticsData("windows", "2.25.1", biometrics, "SYSTEM", "15", lockMinutes, "30", "D", biometricsUsed, true,
                          false, true, consent, 2, 1);
}

} // namespace

class TestAccountInterfaces : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ServiceFixture> fixture;

    FakeService &service() { return fixture->service(); }

private slots:
    void initTestCase()
    {
        // Built here and not in a constructor, because QVERIFY2 can then report why the service
        // did not start. On failure it leaves the slot before the login, and QtTest skips the
        // tests.
        fixture = std::make_unique<ServiceFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
        // The account services answer a logged-in session only.
        fixture->logInWithKey();
    }

    void init()
    {
        // Both timers are reached through static functions and so outlive a single test.
        // privateSpaceLockFailures() asserts that they are idle, which would fail if an earlier
        // test had left one running.
        Request::syncDelayTimer()->stop();
        Request::loginDelayTimer()->stop();
        service().clearScripts();
        service().clearReceivedRequests();
        // refusedConnectionIsCriticalForTheLock() points the shared session at a dead port.
        // Without this line the tests after it would go there too.
        fixture->session().setBaseUrl(service().baseUrl());
    }

    void privateSpaceLock_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("locked") << true;
        QTest::newRow("open") << false;
    }

    void privateSpaceLock()
    {
        QFETCH(bool, locked);
        service().account().setPrivateSpaceLocked(locked);
        PrivateSpaceLockRI lock(&fixture->session(), nullptr);
        // The capture has to exist before the call starts, since the status line is logged while
        // the request is being made.
        LogCapture log;
        const auto result = awaitOneResult<PrivateSpaceLockedTO>(
            [&](Callback<PrivateSpaceLockedTO> callback) { lock.getPrivateSpaceLocked(callback); });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(result.value().privatespaceLocked, locked);
        QVERIFY(log.contains("Requesting private space lock status"));
        QCOMPARE(service().receivedRequests().last().method, QByteArray("GET"));
        QCOMPARE(service().receivedRequests().last().path, lockPath);
    }

    // Two groups with different logging. A reply that arrives but cannot be read gives
    // ERR_BAD_RESPONSE and one critical log line, while the listed HTTP error statuses give
    // ERR_CRITICAL_STATUS with a fixed message and no such line. Codes are stored as int, so the
    // error enum needs no metatype.
    void privateSpaceLockFailures_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("criticalLog");
        QTest::newRow("member missing") << FakeReply::success(QJsonObject{{"other", true}}) << int(ERR_BAD_RESPONSE)
                                        << "Response data: json object: missing key: 'privatespaceLocked'" << true;
        // The text "true" is not converted: only a real JSON bool counts as a lock state.
        QTest::newRow("member a string") << FakeReply::success(QJsonObject{{"privatespaceLocked", "true"}})
                                         << int(ERR_BAD_RESPONSE)
                                         << "Response data: json object: key 'privatespaceLocked': value is not a bool"
                                         << true;
        QTest::newRow("HTTP 500") << FakeReply::raw("boom", 500) << int(ERR_CRITICAL_STATUS)
                                  << "Critical HTTP error received" << false;
        QTest::newRow("HTTP 503") << FakeReply::raw("busy", 503) << int(ERR_CRITICAL_STATUS)
                                  << "Critical HTTP error received" << false;
        // Carries a delay header of 60, yet the test expects both delay timers to stay idle, so
        // for this request the header must not hold back later traffic.
        QTest::newRow("HTTP 429") << FakeReply::raw("slow", 429).withHeader("X-SYNC-DELAY", "60")
                                  << int(ERR_CRITICAL_STATUS) << "Critical HTTP error received" << false;
    }

    void privateSpaceLockFailures()
    {
        QFETCH(FakeReply, reply);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, criticalLog);
        // Replaces the fake's own answer for this path, so the lock state left by
        // privateSpaceLock() plays no part.
        service().scriptOnce(lockPath, reply);
        PrivateSpaceLockRI lock(&fixture->session(), nullptr);
        LogCapture log;
        const auto result = awaitOneResult<PrivateSpaceLockedTO>(
            [&](Callback<PrivateSpaceLockedTO> callback) { lock.getPrivateSpaceLocked(callback); });
        QCOMPARE(int(result.errorCode()), code);
        QCOMPARE(result.message(), message);
        // The count is compared, not just the presence, so a line logged twice fails as well.
        QCOMPARE(log.count("Failed to read lock state: "), criticalLog ? 1 : 0);
        QVERIFY(!Request::syncDelayTimer()->isActive());
        QVERIFY(!Request::loginDelayTimer()->isActive());
    }

    void refusedConnectionIsCriticalForTheLock()
    {
        // No server listens on this port, so there is no HTTP status at all. The lock request must
        // still report the same code as for a 500 or 503.
        fixture->session().setBaseUrl(QStringLiteral("https://127.0.0.1:%1").arg(unusedLoopbackPort()));
        PrivateSpaceLockRI lock(&fixture->session(), nullptr);
        const auto result = awaitOneResult<PrivateSpaceLockedTO>(
            [&](Callback<PrivateSpaceLockedTO> callback) { lock.getPrivateSpaceLocked(callback); });
        QCOMPARE(result.errorCode(), ERR_CRITICAL_STATUS);
    }

    void statisticsText()
    {
        // Pins the whole text: key='value' pairs in a fixed order, joined by single blanks. A
        // renamed key, a changed order or a different bool spelling shows up here.
        QCOMPARE(
            sampleStatistics("", false, "5", true).toString(),
            QStringLiteral("os='windows' appVersion='2.25.1' biometrics='' appearance='SYSTEM' autoSyncMinutes='15' "
                           "pwdSafeLockMinutes='5' pwdDeleteFromClipboardSeconds='30' deviceId='D' "
                           "biometricsUsed='false' rememberUsernameAndPwd='true' allowAccessWhenOffline='false' "
                           "showPwdSafe='true' consentAgreed='true' localSafes='2' localEncryptedSafes='1'"));
        const QString never = sampleStatistics("Windows Hello", true, "-1", false).toString();
        QVERIFY(never.contains("pwdSafeLockMinutes='-1'"));
        // The blank at the end of the expected piece makes sure that the value is closed and
        // another pair follows.
        QVERIFY(never.contains("biometrics='Windows Hello' "));
        QVERIFY(never.contains("biometricsUsed='true'"));
        QVERIFY(never.contains("consentAgreed='false'"));
        // Texts go in as they are.
        const StatisticsData raw("a b'c", "", "", "DARK", "", "", "", "", false, false, false, false, false, 0, 0);
        QVERIFY(raw.toString().startsWith("os='a b'c' appVersion=''"));
        QVERIFY(raw.toString().endsWith("localEncryptedSafes='0'"));
    }

    // sendStatistics() takes no callback, so the log line is the only sign of completion. The test
    // polls for it for up to 10000 ms and only then reads the recorded request, which might not
    // exist any earlier.
    void statisticsArePosted()
    {
        StatisticsRI statistics(&fixture->session(), nullptr);
        LogCapture log;
        const StatisticsData data = sampleStatistics("", false, "5", false);
        statistics.sendStatistics(data);
        QVERIFY(QTest::qWaitFor([&]() { return log.contains("StatisticsRI::onFinished: success: true"); }, 10000));
        const ReceivedRequest request = service().receivedRequests().last();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, statisticsPath);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The body has a single member, and its value is the text form from toString(), not a
        // nested JSON object.
        QCOMPARE(QJsonDocument::fromJson(request.body).object(), (QJsonObject{{"statisticsData", data.toString()}}));
        QCOMPARE(service().account().statistics().last(), data.toString());
    }

    // A refused upload must end in the log, as there is no caller to tell. The line carries two
    // codes: 31 is the client's error code, and 10904 is the one scripted into the envelope,
    // passed on inside the message text.
    void failedStatisticsAreOnlyLogged()
    {
        service().scriptOnce(statisticsPath, FakeReply::errorEnvelope("Denied", 10904));
        StatisticsRI statistics(&fixture->session(), nullptr);
        LogCapture log;
        statistics.sendStatistics(sampleStatistics("", false, "5", true));
        QVERIFY(QTest::qWaitFor([&]() { return log.contains("StatisticsRI::onFinished: failed with error:"); }, 10000));
        QVERIFY(log.contains("StatisticsRI::onFinished: failed with error: 31 error msg: \"Response status: "
                             "code:10904 message: Denied\""));
    }

    // The last column is the int that activationStateFromString() should return. The rows mix
    // upper and lower case because the status is matched without regard to case, and an unknown
    // word gives -1, not an error.
    void inheritanceInfo_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("state");
        QTest::newRow("triggered") << "TRIGGERED"
                                   << "2024-05-01 12:00:00" << int(DataInheritanceRI::ActivationState::TRIGGERED);
        QTest::newRow("triggered without time") << "TRIGGERED"
                                                << "" << int(DataInheritanceRI::ActivationState::TRIGGERED);
        QTest::newRow("ready") << "ready"
                               << "" << int(DataInheritanceRI::ActivationState::READY);
        QTest::newRow("unknown") << "DONE"
                                 << "" << -1;
    }

    void inheritanceInfo()
    {
        QFETCH(QString, status);
        QFETCH(QString, time);
        QFETCH(int, state);
        service().account().setInheritance(status, time);
        DataInheritanceRI inheritance(&fixture->session(), nullptr);
        const auto result = awaitOneResult<DataInheritanceInfoTO>(
            [&](Callback<DataInheritanceInfoTO> callback) { inheritance.loadInheritanceInfo(callback); });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(service().receivedRequests().last().method, QByteArray("GET"));
        QCOMPARE(service().receivedRequests().last().path, infoPath);
        // The status text must come through exactly as the server spelled it. Mapping to a state
        // is a separate step, done below.
        QCOMPARE(result.value().activationStatus(), status);
        QCOMPARE(result.value().executionTime(), time);
        QCOMPARE(DataInheritanceRI::activationStateFromString(result.value().activationStatus()), state);
        // An empty time is a valid answer, as in "triggered without time", so only a filled one
        // has to parse.
        if (!time.isEmpty())
            QVERIFY(StringUtil::parseDateTime(result.value().executionTime()).isValid());
    }

    void cancelInheritance()
    {
        // Starting from TRIGGERED means that the READY checked below can only come from the
        // cancellation.
        service().account().setInheritance("TRIGGERED", "2024-05-01 12:00:00");
        DataInheritanceRI inheritance(&fixture->session(), nullptr);
        const auto result = awaitOneResult<DataInheritanceInfoTO>(
            [&](Callback<DataInheritanceInfoTO> callback) { inheritance.cancelInheritance(callback); });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(service().receivedRequests().last().method, QByteArray("DELETE"));
        QCOMPARE(service().receivedRequests().last().path, cancelPath);
        QCOMPARE(DataInheritanceRI::activationStateFromString(result.value().activationStatus()),
                 int(DataInheritanceRI::ActivationState::READY));
        // The answer alone could claim success. Reading the fake's own state shows that the DELETE
        // took effect.
        QCOMPARE(service().account().inheritanceStatus(QString()), QStringLiteral("READY"));
    }

    // Shows which member is required. A numeric or null executionTime is read as an empty text and
    // the answer is still accepted, while a missing or non-text activationStatus makes the whole
    // answer a bad response, even if a time is present.
    void inheritanceAnswers_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("time");
        QTest::newRow("time a number") << QJsonObject{{"activationStatus", "TRIGGERED"}, {"executionTime", 5}} << true
                                       << "";
        QTest::newRow("time null") << QJsonObject{{"activationStatus", "TRIGGERED"}, {"executionTime", QJsonValue()}}
                                   << true << "";
        QTest::newRow("only time") << QJsonObject{{"executionTime", "2024-05-01 12:00:00"}} << false << "";
        QTest::newRow("status a number") << QJsonObject{{"activationStatus", 1}} << false << "";
    }

    void inheritanceAnswers()
    {
        QFETCH(QJsonObject, data);
        QFETCH(bool, accepted);
        QFETCH(QString, time);
        service().scriptOnce(infoPath, FakeReply::success(data));
        DataInheritanceRI inheritance(&fixture->session(), nullptr);
        const auto result = awaitOneResult<DataInheritanceInfoTO>(
            [&](Callback<DataInheritanceInfoTO> callback) { inheritance.loadInheritanceInfo(callback); });
        QCOMPARE(result.isSuccess(), accepted);
        if (accepted)
            QCOMPARE(result.value().executionTime(), time);
        else
            QCOMPARE(result.errorCode(), ERR_BAD_RESPONSE);
        // The exact message is checked only for the row without a status. For "status a number"
        // the error code alone is pinned.
        if (!data.contains("activationStatus"))
            QCOMPARE(result.message(), QStringLiteral("Response data: json object: missing key: 'activationStatus'"));
    }

    // The rows spell out the numbers: ready is 0, triggered 1 and INVALID 2. Parts joined by "|"
    // are combined, with "ready|triggered" giving 1, which equals 0 | 1. An empty text counts as
    // INVALID and gives 2, but one unknown part turns the whole text into -1.
    void activationStates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        QTest::newRow("ready") << "ready" << 0;
        QTest::newRow("Ready") << "Ready" << 0;
        QTest::newRow("triggered") << "triggered" << 1;
        QTest::newRow("INVALID") << "INVALID" << 2;
        QTest::newRow("empty") << "" << 2;
        QTest::newRow("combined") << "ready|triggered" << 1;
        QTest::newRow("unknown") << "DONE" << -1;
        QTest::newRow("one unknown part") << "ready|done" << -1;
    }

    void activationStates()
    {
        QFETCH(QString, text);
        QFETCH(int, state);
        QCOMPARE(DataInheritanceRI::activationStateFromString(text), state);
    }

    // The service sends plain text and the result holds it as Base64, so callers of bytes() have
    // to decode it. Base64 is pure ASCII, hence fromLatin1() loses nothing.
    void wordList()
    {
        service().account().setWordList("alpha\nbeta\n");
        GermanDictionaryRI dictionary(&fixture->session(), nullptr);
        const auto result = awaitOneResult<GermanDictionaryTO>(
            [&](Callback<GermanDictionaryTO> callback) { dictionary.getGermanDictionary(callback); });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(result.value().bytes(), QString::fromLatin1(QByteArray("alpha\nbeta\n").toBase64()));
        QCOMPARE(service().receivedRequests().last().path, QStringLiteral("/wordlist/v1/words.txt"));
    }

    void wordListFailures_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty body") << FakeReply::raw(QByteArray()) << int(ERR_EMPTY_RESPONSE)
                                    << "Received empty response";
        // A JSON answer is not taken for a list of words: it is parsed as an object, and then
        // 'bytes' is missing.
        QTest::newRow("JSON object") << FakeReply::success(QJsonObject{{"words", "x"}}) << int(ERR_BAD_RESPONSE)
                                     << "Response data: json object: missing key: 'bytes'";
        // One byte above the limit is the smallest reply that must be refused. The expected
        // message names the limit itself, not the size received.
        const qint64 tooLarge = GermanDictionaryRI::maximumWordListSize + 1;
        const QString overCap =
            QStringLiteral("Bad response: reply larger than %1 bytes").arg(GermanDictionaryRI::maximumWordListSize);
        QTest::newRow("above its own cap")
            << FakeReply::stream(std::make_shared<FakeFillerDevice>(tooLarge, "wort\n"), tooLarge, "text/plain")
            << int(ERR_BAD_RESPONSE) << overCap;
        // Same content as the row before, sent in chunks. HTTP chunks announce no total length, so
        // the limit also has to hold while data is coming in. Each row gets a filler device of its
        // own, so neither reads from one that was already used.
        QTest::newRow("above its own cap, chunked")
            << FakeReply::stream(std::make_shared<FakeFillerDevice>(tooLarge, "wort\n"), tooLarge, "text/plain")
                   .inChunks()
            << int(ERR_BAD_RESPONSE) << overCap;
    }

    void wordListFailures()
    {
        QFETCH(FakeReply, reply);
        QFETCH(int, code);
        QFETCH(QString, message);
        service().scriptOnce(QStringLiteral("/wordlist/v1/words.txt"), reply);
        GermanDictionaryRI dictionary(&fixture->session(), nullptr);
        const auto result = awaitOneResult<GermanDictionaryTO>(
            [&](Callback<GermanDictionaryTO> callback) { dictionary.getGermanDictionary(callback); });
        QCOMPARE(int(result.errorCode()), code);
        QCOMPARE(result.message(), message);
    }

    void featureFlags_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    // The request is issued directly with Request::get(). ApiTarvekRI only contributes the path,
    // which joins the gateway root and "/features".
    void featureFlags()
    {
        QFETCH(bool, on);
        service().account().setPrivateSafeUsesTarvek(on);
        ApiTarvekRI features(QStringLiteral("/features"), &fixture->session(), nullptr);
        const auto result = awaitOneResult<FeaturesTO>([&](Callback<FeaturesTO> callback) {
            Request::get(features.basePath())->execute(&fixture->session(), callback);
        });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(result.value().privateSafeUsesTarvekFlag(), on);
        QCOMPARE(service().receivedRequests().last().path,
                 QStringLiteral("/api/gateway/desktop/passwordsafe/v1/features"));
    }

    // Feeds FeaturesTO directly, without a request. An empty outer object and an empty
    // "featureFlags" object give the same message, so the text does not tell which level was
    // empty.
    void featureFlagAnswers_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty data") << QJsonObject() << "json object is empty";
        QTest::newRow("empty flags") << QJsonObject{{"featureFlags", QJsonObject()}} << "json object is empty";
        QTest::newRow("flag missing") << QJsonObject{{"featureFlags", QJsonObject{{"Other", true}}}}
                                      << "json object: missing key: 'PrivateSafePasswordsInTarvekComponentFeatureFlag'";
        QTest::newRow("flag a string")
            << QJsonObject{{"featureFlags", QJsonObject{{"PrivateSafePasswordsInTarvekComponentFeatureFlag", "true"}}}}
            << "json object: key 'PrivateSafePasswordsInTarvekComponentFeatureFlag': value is not a bool";
        QTest::newRow("flags not an object")
            << QJsonObject{{"featureFlags", 3}} << "json object: key 'featureFlags': value is not a json object";
    }

    void featureFlagAnswers()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QString, error);
        FeaturesTO to;
        QVERIFY(!to.loadFromJsonObject(data));
        QCOMPARE(to.errorString(), error);
        // After a failed load the flag reads as off, so code that ignores the return value does
        // not see the feature enabled.
        QVERIFY(!to.privateSafeUsesTarvekFlag());
    }
};

// Creates a core application only: the network calls need an event loop but no display.
QTEST_GUILESS_MAIN(TestAccountInterfaces)
#include "tst_accountinterfaces.moc"
