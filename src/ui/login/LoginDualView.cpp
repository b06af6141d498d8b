/*
 * Joins pages, command bar, error line, spinner and checklist behind one interface, largely by
 * handing each call to the part concerned. Two methods do more: switchPage() keeps pages, command
 * bar and spacing in step, and onLoginButtonClicked() checks the current page's inputs before it
 * emits loginButtonClicked. A failed check goes through showInputError(), whose tool tip takes its
 * colours from a separate widget that this class owns. The biometric state has to be set before
 * the switch to the biometric page, since it is read during that switch.
 */
#include "LoginDualView.h"

#include "ui_LoginDualView.h"

#include "DarkModeHandler.h"
#include "LoginChecklistView.h"
#include "LoginCommandView.h"
#include "LoginErrorView.h"
#include "LoginPagesView.h"
#include "LoginSpinnerView.h"

#include <QDebug>
#include <QLineEdit>
#include <QMap>
#include <QToolTip>

namespace {
// The height of the space above the pages, by page.
const QMap<ILoginPagesView::LOGIN_LOADER_PAGES, int> pageTopSpacing = {{ILoginPagesView::USER_CREDENTIALS_PAGE, 0},
                                                                       {ILoginPagesView::SELECT_2FA_PAGE, 0},
                                                                       {ILoginPagesView::TWO_FA_PAGE, 0},
                                                                       {ILoginPagesView::UNSUPPORTED_2FA_PAGE, 60},
                                                                       {ILoginPagesView::BIOMETRIC_PAGE, 100}};
} // namespace

LoginDualView::LoginDualView(QWidget *parent) : ILoginDualView(parent), m_ui(new Ui::LoginDualView)
{
    m_ui->setupUi(this);
    // Login clicks take the way through the checks in onLoginButtonClicked(), while the biometric
    // and cancel clicks below are passed on as they are, signal to signal.
    connect(m_ui->loginCommandView, &ILoginCommandView::loginButtonClicked, this, &LoginDualView::onLoginButtonClicked,
            Qt::UniqueConnection);
    connect(m_ui->loginCommandView, &ILoginCommandView::touchIdButtonClicked, this,
            &LoginDualView::touchIdButtonClicked);
    connect(m_ui->loginCommandView, &ILoginCommandView::cancelButtonClicked, this, &LoginDualView::cancelButtonClicked);
}

LoginDualView::~LoginDualView()
{
    // The style widget has no parent, so nothing else deletes it. The tool tip is hidden first
    // because it was shown on behalf of that widget.
    if (m_errorTipStyleWidget) {
        QToolTip::hideText();
        delete m_errorTipStyleWidget.data();
    }
    delete m_ui;
}

void LoginDualView::setLoginButtonEnabled(bool enabled)
{
    m_ui->loginCommandView->setLoginButtonEnabled(enabled);
}

void LoginDualView::setInputEnabled(bool enabled)
{
    m_ui->loginPagesView->setInputEnabled(enabled);
}

void LoginDualView::setUsername(QString userName)
{
    m_ui->loginPagesView->setUsername(userName);
}

void LoginDualView::setPassword(QString password)
{
    m_ui->loginPagesView->setPassword(password);
}

void LoginDualView::hideSpinner()
{
    m_ui->loginSpinnerView->onHideSpinner();
}

void LoginDualView::showSpinner()
{
    m_ui->loginSpinnerView->onShowSpinner();
}

void LoginDualView::clearError()
{
    m_ui->loginErrorView->onClearMessage();
}

void LoginDualView::setError(QString message)
{
    m_ui->loginErrorView->onSetMessage(message);
}

// The command bar is hidden on the biometric page, yet its scene is still switched, so it is
// already in a defined state when a later page shows it again.
void LoginDualView::switchPage(ILoginPagesView::LOGIN_LOADER_PAGES page, BIOMETRIC_BUTTON_STATE buttonState)
{
    m_ui->loginPagesView->onSwitchPage(page);
    m_ui->loginCommandView->setVisible(page != ILoginPagesView::BIOMETRIC_PAGE);
    // The spacer pushes the page down by the height from the table, for example 60 for
    // UNSUPPORTED_2FA_PAGE and 100 for BIOMETRIC_PAGE, and by 0 for a page without an entry.
    m_ui->pagesTopSpacer->changeSize(0, pageTopSpacing.value(page, 0), QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A layout does not notice changeSize() on its spacer; without invalidate() it could go on
    // using the old height.
    m_ui->loginLeftPage->invalidate();
    m_ui->loginCommandView->switchScene(page, buttonState);
}

void LoginDualView::setCheckStatus(ILoginChecklistView::CHECK_STEP step, ILoginChecklistView::CHECK_STATUS status)
{
    m_ui->loginChecklistView->onSetCheckStatus(step, status);
}

void LoginDualView::initAllCheckStates()
{
    m_ui->loginChecklistView->onInitAllCheckStates();
}

// Only stores the values in the pages view. They appear at the next switchPage() to
// BIOMETRIC_PAGE, so a call made while that page is showing does not alter it.
void LoginDualView::setBiometricState(bool error, int countdownSeconds)
{
    m_ui->loginPagesView->setBiometricState(error, countdownSeconds);
}

QString LoginDualView::getUsername()
{
    return m_ui->loginPagesView->getUsername();
}

QString LoginDualView::getPassword()
{
    return m_ui->loginPagesView->getPassword();
}

QString LoginDualView::get2FACode()
{
    return m_ui->loginPagesView->get2FACode();
}

QString LoginDualView::get2FAReference()
{
    return m_ui->loginPagesView->get2FAReference();
}

void LoginDualView::focus2FACodeInput()
{
    m_ui->loginPagesView->focus2FACodeInput();
}

void LoginDualView::set2FACode(QString code)
{
    m_ui->loginPagesView->set2FACode(code);
}

void LoginDualView::set2FAReference(QString reference)
{
    m_ui->loginPagesView->set2FAReference(reference);
}

// Gives the same text as get2FACode(), which is the code of the second-factor page currently in
// use.
QString LoginDualView::get2FAInputText()
{
    return m_ui->loginPagesView->get2FACode();
}

int LoginDualView::get2FACodeLength()
{
    return m_ui->loginPagesView->get2FACodeLength();
}

// The index is compared directly with the LOGIN_LOADER_PAGES values, so the order of the pages in
// the stack has to match that enum.
int LoginDualView::currentPageIndex()
{
    return m_ui->loginPagesView->currentPageIndex();
}

bool LoginDualView::isCredentialsInputValid()
{
    return m_ui->loginPagesView->isCredentialsInputValid();
}

bool LoginDualView::is2FACodeValid()
{
    return m_ui->loginPagesView->is2FACodeValid();
}

bool LoginDualView::isLoginButtonEnabled()
{
    return m_ui->loginCommandView->isLoginButtonEnabled();
}

// This accessor and the four after it hand out parts that belong to the form. They live as long as
// this view, and callers must not delete them.
LoginCommandView *LoginDualView::commandView() const
{
    return m_ui->loginCommandView;
}

LoginErrorView *LoginDualView::errorView() const
{
    return m_ui->loginErrorView;
}

LoginPagesView *LoginDualView::pagesView() const
{
    return m_ui->loginPagesView;
}

LoginSpinnerView *LoginDualView::spinnerView() const
{
    return m_ui->loginSpinnerView;
}

LoginChecklistView *LoginDualView::checklistView() const
{
    return m_ui->loginChecklistView;
}

// Checks only the credentials page and the second-factor code page; a click on any other page goes
// straight to the signal. The tests here look at lengths alone and do not ask
// isCredentialsInputValid() or is2FACodeValid().
void LoginDualView::onLoginButtonClicked()
{
    qInfo("LoginView::onLoginButtonClicked: Login button clicked");
    qInfo() << "LoginView::onLoginButtonClicked: current page index:" << currentPageIndex();
    const int page = currentPageIndex();
    if (page == ILoginPagesView::USER_CREDENTIALS_PAGE) {
        clearError();
        const QString userName = getUsername();
        QLineEdit *target = nullptr;
        QString message;
        // The password is looked at only once the user name passes, so one click reports one
        // problem. With a minimum of 4, an empty name asks for the field to be filled, \"abc\"
        // gets the length message and \"abcd\" moves on to the password.
        if (userName.length() < kMinUserNameLength) {
            target = m_ui->loginPagesView->userNameInput();
            message = userName.isEmpty()
                          ? tr("Please fill out this field")
                          : tr("The username must be at least %1 characters in length").arg(kMinUserNameLength);
        } else if (getPassword().isEmpty()) {
            target = m_ui->loginPagesView->passwordInput();
            message = tr("Please fill out this field");
        }
        if (target) {
            showInputError(target, message);
            // Failing the first step also resets the lights after it, since the checklist repaints
            // every row around the reported step.
            setCheckStatus(ILoginChecklistView::INITIALISATION, ILoginChecklistView::FAILED);
            return;
        }
    } else if (page == ILoginPagesView::TWO_FA_PAGE) {
        QLineEdit *target = m_ui->loginPagesView->twoFACodeInput();
        const QString code = get2FACode();
        const int length = get2FACodeLength();
        if (code.isEmpty()) {
            showInputError(target, tr("Please fill out this field"));
            return;
        }
        // The length comes from the code page in use: with a length of 6, five characters stop
        // here and six go on. Unlike the credentials, a refused code leaves the checklist as it
        // is.
        if (code.length() < length) {
            showInputError(target, tr("Your code must be at least %1 characters in length").arg(length));
            return;
        }
    }
    emit loginButtonClicked();
}

void LoginDualView::showInputError(QLineEdit *target, const QString &message)
{
    if (!target)
        return;
    // The focus moves to the field at fault, so the user can correct it without clicking into it.
    target->setFocus();
    // Each tool tip gets a style widget that carries only its background; the one before is
    // released once the tool tip has moved to the new one.
    QWidget *previous = m_errorTipStyleWidget.data();
    // Created without a parent and never shown; it exists only to lend the tool tip its style
    // sheet. The QPointer does not own it, so it is deleted here at the next error or in the
    // destructor.
    m_errorTipStyleWidget = new QWidget();
    m_errorTipStyleWidget->setObjectName(QStringLiteral("errorTipStyleWidget"));
    QString colour = DarkModeHandler::color(QStringLiteral("STATUS_ERROR"));
    if (colour.isEmpty())
        colour = QStringLiteral("red");
    m_errorTipStyleWidget->setStyleSheet(m_errorTipStyleWidget->styleSheet() + QStringLiteral("background: ") + colour);
    // The tool tip is placed at the input's top left corner, converted to screen coordinates as
    // showText() expects.
    QToolTip::showText(target->mapToGlobal(QPoint(0, 0)), message, m_errorTipStyleWidget);
    delete previous;
}
