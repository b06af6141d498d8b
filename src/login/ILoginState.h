/*
 * Defines the events that the login screen's current state must answer. LoginContext stores new
 * input in its model first and then forwards the event, so a handler reads current values there.
 * Handlers can replace the state through the context, which ends this object's life.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "ErrorCode.h"

class LoginContext;

// One state of the login screen. Created for one visit and owned by the context; a handler that moves
// to another state does so as its last step, because the move destroys it.
class ILoginState : public QObject
{
public:
    ~ILoginState() override = default;

    // Called before init(), which may therefore use the context. The context's very first state
    // gets this call but no init().
    virtual void setContext(QPointer<LoginContext> context) = 0;
    virtual void loggedIn() = 0;
    virtual void reset() = 0;
    virtual void readyForLogin() = 0;
    virtual void unsupported2FA() = 0;
    virtual void init() = 0;
    virtual void loginButtonPressed() = 0;
    virtual void autologinEvent() = 0;
    virtual void startBiometricLogin() = 0;
    virtual void biometricLoginSuccessful() = 0;
    virtual void biometricLoginCanceled() = 0;
    virtual void biometricLoginFallback() = 0;
    virtual void biometricLoginLockout() = 0;
    virtual void biometricLoginFailed() = 0;
    virtual void biometricLoginCountdown(int seconds) = 0;
    virtual void select2FARequired() = 0;
    virtual void input2FARequired() = 0;
    virtual void input2FAIncorrect(QString message) = 0;
    // LoginContext switches to the user name and password state before it forwards this, so the
    // state that was active during the failure does not receive it.
    virtual void loginFailed(ErrorCode error) = 0;
    virtual void connectionFailed() = 0;
    virtual void inputChanged() = 0;
    virtual bool autologinAllowed() = 0;
    virtual QString name() const = 0;
    // The model's lockout flag is already cleared when this arrives.
    virtual void biometricLockoutReleased() = 0;
    virtual void dataInheritanceTriggered(int executionTime) = 0;
    virtual void dataInheritanceConfirmed(bool stopped) = 0;
    virtual void showUsernamePasswordScreen(bool loginButton, int biometricButton, bool spinner, bool inputsEnabled,
                                            int step, int status, const QString &message) = 0;
    virtual void showBiometricScreen(bool spinner, int step, int status, bool countdown, int seconds) = 0;
    virtual void checklistStepStarted(bool loginButton, bool spinner, int step) = 0;
    virtual void checklistStepFailed(bool loginButton, bool spinner, int step) = 0;
    virtual bool debugDialogAllowed() = 0;
};
