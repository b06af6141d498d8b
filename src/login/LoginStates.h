/*
 * Models a login as state objects, with the password and biometric variants sharing code through a
 * Flow template parameter. Events arrive as virtual calls: a state handles one itself, hands it
 * with its context to the flow, which picks the move, or falls back to the logging default in
 * LoginStateBase. The context has to be set before events are delivered, because shared helpers
 * dereference it. An empty override differs from a missing one: it drops the event without a log
 * line.
 */
#pragma once

#include <QPointer>
#include <QString>

#include "ILoginChecklistView.h"
#include "ILoginDualView.h"
#include "ILoginFlow.h"
#include "ILoginState.h"

class LoginContext;
class LoginModel;
class ILoginView;

// The defaults every state shares, parameterised by the flow that decides the flow-dependent moves and
// screens. A state without its own handler for an event logs "not implemented!" and changes nothing.
class LoginStateBase : public ILoginState
{
public:
    explicit LoginStateBase(const QString &stateName) : m_name(stateName) {}

    // Stores a guarded pointer and takes no ownership; it turns null by itself when the context is
    // destroyed.
    void setContext(QPointer<LoginContext> context) override { m_context = context; }
    QString name() const override { return m_name; }
    bool autologinAllowed() override;
    bool debugDialogAllowed() override { return true; }

    void startBiometricLogin() override { notImplemented("startBiometricLogin"); }
    void biometricLoginSuccessful() override { notImplemented("biometricLoginSuccessful"); }
    void biometricLoginCanceled() override { notImplemented("biometricLoginCanceled"); }
    void biometricLoginFallback() override { notImplemented("biometricLoginFallback"); }
    void biometricLoginLockout() override { notImplemented("biometricLoginLockout"); }
    void biometricLoginFailed() override { notImplemented("biometricLoginFailed"); }
    void biometricLoginCountdown(int) override { notImplemented("biometricLoginCountdown"); }
    void select2FARequired() override { notImplemented("select2FARequired"); }
    void input2FARequired() override { notImplemented("input2FARequired"); }
    void input2FAIncorrect(QString) override { notImplemented("input2FAIncorrect"); }
    void loginFailed(ErrorCode) override { notImplemented("loginFailed"); }
    void inputChanged() override { notImplemented("inputChanged"); }
    // Dispatches virtually, so the result depends on the state's own startBiometricLogin().
    // BiometricLoginCountdown runs its override, while BiometricLogin has none and ends in a log
    // line that names startBiometricLogin, not the lockout event.
    void biometricLockoutReleased() override { startBiometricLogin(); }
    void dataInheritanceTriggered(int) override { notImplemented("dataInheritanceTriggered"); }
    void dataInheritanceConfirmed(bool) override { notImplemented("dataInheritanceConfirmed"); }
    void loginButtonPressed() override;
    void autologinEvent() override;

    // Several neighbouring parameters are bool or int and convert into each other silently, so
    // arguments in the wrong order still compile. Check each call against this order when changing
    // it.
    void showUsernamePasswordScreen(bool loginButton, int biometricButton, bool spinner, bool inputsEnabled, int step,
                                    int status, const QString &message) override;
    void showBiometricScreen(bool spinner, int step, int status, bool countdown, int seconds) override;
    void checklistStepStarted(bool loginButton, bool spinner, int step) override;
    void checklistStepFailed(bool loginButton, bool spinner, int step) override;

protected:
    void notImplemented(const char *event) const;
    void setLoginEnabled(bool enabled);
    // Hands this state's answer to the debug-dialog access of the application.
    void applyDebugAccess();
    // Dereferences without a null check: call it only after setContext() and while the context is
    // alive.
    LoginContext &context() { return *m_context; }
    LoginModel &model();
    // Null while no view is attached.
    ILoginView *view();
    // The biometric button of the credentials page in the password flow.
    ILoginDualView::BIOMETRIC_BUTTON_STATE passwordFlowBiometricButton();

    // Protected rather than private because the derived templates pass it on to their flow's
    // functions.
    QPointer<LoginContext> m_context;

private:
    const QString m_name;
};

// Joins the shared defaults with one flow. Reset and readiness go straight to the flow, so a state
// inherits the right move for its flow without knowing the target; a state that must stay put has
// to override the handler.
template <typename Flow> class LoginState : public LoginStateBase, public Flow
{
public:
    using LoginStateBase::LoginStateBase;

    void loggedIn() override;
    void reset() override { Flow::on_reset(this->m_context); }
    // The Flow:: qualifier is required: this class's own readyForLogin() hides the flow's function
    // that takes a context.
    void readyForLogin() override { Flow::readyForLogin(this->m_context); }
    void unsupported2FA() override;
    void connectionFailed() override;
};

template <typename Flow> class Initial : public LoginState<Flow>
{
public:
    Initial() : LoginState<Flow>(StateName) {}
    static const QString StateName;

    void init() override;
    // Replaces the shared decision with a fixed refusal, so autologin is never allowed while this
    // state is current.
    bool autologinAllowed() override { return false; }
    void startBiometricLogin() override;
    void biometricLoginCountdown(int seconds) override;
    // Changed input runs the entry code again, so init() has to tolerate repeated calls on the
    // same object.
    void inputChanged() override { init(); }
};

// Of the states declared here, this one alone has its own loginFailed(). A failure delivered to
// another state ends in the logging default and leaves that state in place.
class UsernamePasswordAuthentication : public LoginState<PasswordLoginFlow>
{
public:
    UsernamePasswordAuthentication() : LoginState(StateName) {}
    static const QString StateName;

    void init() override;
    void loginButtonPressed() override;
    void inputChanged() override;
    void startBiometricLogin() override;
    void biometricLoginCountdown(int seconds) override;
    // The end of a lockout only runs init() again here; the inherited default would start a
    // biometric login instead.
    void biometricLockoutReleased() override { init(); }
    void loginFailed(ErrorCode error) override;

private:
    ILoginDualView::BIOMETRIC_BUTTON_STATE biometricButton();
};

// Handles the outcomes of a biometric prompt: success, cancel, fallback, lockout and failure. It
// does not override inputChanged(), so such an event is logged here, whereas the derived countdown
// ignores it silently.
class BiometricLogin : public LoginState<BiometricLoginFlow>
{
public:
    BiometricLogin() : LoginState(StateName) {}
    static const QString StateName;

    void init() override;
    bool debugDialogAllowed() override { return false; }
    void loginButtonPressed() override;
    void biometricLoginCanceled() override;
    void biometricLoginSuccessful() override;
    void biometricLoginFallback() override;
    void biometricLoginLockout() override;
    void biometricLoginFailed() override;

protected:
    // Lets a derived state reuse these handlers under its own name; the public constructor would
    // report this class's StateName.
    explicit BiometricLogin(const QString &stateName) : LoginState(stateName) {}
};

// Inherits the handlers for cancel, success, fallback, lockout and failure from BiometricLogin, so
// a change there also applies during a countdown. The refusal of the debug dialog is inherited
// too.
class BiometricLoginCountdown : public BiometricLogin
{
public:
    explicit BiometricLoginCountdown(int seconds) : BiometricLogin(StateName), m_seconds(seconds) {}
    static const QString StateName;

    void init() override;
    void biometricLoginCountdown(int seconds) override;
    void startBiometricLogin() override;
    void loginButtonPressed() override;
    // Suppresses the flow's move for this event, so a readiness signal that arrives during the
    // countdown cannot end it early.
    void readyForLogin() override {}
    void inputChanged() override {}
    int seconds() const { return m_seconds; }

private:
    // Fixed for the object's lifetime: a state built with 5 reports 5 until it is destroyed, and
    // showing 4 takes a new object.
    const int m_seconds;
};

class LoginPasswordDialog : public LoginState<PasswordLoginFlow>
{
public:
    LoginPasswordDialog() : LoginState(StateName) {}
    static const QString StateName;

    void init() override;
    bool debugDialogAllowed() override { return false; }
    void loginButtonPressed() override;
};

// Further authentication steps are requested from here, and the flow chooses the state that
// follows, so both flows share this class.
template <typename Flow> class LoginInProgress : public LoginState<Flow>
{
public:
    LoginInProgress() : LoginState<Flow>(StateName) {}
    static const QString StateName;

    void init() override;
    bool debugDialogAllowed() override { return false; }
    void autologinEvent() override;
    // Written with this-> because the base class depends on Flow; without it the compiler would
    // not look up m_context there.
    void select2FARequired() override { Flow::on_select2FARequired(this->m_context); }
    void input2FARequired() override { Flow::on_input2FARequired(this->m_context); }
    void dataInheritanceTriggered(int executionTime) override;
    void inputChanged() override {}
};

template <typename Flow> class LoggedIn : public LoginState<Flow>
{
public:
    LoggedIn() : LoginState<Flow>(StateName) {}
    static const QString StateName;

    void init() override;
    // A cancel that arrives once this state is current has no effect and leaves no log line.
    void biometricLoginCanceled() override {}
};

template <typename Flow> class Select2FA : public LoginState<Flow>
{
public:
    Select2FA() : LoginState<Flow>(StateName) {}
    static const QString StateName;

    void init() override;
    bool debugDialogAllowed() override { return false; }
    void input2FARequired() override;
};

// Overrides both input2FARequired() and input2FAIncorrect(), so a repeated request or a rejected
// code is handled within this state's own code instead of reaching the logging default.
template <typename Flow> class Enter2FACode : public LoginState<Flow>
{
public:
    Enter2FACode() : LoginState<Flow>(StateName) {}
    static const QString StateName;

    void init() override;
    bool debugDialogAllowed() override { return false; }
    void loginButtonPressed() override;
    void input2FARequired() override;
    void input2FAIncorrect(QString message) override;
    void dataInheritanceTriggered(int executionTime) override;
    void inputChanged() override {}
};

// Carries the execution time it was created with, so the value lives exactly as long as the state.
// It does not override dataInheritanceTriggered(), so a second trigger is only logged and the
// first value stays.
template <typename Flow> class DataInheritanceTriggered : public LoginState<Flow>
{
public:
    explicit DataInheritanceTriggered(int executionTime) : LoginState<Flow>(StateName), m_executionTime(executionTime)
    {
    }
    static const QString StateName;

    void init() override;
    void dataInheritanceConfirmed(bool stopped) override;
    int executionTime() const { return m_executionTime; }

private:
    const int m_executionTime;
};

template <typename Flow> class Unsupported2FAMethod : public LoginState<Flow>
{
public:
    Unsupported2FAMethod() : LoginState<Flow>(StateName) {}
    static const QString StateName;

    void init() override;
    bool debugDialogAllowed() override { return false; }
    // Blocks the inherited loggedIn() handling, so a success reported in this state does not move
    // the login on.
    void loggedIn() override {}
};

// The flow templates are instantiated for both flows in LoginStates.cpp.
extern template class LoginState<PasswordLoginFlow>;
// These declarations stop other source files from instantiating the templates implicitly. A new
// state template, or a third flow, needs its explicit instantiation in LoginStates.cpp as well, or
// linking fails for members defined only there.
extern template class LoginState<BiometricLoginFlow>;
extern template class Initial<PasswordLoginFlow>;
extern template class Initial<BiometricLoginFlow>;
extern template class LoginInProgress<PasswordLoginFlow>;
extern template class LoginInProgress<BiometricLoginFlow>;
extern template class LoggedIn<PasswordLoginFlow>;
extern template class LoggedIn<BiometricLoginFlow>;
extern template class Select2FA<PasswordLoginFlow>;
extern template class Select2FA<BiometricLoginFlow>;
extern template class Enter2FACode<PasswordLoginFlow>;
extern template class Enter2FACode<BiometricLoginFlow>;
extern template class DataInheritanceTriggered<PasswordLoginFlow>;
extern template class DataInheritanceTriggered<BiometricLoginFlow>;
extern template class Unsupported2FAMethod<PasswordLoginFlow>;
extern template class Unsupported2FAMethod<BiometricLoginFlow>;
