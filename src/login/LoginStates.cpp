/*
 * Runs the login as a state machine: an event either updates the model and the view or hands a new
 * state to the context's transitionTo(), and init() holds a state's entry work. The usual path
 * goes from Initial through the password page or the biometric prompt to LoginInProgress, then
 * through the second-factor states if they are asked for, and ends in LoggedIn. Steps common to
 * both ways of logging in are templates, and their Flow parameter picks the screens and successors
 * that differ. LoginModel carries the password, message, second-factor code and lockout flag
 * between states, so it must be filled or cleared before a transition. A state may be gone once
 * control has left it, so its members must not be used after a transition.
 */
#include "LoginStates.h"

#include <QDateTime>
#include <QDebug>

#include "IAppConfig.h"
#include "IClock.h"
#include "ILoginContextHost.h"
#include "ILoginView.h"
#include "LoginContext.h"
#include "LoginModel.h"

namespace {
// Returns string literals, so the pointer stays valid for the printf-style log calls that take it.
const char *yesNo(bool value)
{
    return value ? "yes" : "no";
}

const QString LockExpirationKey = QStringLiteral("login/lockExpiration");
// A failed biometric attempt locks the biometric login for this long.
const int BiometricLockSeconds = 120;

using Step = ILoginChecklistView::CHECK_STEP;
using Status = ILoginChecklistView::CHECK_STATUS;
using Button = ILoginDualView::BIOMETRIC_BUTTON_STATE;

// Stores an absolute end time, not a remaining duration. BiometricLogin::biometricLoginFailed()
// writes now plus the lock time, and LoggedIn::init() overwrites it with a null QDateTime.
void storeLockExpiration(LoginContext &context, const QDateTime &expiration)
{
    context.host().settings()->setValue(LockExpirationKey, expiration, true);
}
} // namespace

// Both flows give a template state the same text, so Initial<PasswordLoginFlow> and
// Initial<BiometricLoginFlow> cannot be told apart by name in the log.
template <typename Flow> const QString Initial<Flow>::StateName = QStringLiteral("Initial");
const QString UsernamePasswordAuthentication::StateName = QStringLiteral("UsernamePasswordAuthentication");
const QString BiometricLogin::StateName = QStringLiteral("BiometricLogin");
const QString BiometricLoginCountdown::StateName = QStringLiteral("BiometricLoginCountdown");
const QString LoginPasswordDialog::StateName = QStringLiteral("LoginPasswordDialog");
template <typename Flow> const QString LoginInProgress<Flow>::StateName = QStringLiteral("LoginInProgress");
template <typename Flow> const QString LoggedIn<Flow>::StateName = QStringLiteral("LoggedIn");
template <typename Flow> const QString Select2FA<Flow>::StateName = QStringLiteral("Select2FA");
template <typename Flow> const QString Enter2FACode<Flow>::StateName = QStringLiteral("Enter2FACode");
template <typename Flow>
const QString DataInheritanceTriggered<Flow>::StateName = QStringLiteral("DataInheritanceTriggered");
template <typename Flow> const QString Unsupported2FAMethod<Flow>::StateName = QStringLiteral("Unsupported2FAMethod");

// ---- shared defaults

bool LoginStateBase::autologinAllowed()
{
    return model().autologin();
}

// Default for states without their own handling of the button: the login starts in the password
// flow, even when the current state belongs to the biometric one. States that use the button for
// something else, such as Enter2FACode, override it.
void LoginStateBase::loginButtonPressed()
{
    qDebug("DefaultLoginStateImplementation::loginButtonPressed");
    context().transitionTo(new LoginInProgress<PasswordLoginFlow>);
}

void LoginStateBase::autologinEvent()
{
    qDebug("DefaultLoginStateImplementation::autologinEvent");
    context().transitionTo(new LoginInProgress<PasswordLoginFlow>);
}

// Only logs the event with the state's name; the state stays as it is and the event is dropped.
void LoginStateBase::notImplemented(const char *event) const
{
    qWarning("%s::%s: not implemented!", qUtf8Printable(m_name), event);
}

// Requires a living context, as the pointer is not checked here. view() below does check it, so a
// null view covers both a missing context and a context without a view.
LoginModel &LoginStateBase::model()
{
    return m_context->model();
}

ILoginView *LoginStateBase::view()
{
    return m_context ? m_context->loginView() : nullptr;
}

// Hands the context this state's own answer; the init() methods call it so that the permission
// follows the state.
void LoginStateBase::applyDebugAccess()
{
    context().allowDebugDialog(debugDialogAllowed());
}

// The password flow shows the biometric button greyed out or not at all, never clickable.
// UsernamePasswordAuthentication::biometricButton() is the variant that can return VISIBLE.
ILoginDualView::BIOMETRIC_BUTTON_STATE LoginStateBase::passwordFlowBiometricButton()
{
    return model().biometricLoginEnabled() ? ILoginDualView::DISABLED : ILoginDualView::INVISIBLE;
}

// Switches the login button and the login menu together; without a view neither is touched. A
// caller that wants them to differ must set the menu afterwards, as LoggedIn::init() does.
void LoginStateBase::setLoginEnabled(bool enabled)
{
    if (ILoginView *loginView = view()) {
        loginView->setLoginButtonEnabled(enabled);
        context().enableLoginMenu(enabled);
    }
}

// Draws the whole password page from the model. The integers are cast unchecked to the view's
// enums, so pass only CHECK_STEP, CHECK_STATUS and BIOMETRIC_BUTTON_STATE values. Without a view
// nothing happens.
void LoginStateBase::showUsernamePasswordScreen(bool loginButton, int biometricButton, bool spinner, bool inputsEnabled,
                                                int step, int status, const QString &message)
{
    ILoginView *loginView = view();
    if (!loginView)
        return;
    qInfo("LoginState::showUsernamePasswordScreen: state=%s, loginButton=%s, biometricLoginEnabled=%s, "
          "bioButtonState=%d, message=%s",
          qUtf8Printable(name()), yesNo(loginButton), yesNo(model().biometricLoginEnabled()), biometricButton,
          qUtf8Printable(message));
    setLoginEnabled(loginButton);
    loginView->showSpinner(spinner);
    loginView->setCheckStatus(Step(step), Status(status));
    loginView->showUsernamePassswordScreen(model(), inputsEnabled, Button(biometricButton));
    // A non-empty message fails the step whatever status was passed. With CONNECTION, DONE and a
    // message left in the model, the step is first set to DONE and then failed with that text, so
    // this has to come after setCheckStatus().
    if (!message.isEmpty())
        loginView->failCheckStep(Step(step), message);
}

// The password login button and menu are switched off on this page. Callers without a countdown
// pass false and -1 for the seconds.
void LoginStateBase::showBiometricScreen(bool spinner, int step, int status, bool countdown, int seconds)
{
    qInfo("Show biometric authentication screen from %s", qUtf8Printable(name()));
    ILoginView *loginView = view();
    if (!loginView)
        return;
    setLoginEnabled(false);
    loginView->showSpinner(spinner);
    loginView->setCheckStatus(Step(step), Status(status));
    loginView->showBiometricPage(model(), countdown, seconds);
}

// Touches only the button, the spinner and the checklist; the page on display stays, so callers
// show their own page separately.
void LoginStateBase::checklistStepStarted(bool loginButton, bool spinner, int step)
{
    ILoginView *loginView = view();
    if (!loginView)
        return;
    setLoginEnabled(loginButton);
    loginView->showSpinner(spinner);
    loginView->startCheckStep(Step(step));
}

// The text comes from model().message, so the caller has to set or clear the message first;
// otherwise the step fails with an older one.
void LoginStateBase::checklistStepFailed(bool loginButton, bool spinner, int step)
{
    ILoginView *loginView = view();
    if (!loginView)
        return;
    setLoginEnabled(loginButton);
    loginView->showSpinner(spinner);
    loginView->failCheckStep(Step(step), model().message);
}

// The successor depends on the flow: Flow::on_loggedIn() is resolved at compile time and enters
// LoggedIn with the same Flow.
template <typename Flow> void LoginState<Flow>::loggedIn()
{
    qDebug("LoginState::loggedIn");
    Flow::on_loggedIn(this->m_context);
}

template <typename Flow> void LoginState<Flow>::unsupported2FA()
{
    qCritical("LoginState::unsupported2FA: Unsupported 2FA, current state: %s", qUtf8Printable(this->name()));
    this->context().transitionTo(new Unsupported2FAMethod<Flow>);
}

// Going back to Initial keeps the flow, so a biometric login that loses its connection starts
// again as a biometric one, unless the lockout flag diverts it in showInitialScreen().
template <typename Flow> void LoginState<Flow>::connectionFailed()
{
    qWarning("LoginState::connectionFailed: current state: %s, transition to Initial", qUtf8Printable(this->name()));
    this->context().transitionTo(new Initial<Flow>);
}

// ---- the two flows

void PasswordLoginFlow::on_reset(QPointer<LoginContext> context)
{
    context->transitionTo(new UsernamePasswordAuthentication);
}

void PasswordLoginFlow::on_loggedIn(QPointer<LoginContext> context)
{
    context->transitionTo(new LoggedIn<PasswordLoginFlow>);
}

void PasswordLoginFlow::readyForLogin(QPointer<LoginContext> context)
{
    context->transitionTo(new UsernamePasswordAuthentication);
}

void PasswordLoginFlow::on_input2FARequired(QPointer<LoginContext> context)
{
    qDebug("PasswordLoginFlow::input2FARequired");
    context->transitionTo(new Enter2FACode<PasswordLoginFlow>);
}

void PasswordLoginFlow::on_select2FARequired(QPointer<LoginContext> context)
{
    qDebug("PasswordLoginFlow::on_select2FARequired");
    context->transitionTo(new Select2FA<PasswordLoginFlow>);
}

namespace {
// Shows the credentials with locked inputs while a password login runs or has succeeded. The
// choice between DISABLED and INVISIBLE repeats passwordFlowBiometricButton() and occurs again in
// showInitialScreen(), so change the three together.
void showPasswordFlowCredentialsDisabled(LoginContext &context)
{
    if (ILoginView *view = context.loginView()) {
        LoginModel &model = context.model();
        view->showUsernamePassswordScreen(
            model, false, model.biometricLoginEnabled() ? ILoginDualView::DISABLED : ILoginDualView::INVISIBLE);
    }
}
} // namespace

void PasswordLoginFlow::showLoggedInScreen(QPointer<LoginContext> context, ILoginState &)
{
    showPasswordFlowCredentialsDisabled(*context);
}

void PasswordLoginFlow::showLoginInProgressScreen(QPointer<LoginContext> context, ILoginState &state)
{
    state.checklistStepStarted(false, true, ILoginChecklistView::CREDENTIALS);
    showPasswordFlowCredentialsDisabled(*context);
}

// The inputs are already open while the connection step is running, but the login button stays off
// until the flow reaches UsernamePasswordAuthentication.
void PasswordLoginFlow::showInitialScreen(QPointer<LoginContext> context, ILoginState &state)
{
    LoginModel &model = context->model();
    const int button = model.biometricLoginEnabled() ? ILoginDualView::DISABLED : ILoginDualView::INVISIBLE;
    state.showUsernamePasswordScreen(false, button, true, true, ILoginChecklistView::CONNECTION,
                                     ILoginChecklistView::STARTED, model.message);
}

void BiometricLoginFlow::on_reset(QPointer<LoginContext> context)
{
    qInfo("BiometricLoginFlow::on_reset: reset to initial");
    context->transitionTo(new Initial<BiometricLoginFlow>);
}

void BiometricLoginFlow::on_loggedIn(QPointer<LoginContext> context)
{
    context->transitionTo(new LoggedIn<BiometricLoginFlow>);
}

// With the lockout flag set, the biometric flow ends here and the user gets the password page.
// Otherwise the start is requested through the context and not by a transition made here.
void BiometricLoginFlow::readyForLogin(QPointer<LoginContext> context)
{
    qInfo("BiometricLoginFlow::readyForLogin");
    if (context->model().biometricLockout) {
        qWarning("BiometricLoginFlow::readyForLogin: lockout");
        context->transitionTo(new UsernamePasswordAuthentication);
        return;
    }
    context->startBiometricLogin();
}

void BiometricLoginFlow::on_input2FARequired(QPointer<LoginContext> context)
{
    qDebug("BiometricLoginFlow::on_input2FARequired");
    context->transitionTo(new Enter2FACode<BiometricLoginFlow>);
}

void BiometricLoginFlow::on_select2FARequired(QPointer<LoginContext> context)
{
    qDebug("BiometricLoginFlow::on_select2FARequired");
    context->transitionTo(new Select2FA<BiometricLoginFlow>);
}

void BiometricLoginFlow::showLoggedInScreen(QPointer<LoginContext>, ILoginState &state)
{
    state.showBiometricScreen(true, ILoginChecklistView::FINISH, ILoginChecklistView::DONE, false, -1);
}

void BiometricLoginFlow::showLoginInProgressScreen(QPointer<LoginContext>, ILoginState &state)
{
    state.showBiometricScreen(true, ILoginChecklistView::CREDENTIALS, ILoginChecklistView::DONE, false, -1);
}

// May replace the state that is calling it: under a lockout it clears the password and moves to
// the password page without drawing anything. Callers must therefore not use their own members
// afterwards.
void BiometricLoginFlow::showInitialScreen(QPointer<LoginContext> context, ILoginState &state)
{
    if (context->model().biometricLockout) {
        qInfo("BiometricLoginFlow::showInitialScreen: lockout active");
        context->model().clearPassword();
        context->transitionTo(new UsernamePasswordAuthentication);
        return;
    }
    state.showBiometricScreen(true, ILoginChecklistView::CONNECTION, ILoginChecklistView::STARTED, false, -1);
    qDebug("BiometricLoginFlow::showInitialScreen: done");
}

// ---- Initial

template <typename Flow> void Initial<Flow>::init()
{
    this->applyDebugAccess();
    if (ILoginView *loginView = this->view())
        loginView->set2FALightVisible(false);
    // Has to stay the last statement, because the biometric flow may transition away inside this
    // call.
    Flow::showInitialScreen(this->m_context, *this);
}

template <typename Flow> void Initial<Flow>::startBiometricLogin()
{
    this->context().transitionTo(new BiometricLogin);
}

template <typename Flow> void Initial<Flow>::biometricLoginCountdown(int seconds)
{
    this->context().transitionTo(new BiometricLoginCountdown(seconds));
}

// ---- UsernamePasswordAuthentication

ILoginDualView::BIOMETRIC_BUTTON_STATE UsernamePasswordAuthentication::biometricButton()
{
    if (!model().biometricLoginEnabled())
        return ILoginDualView::INVISIBLE;
    return model().biometricLockout ? ILoginDualView::DISABLED : ILoginDualView::VISIBLE;
}

// While the version check runs, the page shows the spinner, CONNECTION as STARTED and a disabled
// login button, even if a password is present. Once it is over, CONNECTION is DONE and the button
// depends on the password being non-empty.
void UsernamePasswordAuthentication::init()
{
    applyDebugAccess();
    const bool busy = context().isVersionCheckRunning();
    showUsernamePasswordScreen(!busy && !model().password.isEmpty(), biometricButton(), busy, true,
                               ILoginChecklistView::CONNECTION,
                               busy ? ILoginChecklistView::STARTED : ILoginChecklistView::DONE, model().message);
}

void UsernamePasswordAuthentication::loginButtonPressed()
{
    qDebug("UsernamePasswordAuthentication::loginButtonPressed");
    context().transitionTo(new LoginInProgress<PasswordLoginFlow>);
}

// Expects the model to hold the new input already. Only the password decides about the login
// button; an empty user name does not disable it here.
void UsernamePasswordAuthentication::inputChanged()
{
    if (ILoginView *loginView = view())
        loginView->showUsernamePassswordScreen(model(), true, biometricButton());
    setLoginEnabled(!model().password.isEmpty());
}

void UsernamePasswordAuthentication::startBiometricLogin()
{
    context().transitionTo(new BiometricLogin);
}

void UsernamePasswordAuthentication::biometricLoginCountdown(int seconds)
{
    context().transitionTo(new BiometricLoginCountdown(seconds));
}

// Handles the failure without a transition: the page is redrawn in place with the inputs open and
// the spinner off.
void UsernamePasswordAuthentication::loginFailed(ErrorCode error)
{
    qDebug("UsernamePasswordAuthentication::loginFailed err: %d", int(error));
    const bool credentialsError = error == 19 || error == 20 || error == 22;
    const bool inherited = error == 21;
    const bool loginButton = model().hasCredentials();
    int button = ILoginDualView::INVISIBLE;
    if (model().biometricLoginEnabled()) {
        model().clearPassword();
        button = ILoginDualView::VISIBLE;
    }
    if (error == 19) {
        qInfo("UsernamePasswordAuthentication::loginFailed: Invalid username or password - clear model");
        model().clearPassword();
        model().errors += 1;
    }
    // Picks the checklist step that shows the error: 20 gives CREDENTIALS as FAILED, 21 gives
    // FINISH as DONE, and a code outside 19 to 22 gives CONNECTION as FAILED.
    const int step = credentialsError ? ILoginChecklistView::CREDENTIALS
                     : inherited      ? ILoginChecklistView::FINISH
                                      : ILoginChecklistView::CONNECTION;
    showUsernamePasswordScreen(loginButton, button, false, true, step,
                               inherited ? ILoginChecklistView::DONE : ILoginChecklistView::FAILED, model().message);
}

// ---- BiometricLogin and its countdown

void BiometricLogin::init()
{
    qInfo("Biometric login init");
    applyDebugAccess();
    showBiometricScreen(false, ILoginChecklistView::CREDENTIALS, ILoginChecklistView::STARTED, false, -1);
    // The prompt must not start under a lockout. The return matters, since handling the lockout
    // can replace this state.
    if (model().biometricLockout) {
        qCritical("BiometricLogin::init: lockout");
        context().biometricLoginLockout();
        return;
    }
    context().tryBiometricLogin();
}

void BiometricLogin::loginButtonPressed()
{
    model().clearPassword();
    context().transitionTo(new UsernamePasswordAuthentication);
}

void BiometricLogin::biometricLoginCanceled()
{
    model().clearPassword();
    context().transitionTo(new UsernamePasswordAuthentication);
}

void BiometricLogin::biometricLoginSuccessful()
{
    context().transitionTo(new LoginInProgress<BiometricLoginFlow>);
}

void BiometricLogin::biometricLoginFallback()
{
    context().transitionTo(new LoginPasswordDialog);
}

// The flag is set and the password cleared before the transition, because the password page works
// out its buttons from the model in init(): the biometric button then comes up DISABLED.
void BiometricLogin::biometricLoginLockout()
{
    model().biometricLockout = true;
    if (ILoginView *loginView = view())
        loginView->showBiometricLockoutMessage();
    model().clearPassword();
    context().transitionTo(new UsernamePasswordAuthentication);
}

void BiometricLogin::biometricLoginFailed()
{
    model().errors += 3;
    // The end time and the countdown use the same constant: a failure at 10:00:00 stores 10:02:00
    // and opens the countdown at 120 seconds.
    storeLockExpiration(context(), context().host().clock().now().addSecs(BiometricLockSeconds));
    context().transitionTo(new BiometricLoginCountdown(BiometricLockSeconds));
}

void BiometricLoginCountdown::init()
{
    qInfo("BiometricLoginCountdown::init");
    applyDebugAccess();
    showBiometricScreen(false, ILoginChecklistView::CREDENTIALS, ILoginChecklistView::FAILED, true, m_seconds);
}

// A tick with an unchanged value is ignored; any other value builds a new state whose init()
// redraws the page. At 119, a second 119 does nothing, while 118 replaces the state.
void BiometricLoginCountdown::biometricLoginCountdown(int seconds)
{
    if (seconds == m_seconds)
        return;
    context().transitionTo(new BiometricLoginCountdown(seconds));
}

void BiometricLoginCountdown::startBiometricLogin()
{
    context().transitionTo(new BiometricLogin);
}

// Choosing the password ends the wait. The lockout is activated and the password cleared before
// the transition, since the next state reads the model as soon as it is initialised.
void BiometricLoginCountdown::loginButtonPressed()
{
    qInfo("BiometricLoginCountdown::loginButtonPressed: use password authentication");
    context().activateBiometricLockout();
    model().clearPassword();
    context().transitionTo(new UsernamePasswordAuthentication);
}

// ---- LoginPasswordDialog

void LoginPasswordDialog::init()
{
    applyDebugAccess();
    // The guards are local copies because m_context belongs to this object and cannot be read once
    // the object is destroyed during the dialog.
    QPointer<ILoginState> alive(this);
    QPointer<LoginContext> context = m_context;
    QString password;
    const bool accepted = context->host().askUnlockPassword(password);
    // An event during the dialog may have replaced this state; then the answer belongs to nobody.
    if (!alive || !context)
        return;
    if (accepted) {
        qInfo("LoginPasswordDialog::init: accepted");
        // The password must be in the model before the transition, as LoginInProgress starts the
        // login from its init().
        model().password = password;
        context->transitionTo(new LoginInProgress<BiometricLoginFlow>);
        return;
    }
    qInfo("LoginPasswordDialog::init: user cancelled operation");
    model().clearPassword();
    context->transitionTo(new UsernamePasswordAuthentication);
}

void LoginPasswordDialog::loginButtonPressed()
{
    context().transitionTo(new UsernamePasswordAuthentication);
}

// ---- LoginInProgress

template <typename Flow> void LoginInProgress<Flow>::init()
{
    this->applyDebugAccess();
    // Showing the screen runs view code that may end this state; the guard then prevents a login
    // from being started through a destroyed object.
    QPointer<ILoginState> alive(this);
    Flow::showLoginInProgressScreen(this->m_context, *this);
    if (alive)
        this->context().startLogin();
}

// Runs init() again instead of making a transition, so the screen is redrawn and the login started
// once more within the same state.
template <typename Flow> void LoginInProgress<Flow>::autologinEvent()
{
    qDebug("LoginInProgress::autologinEvent");
    init();
}

template <typename Flow> void LoginInProgress<Flow>::dataInheritanceTriggered(int executionTime)
{
    qDebug("LoginInProgress::dataInheritanceTriggered");
    this->context().transitionTo(new DataInheritanceTriggered<Flow>(executionTime));
}

// ---- LoggedIn

template <typename Flow> void LoggedIn<Flow>::init()
{
    this->applyDebugAccess();
    // A successful login in either flow lifts the stored biometric lock by writing a null time.
    storeLockExpiration(this->context(), QDateTime());
    Flow::showLoggedInScreen(this->m_context, *this);
    this->model().manualLogout = false;
    this->context().saveToSettings();
    this->checklistStepStarted(false, true, ILoginChecklistView::FINISH);
    // Must follow checklistStepStarted(), which has just switched the menu off along with the
    // login button. In the reverse order the menu would stay disabled after login.
    this->context().enableLoginMenu(true);
    if (ILoginView *loginView = this->view()) {
        QPointer<ILoginState> alive(this);
        loginView->loggedIn();
        // The view waits in a local event loop; an event meanwhile may have replaced this state.
        if (!alive)
            return;
    }
    // The model is cleared only after the view's loggedIn() has returned, so the view can still
    // read it until then. If the state was replaced meanwhile, the early return skips this.
    this->model().clear();
    this->model().inheritanceInProgress = false;
}

// ---- second factor

template <typename Flow> void Select2FA<Flow>::init()
{
    this->applyDebugAccess();
    this->checklistStepStarted(true, false, ILoginChecklistView::TANDREL);
    this->model().twoFactorCode = QString();
    if (ILoginView *loginView = this->view())
        loginView->showSelect2FAPage();
}

template <typename Flow> void Select2FA<Flow>::input2FARequired()
{
    this->context().transitionTo(new Enter2FACode<Flow>);
}

// Without a view the method returns at once, leaving the debug permission and the stored code
// unchanged. Otherwise the code is emptied before the model goes to the page, so no earlier code
// is shown.
template <typename Flow> void Enter2FACode<Flow>::init()
{
    ILoginView *loginView = this->view();
    if (!loginView)
        return;
    loginView->set2FALightVisible(true);
    this->applyDebugAccess();
    this->checklistStepStarted(true, false, ILoginChecklistView::TANDREL);
    this->model().twoFactorCode = QString();
    loginView->show2FACodePage(this->model());
}

// Here the login button submits the code. It is disabled and the spinner shown before sending,
// which blocks a second submission until input2FAIncorrect() enables the button again.
template <typename Flow> void Enter2FACode<Flow>::loginButtonPressed()
{
    qDebug("Enter2FACode::loginButtonPressed");
    this->checklistStepStarted(false, true, ILoginChecklistView::TANDREL);
    this->context().send2FACode();
}

// A repeated request only redraws the page. There is no transition, so init() does not run again
// and a code already in the model is kept.
template <typename Flow> void Enter2FACode<Flow>::input2FARequired()
{
    qDebug("Enter2FACode::input2FArequired");
    if (ILoginView *loginView = this->view())
        loginView->show2FACodePage(this->model());
}

// The message goes into the model first, because checklistStepFailed() reads it from there. The
// rejected code is removed before the page is redrawn, and the button is enabled for another try.
template <typename Flow> void Enter2FACode<Flow>::input2FAIncorrect(QString message)
{
    qDebug("Enter2FACode::input2FAIncorrect");
    this->model().twoFactorCode = QString();
    this->model().message = message;
    if (ILoginView *loginView = this->view())
        loginView->show2FACodePage(this->model());
    this->checklistStepFailed(true, false, ILoginChecklistView::TANDREL);
}

template <typename Flow> void Enter2FACode<Flow>::dataInheritanceTriggered(int executionTime)
{
    qDebug("Enter2FACode::dataInheritanceTriggered");
    this->context().transitionTo(new DataInheritanceTriggered<Flow>(executionTime));
}

// ---- data inheritance and unsupported methods

template <typename Flow> void DataInheritanceTriggered<Flow>::init()
{
    if (ILoginView *loginView = this->view())
        loginView->showDataInheritanceDialog(quint32(m_executionTime));
    this->showUsernamePasswordScreen(false, this->passwordFlowBiometricButton(), true, false,
                                     ILoginChecklistView::FINISH, ILoginChecklistView::STARTED, QString());
}

// The flag is the inverse of the answer: stopped = false means the inheritance goes on and sets it
// to true. LoggedIn::init() resets it at its end.
template <typename Flow> void DataInheritanceTriggered<Flow>::dataInheritanceConfirmed(bool stopped)
{
    qDebug("DataInheritanceTriggered::dataInheritanceConfirmed stopped: %s", yesNo(stopped));
    this->model().inheritanceInProgress = !stopped;
}

// Automatic login is turned off so that it does not run into the same unsupported method again.
// The message is emptied before the step is failed, so the checklist shows no older text.
template <typename Flow> void Unsupported2FAMethod<Flow>::init()
{
    this->applyDebugAccess();
    this->model().setAutologin(false);
    this->model().message = QString();
    this->checklistStepFailed(false, false, ILoginChecklistView::TANDREL);
    if (ILoginView *loginView = this->view())
        loginView->showUnsupported2FAPage();
}

// The template members are defined in this source file, so other source files can link only
// against the instantiations listed here. A new flow or template state needs its own lines, or the
// linker reports undefined symbols.
template class LoginState<PasswordLoginFlow>;
template class LoginState<BiometricLoginFlow>;
template class Initial<PasswordLoginFlow>;
template class Initial<BiometricLoginFlow>;
template class LoginInProgress<PasswordLoginFlow>;
template class LoginInProgress<BiometricLoginFlow>;
template class LoggedIn<PasswordLoginFlow>;
template class LoggedIn<BiometricLoginFlow>;
template class Select2FA<PasswordLoginFlow>;
template class Select2FA<BiometricLoginFlow>;
template class Enter2FACode<PasswordLoginFlow>;
template class Enter2FACode<BiometricLoginFlow>;
template class DataInheritanceTriggered<PasswordLoginFlow>;
template class DataInheritanceTriggered<BiometricLoginFlow>;
template class Unsupported2FAMethod<PasswordLoginFlow>;
template class Unsupported2FAMethod<BiometricLoginFlow>;
