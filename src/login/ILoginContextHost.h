#pragma once

class IAppConfig;
class IClock;
class ILoginView;
class QString;

// What the login states ask of the login controller through the context.
class ILoginContextHost
{
public:
    virtual ~ILoginContextHost() = default;

    virtual void startLogin() = 0;
    virtual void tryBiometricLogin() = 0;
    virtual void saveToSettings() = 0;
    virtual void send2FACode() = 0;
    virtual void emitEnableLoginMenu(bool enable) = 0;
    virtual void allowDebugDialog(bool allow) = 0;
    virtual bool isVersionCheckRunning() = 0;
    virtual void updateBiometricLockout() = 0;
    // Null before the view is attached.
    virtual ILoginView *loginView() = 0;
    // The settings that keep the lock expiration, and the clock it is measured by.
    virtual IAppConfig *settings() = 0;
    virtual const IClock &clock() = 0;
    // The password dialog of the biometric flow; true and the password when the user confirmed.
    virtual bool askUnlockPassword(QString &password) = 0;
};
