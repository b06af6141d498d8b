/*
 * Passes calls from the login states down to the login frame, and clicks, key presses and text
 * from the frame back to the login controller. The constructor builds the frame and wires both
 * directions, but the frame stays hidden until init() puts it into the form. The show methods
 * switch the page and fill it from the model. The checklist methods also clear the error text, so
 * an error has to be set after them. The controller may be null, and every use of it is guarded.
 */
#include "LoginView.h"

#include "ui_LoginView.h"

#include "BiometricAuthView.h"
#include "DataInheritanceDialog.h"
#include "ITwoFAView.h"
#include "LoginChecklistView.h"
#include "LoginController.h"
#include "LoginDualView.h"
#include "LoginModel.h"
#include "LoginPagesView.h"
#include "MessageBoxDialog.h"
#include "ThreadUtil.h"

#include <QDebug>
#include <QLineEdit>

namespace {
// Becomes null by itself when the box is destroyed, also when that happens through its parent
// view, so the static getter never returns a dangling pointer.
QPointer<MessageBoxDialog> theLockoutMessageBox;
}

LoginView::LoginView(LoginController *controller, QWidget *parent)
    : ILoginView(parent), m_ui(new Ui::LoginView), m_controller(controller), m_loginDualView(nullptr)
{
    m_ui->setupUi(this);
    m_loginDualView = new LoginDualView(this);
    // Hidden because the frame is not in the form's layout yet; init() places and shows it.
    m_loginDualView->hide();
    setFocusPolicy(Qt::StrongFocus);

    // With this type Qt refuses a second identical connection, so one signal cannot reach the same
    // slot twice.
    const auto unique = Qt::UniqueConnection;
    LoginDualView *frame = m_loginDualView;
    LoginPagesView *pages = frame->pagesView();
    connect(frame, &ILoginDualView::loginButtonClicked, this, &LoginView::onLoginButtonClicked);
    // Without a controller there is no receiver to connect to, so the biometric button then has no
    // effect through this view.
    if (m_controller)
        connect(frame, &ILoginDualView::touchIdButtonClicked, m_controller.data(),
                &LoginController::startBiometricLogin);
    connect(frame, &ILoginDualView::cancelButtonClicked, this, &LoginView::onCancelButtonClicked, unique);
    connect(pages, &ILoginPagesView::userNameInputReturnPressed, this, &LoginView::onUserNameInputReturnPressed,
            unique);
    connect(pages, &ILoginPagesView::userNameInputTextChanged, this, &LoginView::onUserNameInputTextChanged, unique);
    connect(pages, &ILoginPagesView::userNameInputTextEdited, this, &LoginView::textEdited, unique);
    connect(pages, &ILoginPagesView::passwordInputReturnPressed, this, &LoginView::onPasswordInputReturnPressed,
            unique);
    connect(pages, &ILoginPagesView::passwordInputTextChanged, this, &LoginView::onPasswordInputTextChanged, unique);
    connect(pages, &ILoginPagesView::passwordInputTextEdited, this, &LoginView::textEdited, unique);
    connect(pages, &ILoginPagesView::TwoFACodeInputReturnPressed, this, &LoginView::on2FACodeInputReturnPressed,
            unique);
    connect(pages, &ILoginPagesView::TwoFACodeInputTextChanged, this, &LoginView::on2FACodeInputTextChanged, unique);
    connect(pages, &ILoginPagesView::TwoFACodeInputTextEdited, this, &LoginView::textEdited, unique);
    BiometricAuthView *biometric = pages->biometricView();
    // The biometric page's two outcomes are forwarded as signals of this view, signal to signal,
    // with no slot in between.
    connect(biometric, &BiometricAuthView::timeout, this, &ILoginView::biometricAuthTimeout, unique);
    connect(biometric, &BiometricAuthView::unlockWithPasswordButtonClicked, this, &ILoginView::unlockWithPassword,
            unique);
    if (m_controller) {
        connect(pages, &ILoginPagesView::twoFASelected, m_controller.data(), &LoginController::on2FASelected, unique);
        // A completed login by whatever route calls cancel() on the biometric page.
        connect(m_controller.data(), &LoginController::loggedIn, biometric, &BiometricAuthView::cancel, unique);
        // A method chosen without asking (the only active one) needs its own code page as well.
        connect(m_controller.data(), &LoginController::twoFactorMethodInUse, pages, &LoginPagesView::useCodePageFor,
                unique);
    }
}

LoginView::~LoginView()
{
    // Only the form's pointer holder is deleted here; the widgets, the login frame among them, are
    // children of this view and go with it.
    delete m_ui;
}

MessageBoxDialog *LoginView::lockoutMessageBox()
{
    return theLockoutMessageBox;
}

void LoginView::requestLogin()
{
    if (m_controller)
        m_controller->loginButtonClicked();
    // Read after the controller call, so the button state that the call leaves behind decides
    // whether the error text is cleared.
    if (m_loginDualView->isLoginButtonEnabled())
        m_loginDualView->clearError();
}

void LoginView::showUsernamePassswordScreen(const LoginModel &model, bool inputEnabled,
                                            ILoginDualView::BIOMETRIC_BUTTON_STATE buttonState)
{
    qInfo() << "LoginView::showUsernamePassswordScreen: bioButtonState: " << buttonState
            << ", enabled: " << model.biometricLoginEnabled() << ", lockout: " << model.biometricLockout;
    m_loginDualView->switchPage(ILoginPagesView::USER_CREDENTIALS_PAGE, buttonState);
    m_loginDualView->setInputEnabled(inputEnabled);
    m_loginDualView->setUsername(model.userName);
    m_loginDualView->setPassword(model.password);
}

void LoginView::showSelect2FAPage()
{
    qInfo("LoginView::showSelect2FAPage");
    m_loginDualView->switchPage(ILoginPagesView::SELECT_2FA_PAGE, ILoginDualView::INVISIBLE);
}

void LoginView::show2FACodePage(const LoginModel &model)
{
    m_loginDualView->switchPage(ILoginPagesView::TWO_FA_PAGE, ILoginDualView::INVISIBLE);
    m_loginDualView->set2FAReference(model.twoFactorReference);
    m_loginDualView->set2FACode(model.twoFactorCode);
    // Focus is set last, when the code page is the current one and already holds the reference and
    // code.
    m_loginDualView->focus2FACodeInput();
}

void LoginView::showUnsupported2FAPage()
{
    m_loginDualView->switchPage(ILoginPagesView::UNSUPPORTED_2FA_PAGE, ILoginDualView::INVISIBLE);
    m_loginDualView->clearError();
}

void LoginView::showBiometricPage(const LoginModel &model, bool error, int countdownSeconds)
{
    m_loginDualView->setUsername(model.userName);
    // The state has to be set before the switch: the pages view keeps it and uses it when the
    // biometric page is switched to. In the other order the page would come up with the previous
    // error and countdown.
    m_loginDualView->setBiometricState(error, countdownSeconds);
    m_loginDualView->switchPage(ILoginPagesView::BIOMETRIC_PAGE, ILoginDualView::VISIBLE);
    m_loginDualView->clearError();
}

void LoginView::showSpinner(bool show)
{
    if (show)
        m_loginDualView->showSpinner();
    else
        m_loginDualView->hideSpinner();
}

void LoginView::setLoginButtonEnabled(bool enabled)
{
    m_loginDualView->setLoginButtonEnabled(enabled);
}

void LoginView::loggedIn()
{
    qInfo("LoginView::logged in");
    // A controller that does not report a login stops the method here, leaving the last checklist
    // step untouched. With no controller the checklist is still finished.
    if (m_controller && !m_controller->isLoggedIn())
        return;
    setCheckStatus(ILoginChecklistView::FINISH, ILoginChecklistView::DONE);
    // The finished checklist stays on screen a moment before the main page replaces it.
    ThreadUtil::waitWithEventLoop(kLoggedInWaitMs);
}

void LoginView::showBiometricLockoutMessage()
{
    // Removes an earlier box before a new one is made, which keeps the number at one. Deleting
    // null is harmless when no box is open.
    delete theLockoutMessageBox.data();
    auto *box = new MessageBoxDialog(
        IMessageBoxDialog::Type::NoIcon, tr("Bad login"), tr("Action required"),
        {tr("Too many failed login attempts.<br /><br />Please log out of your device and log in again to reactivate "
            "the biometric login.")},
        IMessageBoxDialog::StandardButton::Ok, this);
    theLockoutMessageBox = box;
    // Modality has to be set before show() to take effect. show() returns at once, so the caller
    // goes on while the box is open.
    box->setModal(true);
    box->show();
}

void LoginView::set2FACodeValidator(QValidator *validator)
{
    // Applies to the code page in use at this moment and does nothing if there is none. The input
    // does not take ownership of the validator, and a null validator removes the check.
    if (ITwoFAView *page = m_loginDualView->pagesView()->current2FAView())
        page->codeInput()->setValidator(validator);
}

void LoginView::set2FAMethods(QMap<TwoFactorMethod, TwoFactorMethodState> methods)
{
    m_loginDualView->pagesView()->set2FAMethods(methods);
}

void LoginView::setCheckStatus(ILoginChecklistView::CHECK_STEP step, ILoginChecklistView::CHECK_STATUS status)
{
    m_loginDualView->clearError();
    m_loginDualView->setCheckStatus(step, status);
}

void LoginView::startCheckStep(ILoginChecklistView::CHECK_STEP step)
{
    m_loginDualView->clearError();
    // Relies on the enum values following the order of the steps: starting the step with value 3
    // marks step 2 as done and step 3 as started. Earlier steps are not touched, so steps are
    // expected to be started one after another.
    m_loginDualView->setCheckStatus(ILoginChecklistView::CHECK_STEP(step - 1), ILoginChecklistView::DONE);
    m_loginDualView->setCheckStatus(step, ILoginChecklistView::STARTED);
}

void LoginView::failCheckStep(ILoginChecklistView::CHECK_STEP step, const QString &message)
{
    // Marks the step before as done, so the checklist is right even if this step was never
    // started; the started mark is then replaced by the failed one.
    startCheckStep(step);
    setCheckStatus(step, ILoginChecklistView::FAILED);
    // Must come last, because both calls above clear the error text.
    m_loginDualView->setError(message);
}

void LoginView::init()
{
    qInfo("LoginView::init()");
    // The returned layout item belongs to the caller and is deleted. A second init() finds no
    // placeholder in the layout, gets null and changes nothing.
    delete m_ui->verticalLayout_2->replaceWidget(m_ui->widget, m_loginDualView, Qt::FindChildrenRecursively);
    // The placeholder has left the layout but is still a child widget, so without this it could be
    // drawn over the frame.
    m_ui->widget->hide();
    m_loginDualView->show();
}

void LoginView::set2FALightVisible(bool visible)
{
    m_loginDualView->checklistView()->set2FALightVisible(visible);
}

void LoginView::showDataInheritanceDialog(quint32 executionTime)
{
    qInfo() << "LoginView::showDataInheritanceDialog execTime:" << executionTime;
    auto *dialog = new DataInheritanceDialog(executionTime, this);
    // The dialog is not waited for: its answer arrives later through this signal.
    connect(dialog, &DataInheritanceDialog::inheritanceConfirmed, this, &LoginView::onDataInheritanceConfirmed);
    dialog->show();
}

void LoginView::onLoginButtonClicked()
{
    qInfo("LoginView::onLoginButtonClicked");
    if (m_controller)
        m_controller->loginButtonClicked();
    else
        qWarning("Login controller null");
    // Runs after the controller call, so an error text set during that call is cleared too.
    m_loginDualView->clearError();
}

void LoginView::onUserNameInputReturnPressed()
{
    if (m_controller)
        m_controller->loginButtonClicked();
}

void LoginView::onUserNameInputTextChanged(QString text)
{
    // The controller gets the full current text, not the difference, on each change.
    if (m_controller)
        m_controller->userNameChanged(text);
}

void LoginView::onPasswordInputReturnPressed()
{
    if (m_controller)
        m_controller->loginButtonClicked();
    m_loginDualView->clearError();
}

void LoginView::onPasswordInputTextChanged(QString text)
{
    if (m_controller)
        m_controller->passwordChanged(text);
}

void LoginView::on2FACodeInputReturnPressed()
{
    if (m_controller)
        m_controller->loginButtonClicked();
    m_loginDualView->clearError();
}

void LoginView::on2FACodeInputTextChanged(QString text)
{
    if (m_controller)
        m_controller->twoFACodeChanged(text);
}

// Shared by the user name, password and code inputs, so the controller learns that something was
// edited but not which input or what text.
void LoginView::textEdited()
{
    if (m_controller)
        m_controller->textEdited();
}

void LoginView::onCancelButtonClicked()
{
    if (m_controller)
        m_controller->cancelLogin();
}

void LoginView::onDataInheritanceConfirmed(bool inheritanceStopped)
{
    qInfo() << "LoginView::onDataInheritanceConfirmed inheritanceStopped:" << inheritanceStopped;
    // The user's choice goes on unchanged; this view takes no decision from it.
    if (m_controller)
        m_controller->dataInheritanceConfirmed(inheritanceStopped);
}
