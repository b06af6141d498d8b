/*
 * Holds the state shared by the login screens and the controller and answers whether an automatic
 * or a biometric login is possible. The controller fills it from the biometric configuration, the
 * settings and the credential store, and the answers are computed anew from the fields on each
 * call. Three levels of clearing exist: the password alone, the two-factor data with the error
 * count, and the whole attempt.
 */
#include "LoginModel.h"

#include <QDebug>

#include "IBiometricConfig.h"

namespace {
const char *yesNo(bool value)
{
    return value ? "yes" : "no";
}
const char *onOff(bool value)
{
    return value ? "on" : "off";
}
} // namespace

LoginModel::LoginModel()
{
    qDebug("LoginModel: clear in constructor");
    clear();
}

bool LoginModel::autologin() const
{
    const bool credentials = hasCredentials();
    qInfo("LoginModel::autologin: autologin: %s, errors: %d, manual logout: %s, credentials: %s, inheritance in "
          "progress:%s",
          onOff(autologinFlag), errors, yesNo(manualLogout), yesNo(credentials), yesNo(inheritanceInProgress));
    // All five conditions must hold; one counted error is enough to stop the automatic login until
    // errors is reset.
    return autologinFlag && errors == 0 && !manualLogout && credentials && !inheritanceInProgress;
}

void LoginModel::setAutologin(bool on)
{
    autologinFlag = on;
    qInfo("LoginModel::setAutologin %s", onOff(on));
}

bool LoginModel::biometricLoginEnabled() const
{
    // The biometric login belongs to one user, so typing another name turns the answer to false
    // without changing the stored flag.
    const bool enabled = biometricEnabled && userName == biometricUser;
    qDebug("LoginModel::biometricLoginEnabled: enabled=%s, username=%s, biouser=%s", yesNo(enabled),
           qUtf8Printable(userName), qUtf8Printable(biometricUser));
    return enabled;
}

bool LoginModel::hasCredentials() const
{
    return !userName.isEmpty() && !password.isEmpty();
}

void LoginModel::clearPassword()
{
    // Overwrite in place so the characters do not linger in the string's buffer.
    password.fill(QLatin1Char('0'));
    password.clear();
}

// Keeps user name and password, so a cancelled attempt can be repeated without typing them again.
void LoginModel::clearOnCancel()
{
    qDebug("LoginModel::clear on cancel");
    twoFactorReference.clear();
    twoFactorCode.clear();
    errors = 0;
}

// Ends an attempt but keeps the settings: the autologin, remember and biometricEnabled flags as
// well as manualLogout survive.
void LoginModel::clear()
{
    qDebug("LoginModel::clear");
    userName.clear();
    clearPassword();
    clearOnCancel();
    biometricLockout = false;
    message = QString();
}

void LoginModel::setFromBiometricConfig(bool available, IBiometricConfig &config)
{
    biometricUser = config.username();
    biometricEnabled = config.biometricLoginEnabled();
    rememberUsername = config.saveUsername();
    rememberPassword = config.savePassword();
    // Stored inverted, so the default false means available.
    biometricUnavailable = !available;
}

void LoginModel::updateBiometricLockout(IBiometricConfig &config, const QString &serverId)
{
    biometricLockout = !config.isEnabled(userName, serverId);
}
