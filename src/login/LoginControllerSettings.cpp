// Remembered credentials, the automatic login and the biometric login with its lock.
#include "LoginController.h"

#include <QDateTime>
#include <QDebug>

#include "BiometricAuth.h"
#include "IAppConfig.h"
#include "IApplicationServices.h"
#include "IBiometricConfig.h"
#include "IClock.h"
#include "ILoginProcess.h"
#include "KeychainException.h"
#include "UserCredUtil.h"

namespace {
const char *yesNo(bool value)
{
    return value ? "yes" : "no";
}

const QString AutoLoginKey = QStringLiteral("app/auto_login");
const QString LockExpirationKey = QStringLiteral("login/lockExpiration");
// Ten seconds between two attempts while the context does not yet allow the automatic login.
const int AutologinIntervalMs = 10000;
// A restored lock is shown for at least this long, so the countdown stays readable.
const int MinimumCountdownSeconds = 30;
} // namespace

// Brings model and context back to what is stored. The credentials are loaded first because that
// call also fills the remember flags and the biometric fields that the later steps read.
void LoginController::loadFromSettings()
{
    qDebug("LoginController::loadFromSettings");
    QString userName;
    QString password;
    loadCredentialsFromSettings(userName, password);
    LoginModel &model = m_context.model();
    qDebug() << "LoginController::loadFromSettings rememberUsername:" << model.rememberUsername;
    qDebug() << "LoginController::loadFromSettings rememberPassword:" << model.rememberPassword;
    m_context.presetStoredCredentials(userName, password);
    // A counted error blocks LoginModel::autologin(), so the count starts again at zero along with
    // the reloaded credentials.
    model.errors = 0;
    model.setAutologin(settings()->value(AutoLoginKey, true).toBool());
    qDebug() << "LoginController::loadFromSettings autologin:" << model.autologin()
             << ", current state = " << m_context.currentStateName();
    m_context.resetContext();
    // Done after resetContext(), because a lock that is still running moves the context into the
    // countdown.
    if (m_context.model().biometricLoginEnabled())
        loadExpirationFromSettings();
}

// Fills the two output strings as far as the settings permit: both may stay empty, or only the
// user name may be set. The biometric state and the remember flags in the model are refreshed on
// the way, even when no name is returned.
void LoginController::loadCredentialsFromSettings(QString &userName, QString &password)
{
    qInfo("LoginController::loadCredentialsFromSettings");
    LoginModel &model = m_context.model();
    bool available = false;
    if (m_biometricConfig) {
        m_biometricConfig->loadFromQSettings();
        available = m_biometricConfig->checkAvailability();
        model.setFromBiometricConfig(available, *m_biometricConfig);
    }
    const QString prefix = serverPrefix();
    qInfo("LoginController::loadCredentialsFromSettings: current server = %s", qUtf8Printable(prefix));
    // The saved name comes from the biometric configuration, so without that object nothing can be
    // restored, whatever the remember flag says.
    if (!model.rememberUsername || !m_biometricConfig)
        return;
    userName = m_biometricConfig->savedUsername();
    if (userName.isEmpty() || !model.rememberPassword)
        return;
    // A keychain failure is only logged. The password then stays empty while the user name is
    // kept, so the caller still presets the name, and biometricLockout keeps its earlier value.
    try {
        password = m_credentialStore->retrievePassword(prefix, userName);
        const bool credentials = !password.isEmpty();
        if (!credentials)
            qWarning("LoginController::loadCredentialsFromSettings: remember password, but retrieved empty");
        qDebug() << "LoginController::loadCredentialsFromSettings biometric login:" << model.biometricLoginEnabled()
                 << ", current state = " << m_context.currentStateName() << ", is available = " << yesNo(available)
                 << " lockout = " << yesNo(model.biometricLockout);
        // Without a stored password there is nothing a biometric login could unlock, so the
        // lockout is set regardless of the configuration. With one, the configuration decides for
        // this user and server.
        model.biometricLockout = credentials ? !m_biometricConfig->isEnabled(userName, prefix) : true;
        qDebug() << "LoginController::loadCredentialsFromSettings biometric login:" << model.biometricLoginEnabled()
                 << ", current state = " << m_context.currentStateName()
                 << ", is available = " << yesNo(m_biometricConfig->checkAvailability())
                 << " lockout = " << yesNo(model.biometricLockout) << ", credentials = " << yesNo(credentials);
    } catch (const KeychainException &e) {
        qWarning("LoginController::loadCredentialsFromSettings: keychain exception, error code: %d, message: %s",
                 e.code, e.what());
    } catch (const std::exception &e) {
        qWarning("LoginController::loadCredentialsFromSettings: Unable to restore saved password: %s", e.what());
    }
}

// Returns true only when a lock is still running, and in that case has already started the
// countdown in the context. Callers must not start a biometric login after a true result.
bool LoginController::loadExpirationFromSettings()
{
    const QDateTime expiration = settings()->value(LockExpirationKey, true).toDateTime();
    // An invalid date means that no lock is stored; tryBiometricLogin() writes such a date to lift
    // the lock.
    if (!expiration.isValid())
        return false;
    // secsTo() is negative for a moment in the past, which the clamp turns into 0, so an expired
    // lock ends in the return below.
    const qint64 remaining = std::max<qint64>(0, clock().now().secsTo(expiration));
    qInfo() << "LoginController::loadExpirationFromSettings: Remaining: " << remaining;
    if (remaining <= 0)
        return false;
    // With 12 seconds left the countdown starts at 30, with 90 seconds left it starts at 90.
    m_context.biometricLoginCountdown(int(std::max<qint64>(remaining, MinimumCountdownSeconds)));
    return true;
}

// Stores the configuration and then either stores or clears the password of the current user.
// Keychain errors are logged and not passed on, so saving cannot make the caller fail.
void LoginController::saveToSettings()
{
    LoginModel &model = m_context.model();
    const QString user = model.userName;
    const QString biometricUser = m_biometricConfig ? m_biometricConfig->username() : QString();
    const bool biometricEnabled = m_biometricConfig && m_biometricConfig->biometricLoginEnabled();
    const bool sameUser = user == biometricUser;
    // While biometric login is on, the stored data belongs to the biometric user, and a login by
    // someone else must not replace it. If it is on for "anna" and "ben" logs in, nothing is
    // written; if it is off, ben's data is stored.
    const bool overwriteAllowed = !biometricEnabled || sameUser;
    qDebug("LoginController::saveToSettings: username=%s, biouser=%s, biometricLoginEnabled=%s, "
           "usernameSameAsBiometricUser=%s, overwriteAllowed=%s",
           qUtf8Printable(user), qUtf8Printable(biometricUser), yesNo(biometricEnabled), yesNo(sameUser),
           yesNo(overwriteAllowed));
    if (!overwriteAllowed) {
        qInfo("LoginController::saveToSettings: overwrite not allowed");
        qDebug() << "LoginController::saveToSettings: overwrite not allowed. Current user:" << user
                 << "biometric user:" << biometricUser;
        return;
    }
    // A missing configuration passes the check above, as biometricEnabled is then false, so it has
    // to be caught here before it is used.
    if (!m_biometricConfig)
        return;
    m_biometricConfig->storeToQSettings();
    qDebug() << "LoginController::saveToSettings rememberPassword:" << m_biometricConfig->savePassword();
    const QString prefix = serverPrefix();
    // The password is kept only for a non-empty user whose name is saved, and only if saving the
    // password or biometric login is on. Biometric login alone is enough because it needs the
    // stored password; with the name not saved the password is cleared even then.
    const bool clear = !m_biometricConfig->saveUsername() ||
                       (!m_biometricConfig->savePassword() && !biometricEnabled) || user.isEmpty();
    try {
        if (clear) {
            qInfo("LoginController::saveToSettings: clear password");
            m_credentialStore->clearPassword(prefix, user);
        } else {
            // This branch can be reached with the option off when biometric login is on. The
            // password is stored all the same, so the option is set to match.
            m_biometricConfig->setSavePassword(true);
            qInfo("LoginController::saveToSettings: overwrite password");
            m_credentialStore->storePassword(prefix, user, model.password);
        }
    } catch (const KeychainException &e) {
        qWarning("LoginController::saveToSettings: keychain exception, error code: %d, message: %s", e.code, e.what());
    } catch (const std::exception &e) {
        // clear was computed before the try block so that the message here can name the operation
        // that failed.
        if (clear)
            qWarning("LoginController::saveToSettings: Failed to clear password %s.", e.what());
        else
            qWarning("LoginController::saveToSettings: Failed to store password %s.", e.what());
    }
}

// ---- automatic login

void LoginController::on_readyForLogin()
{
    qDebug("LoginController::on_readyForLogin");
    if (m_services.application)
        m_services.application->setStatusMessage(QString());
    // The text of an earlier failure is removed before the login screen becomes ready again.
    m_context.model().message = QString();
    // A required upgrade ends the method before the timer is started and before the context
    // becomes ready, so neither an automatic nor a manual login is offered from here.
    if (m_services.application && m_services.application->isUpgradeRequired()) {
        qInfo("LoginController::on_readyForLogin: upgrade needed; login is disabled");
        return;
    }
    // The timer is armed first, then the context is made ready, and then one attempt is made at
    // once. If that attempt is allowed, it stops the timer again; otherwise the timer repeats it.
    initAutologin();
    m_context.readyForLogin();
    tryAutoLogin();
}

// Arms the timer that repeats tryAutoLogin(). Nothing is armed when the model rules the automatic
// login out, for example after a manual logout or without credentials.
void LoginController::initAutologin()
{
    if (!m_context.model().autologin())
        return;
    qDebug("LoginController::initAutologin: starting autologin timer");
    m_autologinTimer->start(AutologinIntervalMs);
    // This method can run again before an attempt succeeds; the unique connection keeps one
    // timeout from calling the slot several times.
    connect(m_autologinTimer, &QTimer::timeout, this, &LoginController::tryAutoLogin, Qt::UniqueConnection);
}

// Called directly by on_readyForLogin() and by the timer. When the context refuses, it returns
// with the timer untouched, so the next timeout asks again.
void LoginController::tryAutoLogin()
{
    if (!m_context.autologinAllowed())
        return;
    qInfo("LoginController::tryAutoLogin - ready for autologin");
    // Timer and connection are removed before the event is sent, so a later timeout cannot start a
    // second login while the first is running.
    m_autologinTimer->stop();
    disconnect(m_autologinTimer, &QTimer::timeout, this, &LoginController::tryAutoLogin);
    if (m_services.application)
        m_services.application->closeAddSettingView();
    m_context.autologinEvent();
}

void LoginController::on_connectionStarted()
{
    qDebug("LoginController::on_connectionStarted");
    // Reloading resets the context and replaces the credentials in the model, which would disturb
    // a login that is already running.
    if (!m_process->isLoginInProgress())
        loadFromSettings();
}

// ---- biometric login and screens

void LoginController::tryBiometricLogin()
{
    qInfo("LoginController::tryBiometricLogin - ready for biometric login");
    if (!m_context.model().biometricLoginEnabled() || !m_biometricConfig) {
        qCritical("LoginController::tryBiometricLogin: biometric login not available. Current state: %s",
                  qUtf8Printable(m_context.currentStateName()));
        return;
    }
    // Storing an invalid date removes the lock: loadExpirationFromSettings() then finds nothing to
    // count down.
    settings()->setValue(LockExpirationKey, QDateTime(), true);
    // Availability is asked again right before the prompt, as it can change while the screen is
    // open. If it is gone, the context is sent to the lockout instead.
    if (m_biometricConfig->checkAvailability())
        m_biometricConfig->startAuthentication();
    else
        m_context.biometricLoginLockout();
}

// Reads the credentials from the store again, so the biometric login works with the saved user and
// password and not with what was typed in the meantime.
void LoginController::startBiometricLogin()
{
    qInfo("LoginController::startBiometricLogin: reload credentials");
    QString userName;
    QString password;
    loadCredentialsFromSettings(userName, password);
    m_context.presetStoredCredentials(userName, password);
    m_context.startBiometricLogin();
}

// Translates the result of the biometric prompt into an event for the context; what follows on the
// screen is decided there.
void LoginController::on_biometricAuthCompleted(BiometricAuthResult result)
{
    qInfo() << "LoginController::on_biometricAuthCompleted, result:" << BiometricAuth::ResultToString(result);
    switch (result) {
    case Success:
        m_context.biometricLoginSuccessful();
        break;
    // All three mean that the prompt ended without a verdict on the user, so they count as a
    // cancellation and not as a failed attempt.
    case UserCancel:
    case SystemCancel:
    case NotInteractive:
        m_context.biometricLoginCanceled();
        break;
    case UserFallback:
        m_context.biometricLoginFallback();
        break;
    case AppCancel:
        // Calls the context directly and not on_readyForLogin(), so cancelling from the
        // application does not arm the automatic login again.
        m_context.resetContext();
        m_context.readyForLogin();
        break;
    case BiometryLockout:
        m_context.biometricLoginLockout();
        break;
    // Every result without a case of its own counts as a failed biometric login.
    default:
        m_context.biometricLoginFailed();
        break;
    }
}

void LoginController::on_biometricAuthTimeout()
{
    qInfo("LoginController::on_biometricAuthTimeout");
    m_context.on_biometricAuthTimeout();
}

// Takes the same way as the login button, so unlocking by password follows the rules of a normal
// login.
void LoginController::on_unlockWithPassword()
{
    m_context.loginButtonPressed();
}

// Offers the biometric login again when a screen brings it back. It acts only if isAvailable()
// still says no while a new checkAvailability() says yes; a screen that changes nothing is
// ignored.
void LoginController::on_screenAdded()
{
    qInfo("LoginController::on_screenAdded");
    if (!m_biometricConfig || !m_context.model().biometricLoginEnabled() || m_biometricConfig->isAvailable() ||
        !m_biometricConfig->checkAvailability())
        return;
    // A running lock outlasts the change of screens: the call has already started the countdown,
    // so no prompt may follow.
    if (loadExpirationFromSettings()) {
        qInfo("LoginController::on_screenAdded: biometric login is locked");
        return;
    }
    qInfo("LoginController::on_screenAdded: turning on biometric login");
    m_context.screenAdded();
    startBiometricLogin();
}

// Mirrors on_screenAdded(): it goes on only if isAvailable() still says yes while a new check says
// no, which is the moment the biometric login is lost.
void LoginController::on_screenRemoved()
{
    qInfo("LoginController::on_screenRemoved");
    if (!m_biometricConfig || !m_context.model().biometricLoginEnabled() || !m_biometricConfig->isAvailable() ||
        m_biometricConfig->checkAvailability())
        return;
    qInfo("LoginController::on_screenRemoved: turning off biometric login");
    m_biometricConfig->authenticate();
    m_context.screenRemoved();
}
