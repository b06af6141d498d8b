#pragma once

#include <QString>

#include "TwoFactorMethod.h"

class IBiometricConfig;

// What the login screens show and what the user typed, with the flags that decide whether an automatic
// login may run and whether the biometric login may be offered.
class LoginModel
{
public:
    LoginModel();

    // The setting is on, no failed attempt counted, no manual logout, credentials known, no inheritance.
    bool autologin() const;
    void setAutologin(bool on);
    // Switched on and the typed user is the biometric user.
    bool biometricLoginEnabled() const;
    bool hasCredentials() const;
    // Overwrites the password before it is emptied.
    void clearPassword();
    void clearOnCancel();
    void clear();
    void setFromBiometricConfig(bool available, IBiometricConfig &config);
    void updateBiometricLockout(IBiometricConfig &config, const QString &serverId);

    QString userName;
    QString password;
    QString twoFactorReference;
    QString twoFactorCode;
    QString message;
    QString biometricUser;
    TwoFactorMethods twoFactorMethods;
    bool autologinFlag = false;
    bool rememberUsername = false;
    bool rememberPassword = false;
    bool manualLogout = false;
    bool biometricEnabled = false;
    bool biometricLockout = false;
    bool biometricUnavailable = false;
    bool inheritanceInProgress = false;
    int errors = 0;
};
