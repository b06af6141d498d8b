/*
 * Holds the stack of login pages and gives the screen one set of calls and signals for them. Two
 * code pages, for SMS and photoTAN, share one place in the stack; m_current2FAView points to the
 * one in use, and the second-factor calls go to it. Selecting a method moves that pointer and then
 * announces the choice. Edits in the inputs are forwarded as signals, with the second-factor code
 * turned into capitals on the way.
 */
#include "LoginPagesView.h"

#include "ui_LoginPagesView.h"

#include "BiometricAuthView.h"
#include "ClientConfig.h"
#include "PhotoTanView.h"
#include "Select2FAView.h"
#include "SmsCodeView.h"
#include "Unsupported2FAView.h"
#include "UserCredentialsView.h"

#include <QDebug>
#include <QLineEdit>
#include <QMetaEnum>

LoginPagesView::LoginPagesView(QWidget *parent)
    : ILoginPagesView(parent), m_smsCodeView(new SmsCodeView(this)), m_photoTanView(new PhotoTanView(this)),
      m_ui(new Ui::LoginPagesView)
{
    const ClientConfig *config = ClientConfig::instance();
    // Sets a code page before any method is selected, so the second-factor calls have a target
    // from the start. Without a configuration it is the SMS page.
    if (config && config->isBriselBrand())
        m_current2FAView = m_photoTanView.data();
    else
        m_current2FAView = m_smsCodeView.data();
    m_ui->setupUi(this);

    const auto unique = Qt::UniqueConnection;
    QLineEdit *userName = m_ui->userCredentialsView->usernameInput();
    connect(userName, &QLineEdit::returnPressed, this, &LoginPagesView::onUserNameInputReturnPressed, unique);
    connect(userName, &QLineEdit::textChanged, this, &LoginPagesView::onUserNameInputTextChanged, unique);
    connect(userName, &QLineEdit::textEdited, this, &LoginPagesView::onUserNameInputTextEdited, unique);
    QLineEdit *password = m_ui->userCredentialsView->passwordInput();
    connect(password, &QLineEdit::returnPressed, this, &LoginPagesView::onPasswordInputReturnPressed, unique);
    connect(password, &QLineEdit::textChanged, this, &LoginPagesView::onPasswordInputTextChanged, unique);
    connect(password, &QLineEdit::textEdited, this, &LoginPagesView::onPasswordInputTextEdited, unique);
    // Both code pages are connected, not just the current one, so a change of method needs no new
    // connections.
    for (ITwoFAView *page : {static_cast<ITwoFAView *>(m_smsCodeView), static_cast<ITwoFAView *>(m_photoTanView)}) {
        QLineEdit *code = page->codeInput();
        connect(code, &QLineEdit::returnPressed, this, &LoginPagesView::onTwoFACodeInputReturnPressed, unique);
        connect(code, &QLineEdit::textChanged, this, &LoginPagesView::onTwoFACodeInputTextChanged, unique);
        connect(code, &QLineEdit::textEdited, this, &LoginPagesView::onTwoFACodeInputTextEdited, unique);
    }
    // Both pages sit in the same layout and start hidden. One appears when a method is selected or
    // when a code or reference is set.
    m_photoTanView->hide();
    m_smsCodeView->hide();
    m_ui->twoFAPageLayout->addWidget(m_photoTanView, 0, Qt::AlignHCenter);
    m_ui->twoFAPageLayout->addWidget(m_smsCodeView);
    connect(m_ui->select2FAView, &Select2FAView::on2FASelected, this, &LoginPagesView::on2FASelected);
    m_ui->loginPages->setCurrentWidget(m_ui->userCredentialsPage);
}

LoginPagesView::~LoginPagesView()
{
    delete m_ui;
}

QString LoginPagesView::getUsername()
{
    return m_ui->userCredentialsView->getUsername();
}

QString LoginPagesView::getPassword()
{
    return m_ui->userCredentialsView->getPassword();
}

QString LoginPagesView::get2FACode()
{
    return m_current2FAView ? m_current2FAView->getCode() : QString();
}

QString LoginPagesView::get2FAReference()
{
    return m_current2FAView ? m_current2FAView->getReference() : QString();
}

int LoginPagesView::get2FACodeLength()
{
    // 0 stands for no code page; the neighbouring getters answer the same case with empty strings.
    return m_current2FAView ? m_current2FAView->getCodeLength() : 0;
}

int LoginPagesView::currentPageIndex()
{
    return m_ui->loginPages->currentIndex();
}

bool LoginPagesView::isCredentialsInputValid()
{
    return m_ui->userCredentialsView->isInputValid();
}

bool LoginPagesView::is2FACodeValid()
{
    return m_current2FAView && m_current2FAView->isCodeValid();
}

void LoginPagesView::setInputEnabled(bool enabled)
{
    m_ui->userCredentialsView->setInputEnabled(enabled);
}

void LoginPagesView::focus2FACodeInput()
{
    if (m_current2FAView)
        m_current2FAView->on2FACodeInputSetFocus();
}

void LoginPagesView::set2FACode(QString code)
{
    if (!m_current2FAView)
        return;
    // Setting a code also shows the page, since it may still be hidden when no method has been
    // selected here before.
    m_current2FAView->onSet2FACode(code);
    m_current2FAView->show();
}

void LoginPagesView::set2FAReference(QString reference)
{
    if (!m_current2FAView)
        return;
    m_current2FAView->onSet2FAReference(reference);
    m_current2FAView->show();
}

void LoginPagesView::setUsername(QString userName)
{
    m_ui->userCredentialsView->setUsername(userName);
    // The biometric page shows the name as well, so both copies are set together. Later typing in
    // the credentials input does not pass through here.
    m_ui->biometricAuthView->setUserName(userName);
}

void LoginPagesView::setPassword(QString password)
{
    m_ui->userCredentialsView->setPassword(password);
}

// The values wait here until onSwitchPage() hands them to the biometric page.
void LoginPagesView::setBiometricState(bool error, int countdownSeconds)
{
    m_biometricError = error;
    m_biometricCountdown = countdownSeconds;
}

void LoginPagesView::set2FAMethods(QMap<TwoFactorMethod, TwoFactorMethodState> methods)
{
    m_ui->select2FAView->set2FAMethods(methods);
}

UserCredentialsView *LoginPagesView::credentialsView() const
{
    return m_ui->userCredentialsView;
}

SmsCodeView *LoginPagesView::smsCodeView() const
{
    return m_smsCodeView;
}

PhotoTanView *LoginPagesView::photoTanView() const
{
    return m_photoTanView;
}

ITwoFAView *LoginPagesView::current2FAView() const
{
    return m_current2FAView;
}

BiometricAuthView *LoginPagesView::biometricView() const
{
    return m_ui->biometricAuthView;
}

Select2FAView *LoginPagesView::select2FAView() const
{
    return m_ui->select2FAView;
}

QLineEdit *LoginPagesView::userNameInput() const
{
    return m_ui->userCredentialsView->usernameInput();
}

QLineEdit *LoginPagesView::passwordInput() const
{
    return m_ui->userCredentialsView->passwordInput();
}

// Follows the method in use, so a pointer kept from an earlier call may belong to the other code
// page after a new selection.
QLineEdit *LoginPagesView::twoFACodeInput() const
{
    return m_current2FAView ? m_current2FAView->codeInput() : nullptr;
}

void LoginPagesView::onUserNameInputReturnPressed()
{
    emit userNameInputReturnPressed();
}

void LoginPagesView::onUserNameInputTextChanged(QString text)
{
    emit userNameInputTextChanged(text);
}

void LoginPagesView::onUserNameInputTextEdited(QString text)
{
    emit userNameInputTextEdited(text);
}

void LoginPagesView::onPasswordInputReturnPressed()
{
    emit passwordInputReturnPressed();
}

void LoginPagesView::onPasswordInputTextChanged(QString text)
{
    emit passwordInputTextChanged(text);
}

void LoginPagesView::onPasswordInputTextEdited(QString text)
{
    emit passwordInputTextEdited(text);
}

void LoginPagesView::onTwoFACodeInputReturnPressed()
{
    emit TwoFACodeInputReturnPressed();
}

// Receivers get the code in capitals only, and once per change. For \"ab1\" the handler sets
// \"AB1\" and returns; the nested call that this raises finds nothing to convert and emits
// \"AB1\".
void LoginPagesView::onTwoFACodeInputTextChanged(QString text)
{
    const QString upper = text.toUpper();
    if (text != upper) {
        // Setting the text raises textChanged again, with the capitals.
        if (auto *input = qobject_cast<QLineEdit *>(sender()))
            input->setText(upper);
        else if (m_current2FAView)
            m_current2FAView->codeInput()->setText(upper);
        // Without this return the uncapitalised text would be emitted too, after the nested call
        // had already sent the capitals.
        return;
    }
    emit TwoFACodeInputTextChanged(text);
}

void LoginPagesView::onTwoFACodeInputTextEdited(QString text)
{
    // Passes the text as typed, possibly in small letters. Setting the capitals from code raises
    // textChanged but not textEdited, so no second signal follows here.
    emit TwoFACodeInputTextEdited(text);
}

void LoginPagesView::onSwitchPage(ILoginPagesView::LOGIN_LOADER_PAGES page)
{
    qDebug() << "LoginPagesView::onSwitchPage" << page;
    // The biometric page takes over the stored error and countdown before it comes to the front,
    // so it does not appear with the values of an earlier visit.
    if (page == BIOMETRIC_PAGE)
        m_ui->biometricAuthView->setTouchIdPage(m_biometricError, m_biometricCountdown);
    // The enum value serves as the stack index, so pages must not be reordered in the form without
    // changing LOGIN_LOADER_PAGES.
    m_ui->loginPages->setCurrentIndex(page);
}

void LoginPagesView::on2FASelected(TwoFactorMethod method)
{
    qDebug() << "LoginPagesView::on2FASelected" << twoFactorMethodToString(method);
    // The code page changes before the signal goes out, so a receiver that sets a reference or
    // code right away reaches the page of the new method.
    useCodePageFor(method);
    emit twoFASelected(method);
}

// Chooses the code page for a method: photoTAN has its own, and every other method that gets this
// far uses the SMS page. For the two methods that return early, the previous page stays current.
void LoginPagesView::useCodePageFor(TwoFactorMethod method)
{
    // Tandrel is answered without a code page.
    if (method == TWO_FACTOR_NONE || method == TWO_FACTOR_TANDREL)
        return;
    // The old page is hidden before the pointer moves, otherwise both could stand in the shared
    // layout at once. Selecting the same method again simply hides and shows the same page.
    if (m_current2FAView)
        m_current2FAView->hide();
    if (method == TWO_FACTOR_PHOTOTAN)
        m_current2FAView = m_photoTanView.data();
    else
        m_current2FAView = m_smsCodeView.data();
    if (m_current2FAView)
        m_current2FAView->show();
}
