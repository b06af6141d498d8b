/*
 * Tests the general LoginController from the first click to logout against a fake server, with
 * real settings and credential storage behind it. A harness built anew for each test holds the
 * controller, session, database, view and dialogs. The tests set up the fake account first, then
 * start the harness, then act as the user through the controller's slots. Results are read from
 * signals, the model, the recorded view and application calls, and the requests the fake received.
 * Signal spies are created before the action they watch, since a signal sent earlier would be
 * missed.
 */
#include <QtTest>

#include "FakeAccountEndpoints.h"
#include "KeychainStoreGeneration.h"
#include "LogCapture.h"
#include "LoginControllerHarness.h"
#include "LoginStates.h"

namespace {
// State names as the harness reports them; the tests compare these strings, so renaming a state
// class or its reported name has to be followed here.
const QString LoggedInName = QStringLiteral("LoggedIn");
const QString CredentialsName = QStringLiteral("UsernamePasswordAuthentication");

QString loginPath()
{
    return FakeLogin::loginPath();
}
} // namespace

class TestLoginController : public QObject
{
    Q_OBJECT
private:
    // Replaced in init() and destroyed in cleanup(), so the fake's request counts and the model
    // start fresh in each test.
    std::unique_ptr<LoginControllerHarness> h;

    // A login with typed credentials through the login button, up to the logged-in signal.
    bool logInByButton(QSignalSpy &loggedIn)
    {
        h->typeCredentials();
        h->controller->loginButtonClicked();
        // wait() sees only signals that arrive while it runs, so the second condition accepts one
        // sent during the click itself. A spy that already holds a signal from an earlier login
        // also gives true; a test that reuses a spy therefore compares its size as well.
        return loggedIn.wait(60000) || !loggedIn.isEmpty();
    }

    // The automatic login switched on, with user name and this password remembered.
    void rememberForAutologin(const QString &password)
    {
        IAppConfig *settings = LoginControllerHarness::settings();
        settings->setValue(QStringLiteral("app/auto_login"), true, true);
        settings->setValue(QStringLiteral("account/save_username"), true, true);
        settings->setValue(QStringLiteral("account/save_password"), true, true);
        settings->setValue(QStringLiteral("account/saved_username"), QString::fromLatin1(LoginFixture::accountName),
                           true);
        // The password goes to the credential store under server and account name, while the
        // switches and the user name go to the settings. The automatic login needs both parts, so
        // this must run before start().
        h->credentials.storePassword(QString::fromLatin1(LoginFixture::serverId),
                                     QString::fromLatin1(LoginFixture::accountName), password);
    }

    // The account offers SMS alone, active.
    void offerSmsOnly()
    {
        // With a single active method the controller does not ask the user, and the login runs
        // through to the code page.
        h->account().secondFactors = QStringList{"SMS"};
        h->account().thirdParty = QJsonObject{{"SMS_status", "active"}};
    }

    // Types the TAN the fake issued on the code page and waits for the login to end.
    bool enterIssuedTan(QSignalSpy &loggedIn)
    {
        // Waits for the code page before reading the TAN, because the fake issues it on request. A
        // login that stops elsewhere returns false here, before a meaningless code is sent.
        if (!h->waitForState(QStringLiteral("Enter2FACode")))
            return false;
        h->controller->twoFACodeChanged(h->fixture.login().issuedTan());
        h->controller->loginButtonClicked();
        // Counts only a signal that arrives after the click, so a spy already filled by an earlier
        // login does not make this true.
        return loggedIn.wait(60000);
    }

private slots:
    // Entries of its own in the credential store, which other test programs share.
    void initTestCase() { DatabaseTestSupport::createClientConfig(QStringLiteral("kelvara-logincontroller")); }

    void init()
    {
        ClientConfig *config = nullptr;
        Q_UNUSED(config);
        h = std::make_unique<LoginControllerHarness>();
        QVERIFY2(h->fixture.service.isReady(), qPrintable(h->fixture.service.errorString()));
        QVERIFY(h->database);
        IAppConfig *settings = LoginControllerHarness::settings();
        // Settings can outlive a harness. What rememberForAutologin() wrote in one test would
        // otherwise start an automatic login in the next, and a remaining lock time could affect
        // it as well.
        settings->remove({QStringLiteral("app/auto_login"), QStringLiteral("account/save_username"),
                          QStringLiteral("account/save_password"), QStringLiteral("account/saved_username"),
                          QStringLiteral("login/lockExpiration")});
    }

    void cleanup() { h.reset(); }

    void passwordLoginWithoutSecondFactor()
    {
        // No second factor is set on the fake account, so the password alone leads to LoggedIn.
        h->start();
        QCOMPARE(h->state(), CredentialsName);
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        QVERIFY(logInByButton(loggedIn));
        QCOMPARE(loggedIn.size(), 1);
        QCOMPARE(h->state(), LoggedInName);
        QVERIFY(h->view.saw(QStringLiteral("loggedIn")));
        QVERIFY(h->userRowExists());
        // The session keeps the account name in lower case, so the fixture's spelling has to be
        // converted before comparing.
        QCOMPARE(h->session().user().accountName(), QString::fromLatin1(LoginFixture::accountName).toLower());
        QVERIFY(h->controller->isLoggedIn());
        QVERIFY(!h->controller->isLoggedOut());
        // The word list was fetched and loaded once; the model holds no credentials any more.
        QCOMPARE(h->wordList.loads, 1);
        QCOMPARE(h->requestsTo(FakeAccountEndpoints::wordListPath()), 1);
        QVERIFY(h->model().password.isEmpty());
        // Either value of the flag is accepted; the check is that a login reports the flag to the
        // application at all.
        QVERIFY(h->application.calls.contains(QStringLiteral("tarvekFlag:0")) ||
                h->application.calls.contains(QStringLiteral("tarvekFlag:1")));
    }

    void wordListIsLoadedOncePerProcess()
    {
        // Pretends an earlier login in the same process has loaded the list. The login must then
        // neither request it nor load it again, so both counters stay at 0.
        h->wordList.loaded = true;
        h->start();
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        QVERIFY(logInByButton(loggedIn));
        QCOMPARE(h->requestsTo(FakeAccountEndpoints::wordListPath()), 0);
        QCOMPARE(h->wordList.loads, 0);
    }

    void failedFirstLoginLeavesNoUserRow()
    {
        h->start();
        h->typeCredentials(QStringLiteral("wrong horse"));
        h->controller->loginButtonClicked();
        // A refused login sends no loggedIn signal to wait for, so the message in the model serves
        // as the sign that the attempt has ended.
        QVERIFY(QTest::qWaitFor([&]() { return !h->model().message.isEmpty(); }, 60000));
        QCOMPARE(h->state(), CredentialsName);
        // The row for a new user is created during the attempt and has to be taken away again when
        // the server refuses the password, or the device would keep a user who never logged in.
        QVERIFY(!h->userRowExists());
        QVERIFY(h->model().message.startsWith(QStringLiteral("A security measure has been activated.")));
        QCOMPARE(h->model().errors, 1);
        QVERIFY(h->model().password.isEmpty());
        QVERIFY(h->controller->isLoggedOut());
        // A second attempt creates the row anew and logs in.
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        QVERIFY(logInByButton(loggedIn));
        QVERIFY(h->userRowExists());
    }

    // What a refused password writes to the credential store: for a user the device has not seen, the database
    // key of the new user row, whose store comes before the password is sent; for a known user nothing.
    void aRefusedPasswordStoresOnlyANewUsersDatabaseKey()
    {
        const QString credentials = ClientConfig::instance()->credentialListName();
        const QString databaseKeys = ClientConfig::instance()->databaseCredentialListName();
        // Takes the generation counters of both lists at one moment, credentials first and
        // database keys second. The tests compare differences, as the counters do not start at a
        // known value.
        const auto stores = [&] {
            return QPair<quint64, quint64>(KeychainStoreGeneration::current(credentials),
                                           KeychainStoreGeneration::current(databaseKeys));
        };
        const auto refusedLogin = [&] {
            h->typeCredentials(QStringLiteral("wrong horse"));
            h->controller->loginButtonClicked();
            // Waits for the error counter to leave 0, so a caller must set it back to 0 before a
            // second use; with an old error still counted it would return at once.
            return QTest::qWaitFor([&]() { return h->model().errors > 0; }, 60000);
        };
        h->start();
        QPair<quint64, quint64> before = stores();
        QVERIFY(refusedLogin());
        QCOMPARE(stores().first, before.first);
        // One new key means exactly one step: counters of 4 and 7 before the attempt must read 4
        // and 8 after it.
        QCOMPARE(stores().second, before.second + 1);

        // A full login and logout turn the user into a known one, whose row and database key stay
        // on the device for the second half of the test.
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        QVERIFY(logInByButton(loggedIn));
        QSignalSpy loggedOut(h->controller.get(), &ILoginController::loggedOut);
        h->controller->on_logoutRequested();
        QVERIFY(loggedOut.wait(20000));
        h->model().errors = 0;
        // Read again because the successful login in between may have written to the stores; only
        // the second refusal is to be measured.
        before = stores();
        QVERIFY(refusedLogin());
        QCOMPARE(stores(), before);
        QVERIFY(h->userRowExists());
    }

    void smsWrongThenRight()
    {
        offerSmsOnly();
        h->start();
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        h->typeCredentials();
        h->controller->loginButtonClicked();
        // One active method: chosen without asking, the code page opens.
        QVERIFY(h->waitForState(QStringLiteral("Enter2FACode")));
        QVERIFY(!h->view.saw(QStringLiteral("showSelect2FAPage")));
        // Handed straight to the controller, past any input check of the view. The letter at the
        // end keeps it from equalling an issued TAN of digits by chance.
        h->controller->twoFACodeChanged(QStringLiteral("000000x"));
        h->controller->loginButtonClicked();
        QVERIFY(QTest::qWaitFor([&]() { return !h->view.failMessages.isEmpty(); }, 60000));
        QCOMPARE(h->view.failMessages.last(), QStringLiteral("Invalid 2-factor code"));
        // A wrong code does not end the login: the state stays, so the user can try again without
        // typing the password.
        QCOMPARE(h->state(), QStringLiteral("Enter2FACode"));
        // The one active method is asked for again, and its new challenge shows the code page once more.
        h->view.take();
        // The state alone cannot show the new challenge, as it has been Enter2FACode all along.
        // With the recorded calls taken just before, a match here comes from the page being shown
        // again, and only then is the newly issued TAN read.
        QVERIFY(QTest::qWaitFor([&]() { return !h->view.calls.filter(QStringLiteral("show2FACodePage")).isEmpty(); },
                                60000));
        QVERIFY(enterIssuedTan(loggedIn));
        QCOMPARE(h->state(), LoggedInName);
    }

    void choiceOfTwoMethodsAsksTheUser()
    {
        // Two active methods leave the controller no single candidate, so it has to stop in
        // Select2FA until on2FASelected() is called.
        h->account().secondFactors = QStringList{"SMS", "MTAN"};
        h->account().thirdParty = QJsonObject{{"SMS_status", "active"}, {"MTAN_status", "active"}};
        h->start();
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        h->typeCredentials();
        h->controller->loginButtonClicked();
        QVERIFY(h->waitForState(QStringLiteral("Select2FA")));
        QVERIFY(h->view.saw(QStringLiteral("showSelect2FAPage")));
        QCOMPARE(h->view.methods.size(), 2);
        h->controller->on2FASelected(TWO_FACTOR_SMS);
        QVERIFY(enterIssuedTan(loggedIn));
    }

    // After a first login with SMS the device has a chain: the next login picks it by itself.
    void tandrelIsPickedByItself()
    {
        // The first login must use another method, since the chain that the second login relies on
        // is created by it.
        offerSmsOnly();
        h->start();
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        h->typeCredentials();
        h->controller->loginButtonClicked();
        QVERIFY(enterIssuedTan(loggedIn));
        QSignalSpy loggedOut(h->controller.get(), &ILoginController::loggedOut);
        h->controller->on_logoutRequested();
        QVERIFY(loggedOut.wait(20000));

        // Log and view records start empty after the logout, so the checks below speak of the
        // second login alone.
        LogCapture log;
        h->view.take();
        QVERIFY(logInByButton(loggedIn));
        // The spy still holds the signal of the first login, which would satisfy logInByButton()
        // by itself; the size of 2 proves that the second login succeeded too.
        QCOMPARE(loggedIn.size(), 2);
        QVERIFY(log.contains(QStringLiteral("Automatically selecting Tandrel as 2FA")));
        QVERIFY(!h->view.saw(QStringLiteral("showSelect2FAPage")));
        // Tandrel is kept out of the methods in the model, so it cannot appear as a choice for the
        // user.
        QVERIFY(!h->model().twoFactorMethods.contains(TWO_FACTOR_TANDREL));
    }

    void logoutReturnsToTheCredentials()
    {
        h->start();
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        QVERIFY(logInByButton(loggedIn));
        QSignalSpy loggedOut(h->controller.get(), &ILoginController::loggedOut);
        h->controller->on_logoutRequested();
        QVERIFY(loggedOut.wait(20000));
        // A logout asked for by the user tells the server exactly once, unlike the forced logout
        // after a session error, which sends nothing.
        QCOMPARE(h->requestsTo(FakeLogin::logoutPath()), 1);
        QVERIFY(h->controller->isLoggedOut());
        QCOMPARE(h->state(), CredentialsName);
        QVERIFY(h->application.calls.contains(QStringLiteral("raiseMainWindow")));
    }

    // A session error while logged in: loggedOut() first, then the error text; nothing is sent.
    void sessionErrorForcesTheLogout()
    {
        h->start();
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        QVERIFY(logInByButton(loggedIn));
        const int requestsBefore = h->fixture.fake().receivedRequests().size();
        // The starting text makes the later check on an empty message fail in two cases: if
        // loggedOut() is not sent at all, and if the error text is already set when it is sent.
        QString messageAtLogout = QStringLiteral("unset");
        connect(h->controller.get(), &ILoginController::loggedOut, this,
                [&]() { messageAtLogout = h->model().message; });
        QSignalSpy timeout(h->controller.get(), &LoginController::sessionTimeout);
        // Sent by hand in place of a real timeout. The controller reacts within the emit, so the
        // checks follow without waiting.
        emit h->session().sessionError(ISession::SERVER_SESSION_TIMEOUT, ErrorCode(5));
        QVERIFY(messageAtLogout.isEmpty());
        QVERIFY(h->model().message.startsWith(QStringLiteral("Connection failed.")));
        QCOMPARE(timeout.size(), 1);
        QVERIFY(h->controller->isLoggedOut());
        // Gives a request that was merely queued the time to show up in the fake's count.
        QTest::qWait(100);
        QCOMPARE(h->fixture.fake().receivedRequests().size(), requestsBefore);
        QCOMPARE(h->requestsTo(FakeLogin::logoutPath()), 0);
        // The connection is gone: another session error changes nothing more.
        QSignalSpy loggedOut(h->controller.get(), &ILoginController::loggedOut);
        emit h->session().sessionError(ISession::SERVER_SESSION_TIMEOUT, ErrorCode(5));
        // The spy was created after the first error, so even one signal here would be a second
        // logout for the same session.
        QCOMPARE(loggedOut.size(), 0);
    }

    void inheritanceStoppedLogsIn()
    {
        // The triggered state makes the login pause in DataInheritanceTriggered, after the
        // credentials were accepted and before loggedIn.
        h->fixture.fake().account().setInheritance(QStringLiteral("TRIGGERED"), QStringLiteral("2026-06-01 12:00:00"));
        h->start();
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        h->typeCredentials();
        h->controller->loginButtonClicked();
        QVERIFY(h->waitForState(QStringLiteral("DataInheritanceTriggered")));
        QVERIFY(!h->view.calls.filter(QStringLiteral("showDataInheritanceDialog")).isEmpty());
        h->controller->dataInheritanceConfirmed(true);
        QVERIFY(loggedIn.wait(60000));
        // Checked on the fake's side: the confirmation must have changed the account on the
        // server, not just closed the dialog.
        QCOMPARE(h->fixture.fake().account().inheritanceStatus(QString::fromLatin1(LoginFixture::accountName)),
                 QStringLiteral("READY"));
    }

    void inheritanceNotStoppedLogsOut()
    {
        h->fixture.fake().account().setInheritance(QStringLiteral("TRIGGERED"), QStringLiteral("2026-06-01 12:00:00"));
        h->start();
        h->typeCredentials();
        h->controller->loginButtonClicked();
        QVERIFY(h->waitForState(QStringLiteral("DataInheritanceTriggered")));
        QSignalSpy loggedOut(h->controller.get(), &ILoginController::loggedOut);
        // Refusing to stop the inheritance ends the session that the password had already opened,
        // which is why one logout request is expected.
        h->controller->dataInheritanceConfirmed(false);
        QVERIFY(loggedOut.wait(20000));
        QVERIFY(h->controller->isLoggedOut());
        QCOMPARE(h->requestsTo(FakeLogin::logoutPath()), 1);
    }

    // A failed cancellation shows error 21 with the login ended, so the next login starts.
    void failedCancellationThenAWorkingLogin()
    {
        h->fixture.fake().account().setInheritance(QStringLiteral("TRIGGERED"), QStringLiteral("2026-06-01 12:00:00"));
        // The scripted error answers one call only. Later requests to the same path get the fake's
        // normal reply, so the second login is not affected by it.
        h->fixture.fake().scriptOnce(FakeService::syncApiPath(QStringLiteral("/inheritance/cancelInheritance")),
                                     FakeReply::errorEnvelope("Broken", 10909));
        h->start();
        h->typeCredentials();
        h->controller->loginButtonClicked();
        QVERIFY(h->waitForState(QStringLiteral("DataInheritanceTriggered")));
        h->controller->dataInheritanceConfirmed(true);
        QVERIFY(QTest::qWaitFor([&]() { return h->state() == CredentialsName; }, 20000));
        // Error 21's page: the checklist finished, the login ended on this side and on the session.
        QVERIFY(h->view.saw(QStringLiteral("setCheckStatus(4,2)")));
        QVERIFY(h->controller->isLoggedOut());

        // Without this the next login would stop at the inheritance dialog again and loggedIn
        // would not come.
        h->fixture.fake().account().setInheritance(QStringLiteral("READY"));
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        // The log line would appear if the failed attempt had left the controller or the session
        // marked as logged in.
        LogCapture log;
        QVERIFY(logInByButton(loggedIn));
        QVERIFY(!log.contains(QStringLiteral("Already logged in!")));
    }

    void autologinFromRememberedCredentials()
    {
        rememberForAutologin(QString::fromLatin1(LoginFixture::password));
        // Has to exist before start(), because start() itself sets off the login here and no
        // button is clicked.
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        LogCapture log;
        h->start();
        QVERIFY(loggedIn.wait(60000));
        // Exact counts matter: a second ready or timer line would mean that the automatic login
        // was set off twice.
        QCOMPARE(log.count(QStringLiteral("LoginController::tryAutoLogin - ready for autologin")), 1);
        QCOMPARE(log.count(QStringLiteral("LoginController::initAutologin: starting autologin timer")), 1);
        QVERIFY(h->application.calls.contains(QStringLiteral("closeAddSettingView")));
        const QTimer *timer = h->controller->findChild<QTimer *>();
        QVERIFY(timer);
        // The timer has to be stopped once the login is through, or it would fire into a running
        // session.
        QVERIFY(!timer->isActive());
        QCOMPARE(h->requestsTo(loginPath()) > 0, true);
    }

    void autologinBlockedAfterWrongCredentials()
    {
        // The remembered password is wrong, so the automatic login itself causes the first error.
        rememberForAutologin(QStringLiteral("wrong horse"));
        h->start();
        QVERIFY(QTest::qWaitFor([&]() { return h->model().errors == 1; }, 60000));
        // The failed attempt has made its requests by now; this number is the base that must not
        // grow.
        const int loginSteps = h->requestsTo(loginPath());
        // The user types the password again; the timer must not start a login by itself.
        h->controller->passwordChanged(QString::fromLatin1(LoginFixture::password));
        // Typing the right password does not lift the block. The user has to press the button,
        // which keeps the timer from sending a half-typed password.
        QVERIFY(!h->controller->context().autologinAllowed());
        // Called directly instead of waiting for the timer, so the refusal is tested even if the
        // timer is not running; the pause after it lets a wrongly started request arrive.
        h->controller->tryAutoLogin();
        QTest::qWait(200);
        QCOMPARE(h->requestsTo(loginPath()), loginSteps);
    }

    void upgradeRequiredOffersNoLogin()
    {
        h->application.upgradeRequired = true;
        h->controller->setLoginView(&h->view);
        // An old text in the model shows that the controller really clears the message; with an
        // empty one the later check would pass without any work done.
        h->model().message = QStringLiteral("old");
        LogCapture log;
        // Stands in for start(): the upgrade flag and the view have to be set before this signal,
        // because the decision is made while it is handled.
        emit h->session().serverConnectionConfirmed();
        QVERIFY(log.contains(QStringLiteral("LoginController::on_readyForLogin: upgrade needed; login is disabled")));
        QVERIFY(h->model().message.isEmpty());
        QVERIFY(h->application.calls.contains(QStringLiteral("setStatusMessage:")));
        QCOMPARE(h->state(), CredentialsName);
        QVERIFY(!log.contains(QStringLiteral("starting autologin timer")));
        // The state is the credentials page without a transition in the log, so the controller was
        // there before the signal and has not moved.
        QVERIFY(!log.contains(QStringLiteral("LoginContext::transitionTo")));
    }

    void lostDatabaseKeyOffersTheReset_data()
    {
        // The value is what the reset dialog returns: 1 deletes the local data, 0 keeps it.
        QTest::addColumn<int>("answer");
        QTest::newRow("accepted") << 1;
        QTest::newRow("declined") << 0;
    }

    void lostDatabaseKeyOffersTheReset()
    {
        QFETCH(int, answer);
        QWidget mainWindow;
        h->application.mainWindow = &mainWindow;
        h->dialogs.resetAnswer = answer;
        h->start();
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        QVERIFY(logInByButton(loggedIn));
        // Read while the user is logged in, as the key to be removed is stored under this id.
        const qint64 userId = h->controller->user().id();
        QSignalSpy loggedOut(h->controller.get(), &ILoginController::loggedOut);
        h->controller->on_logoutRequested();
        QVERIFY(loggedOut.wait(20000));
        const User before = h->session().user();
        // The row in the database stays while its key is gone, which is the state that makes the
        // next login offer a reset.
        h->credentials.removeDatabaseKey(int(userId));

        h->typeCredentials();
        // The dialog, the answer and the result are all handled inside this call, so the checks
        // below need no waiting.
        h->controller->loginButtonClicked();
        QCOMPARE(h->dialogs.resetDialogs, 1);
        // Whatever the answer, the session must not switch to another user because of the dialog.
        QCOMPARE(h->session().user().id(), before.id());
        if (answer == 1) {
            // The user's rows are gone and the login starts over without an error.
            QVERIFY(!h->userRowExists());
            QVERIFY(h->model().message.isEmpty());
            QCOMPARE(h->state(), CredentialsName);
        } else {
            QVERIFY(h->userRowExists());
            QVERIFY(h->model().message.startsWith(QStringLiteral("Internal error: Encryption unsuccessful.")));
        }
    }

    void vanishedCleanerFailsTheReset()
    {
        QWidget mainWindow;
        h->application.mainWindow = &mainWindow;
        // The user agrees to the reset, so the error expected below can come only from the missing
        // cleaner and not from a refusal.
        h->dialogs.resetAnswer = 1;
        h->start();
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        QVERIFY(logInByButton(loggedIn));
        const qint64 userId = h->controller->user().id();
        QSignalSpy loggedOut(h->controller.get(), &ILoginController::loggedOut);
        h->controller->on_logoutRequested();
        QVERIFY(loggedOut.wait(20000));
        h->credentials.removeDatabaseKey(int(userId));
        // The cleaner goes while the user reads the dialog.
        h->dialogs.whileResetOpen = [this]() {
            // Destroys the cleaner and clears the application's separate pointer to it while the
            // dialog is open. The controller must therefore look it up again after the dialog
            // closes; a pointer fetched before would refer to a deleted object.
            h->cleaner.reset();
            h->application.cleaner = nullptr;
        };
        h->typeCredentials();
        h->controller->loginButtonClicked();
        // The reset that could not run ends with the same text as a declined one, so the user is
        // not told that the data was deleted.
        QVERIFY(h->model().message.startsWith(QStringLiteral("Internal error: Encryption unsuccessful.")));
    }
};

int main(int argc, char **argv)
{
    // Needed before the test object, since the tests create widgets and timers and wait on the
    // event loop.
    QApplication app(argc, argv);
    TestLoginController test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_logincontroller.moc"
