/*
 * Sits between the login controller and the state objects of a login. Events such as
 * loginButtonPressed or loginFailed come in from the controller and go to whichever state is
 * current. Requests such as startLogin or send2FACode go the opposite way, from a state to the
 * host. Both directions share one LoginModel, so the controller stores data there first and raises
 * the event afterwards.
 */
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "ErrorCode.h"
#include "ILoginState.h"
#include "LoginModel.h"

class ILoginContextHost;
class ILoginView;

// Owns the model and the current login state; the only way by which events reach the states and the
// states reach the controller and the view. Every forward re-reads the current state, because a
// handler may have replaced it.
class LoginContext : public QObject
{
    Q_OBJECT
public:
    // The controller passes a newly created state and itself as host. The host is kept as a plain
    // pointer, so it has to outlive the context.
    LoginContext(ILoginState *initialState, ILoginContextHost *host);
    ~LoginContext() override;

    void transitionTo(ILoginState *next);
    void initialStateSetup();
    void resetContext();
    QString currentStateName() const;
    // Borrowed pointer: the context keeps ownership, and replacing the state destroys the old
    // object, so don't hold on to it across an event.
    ILoginState *currentState() { return m_state.get(); }
    LoginModel &model() { return m_model; }
    ILoginView *loginView();
    // Dereferences without a check, so the host must not be null.
    ILoginContextHost &host() { return *m_host; }

    void readyForLogin();
    void autologinEvent();
    void loginButtonPressed();
    void loggedIn();
    void connectionFailed();
    void unsupported2FA();
    void select2FARequired();
    void input2FARequired();
    void input2FAIncorrect(const QString &message);
    void biometricLoginSuccessful();
    void biometricLoginCanceled();
    void biometricLoginFallback();
    void biometricLoginLockout();
    void biometricLoginFailed();
    void startBiometricLogin();
    void biometricLoginCountdown(int seconds);
    void loginFailed(ErrorCode error);
    void presetStoredCredentials(const QString &user, const QString &password);
    void userNameChanged(const QString &text);
    void passwordChanged(const QString &text);
    void twoFACodeChanged(const QString &text);
    void dataInheritanceTriggered(int executionTime);
    void dataInheritanceConfirmed(bool stopped);
    void on_biometricAuthTimeout();
    void screenRemoved();
    void screenAdded();
    void activateBiometricLockout();
    bool autologinAllowed();
    bool debugDialogAllowed();

    void startLogin();
    void tryBiometricLogin();
    void saveToSettings();
    void send2FACode();
    void enableLoginMenu(bool enable);
    void allowDebugDialog(bool allow);
    bool isVersionCheckRunning();

private:
    void makeCurrent(ILoginState *next);

    std::unique_ptr<ILoginState> m_state;
    LoginModel m_model;
    ILoginContextHost *m_host;
};
