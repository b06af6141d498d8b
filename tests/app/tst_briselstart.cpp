/*
 * Runs the brisel edition of the application object against a loopback service and checks that its
 * start installs a lock policy which holds private safes locked until the service has answered.
 * main() builds the configuration, the application and the service once, so both tests share one
 * application, one session and one LockPolicy::current(). The first test fills the session by hand
 * and calls the policy's on_login() itself; the second goes through the login controller and
 * leaves the call to the application's own connections. The order of the tests matters, because
 * the second uses the policy that initApp() installed in the first.
 */
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "ApplicationLog.h"
#include "BrandApplicationNames.h"
#include "BriselLockPolicy.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DravoApplication.h"
#include "DravoSession.h"
#include "FakeService.h"
#include "LockPolicy.h"
#include "LoginController.h"
#include "LoopbackSession.h"
#include "OptionalCommandLineParametersTO.h"
#include "PasswordController.h"
#include "RecordingLoginView.h"
#include "ServerList.h"
#include "SyncSetting.h"

// The bank edition's start: its lock policy is current before any sync setting exists, and it asks
// the service after a login.
class TestBriselStart : public QObject
{
    Q_OBJECT
public:
    TestBriselStart(DravoApplication *application, FakeService *service)
        : m_application(application), m_service(service)
    {
    }

private:
    // Both pointers are borrowed: the objects are locals of main() declared before the test
    // object, so they outlive it.
    DravoApplication *m_application;
    FakeService *m_service;
    // A member, so that it outlasts the test function that hands it to the login controller.
    RecordingLoginView m_view;

    static QString lockPath() { return FakeService::syncApiPath(QStringLiteral("/account/getPrivateSpaceLocked")); }
    // Counts exact path matches since the last clearReceivedRequests(), so a test has to clear the
    // list before the step it measures.
    int requestsTo(const QString &path) const
    {
        int n = 0;
        for (const ReceivedRequest &request : m_service->receivedRequests())
            n += request.path == path ? 1 : 0;
        return n;
    }
    // A password login through the application's own login controller, up to its logged-in signal.
    bool logIn()
    {
        LoginController *login = m_application->loginController();
        // The spy has to exist before the click, or a signal sent during the click would be lost.
        QSignalSpy loggedIn(login, &LoginController::loggedIn);
        login->userNameChanged(QString::fromLatin1(accountName));
        login->passwordChanged(QString::fromLatin1(password));
        login->loginButtonClicked();
        // wait() only notices signals that arrive while it runs; one sent earlier is found by the
        // isEmpty() test once the wait has timed out.
        return loggedIn.wait(60000) || !loggedIn.isEmpty();
    }
    bool logOut()
    {
        LoginController *login = m_application->loginController();
        QSignalSpy loggedOut(login, &ILoginController::loggedOut);
        login->on_logoutRequested();
        return loggedOut.wait(20000) || !loggedOut.isEmpty();
    }
    bool privateSafeOnGateway() const
    {
        return m_application->passwordController()->getPasswordData()->privateSafeUsesTarvekFlag;
    }

public:
    static constexpr const char *accountName = "alice@example.org";
    static constexpr const char *password = "correct horse";

private slots:
    void startInstallsThePolicyThatAsksAfterALogin()
    {
        // The policy in place before initApp() reports unlocked, so the locked private setting
        // below can only come from the newly installed one.
        QVERIFY(!LockPolicy::current()->isPrivateSpaceLocked());
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        auto *policy = dynamic_cast<BriselLockPolicy *>(LockPolicy::current());
        QVERIFY(policy);
        SyncSetting privateSetting(1);
        privateSetting.setSafeType(QStringLiteral("PRIVATE"));
        SyncSetting teamSetting(2);
        teamSetting.setSafeType(QStringLiteral("TEAM"));
        // No login has asked the service yet: the new policy starts out locked, and the lock
        // touches only the PRIVATE safe type, not TEAM.
        QVERIFY(privateSetting.isLocked());
        QVERIFY(!teamSetting.isLocked());

        // What LoginController::loggedIn sets off in this edition, in a session that is logged in: the service
        // answers no other.
        const QByteArray key(32, '\x5a');
        // Service and session get the same 32-byte key, and the session then takes over the cookie
        // and the token of this login. The login controller is not involved, so on_login() has to
        // be called by hand below.
        const FakeService::DirectLogin direct = m_service->logInDirectly(key);
        DravoSession *session = DravoSession::instance();
        // The cookie is stored for the session's base URL, because the jar hands cookies out only
        // for matching URLs.
        session->networkAccessManager()->cookieJar()->setCookiesFromUrl(
            {QNetworkCookie("JSESSIONID", direct.sessionId)}, QUrl(session->baseUrl()));
        session->setXsrfToken(direct.xsrfToken);
        session->setSessionKey(key);
        m_service->clearReceivedRequests();
        QSignalSpy changed(policy, &BriselLockPolicy::lockStateChanged);
        policy->on_login();
        QVERIFY(changed.wait(20000));
        bool asked = false;
        for (const ReceivedRequest &request : m_service->receivedRequests())
            asked |= request.path == FakeService::syncApiPath(QStringLiteral("/account/getPrivateSpaceLocked"));
        // Unlocked alone would not prove much; the state has to come from an answer the policy
        // asked for.
        QVERIFY(asked);
        QVERIFY(!policy->isPrivateSpaceLocked());
        // The setting was built while the policy was locked and still reports the new state, so
        // the lock is not fixed at construction.
        QVERIFY(!privateSetting.isLocked());

        // A second start keeps the one policy.
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        // Compares pointers: a replaced policy would leave settings and later tests with a
        // different object than the one that asked the service.
        QCOMPARE(LockPolicy::current(), static_cast<ILockPolicy *>(policy));
    }

    // Each login of the started application asks for the lock once and hands the features answer to
    // the password controller.
    void loginAsksForTheLockAndKeepsWhereThePrivateSafeLives()
    {
        auto *policy = dynamic_cast<BriselLockPolicy *>(LockPolicy::current());
        QVERIFY(policy);
        m_application->loginController()->setLoginView(&m_view);
        // Supplies by hand the confirmation that otherwise follows an answered version check.
        emit DravoSession::instance()->serverConnectionConfirmed();

        m_service->account().setPrivateSafeUsesTarvek(true);
        // The first test ended unlocked, so a locked policy after this login cannot be a leftover.
        m_service->account().setPrivateSpaceLocked(true);
        m_service->clearReceivedRequests();
        QSignalSpy changed(policy, &BriselLockPolicy::lockStateChanged);
        QVERIFY(logIn());
        // The lock answer may already have come while logIn() was still waiting, hence the second
        // condition.
        QVERIFY(changed.wait(20000) || !changed.isEmpty());
        // initApp() has run twice by now; if each run had connected the policy to the login, this
        // would be 2.
        QCOMPARE(requestsTo(lockPath()), 1);
        QVERIFY(policy->isPrivateSpaceLocked());
        QVERIFY(privateSafeOnGateway());

        // The next login learns that the private safe is back on the sync API.
        QVERIFY(logOut());
        // Both answers are reversed, so the second login has to overwrite what the first one
        // stored.
        m_service->account().setPrivateSafeUsesTarvek(false);
        m_service->account().setPrivateSpaceLocked(false);
        m_service->clearReceivedRequests();
        // Without this the signal of the first login would satisfy the check below.
        changed.clear();
        QVERIFY(logIn());
        QVERIFY(changed.wait(20000) || !changed.isEmpty());
        QCOMPARE(requestsTo(lockPath()), 1);
        QVERIFY(!policy->isPrivateSpaceLocked());
        QVERIFY(!privateSafeOnGateway());
    }
};

int main(int argc, char **argv)
{
    // Static, so the object whose address ClientConfig::create() receives lives past all locals of
    // main().
    static ConfigManager config;
    config.load(QStringLiteral(":/config.json"));
    // The brand has to be written before the names are set and before ClientConfig is created from
    // this configuration.
    config.writeString(QStringLiteral("brand/brand"), QStringLiteral("brisel"));
    setBrandApplicationNames(config);
    ConfigManager core;
    core.load(QStringLiteral(":/core.json"));
    config.writeString(QStringLiteral("core/appVersion"), core.readString(QStringLiteral("brand/appVersion")));
    ClientConfig::create(&config);
    ApplicationLog log(ClientConfig::instance());
    DravoApplication application(&log, ClientConfig::instance(), argc, argv);
    QTemporaryDir certificates;
    FakeService service;
    if (!service.start(certificates.filePath(QStringLiteral("certificates"))))
        qFatal("fake service: %s", qPrintable(service.errorString()));
    // The service shows a certificate from its own CA, which the client would otherwise refuse.
    LoopbackSession::trustCaCertificate(service.certificates().caCertificate());
    application.getServerList()->setCustomUrl(service.baseUrl());
    // The account of the logins, without a second factor.
    service.login().addAccount(TestBriselStart::accountName, TestBriselStart::password,
                               QByteArray::fromHex("00a1b2c3d4e5f60718293a4b"),
                               {QStringLiteral("1000"), QStringLiteral("2000")});
    TestBriselStart test(&application, &service);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_briselstart.moc"
