#pragma once

#include <QObject>
#include <QString>

#include "BiometricAuthResult.h"

// The remember options of the login screen, the biometric login's account and on/off switch, and the
// entry to the biometric authentication.
class IBiometricConfig : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IBiometricConfig() override = default;

    // Returns the save-password choice from before the call.
    virtual bool setEnabled(bool on) = 0;
    virtual void setSaveUsername(bool value) = 0;
    virtual void setSavePassword(bool value) = 0;
    virtual void setSavedUsername(const QString &value) = 0;
    virtual const QString &username() const = 0;
    virtual bool biometricLoginEnabled() const = 0;
    virtual bool saveUsername() const = 0;
    virtual bool savePassword() const = 0;
    virtual void storeToQSettings() = 0;
    virtual void loadFromQSettings() = 0;
    virtual void startAuthentication() = 0;

    // Asks the platform again (blocking) and keeps the answer.
    virtual bool checkAvailability() = 0;
    // The answer of the last checkAvailability.
    virtual bool isAvailable() const = 0;
    // The biometric login is usable for this account on this server, with its password stored.
    virtual bool isEnabled(const QString &accountName, const QString &serverId) = 0;
    virtual const QString &savedUsername() const = 0;
    // Ends a pending authentication; starts nothing.
    virtual void authenticate() = 0;

signals:
    void biometricAuthStarted();
    void biometricAuthCompleted(BiometricAuthResult result);
    void biometricSettingToggled();
};
