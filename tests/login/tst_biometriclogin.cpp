#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QtTest>

#include "BiometricAuth.h"
#include "LogCapture.h"
#include "LoginControllerHarness.h"
#include "platform/BiometricAuthAPI.h"
#include "platform/BiometricAuthImpl.h"
#include "platform/CredentialPlatform.h"
#include "platform/KeyCredentialManager.h"

namespace {
const QString Alice = QString::fromLatin1(LoginFixture::accountName);
const QString Server = QString::fromLatin1(LoginFixture::serverId);
const QString Bob = QStringLiteral("bob@example.org");

IAppConfig *settings()
{
    return LoginControllerHarness::settings();
}

void clearRememberSettings()
{
    settings()->remove({QStringLiteral("app/auto_login"), QStringLiteral("account/save_username"),
                        QStringLiteral("account/save_password"), QStringLiteral("account/saved_username"),
                        QStringLiteral("login/lockExpiration"),
                        QString::fromLatin1(KeyCredentialManager::EnabledSettingKey)});
}

// The biometric login set up for an account, with its password remembered.
void setUpBiometricFor(LoginControllerHarness &h, const QString &account, const QString &password)
{
    settings()->setValue(QStringLiteral("account/save_username"), true, true);
    settings()->setValue(QStringLiteral("account/save_password"), true, true);
    settings()->setValue(QStringLiteral("account/saved_username"), account, true);
    h.credentials.setBiometric(Server, account, true);
    h.credentials.storePassword(Server, account, password);
}

// A credential store that fails every call the same way.
class FailingCredentialManager : public ICredentialManager
{
public:
    explicit FailingCredentialManager(Failure failure, const QString &text = QString())
        : m_failure(failure), m_text(text)
    {
    }
    Outcome read(const QString &, Credential &) override { return {m_failure, 1, m_text}; }
    Outcome write(const QString &, const Credential &) override { return {m_failure, 1, m_text}; }
    Outcome remove(const QString &) override { return {m_failure, 1, m_text}; }

private:
    Failure m_failure;
    QString m_text;
};
// Locks every collection of the session's Secret Service.
bool lockEveryCollection()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Service") << QStringLiteral("Collections");
    const QDBusMessage answer = QDBusConnection::sessionBus().call(get);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return false;
    QList<QDBusObjectPath> collections;
    answer.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>() >> collections;
    if (collections.isEmpty())
        return false;
    QDBusMessage lock = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    lock << QVariant::fromValue(collections);
    return QDBusConnection::sessionBus().call(lock).type() == QDBusMessage::ReplyMessage;
}
} // namespace

class TestBiometricLogin : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<LoginControllerHarness> h;

    void startWithBiometricFor(BiometricAuthResult result)
    {
        setUpBiometricFor(*h, Alice, QString::fromLatin1(LoginFixture::password));
        h->biometricImpl->nextResult = result;
        h->start();
    }

private slots:
    // Entries of its own in the credential store, which other test programs share.
    void initTestCase() { DatabaseTestSupport::createClientConfig(QStringLiteral("kelvara-biometriclogin")); }

    void init()
    {
        // The locked-keyring child shares this folder but not the keyring: it needs none of the set-up.
        if (qEnvironmentVariableIsSet("KELVARA_LOCKED_KEYRING_CHILD"))
            return;
        h = std::make_unique<LoginControllerHarness>();
        QVERIFY(h->fixture.service.isReady());
        clearRememberSettings();
        h->credentials.setBiometric(Server, Alice, false);
        h->credentials.clearPassword(Server, Alice);
        h->credentials.clearPassword(Server, Bob);
    }
    void cleanup()
    {
        if (!h)
            return;
        h.reset();
        clearRememberSettings();
    }

    void successLogsInWithTheStoredPassword()
    {
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        startWithBiometricFor(Success);
        QVERIFY(loggedIn.wait(60000));
        QCOMPARE(h->biometricImpl->authentications, 1);
        QVERIFY(h->view.saw(QStringLiteral("showBiometricPage(0,-1)")));
        QCOMPARE(h->state(), QStringLiteral("LoggedIn"));
        // The logged-in state cleared the lock.
        QVERIFY(!settings()->value(QStringLiteral("login/lockExpiration"), true).toDateTime().isValid());
    }

    void cancelGoesToThePasswordPage_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("UserCancel") << int(UserCancel);
        QTest::newRow("SystemCancel") << int(SystemCancel);
        QTest::newRow("NotInteractive") << int(NotInteractive);
    }

    void cancelGoesToThePasswordPage()
    {
        QFETCH(int, result);
        startWithBiometricFor(BiometricAuthResult(result));
        QVERIFY(h->waitForState(QStringLiteral("UsernamePasswordAuthentication"), 20000));
        QVERIFY(h->model().password.isEmpty());
        QVERIFY(!h->view.saw(QStringLiteral("showBiometricLockoutMessage")));
    }

    void fallbackAsksForThePassword()
    {
        h->dialogs.unlockPassword = QString::fromLatin1(LoginFixture::password);
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        startWithBiometricFor(UserFallback);
        QVERIFY(loggedIn.wait(60000));
        QCOMPARE(h->dialogs.passwordDialogs, 1);
    }

    void declinedPasswordDialogShowsTheCredentials()
    {
        startWithBiometricFor(UserFallback);
        QVERIFY(h->waitForState(QStringLiteral("UsernamePasswordAuthentication"), 20000));
        QCOMPARE(h->dialogs.passwordDialogs, 1);
        QVERIFY(h->model().password.isEmpty());
    }

    void failureLocksFor120Seconds_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("AuthenticationFailed") << int(AuthenticationFailed);
        QTest::newRow("Other") << int(Other);
        QTest::newRow("BiometryNotEnrolled") << int(BiometryNotEnrolled);
    }

    void failureLocksFor120Seconds()
    {
        QFETCH(int, result);
        startWithBiometricFor(BiometricAuthResult(result));
        QVERIFY(h->waitForState(QStringLiteral("BiometricLoginCountdown"), 20000));
        QVERIFY(h->view.saw(QStringLiteral("showBiometricPage(1,120)")));
        QCOMPARE(h->model().errors, 3);
        QCOMPARE(settings()->value(QStringLiteral("login/lockExpiration"), true).toDateTime(),
                 h->clock.now().addSecs(120));
        // The view's countdown ends: the biometric check runs again.
        h->biometricImpl->nextResult = UserCancel;
        emit h->view.biometricAuthTimeout();
        QVERIFY(h->waitForState(QStringLiteral("UsernamePasswordAuthentication"), 20000));
        QCOMPARE(h->biometricImpl->authentications, 2);
    }

    void restoredCountdownLastsAtLeast30Seconds_data()
    {
        QTest::addColumn<int>("remaining");
        QTest::addColumn<QString>("shown");
        QTest::newRow("10 s left") << 10 << "showBiometricPage(1,30)";
        QTest::newRow("90 s left") << 90 << "showBiometricPage(1,90)";
        QTest::newRow("past") << -5 << "";
    }

    void restoredCountdownLastsAtLeast30Seconds()
    {
        QFETCH(int, remaining);
        QFETCH(QString, shown);
        settings()->setValue(QStringLiteral("login/lockExpiration"), h->clock.now().addSecs(remaining), true);
        setUpBiometricFor(*h, Alice, QString::fromLatin1(LoginFixture::password));
        LogCapture log;
        h->controller->setLoginView(&h->view);
        if (shown.isEmpty()) {
            QVERIFY(h->view.calls.filter(QStringLiteral("showBiometricPage(1,")).isEmpty());
            QCOMPARE(h->state(), QStringLiteral("Initial"));
            return;
        }
        QVERIFY(h->view.saw(shown));
        QCOMPARE(h->state(), QStringLiteral("BiometricLoginCountdown"));
        QVERIFY(
            log.contains(QStringLiteral("LoginController::loadExpirationFromSettings: Remaining:  %1").arg(remaining)));
        // The server's confirmation does not end the countdown.
        emit h->session().serverConnectionConfirmed();
        QCOMPARE(h->state(), QStringLiteral("BiometricLoginCountdown"));
        QCOMPARE(h->biometricImpl->authentications, 0);
    }

    void lockoutShowsTheMessage()
    {
        startWithBiometricFor(BiometryLockout);
        QVERIFY(h->waitForState(QStringLiteral("UsernamePasswordAuthentication"), 20000));
        QVERIFY(h->view.saw(QStringLiteral("showBiometricLockoutMessage")));
        QVERIFY(h->model().biometricLockout);
    }

    void appCancelStartsAgain()
    {
        startWithBiometricFor(AppCancel);
        QVERIFY(QTest::qWaitFor([&]() { return h->biometricImpl->authentications >= 2; }, 20000));
        h->biometricImpl->nextResult = UserCancel;
        QVERIFY(h->waitForState(QStringLiteral("UsernamePasswordAuthentication"), 20000));
    }

    void unavailablePlatformCountsAsLockout()
    {
        h->biometricImpl->available = false;
        setUpBiometricFor(*h, Alice, QString::fromLatin1(LoginFixture::password));
        h->start();
        QCOMPARE(h->biometricImpl->authentications, 0);
        QCOMPARE(h->state(), QStringLiteral("UsernamePasswordAuthentication"));
        QVERIFY(h->model().biometricLockout);
    }

    void screenRemovedAndAddedAgain()
    {
        h->biometricImpl->nextResult = UserCancel;
        setUpBiometricFor(*h, Alice, QString::fromLatin1(LoginFixture::password));
        h->controller->setLoginView(&h->view);
        QCOMPARE(h->state(), QStringLiteral("Initial"));
        // The screen with the sensor goes: a pending check ends and the biometric login is off.
        h->biometricImpl->available = false;
        h->controller->on_screenRemoved();
        QCOMPARE(h->biometricImpl->closes, 1);
        QVERIFY(h->model().biometricUnavailable);
        QVERIFY(h->model().message.isEmpty());
        // It comes back: the biometric login is offered again.
        h->biometricImpl->available = true;
        h->controller->on_screenAdded();
        QVERIFY(!h->model().biometricUnavailable);
        QVERIFY(QTest::qWaitFor([&]() { return h->biometricImpl->authentications == 1; }, 20000));
        QVERIFY(h->waitForState(QStringLiteral("UsernamePasswordAuthentication"), 20000));
    }

    void screenAddedDuringALockKeepsTheCountdown()
    {
        setUpBiometricFor(*h, Alice, QString::fromLatin1(LoginFixture::password));
        h->biometricImpl->available = false;
        h->controller->setLoginView(&h->view);
        settings()->setValue(QStringLiteral("login/lockExpiration"), h->clock.now().addSecs(50), true);
        h->biometricImpl->available = true;
        LogCapture log;
        h->controller->on_screenAdded();
        QVERIFY(log.contains(QStringLiteral("LoginController::on_screenAdded: biometric login is locked")));
        QCOMPARE(h->biometricImpl->authentications, 0);
    }

    // User B logs in on a device where the biometric login belongs to A: A's password stays.
    void anotherUserLeavesTheBiometricUsersPassword()
    {
        h->fixture.login().addAccount(Bob, QStringLiteral("bob horse"), QByteArray::fromHex("0102030405060708090a0b0c"),
                                      {QStringLiteral("1000")});
        setUpBiometricFor(*h, Alice, QString::fromLatin1(LoginFixture::password));
        h->biometricImpl->nextResult = UserCancel;
        h->start();
        QVERIFY(h->waitForState(QStringLiteral("UsernamePasswordAuthentication"), 20000));
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        h->controller->userNameChanged(Bob);
        h->controller->passwordChanged(QStringLiteral("bob horse"));
        h->controller->loginButtonClicked();
        QVERIFY(loggedIn.wait(60000));
        QCOMPARE(h->credentials.retrievePassword(Server, Alice), QString::fromLatin1(LoginFixture::password));
        QVERIFY(h->credentials.retrievePassword(Server, Bob).isEmpty());
        QCOMPARE(settings()->value(QStringLiteral("account/saved_username"), true).toString(), Alice);
    }

    void rememberedPasswordIsStoredAfterALogin()
    {
        settings()->setValue(QStringLiteral("account/save_username"), true, true);
        settings()->setValue(QStringLiteral("account/save_password"), true, true);
        h->start();
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        h->typeCredentials();
        h->controller->loginButtonClicked();
        QVERIFY(loggedIn.wait(60000));
        QCOMPARE(h->credentials.retrievePassword(Server, Alice), QString::fromLatin1(LoginFixture::password));
        QCOMPARE(settings()->value(QStringLiteral("account/saved_username"), true).toString(), Alice);
    }

    void notRememberedPasswordIsCleared()
    {
        settings()->setValue(QStringLiteral("account/save_username"), true, true);
        h->credentials.storePassword(Server, Alice, QStringLiteral("old"));
        h->start();
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        h->typeCredentials();
        h->controller->loginButtonClicked();
        QVERIFY(loggedIn.wait(60000));
        QVERIFY(h->credentials.retrievePassword(Server, Alice).isEmpty());
        QVERIFY(!settings()->value(QStringLiteral("account/save_password"), true).toBool());
        QCOMPARE(settings()->value(QStringLiteral("account/saved_username"), true).toString(), Alice);
    }

    void userNameWithoutPasswordLeavesTheLockoutToTheSetup()
    {
        settings()->setValue(QStringLiteral("account/save_username"), true, true);
        settings()->setValue(QStringLiteral("account/saved_username"), Alice, true);
        QString user;
        QString password;
        h->model().biometricLockout = false;
        h->controller->loadCredentialsFromSettings(user, password);
        QCOMPARE(user, Alice);
        QVERIFY(password.isEmpty());
        QVERIFY(!h->model().biometricLockout);
    }

    void configurationIsEnabledForExactlyItsAccount()
    {
        h->credentials.setBiometric(Server, Alice, true);
        h->credentials.storePassword(Server, Alice, QStringLiteral("secret"));
        h->biometric->loadFromQSettings();
        QVERIFY(h->biometric->isEnabled(Alice, Server));
        QVERIFY(!h->biometric->isEnabled(Alice, QStringLiteral("other")));
        QVERIFY(!h->biometric->isEnabled(Alice.toUpper(), Server));
        h->credentials.clearPassword(Server, Alice);
        QVERIFY(!h->biometric->isEnabled(Alice, Server));
        QSignalSpy toggled(h->biometric.get(), &IBiometricConfig::biometricSettingToggled);
        h->biometric->setEnabled(false);
        h->biometric->setEnabled(false);
        QCOMPARE(toggled.size(), 2);
        QCOMPARE(h->biometric->username(), Alice);
    }

    void resultNames()
    {
        QCOMPARE(BiometricAuth::ResultToString(BiometryNotEnrolled), QStringLiteral("BiometryNotEnrolled"));
        QCOMPARE(BiometricAuth::ResultToString(Other), QStringLiteral("Other"));
        LogCapture log;
        QCOMPARE(BiometricAuth::ResultToString(BiometricAuthResult(14)), QStringLiteral("???"));
        QVERIFY(log.contains(QStringLiteral("BiometricAuth::ResultToString: missing string for 14")));
    }

    void unsupportedTypeStartsNothing()
    {
        auto *impl = new ScriptedBiometricAuthImpl;
        BiometricAuth auth(impl);
        LogCapture log;
        auth.startAuthentication(BiometricAuthType::Face);
        QVERIFY(log.contains(QStringLiteral("BiometricAuth::startAuthentication: unsupported type: Face")));
        QCOMPARE(impl->authentications, 0);
        QVERIFY(!auth.isAvailable(BiometricAuthType::Retina));
    }

    // The key-credential layer: off by default, and when switched on a real authentication against the
    // private keyring, its key pair replaced each time.
    void keyCredentialLayerAgainstTheKeyring()
    {
        BiometricAuth auth;
        QVERIFY(!auth.isAvailable(BiometricAuthType::Fingerprint));
        settings()->setValue(QString::fromLatin1(KeyCredentialManager::EnabledSettingKey), true, true);
        QVERIFY(auth.isAvailable(BiometricAuthType::Fingerprint));
        QSignalSpy completed(&auth, &BiometricAuth::biometricAuthCompleted);
        auth.startAuthentication(BiometricAuthType::Fingerprint);
        QVERIFY(completed.wait(20000) || !completed.isEmpty());
        QCOMPARE(completed.size(), 1);
        QCOMPARE(completed.first().first().value<BiometricAuthResult>(), Success);
        ICredentialManager::Credential stored;
        QVERIFY(CredentialPlatform::credentialManager().read(KeyCredentialManager::targetName("test"), stored).ok());
        QVERIFY(stored.blob.startsWith("-----BEGIN PRIVATE KEY-----"));
        auth.startAuthentication(BiometricAuthType::Fingerprint);
        QVERIFY(completed.wait(20000) || completed.size() == 2);
        ICredentialManager::Credential replaced;
        QVERIFY(CredentialPlatform::credentialManager().read(KeyCredentialManager::targetName("test"), replaced).ok());
        QVERIFY(replaced.blob != stored.blob);
    }

    // A locked keyring is a locked security device. The keyring is locked in a child with a keyring of
    // its own, so the other tests' keyring stays open.
    void lockedKeyringIsASystemCancel()
    {
        if (qEnvironmentVariableIsSet("KELVARA_LOCKED_KEYRING_CHILD")) {
            QVERIFY(lockEveryCollection());
            settings()->setValue(QString::fromLatin1(KeyCredentialManager::EnabledSettingKey), true, true);
            BiometricAuth auth;
            QSignalSpy completed(&auth, &BiometricAuth::biometricAuthCompleted);
            auth.startAuthentication(BiometricAuthType::Fingerprint);
            QVERIFY(completed.wait(30000) || !completed.isEmpty());
            QCOMPARE(completed.size(), 1);
            QCOMPARE(completed.first().first().value<BiometricAuthResult>(), SystemCancel);
            return;
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("KELVARA_PRIVATE_BUS"));
        environment.insert(QStringLiteral("KELVARA_LOCKED_KEYRING_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("bash"),
                    {QStringLiteral(KELVARA_TEST_DATA_DIR "/../../../scripts/with-keyring.sh"),
                     QCoreApplication::applicationFilePath(), QStringLiteral("lockedKeyringIsASystemCancel")});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitCode() == 0, output.right(3000).constData());
        QVERIFY(output.contains("PASS   : TestBiometricLogin::lockedKeyringIsASystemCancel()"));
    }

    void lockedOrUnreachableStoreIsALockedDevice_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("status");
        QTest::newRow("no service") << int(ICredentialManager::Failure::NoSession) << QString()
                                    << int(KeyCredentialManager::KeyCredentialStatus::SecurityDeviceLocked);
        QTest::newRow("locked collection")
            << int(ICredentialManager::Failure::Other) << QStringLiteral("Cannot create an item in a locked collection")
            << int(KeyCredentialManager::KeyCredentialStatus::SecurityDeviceLocked);
        QTest::newRow("other error") << int(ICredentialManager::Failure::Other) << QStringLiteral("broken")
                                     << int(KeyCredentialManager::KeyCredentialStatus::UnknownError);
    }

    void lockedOrUnreachableStoreIsALockedDevice()
    {
        QFETCH(int, failure);
        QFETCH(QString, text);
        QFETCH(int, status);
        FailingCredentialManager store(ICredentialManager::Failure(failure), text);
        QCOMPARE(int(KeyCredentialManager::requestCreate(store, QStringLiteral("test"))), status);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestBiometricLogin test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_biometriclogin.moc"
