/*
 * Separates the steps that depend on the kind of login from the states that share them.
 * LoginContext picks the flow as a template argument of its Initial state, depending on whether
 * biometric login is enabled. Each call receives the context it acts on, and the screen calls also
 * receive the state on whose behalf they draw. The classes hold no data, so nothing is carried
 * from one call to the next.
 */
#pragma once

#include <QPointer>

class ILoginState;
class LoginContext;

// What differs between the password flow and the biometric flow: where a reset, a login or a second
// factor leads, and how the initial, in-progress and logged-in screens look.
class ILoginFlow
{
public:
    virtual ~ILoginFlow() = default;

    // The QPointer turns null once the context is destroyed, so an implementation can detect that.
    virtual void on_reset(QPointer<LoginContext> context) = 0;
    virtual void on_loggedIn(QPointer<LoginContext> context) = 0;
    virtual void readyForLogin(QPointer<LoginContext> context) = 0;
    virtual void on_input2FARequired(QPointer<LoginContext> context) = 0;
    virtual void on_select2FARequired(QPointer<LoginContext> context) = 0;
    // The state is borrowed for the call. A transition on the context destroys the current state,
    // so the reference must not be used after one.
    virtual void showLoggedInScreen(QPointer<LoginContext> context, ILoginState &state) = 0;
    virtual void showLoginInProgressScreen(QPointer<LoginContext> context, ILoginState &state) = 0;
    virtual void showInitialScreen(QPointer<LoginContext> context, ILoginState &state) = 0;
};

class PasswordLoginFlow : public ILoginFlow
{
public:
    void on_reset(QPointer<LoginContext> context) override;
    void on_loggedIn(QPointer<LoginContext> context) override;
    void readyForLogin(QPointer<LoginContext> context) override;
    void on_input2FARequired(QPointer<LoginContext> context) override;
    void on_select2FARequired(QPointer<LoginContext> context) override;
    void showLoggedInScreen(QPointer<LoginContext> context, ILoginState &state) override;
    void showLoginInProgressScreen(QPointer<LoginContext> context, ILoginState &state) override;
    void showInitialScreen(QPointer<LoginContext> context, ILoginState &state) override;
};

// Used when the model reports biometric login as enabled, even if an empty password has put it
// into lockout.
class BiometricLoginFlow : public ILoginFlow
{
public:
    void on_reset(QPointer<LoginContext> context) override;
    void on_loggedIn(QPointer<LoginContext> context) override;
    void readyForLogin(QPointer<LoginContext> context) override;
    void on_input2FARequired(QPointer<LoginContext> context) override;
    void on_select2FARequired(QPointer<LoginContext> context) override;
    void showLoggedInScreen(QPointer<LoginContext> context, ILoginState &state) override;
    void showLoginInProgressScreen(QPointer<LoginContext> context, ILoginState &state) override;
    void showInitialScreen(QPointer<LoginContext> context, ILoginState &state) override;
};
