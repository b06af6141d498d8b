/*
 * Drives a DravoSession against a scripted HTTP server on loopback and checks what a reset keeps,
 * when a failed request leads to a session check, how that check reports its outcome, and how
 * cookies, version replies and SSL errors are treated. Typically a test builds a fresh session,
 * points it at the shared fixture, scripts replies by path, then compares the requests the server
 * saw with the signals the session emitted. Replies come through the event loop, so a test waits
 * for a signal or a request count first, and calls settle() before claiming that nothing more
 * happened. The fixture lives for the whole run, so init() has to clear it between tests.
 */
#include <QtTest>

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QTcpServer>

#include "DravoSession.h"
#include "Request.h"
#include "ServiceFixture.h"
#include "SessionTestSetup.h"
#include "StringUtil.h"

// Lets a FakeReply travel in a QVariant, which addColumn() and QFETCH need for the table of
// failing checks.
Q_DECLARE_METATYPE(FakeReply)

namespace {
// The session requests checkPath by itself after a failure; the other two paths are requested by
// the tests.
const QString checkPath = QStringLiteral("/api/sync/1/account/clientvalidation");
const QString versionPath = QStringLiteral("/api/sync/1/public/version/");
const QString dataPath = QStringLiteral("/api/sync/1/test/data");

// Global because a Qt message handler is a plain function and cannot carry a pointer to a test
// object.
QStringList capturedMessages;

// While installed it takes the place of the previous handler, so messages land in the list instead
// of the log. Type and context are dropped; the tests compare the text alone.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages << message;
}

// A session's events, as its listeners see them.
struct SessionEvents
{
    // A spy records what is emitted after it is made, so build this before the call whose signals
    // are to be counted.
    explicit SessionEvents(DravoSession &session)
        : errors(&session, &ISession::sessionError), available(&session, &ISession::serverAvailable)
    {
    }
    // Argument 0 of an entry is the session state, argument 1 the error code.
    QSignalSpy errors;
    QSignalSpy available;

    // The index must be below errors.count(), so wait for the signal or compare the count first.
    ErrorCode errorCode(int index) const { return errors.at(index).at(1).value<ErrorCode>(); }
};
} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row.
class TestDravoSession : public QObject
{
    Q_OBJECT
private:
    // One server for the whole run. Its scripts and recorded requests outlive a single test unless
    // init() clears them.
    SessionTestSetup m_setup;

    // Long enough on loopback for a runaway chain of checks to show.
    static void settle() { QTest::qWait(300); }

private slots:
    void initTestCase()
    {
        // Has to come before the first QSignalSpy on sessionError, which can store an ErrorCode
        // argument only if the type is registered.
        qRegisterMetaType<ErrorCode>();
        // A failure in initTestCase() makes Qt Test skip the test functions, so none of them runs
        // without a server.
        QVERIFY2(m_setup.start(), qPrintable(m_setup.service.errorString()));
    }

    // Runs before each test and also before each data row. Without it, the requests of one row
    // would be added to the counts of the next.
    void init()
    {
        clearSettingsStore();
        m_setup.service.clearScripts();
        m_setup.service.clearReceivedRequests();
        m_setup.service.setSessionCookies(false);
    }

    void managerIsNumberedBySessionResets()
    {
        DravoSession session;
        QCOMPARE(session.networkAccessManager()->objectName(), QStringLiteral("NAM-s0"));
        // Expected messages must be announced before the calls that log them, and the test fails
        // if one does not appear. Both forms of resetSession() advance the number: 0 at
        // construction, then 1 and 2, which gives "NAM-s2".
        QTest::ignoreMessage(QtInfoMsg, "DravoSession::resetSession; session number: 1");
        QTest::ignoreMessage(QtInfoMsg, "DravoSession::resetSession; session number: 2");
        session.resetSession(false);
        session.resetSession();
        QCOMPARE(session.networkAccessManager()->objectName(), QStringLiteral("NAM-s2"));
    }

    // The getters must work before a server or user is set: user() still yields an object, with id
    // 0 and no login time, and the TLS version is already chosen.
    void emptyBeforeServerAndUser()
    {
        DravoSession session;
        QVERIFY(session.baseUrl().isEmpty());
        QVERIFY(session.serverPrefix().isEmpty());
        QVERIFY(session.server() == nullptr);
        QCOMPARE(session.user().id(), 0);
        QVERIFY(session.userAccountName().isEmpty());
        QVERIFY(session.user().lastLogin().isNull());
        QCOMPARE(session.sslConfiguration().protocol(), QSsl::TlsV1_2);
    }

    void installsItselfAsSettingsContext()
    {
        DravoSession session;
        // No call but the constructor has been made, so the constructor itself must install the
        // session.
        QCOMPARE(SessionContext::current(), &session);
        session.setServer(&m_setup.server);
        session.setUser(User(7, QStringLiteral("alice"), QStringLiteral("CUSTOM"), QDateTime()));
        // These static functions take no session, so the values can only come through the one
        // installed as current.
        QCOMPARE(SessionContext::serverPrefix(), QStringLiteral("CUSTOM"));
        QCOMPARE(SessionContext::userServerId(), QStringLiteral("alice"));
        QCOMPARE(session.userId(), 7);
    }

    // A reset ends the running requests but keeps server, user, XSRF token and session key, so the
    // user stays identified afterwards.
    void resetKeepsIdentityAndAbortsRequests()
    {
        DravoSession session;
        session.setServer(&m_setup.server);
        const User user(3, QStringLiteral("bob"), QStringLiteral("CUSTOM"), QDateTime::currentDateTime());
        session.setUser(user);
        session.setXsrfToken("token");
        session.setSessionKey("key");
        QSignalSpy aborted(&session, &ISession::abort);
        QSignalSpy starting(&session, &DravoSession::resetStarting);

        // The reply never comes, which keeps the request running until the reset.
        m_setup.service.script(dataPath, FakeReply::stall());
        ResultRecorder<Nothing> running;
        Request::get(dataPath)->execute<Nothing>(&session,
                                                 Callback<Nothing>(&running, &ResultRecorder<Nothing>::onResult));
        // Resetting before the server has seen the request would test the cancelling of an unsent
        // request instead.
        QVERIFY(QTest::qWaitFor([&] { return m_setup.requestsOn(dataPath) == 1; }));

        session.resetSession(false);

        QCOMPARE(starting.count(), 1);
        QCOMPARE(aborted.count(), 1);
        // An aborted request still calls its callback, so a caller waiting for the result is not
        // left hanging.
        QVERIFY(running.waitForResult());
        QCOMPARE(running.last().errorCode(), ERR_ABORTED);
        QCOMPARE(session.server(), &m_setup.server);
        QCOMPARE(session.user().accountName(), user.accountName());
        QCOMPARE(session.xsrfToken(), QByteArray("token"));
        QCOMPARE(session.sessionKey(), QByteArray("key"));
    }

    void oneCheckFollowsARunOfFailures()
    {
        DravoSession session;
        session.setServer(&m_setup.server);
        SessionEvents events(session);

        // The three calls run without a return to the event loop, so the second and third come
        // before the check can be answered. The first starts the check; the others must find it
        // already started.
        session.requestFailed(ERR_NETWORK_FAILURE);
        session.requestFailed(ERR_NETWORK_FAILURE);
        session.requestFailed(ERR_NETWORK_FAILURE);
        QVERIFY(events.available.wait());
        // wait() returns at the first signal. A surplus check would show up only later.
        settle();
        QCOMPARE(m_setup.requestsOn(checkPath), 1);
        QCOMPARE(events.available.count(), 1);
        // The failures passed in are not reported themselves; sessionError is left for a check
        // that fails.
        QCOMPARE(events.errors.count(), 0);

        // The check's own success (or any other) makes the next failure start another check.
        session.requestFailed(ERR_NETWORK_FAILURE);
        QVERIFY(QTest::qWaitFor([&] { return events.available.count() == 2; }));
        QCOMPARE(m_setup.requestsOn(checkPath), 2);
    }

    // The same rule as for direct calls to requestFailed(), here reached through real requests
    // whose connection is dropped.
    void failedRequestsReachTheSessionCheck()
    {
        DravoSession session;
        session.setServer(&m_setup.server);
        SessionEvents events(session);
        // An answered check would count as a success and let the next failure start another one.
        // Stalled, it leaves the state alone, so three failures must give exactly one check.
        m_setup.service.script(checkPath, FakeReply::stall());
        m_setup.service.script(dataPath, FakeReply::drop());

        for (int i = 0; i < 3; ++i)
            QVERIFY(!SessionTestSetup::get(session, dataPath).isSuccess());
        settle();
        QCOMPARE(m_setup.requestsOn(checkPath), 1);
        QCOMPARE(events.errors.count(), 0);
    }

    // A rejected reply has still arrived, which counts as a success before it counts as a failure.
    // With 10999 each of the three replies therefore starts its own check, 3 in all, whereas three
    // dropped connections start one. The quota code starts none.
    void rejectedRepliesStartChecksByCode_data()
    {
        QTest::addColumn<int>("serverCode");
        QTest::addColumn<int>("expectedChecks");
        QTest::newRow("server error") << 10999 << 3;
        QTest::newRow("storage quota") << 10907 << 0;
    }

    void rejectedRepliesStartChecksByCode()
    {
        QFETCH(int, serverCode);
        QFETCH(int, expectedChecks);
        DravoSession session;
        session.setServer(&m_setup.server);
        SessionEvents events(session);
        m_setup.service.script(dataPath, FakeReply::errorEnvelope(QStringLiteral("Refused"), serverCode));

        for (int i = 0; i < 3; ++i)
            QVERIFY(!SessionTestSetup::get(session, dataPath).isSuccess());
        // For the row that expects 0 this is true at once, and settle() alone gives an unwanted
        // check time to appear.
        QVERIFY(QTest::qWaitFor([&] { return events.available.count() == expectedChecks; }));
        settle();
        QCOMPARE(m_setup.requestsOn(checkPath), expectedChecks);
        QCOMPARE(events.errors.count(), 0);
    }

    // An expectedCode of -1 means that the code is not compared in that row.
    void failingCheckReportsOnceAndStartsNoOtherCheck_data()
    {
        QTest::addColumn<FakeReply>("checkReply");
        QTest::addColumn<int>("expectedCode");
        QTest::newRow("rejected reply") << FakeReply::errorEnvelope(QStringLiteral("Refused"), 10999)
                                        << int(ERR_SERVER_ERROR);
        QTest::newRow("empty reply") << FakeReply::raw(QByteArray()) << int(ERR_EMPTY_RESPONSE);
        QTest::newRow("HTTP error") << FakeReply::errorEnvelope(QStringLiteral("Boom"), 10999, 500) << -1;
    }

    // The failure of a check must not start the next check, or an unreachable server would be
    // asked without end. It is reported once, as SERVER_SESSION_TIMEOUT whatever the cause.
    void failingCheckReportsOnceAndStartsNoOtherCheck()
    {
        QFETCH(FakeReply, checkReply);
        QFETCH(int, expectedCode);
        DravoSession session;
        session.setServer(&m_setup.server);
        SessionEvents events(session);
        m_setup.service.script(checkPath, checkReply);

        // This code merely triggers the check. The code reported later is that of the check: in
        // the "empty reply" row ERR_NETWORK_FAILURE goes in and ERR_EMPTY_RESPONSE comes out.
        session.requestFailed(ERR_NETWORK_FAILURE);
        QVERIFY(events.errors.wait());
        settle();

        QCOMPARE(m_setup.requestsOn(checkPath), 1);
        QCOMPARE(events.errors.count(), 1);
        QCOMPARE(events.errors.at(0).at(0).value<ISession::SessionState>(), ISession::SERVER_SESSION_TIMEOUT);
        if (expectedCode >= 0)
            QCOMPARE(int(events.errorCode(0)), expectedCode);
        QCOMPARE(events.available.count(), 0);
    }

    // A check that times out reports it once and starts no other check, also when another
    // request succeeded while the check was waiting for its answer.
    void checkThatTimesOutReportsTimeout_data()
    {
        QTest::addColumn<bool>("otherSucceedsMeanwhile");
        QTest::newRow("alone") << false;
        QTest::newRow("another request succeeds meanwhile") << true;
    }
    void checkThatTimesOutReportsTimeout()
    {
        QFETCH(bool, otherSucceedsMeanwhile);
        DravoSession session;
        session.setServer(&m_setup.server);
        // In milliseconds, and well below the 5000 that QSignalSpy::wait() allows by default, so
        // the timeout arrives while the test is waiting.
        session.setCheckTimeout(1000);
        SessionEvents events(session);
        m_setup.service.script(checkPath, FakeReply::stall());
        m_setup.service.script(dataPath, FakeReply::success());

        session.requestFailed(ERR_NETWORK_FAILURE);
        // The check must be waiting at the server before the other request succeeds, otherwise the
        // two would not overlap.
        QVERIFY(QTest::qWaitFor([&] { return m_setup.requestsOn(checkPath) == 1; }));
        // This success clears the failure flag, so the check's timeout then looks like a first
        // failure. It must not start a new check even so.
        if (otherSucceedsMeanwhile)
            QVERIFY(SessionTestSetup::get(session, dataPath).isSuccess());
        QVERIFY(events.errors.wait());
        QCOMPARE(events.errorCode(0), ERR_TIMEOUT);
        // Longer than a second check would need to time out.
        QTest::qWait(1500);
        QCOMPARE(events.errors.count(), 1);
        QCOMPARE(m_setup.requestsOn(checkPath), 1);
    }

    void codesThatAreNoSessionEvents_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("aborted") << int(ERR_ABORTED);
        QTest::newRow("too many requests") << int(ERR_TOO_MANY_REQUESTS);
        QTest::newRow("storage quota") << int(ERR_STORAGE_QUOTA);
    }

    // Such a code must neither start a check nor move the failure flag. As the flag cannot be
    // read, an ordinary failure sent afterwards reveals it, once from the cleared and once from
    // the set state.
    void codesThatAreNoSessionEvents()
    {
        QFETCH(int, code);
        DravoSession session;
        session.setServer(&m_setup.server);
        SessionEvents events(session);
        // The check never answers, so only the codes under test move the failure bookkeeping.
        m_setup.service.script(checkPath, FakeReply::stall());

        // After a success: no check, and the next ordinary failure still starts one.
        session.requestSuccessful();
        session.requestFailed(ErrorCode(code));
        settle();
        QCOMPARE(m_setup.requestsOn(checkPath), 0);
        // Had the code set the flag, this failure would pass as a repeat and no request would
        // arrive.
        session.requestFailed(ERR_NETWORK_FAILURE);
        QVERIFY(QTest::qWaitFor([&] { return m_setup.requestsOn(checkPath) == 1; }));

        // After a handled failure: the flag stays set, so no further check.
        session.requestFailed(ErrorCode(code));
        // Had the code cleared the flag, this failure would start a second check and the count
        // would become 2.
        session.requestFailed(ERR_NETWORK_FAILURE);
        settle();
        QCOMPARE(m_setup.requestsOn(checkPath), 1);
    }

    // Unlike ordinary failures, a critical status is reported directly, without a check in
    // between, and a repeat is not swallowed.
    void criticalStatusIsASessionEventEveryTime()
    {
        DravoSession session;
        session.setServer(&m_setup.server);
        SessionEvents events(session);
        session.requestFailed(ERR_CRITICAL_STATUS);
        session.requestFailed(ERR_CRITICAL_STATUS);
        // Compared without waiting, so the signal has to be emitted inside requestFailed() itself.
        QCOMPARE(events.errors.count(), 2);
        QCOMPARE(events.errorCode(1), ERR_CRITICAL_STATUS);
        settle();
        QCOMPARE(m_setup.requestsOn(checkPath), 0);
    }

    // The abort signal ends ordinary requests but must leave the session check running. A reset
    // replaces the network manager and takes the check down with it, silently.
    void checkSurvivesAbortButNotReset()
    {
        DravoSession session;
        session.setServer(&m_setup.server);
        SessionEvents events(session);
        m_setup.service.script(checkPath, FakeReply::stall());

        session.requestFailed(ERR_NETWORK_FAILURE);
        QVERIFY(QTest::qWaitFor([&] { return m_setup.requestsOn(checkPath) == 1; }));
        // A QPointer turns null when its object is deleted, which shows the end of the old manager
        // without touching freed memory.
        QPointer<QNetworkAccessManager> oldManager = session.networkAccessManager();

        // Emitted by hand to get the abort without the rest of resetSession().
        emit session.abort();
        // Carries out pending deleteLater() calls now, so that an aborted request would already be
        // gone when the children are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The one Request left under the manager is the check.
        QCOMPARE(oldManager->findChildren<Request *>().size(), 1);

        session.resetSession(false);
        // The old manager goes away through the event loop, not necessarily before resetSession()
        // returns.
        QVERIFY(QTest::qWaitFor([&] { return oldManager.isNull(); }));
        settle();
        QCOMPARE(events.errors.count(), 0);
        QCOMPARE(events.available.count(), 0);
    }

    // Four requests in all. The first has no cookie and opens a session, the second sends the
    // cookie back, and the third still does after resetSession(false): 3 requests, 1 session.
    // After resetSession(true) the fourth goes out without it and the server opens session 2.
    void sessionCookieKeptOnlyByResetThatKeepsCookies()
    {
        DravoSession session;
        session.setServer(&m_setup.server);
        m_setup.service.setSessionCookies(true);
        m_setup.service.script(dataPath, FakeReply::success());
        capturedMessages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

        QVERIFY(SessionTestSetup::get(session, dataPath).isSuccess());
        // Read after the first reply, since that request is the one that opens the session.
        const QByteArray sid = m_setup.service.sessionId();
        QVERIFY(SessionTestSetup::get(session, dataPath).isSuccess());
        session.resetSession(false);
        QVERIFY(SessionTestSetup::get(session, dataPath).isSuccess());
        // From here on the list no longer grows, so the loop over it below walks a fixed set of
        // messages.
        qInstallMessageHandler(previous);

        const QList<ReceivedRequest> &received = m_setup.service.receivedRequests();
        QCOMPARE(received.size(), 3);
        QVERIFY(!m_setup.service.carriesSessionCookie(received.at(0)));
        QVERIFY(m_setup.service.carriesSessionCookie(received.at(1)));
        QVERIFY(m_setup.service.carriesSessionCookie(received.at(2)));
        QCOMPARE(m_setup.service.sessionsOpened(), 1);

        // The session id is logged only by its first characters.
        QVERIFY(
            capturedMessages.contains(QStringLiteral("## DravoSession: sid: s") + QString::fromLatin1(sid.left(8))));
        // One line for three requests: the cookie is announced when it is received, not when it is
        // sent.
        QVERIFY(capturedMessages.filter(QStringLiteral("DravoSession::on_setJsessionCookieReceived: url:'")).size() ==
                1);
        for (const QString &message : capturedMessages)
            QVERIFY2(!message.contains(QString::fromLatin1(sid)), qPrintable(message));

        session.resetSession(true);
        QVERIFY(SessionTestSetup::get(session, dataPath).isSuccess());
        QVERIFY(!m_setup.service.carriesSessionCookie(m_setup.service.receivedRequests().last()));
        QCOMPARE(m_setup.service.sessionsOpened(), 2);
    }

    // The id is padded on the left to 8 characters: "abcde" has 5, so 3 blanks come before it. The
    // slot is called directly and needs no server.
    void sessionIdLogLineIsPadded()
    {
        DravoSession session;
        QTest::ignoreMessage(QtInfoMsg, "## DravoSession: sid: s   abcde");
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^DravoSession::on_setJsessionCookieReceived: "
                                                           "url:'https://h.test/p' name:'JSESSIONID' path:'/p'$"));
        QNetworkCookie cookie("JSESSIONID", "abcde");
        cookie.setPath(QStringLiteral("/p"));
        session.on_setCookieJsessionidReceived(cookie, QUrl(QStringLiteral("https://h.test/p")));
    }

    // The expected flags depend on the client's own appVersion: 2.25.1 must not count as a higher
    // base version, 2.26.0 must. When appVersion moves on, these rows have to move with it.
    void versionCheckReportsUpgradeAndNewerVersion_data()
    {
        QTest::addColumn<QString>("compatible");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("upgradeRequired");
        QTest::addColumn<bool>("newerVersion");
        QTest::newRow("current") << "2.0.0"
                                 << "2.25.1" << false << false;
        QTest::newRow("newer available") << "2.0.0"
                                         << "2.26.0" << false << true;
        QTest::newRow("upgrade required") << "3.0.0"
                                          << "3.1.0" << true << true;
    }

    void versionCheckReportsUpgradeAndNewerVersion()
    {
        QFETCH(QString, compatible);
        QFETCH(QString, latest);
        QFETCH(bool, upgradeRequired);
        QFETCH(bool, newerVersion);
        DravoSession session;
        session.setServer(&m_setup.server);
        m_setup.service.script(versionPath,
                               FakeReply::success(QJsonObject{
                                   {"name", "fake"}, {"version_compatible", compatible}, {"version_latest", latest}}));

        ResultRecorder<ClientVersionTO> recorder;
        session.getClientVersion(Callback<ClientVersionTO>(&recorder, &ResultRecorder<ClientVersionTO>::onResult),
                                 true);
        QVERIFY(recorder.waitForResult());

        QVERIFY(recorder.last().isSuccess());
        const ClientVersionTO &version = recorder.last().value();
        QCOMPARE(version.name(), QStringLiteral("fake"));
        QCOMPARE(version.version_compatible(), compatible);
        QCOMPARE(version.version_latest(), latest);
        const QString own = ClientConfig::instance()->appVersion;
        // The session delivers the two version strings as they came; whether an upgrade is needed
        // follows from comparing them with the client's own version, as done here.
        QCOMPARE(StringUtil::isBaseVersionHigher(version.version_compatible(), own), upgradeRequired);
        QCOMPARE(StringUtil::isBaseVersionHigher(version.version_latest(), own), newerVersion);
        QCOMPARE(m_setup.service.receivedRequests().last().path, versionPath);
    }

    // A missing field rejects the whole reply. The name was present in it, yet the value stays
    // empty, so a caller never sees a half-filled object.
    void versionReplyWithoutLatestIsABadResponse()
    {
        DravoSession session;
        session.setServer(&m_setup.server);
        m_setup.service.script(versionPath,
                               FakeReply::success(QJsonObject{{"name", "fake"}, {"version_compatible", "1"}}));
        ResultRecorder<ClientVersionTO> recorder;
        session.getClientVersion(Callback<ClientVersionTO>(&recorder, &ResultRecorder<ClientVersionTO>::onResult),
                                 true);
        QVERIFY(recorder.waitForResult());
        QCOMPARE(recorder.last().errorCode(), ERR_BAD_RESPONSE);
        QVERIFY(recorder.last().message().contains(QStringLiteral("'version_latest'")));
        QVERIFY(recorder.last().value().name().isEmpty());
        QVERIFY(recorder.last().value().version_compatible().isEmpty());
        // A reply that arrives and is then rejected counts as a success first, so even the
        // suppressed version check is followed by a session check here.
        SessionEvents events(session);
        QVERIFY(events.available.wait());
    }

    // The suppress flag keeps a failed version request from being counted as a session failure: 0
    // checks with it, 1 without.
    void versionCheckSuppressesTheSessionCheck_data()
    {
        QTest::addColumn<bool>("suppress");
        QTest::addColumn<int>("expectedChecks");
        QTest::newRow("suppressed") << true << 0;
        QTest::newRow("not suppressed") << false << 1;
    }

    void versionCheckSuppressesTheSessionCheck()
    {
        QFETCH(bool, suppress);
        QFETCH(int, expectedChecks);
        DravoSession session;
        session.setServer(&m_setup.server);
        // Starts from a known success, so that a failure which does count is sure to start a
        // check.
        session.requestSuccessful();
        // A dropped connection brings no reply at all, so no success is counted ahead of the
        // failure, unlike with a reply that arrives and is rejected.
        m_setup.service.script(versionPath, FakeReply::drop());
        ResultRecorder<ClientVersionTO> recorder;
        session.getClientVersion(Callback<ClientVersionTO>(&recorder, &ResultRecorder<ClientVersionTO>::onResult),
                                 suppress);
        QVERIFY(recorder.waitForResult());
        QVERIFY(!recorder.last().isSuccess());
        settle();
        QCOMPARE(m_setup.requestsOn(checkPath), expectedChecks);
    }

    // A reset ends a version request like an ordinary one, with ERR_ABORTED through its callback.
    // The session's own check ends without any signal.
    void resetAbortsTheVersionCheck()
    {
        DravoSession session;
        session.setServer(&m_setup.server);
        m_setup.service.script(versionPath, FakeReply::stall());
        ResultRecorder<ClientVersionTO> recorder;
        session.getClientVersion(Callback<ClientVersionTO>(&recorder, &ResultRecorder<ClientVersionTO>::onResult),
                                 true);
        QVERIFY(QTest::qWaitFor([&] { return m_setup.requestsOn(versionPath) == 1; }));
        session.resetSession(false);
        QVERIFY(recorder.waitForResult());
        QCOMPARE(recorder.last().errorCode(), ERR_ABORTED);
    }

    // The log gives the number of errors in brackets, then each as name and QSslError value, in
    // the order received.
    void sslErrorsAreLoggedByNameAndNumber()
    {
        DravoSession session;
        QSignalSpy forwarded(&session, &ISession::sslErrors);
        QTest::ignoreMessage(QtWarningMsg, "DravoSession::on_networkAccessManagerSslErrors: SSL errors: [2]: "
                                           "(HostNameMismatch:22), (CertificateExpired:6)");
        // The reply pointer is null, so neither the logging nor the forwarding may depend on it.
        session.on_networkAccessManagerSslErrors(
            nullptr, {QSslError(QSslError::HostNameMismatch), QSslError(QSslError::CertificateExpired)});
        QCOMPARE(forwarded.count(), 1);
    }

    // The first call creates the session and later calls return the same one. Deleting it must
    // also clear the current context, which would otherwise point at a destroyed object.
    void instanceIsCreatedOnceAndInstalled()
    {
        DravoSession *first = DravoSession::instance();
        QCOMPARE(DravoSession::instance(), first);
        QCOMPARE(SessionContext::current(), first);
        delete first;
        QVERIFY(SessionContext::current() == nullptr);
    }

    void setServerOpensConnectionWhenUrlNamesAPort_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("http") << "http";
        QTest::newRow("https") << "https";
    }

    // A plain TCP listener is enough for https too, because the connection is accepted before any
    // TLS handshake.
    void setServerOpensConnectionWhenUrlNamesAPort()
    {
        QFETCH(QString, scheme);
        QTcpServer listener;
        // Port 0 lets the system pick a free port, which serverPort() then reports for the URL.
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        // Declared before the session, which holds a pointer to it, so that it is destroyed after
        // the session.
        ServerEntry entry(QStringLiteral("T"), QStringLiteral("T"), QStringLiteral("T"),
                          QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(listener.serverPort()), QString(), false);
        DravoSession session;
        session.setServer(&entry);
        QCOMPARE(session.baseUrl(), entry.url());
        // No request has been sent, so the connection can only come from setServer().
        QVERIFY(listener.waitForNewConnection(5000));
    }
};

// Runs with a QCoreApplication, which supplies the event loop without needing a display. The moc
// include must follow because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDravoSession)
#include "tst_dravosession.moc"
