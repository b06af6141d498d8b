/*
 * Runs the login screen's state machine: it owns the current state and the model, and forwards
 * each event to that state. Input events update the model before the state hears of them, so
 * handlers see the new values. States reach the controller through the small forwarding calls at
 * the end, which do nothing or return a neutral value when there is no host. A transition destroys
 * the old state at once, so code must not rely on it afterwards.
 */
#include "LoginContext.h"

#include <QDebug>

#include "ILoginContextHost.h"
#include "LoginStates.h"

// Takes over the initial state, which must not be null. Its init() is not run here, so nothing is
// drawn until initialStateSetup() or another transition.
LoginContext::LoginContext(ILoginState *initialState, ILoginContextHost *host) : m_state(initialState), m_host(host)
{
    m_state->setContext(this);
}

LoginContext::~LoginContext() = default;

void LoginContext::makeCurrent(ILoginState *next)
{
    // The previous state goes now, even when one of its handlers asked for the move.
    m_state.reset(next);
    // The context must be set before init() uses it. Nothing may follow init(), since it can
    // itself cause a transition that deletes next.
    next->setContext(this);
    next->init();
}

void LoginContext::transitionTo(ILoginState *next)
{
    qDebug("LoginContext::transitionTo: %s", qUtf8Printable(next->name()));
    makeCurrent(next);
}

void LoginContext::initialStateSetup()
{
    qDebug("LoginContext::initialStateSetup");
    ILoginState *next = nullptr;
    if (m_model.biometricLoginEnabled()) {
        if (m_model.password.isEmpty()) {
            qWarning("LoginContext::initialStateSetup: password empty - activate lockout");
            // Without a password there is nothing to log in with after a biometric success, so the
            // lockout is set before the new state's init() reads the model.
            m_model.biometricLockout = true;
        }
        next = new Initial<BiometricLoginFlow>;
    } else {
        next = new Initial<PasswordLoginFlow>;
    }
    makeCurrent(next);
}

void LoginContext::resetContext()
{
    qDebug("LoginContext::resetContext");
    initialStateSetup();
    // Goes to the state just created, or to the one its init() moved on to, not to the state
    // before the call.
    m_state->reset();
}

QString LoginContext::currentStateName() const
{
    return m_state->name();
}

ILoginView *LoginContext::loginView()
{
    return m_host ? m_host->loginView() : nullptr;
}

void LoginContext::readyForLogin()
{
    // The handler may replace m_state and so destroy itself; like the other forwarders, this one
    // touches nothing afterwards.
    m_state->readyForLogin();
}

void LoginContext::autologinEvent()
{
    m_state->autologinEvent();
}

void LoginContext::loginButtonPressed()
{
    m_state->loginButtonPressed();
}

void LoginContext::loggedIn()
{
    m_state->loggedIn();
}

void LoginContext::connectionFailed()
{
    m_state->connectionFailed();
}

void LoginContext::unsupported2FA()
{
    m_state->unsupported2FA();
}

void LoginContext::select2FARequired()
{
    m_state->select2FARequired();
}

void LoginContext::input2FARequired()
{
    m_state->input2FARequired();
}

void LoginContext::input2FAIncorrect(const QString &message)
{
    m_state->input2FAIncorrect(message);
}

void LoginContext::biometricLoginSuccessful()
{
    m_state->biometricLoginSuccessful();
}

void LoginContext::biometricLoginCanceled()
{
    m_state->biometricLoginCanceled();
}

void LoginContext::biometricLoginFallback()
{
    m_state->biometricLoginFallback();
}

void LoginContext::biometricLoginLockout()
{
    m_state->biometricLoginLockout();
}

void LoginContext::biometricLoginFailed()
{
    m_state->biometricLoginFailed();
}

void LoginContext::startBiometricLogin()
{
    // Only logs the lockout; the request still reaches the state, which decides what to do.
    if (m_model.biometricLockout)
        qWarning("LoginContext::startBiometricLogin: Lockout, current state: %s", qUtf8Printable(m_state->name()));
    m_state->startBiometricLogin();
}

void LoginContext::biometricLoginCountdown(int seconds)
{
    qInfo("LoginContext::biometricLoginCountdown, current state: %s", qUtf8Printable(m_state->name()));
    m_state->biometricLoginCountdown(seconds);
}

void LoginContext::loginFailed(ErrorCode error)
{
    // The switch comes first so that a failure is handled the same way from whichever state it
    // occurs in.
    transitionTo(new UsernamePasswordAuthentication);
    m_state->loginFailed(error);
}

void LoginContext::presetStoredCredentials(const QString &user, const QString &password)
{
    qDebug("LoginContext::presetStoredCredentials");
    // Writes both fields directly, so the state is notified once, with the pair complete.
    m_model.userName = user;
    m_model.password = password;
    m_state->inputChanged();
}

void LoginContext::userNameChanged(const QString &text)
{
    // The old name must be compared before it is overwritten below.
    const bool oldNonEmpty = !m_model.userName.isEmpty();
    const bool oldIsBiometric = m_model.userName == m_model.biometricUser;
    const bool newIsBiometric = text == m_model.biometricUser;
    m_model.userName = text;
    // Only changes to or from an empty name or the biometric user matter. With biometric user
    // "user1", "us" to "use" stops here, while "user" to "user1", "user1" to "user" and "u" to ""
    // go on.
    if (oldNonEmpty && !text.isEmpty() && !oldIsBiometric && !newIsBiometric)
        return;
    // The lockout is updated before the state reacts, so that inputChanged() works with the flag
    // for the new name.
    if (m_host)
        m_host->updateBiometricLockout();
    m_state->inputChanged();
}

void LoginContext::passwordChanged(const QString &text)
{
    // Only the step between empty and filled matters: "" to "a" and "ab" to "" notify, "a" to "ab"
    // does not. The old value must be tested before the assignment.
    const bool notify = m_model.password.isEmpty() || text.isEmpty();
    m_model.password = text;
    if (notify)
        m_state->inputChanged();
}

void LoginContext::twoFACodeChanged(const QString &text)
{
    m_model.twoFactorCode = text;
    // Unlike the user name and password, every change of the code is reported.
    m_state->inputChanged();
}

void LoginContext::dataInheritanceTriggered(int executionTime)
{
    qDebug("LoginContext::dataInheritanceTriggered");
    m_state->dataInheritanceTriggered(executionTime);
}

void LoginContext::dataInheritanceConfirmed(bool stopped)
{
    qDebug("LoginContext::dataInheritanceConfirmed");
    m_state->dataInheritanceConfirmed(stopped);
}

void LoginContext::on_biometricAuthTimeout()
{
    qInfo("LoginContext::on_biometricAuthTimeout: turn biometric lockout off");
    m_model.biometricLockout = false;
    m_state->biometricLockoutReleased();
}

void LoginContext::screenRemoved()
{
    // Remembers that the screen caused the outage, which screenAdded() checks. The state is told
    // of a lockout although the lockout flag itself stays as it was.
    m_model.biometricUnavailable = true;
    m_model.message = QString();
    m_state->biometricLoginLockout();
}

void LoginContext::screenAdded()
{
    // Without a preceding removal, an additional screen must not lift a lockout that has another
    // cause.
    if (!m_model.biometricUnavailable)
        return;
    m_model.biometricUnavailable = false;
    m_model.biometricLockout = false;
}

void LoginContext::activateBiometricLockout()
{
    // Sets the flag only; the current state is not notified.
    m_model.biometricLockout = true;
}

bool LoginContext::autologinAllowed()
{
    return m_state->autologinAllowed();
}

bool LoginContext::debugDialogAllowed()
{
    return m_state->debugDialogAllowed();
}

void LoginContext::startLogin()
{
    if (m_host)
        m_host->startLogin();
}

void LoginContext::tryBiometricLogin()
{
    if (m_host)
        m_host->tryBiometricLogin();
}

void LoginContext::saveToSettings()
{
    if (m_host)
        m_host->saveToSettings();
}

void LoginContext::send2FACode()
{
    if (m_host)
        m_host->send2FACode();
}

void LoginContext::enableLoginMenu(bool enable)
{
    if (m_host)
        m_host->emitEnableLoginMenu(enable);
}

void LoginContext::allowDebugDialog(bool allow)
{
    if (m_host)
        m_host->allowDebugDialog(allow);
}

bool LoginContext::isVersionCheckRunning()
{
    return m_host && m_host->isVersionCheckRunning();
}
