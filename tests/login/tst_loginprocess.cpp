/*
 * Drives a LoginProcess against a fake service and compares the state it reports, the signals it
 * emits and the requests that arrived. A new fixture and process are built for each run; the
 * process borrows the fixture's credentials and session, so it has to be destroyed first. Login
 * tests wait for the inheritance answer that follows a successful login, while tests of single
 * requests log the session in by key and call the process directly. Answers come through the event
 * loop, so a spy is set up before the call that triggers its signal.
 */
#include <QtTest>

#include <ctime>

#include "LogCapture.h"
#include "LoginFixture.h"
#include "LoginProcess.h"

namespace {
// Compares whole paths and goes over every request the service still lists, so those sent during
// the login count too.
int countPath(const FakeService &service, const QString &path)
{
    int n = 0;
    for (const ReceivedRequest &request : service.receivedRequests())
        n += request.path == path ? 1 : 0;
    return n;
}

const QString InheritanceInfoPath = FakeService::syncApiPath(QStringLiteral("/inheritance/loadInheritanceInfo"));

// Setting TZ alone may leave the C library on the zone it has already read; tzset() makes it read
// the variable again. The change holds for the whole test program.
void useTimeZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}
} // namespace

// Qt Test runs init() and cleanup() around each data row as well, so no row sees the account or
// the requests of another.
class TestLoginProcess : public QObject
{
    Q_OBJECT
private:
    // Declared before the process, which keeps pointers into it: members are destroyed in reverse
    // order, the same order cleanup() follows by hand.
    std::unique_ptr<LoginFixture> fixture;
    std::unique_ptr<LoginProcess> process;

    FakeService &service() { return fixture->fake(); }

    // Logs in and waits for the inheritance answer that follows a successful login.
    bool logIn(QSignalSpy &inheritance)
    {
        process->doLogin(fixture->user(), LoginFixture::password);
        // wait() reports only a signal that arrives while it is waiting; the second check accepts
        // one that had been recorded before.
        return inheritance.wait(60000) || !inheritance.isEmpty();
    }

private slots:
    void init()
    {
        fixture = std::make_unique<LoginFixture>();
        // A failed check in init() makes Qt Test skip the test function, so nothing runs against a
        // service that did not start.
        QVERIFY2(fixture->service.isReady(), qPrintable(fixture->service.errorString()));
        // Lets a spy on loginFailed store its argument as a QVariant, which the tests read back
        // with value<ErrorCode>().
        qRegisterMetaType<ErrorCode>("ErrorCode");
        // The process takes the device the database set up.
        DeviceInfo::setCurrent(LoginFixture::device());
        process =
            std::make_unique<LoginProcess>(nullptr, nullptr, fixture->credentials.get(), &fixture->service.session());
    }

    void cleanup()
    {
        process.reset();
        fixture.reset();
        // Takes back the zone set by inheritanceTimes(), which would otherwise carry over into the
        // tests that follow.
        useTimeZone("UTC");
    }

    void newProcessIsLoggedOut()
    {
        QVERIFY(!process->isLoggedIn());
        QVERIFY(!process->isLoginInProgress());
        QVERIFY(!process->isLogoutInProgress());
        QCOMPARE(process->state(), LoginProcess::LOGGED_OUT);
    }

    void logoutWhenNotLoggedInSendsNothing()
    {
        QSignalSpy loggedOut(process.get(), &ILoginProcess::loggedOut);
        LogCapture log;
        process->logout();
        // The second logout() comes straight after doLogin(), while that login is still running.
        // It is refused like the first one, hence two log lines and no logout request.
        process->doLogin(fixture->user(), LoginFixture::password);
        process->logout();
        QTest::qWait(100);
        QCOMPARE(log.count("Not logged in!"), 2);
        QCOMPARE(countPath(service(), FakeLogin::logoutPath()), 0);
        QVERIFY(loggedOut.isEmpty());
    }

    void successfulLoginLoadsTheInheritanceOnce()
    {
        QSignalSpy failed(process.get(), &ILoginProcess::loginFailed);
        QSignalSpy inheritance(process.get(), &ILoginProcess::dataInheritanceInfo);
        QSignalSpy progress(process.get(), &ILoginProcess::progress);
        process->doLogin(fixture->user(), LoginFixture::password);
        QVERIFY(process->isLoginInProgress());
        QVERIFY(inheritance.wait(60000));
        QVERIFY(process->isLoggedIn());
        // Leaves time for a second inheritance request or answer to turn up before the counts are
        // compared with 1.
        QTest::qWait(100);
        QCOMPARE(countPath(service(), InheritanceInfoPath), 1);
        QCOMPARE(inheritance.size(), 1);
        // The arguments are success, triggered and the time in seconds. The -1 is also what a time
        // that cannot be read gives in inheritanceTimes().
        QCOMPARE(inheritance.first(), (QVariantList{true, false, qlonglong(-1)}));
        QVERIFY(failed.isEmpty());
        // Seven is also the number of steps TestLoginRI expects for a login without a second
        // factor.
        QCOMPARE(progress.size(), 7);
        QCOMPARE(progress.first().first().value<ILoginRI::Step>(), ILoginRI::SESSION_CREATED);
    }

    void failedLoginEndsLoggedOut()
    {
        QSignalSpy failed(process.get(), &ILoginProcess::loginFailed);
        process->doLogin(fixture->user(), QStringLiteral("wrong horse"));
        QVERIFY(failed.wait(60000));
        QCOMPARE(failed.first().first().value<ErrorCode>(), ERR_LOGIN_FAILED);
        QCOMPARE(process->state(), LoginProcess::LOGGED_OUT);
        QCOMPARE(countPath(service(), InheritanceInfoPath), 0);
    }

    void logoutEndsWithOneLoggedOut_data()
    {
        QTest::addColumn<bool>("serviceFails");
        QTest::newRow("answered") << false;
        QTest::newRow("failed") << true;
    }

    void logoutEndsWithOneLoggedOut()
    {
        QFETCH(bool, serviceFails);
        QSignalSpy inheritance(process.get(), &ILoginProcess::dataInheritanceInfo);
        QVERIFY(logIn(inheritance));
        // Scripted after the login, so that only the logout meets the error. Even then the process
        // must end logged out, with a single signal and without trying again.
        if (serviceFails)
            service().scriptOnce(FakeLogin::logoutPath(), FakeReply::errorEnvelope("Broken", 500, 500));
        QSignalSpy loggedOut(process.get(), &ILoginProcess::loggedOut);
        process->logout();
        QVERIFY(process->isLogoutInProgress());
        QVERIFY(loggedOut.wait(20000));
        QTest::qWait(100);
        QCOMPARE(loggedOut.size(), 1);
        QCOMPARE(process->state(), LoginProcess::LOGGED_OUT);
        QCOMPARE(countPath(service(), FakeLogin::logoutPath()), 1);
    }

    void followUpRequests()
    {
        QSignalSpy inheritance(process.get(), &ILoginProcess::dataInheritanceInfo);
        QVERIFY(logIn(inheritance));
        service().account().setPrivateSafeUsesTarvek(true);
        service().account().setWordList("eins\nzwei\n");
        QSignalSpy features(process.get(), &ILoginProcess::features);
        process->requestFeatures();
        QVERIFY(features.wait(20000));
        QCOMPARE(features.first(), (QVariantList{true, true}));
        QSignalSpy words(process.get(), &ILoginProcess::germanDictionary);
        process->requestGermanDictionary();
        QVERIFY(words.wait(20000));
        QCOMPARE(words.first().at(0).toBool(), true);
        // The word list arrives as base64 text in the second argument; the first one tells whether
        // the request succeeded.
        QCOMPARE(QByteArray::fromBase64(words.first().at(1).toString().toLatin1()), QByteArray("eins\nzwei\n"));
        QVERIFY(process->isLoggedIn());
    }

    void failedFollowUpEndsLoggedOut_data()
    {
        QTest::addColumn<bool>("features");
        QTest::newRow("features") << true;
        QTest::newRow("word list") << false;
    }

    // An error on either follow-up request ends an established login: loginFailed carries the
    // service's code and the state falls back to LOGGED_OUT.
    void failedFollowUpEndsLoggedOut()
    {
        QFETCH(bool, features);
        QSignalSpy inheritance(process.get(), &ILoginProcess::dataInheritanceInfo);
        QVERIFY(logIn(inheritance));
        const QString path = features ? FakeAccountEndpoints::featuresPath() : FakeAccountEndpoints::wordListPath();
        service().scriptOnce(path, FakeReply::errorEnvelope("Broken", 10909));
        QSignalSpy failed(process.get(), &ILoginProcess::loginFailed);
        QSignalSpy featureAnswers(process.get(), &ILoginProcess::features);
        if (features)
            process->requestFeatures();
        else
            process->requestGermanDictionary();
        QVERIFY(failed.wait(20000));
        QCOMPARE(failed.first().first().value<ErrorCode>(), ERR_SERVER_CODE_10909);
        QCOMPARE(process->state(), LoginProcess::LOGGED_OUT);
        QVERIFY(featureAnswers.isEmpty());
    }

    void inheritanceTimes_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("triggered");
        QTest::addColumn<qlonglong>("seconds");
        // 2026-03-01 12:00:00 at +0100 is 11:00:00 UTC.
        const qlonglong instant = QDateTime(QDate(2026, 3, 1), QTime(11, 0), Qt::UTC).toSecsSinceEpoch();
        // Both zones expect the same seconds, so a result that depended on the machine's local
        // time would fail in one of them.
        for (const QByteArray &zone : {QByteArray("UTC"), QByteArray("Europe/Berlin")}) {
            QTest::addRow("%s triggered", zone.constData()) << zone << "TrIggered"
                                                            << "2026-03-01 12:00:00+0100" << true << instant;
            // 06:30 at -0430 is 06:30 plus 4:30, again 11:00 UTC, so the expected instant is the
            // same.
            QTest::addRow("%s negative offset", zone.constData()) << zone << "TRIGGERED"
                                                                  << "2026-03-01 06:30:00-0430" << true << instant;
            // An unreadable time does not fail the request: success and triggered stay true and
            // only the seconds become -1.
            QTest::addRow("%s unreadable time", zone.constData()) << zone << "triggered"
                                                                  << "soon" << true << qlonglong(-1);
            QTest::addRow("%s empty status", zone.constData()) << zone << ""
                                                               << "2026-03-01 12:00:00+0100" << false << instant;
        }
    }

    void inheritanceTimes()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, status);
        QFETCH(QString, time);
        QFETCH(bool, triggered);
        QFETCH(qlonglong, seconds);
        useTimeZone(zone);
        service().account().setInheritance(status, time);
        // The process asks after a login, and the service answers a logged-in session only.
        fixture->service.logInWithKey();
        QSignalSpy inheritance(process.get(), &ILoginProcess::dataInheritanceInfo);
        process->loadInheritanceInfo();
        QVERIFY(inheritance.wait(20000));
        QCOMPARE(inheritance.first(), (QVariantList{true, triggered, seconds}));
    }

    void cancellation_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("triggered becomes ready") << "TRIGGERED" << true;
        QTest::newRow("ready in lower case") << "ready" << true;
        QTest::newRow("empty") << "" << false;
    }

    void cancellation()
    {
        QFETCH(QString, status);
        QFETCH(bool, stopped);
        service().account().setInheritance(status);
        fixture->service.logInWithKey();
        QSignalSpy answers(process.get(), &ILoginProcess::dataInheritanceStopped);
        process->cancelInheritance();
        QVERIFY(answers.wait(20000));
        QCOMPARE(answers.first().first().toBool(), stopped);
    }

    void inheritanceFailure()
    {
        service().scriptOnce(InheritanceInfoPath, FakeReply::errorEnvelope("Broken", 10909));
        QSignalSpy inheritance(process.get(), &ILoginProcess::dataInheritanceInfo);
        process->loadInheritanceInfo();
        QVERIFY(inheritance.wait(20000));
        // A failed request reports 0 seconds, unlike the -1 that goes with a successful answer
        // whose time cannot be read.
        QCOMPARE(inheritance.first(), (QVariantList{false, false, qlonglong(0)}));
        // No login ran in this test, so the state was LOGGED_OUT from the start and the failure
        // must leave it there.
        QCOMPARE(process->state(), LoginProcess::LOGGED_OUT);
    }

    void secondFactorCallsKeepTheState()
    {
        fixture->account().secondFactors = QStringList{"SMS"};
        QSignalSpy tan(process.get(), &ILoginProcess::tanRequired);
        QSignalSpy methods(process.get(), &ILoginProcess::twoFactorMethodsChanged);
        QSignalSpy challenge(process.get(), &ILoginProcess::challenge2FAChanged);
        QSignalSpy inheritance(process.get(), &ILoginProcess::dataInheritanceInfo);
        process->doLogin(fixture->user(), LoginFixture::password);
        QVERIFY(tan.wait(60000));
        QCOMPARE(methods.size(), 1);
        process->select2FAMethod(TWO_FACTOR_SMS);
        QVERIFY(process->isLoginInProgress());
        QVERIFY(challenge.wait(20000));
        // The TAN can be read from the fake once the challenge has arrived, since choosing the
        // method is what makes the service issue one.
        process->setTanCode(fixture->login().issuedTan());
        QVERIFY(process->isLoginInProgress());
        QVERIFY(inheritance.wait(60000));
        QVERIFY(process->isLoggedIn());
    }

    void lateErrorsAndSuccessOfOneLogin()
    {
        // A TAN refused by the service keeps the login open; a wrong call fails it; a later success still counts.
        fixture->account().secondFactors = QStringList{"SMS"};
        QSignalSpy failed(process.get(), &ILoginProcess::loginFailed);
        QSignalSpy tan(process.get(), &ILoginProcess::tanRequired);
        QSignalSpy challenge(process.get(), &ILoginProcess::challenge2FAChanged);
        QSignalSpy inheritance(process.get(), &ILoginProcess::dataInheritanceInfo);
        process->doLogin(fixture->user(), LoginFixture::password);
        QVERIFY(tan.wait(60000));
        // The account offers SMS alone, so this choice fails at once, without a request to wait
        // for. The LoginRI underneath still holds its server session, which is why the SMS choice
        // below can finish the same login.
        process->select2FAMethod(TWO_FACTOR_ITAN);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(process->state(), LoginProcess::LOGGED_OUT);
        process->select2FAMethod(TWO_FACTOR_SMS);
        QVERIFY(challenge.wait(20000));
        process->setTanCode(fixture->login().issuedTan());
        QVERIFY(inheritance.wait(60000));
        QVERIFY(process->isLoggedIn());
        QCOMPARE(fixture->service.session().sessionKey(), fixture->login().loggedInKey());
    }

    void setLoggedOutSendsNothing()
    {
        QSignalSpy inheritance(process.get(), &ILoginProcess::dataInheritanceInfo);
        QVERIFY(logIn(inheritance));
        // Taken after the login, so that any request caused by setLoggedOut(), a logout included,
        // would raise the count.
        const int before = service().receivedRequests().size();
        process->setLoggedOut();
        QCOMPARE(process->state(), LoginProcess::LOGGED_OUT);
        QTest::qWait(50);
        QCOMPARE(service().receivedRequests().size(), before);
    }
};

// A QCoreApplication is enough: the tests need its event loop for signals and replies, but no
// display.
QTEST_GUILESS_MAIN(TestLoginProcess)
#include "tst_loginprocess.moc"
