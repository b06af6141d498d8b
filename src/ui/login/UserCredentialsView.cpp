/*
 * Shows the login inputs and judges their text through the validators the constructor attaches;
 * isInputValid only reads the result. Showing the page starts the caps-lock timer and asks for
 * focus through the queued doSetFocus signal, and hiding it stops the timer. Icons and placeholder
 * colours are drawn once in the constructor and again on each style update.
 */
#include "UserCredentialsView.h"

#include "ui_UserCredentialsView.h"

#include "AppConfig.h"
#include "CapsLock.h"
#include "ClientConfig.h"
#include "FileUtil.h"
#include "IDravoApplication.h"
#include "StyleUtil.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>

namespace {
const QString personIconPath = QStringLiteral(":/res/loginview/da2003.person.svg");
const QString keyIconPath = QStringLiteral(":/res/tabs/da2002.key.svg");
const QString capsLockIconPath = QStringLiteral(":/res/loginview/da2001.keyboard_capslock.svg");

// An input without a validator passes. A half-typed value is Intermediate to the validator, not
// Acceptable, so it fails here: the user name "abc" with a minimum of 4, or an empty password.
bool acceptable(const QLineEdit *input)
{
    // validate() takes both arguments by non-const reference and may change them, so it works on
    // copies and the input keeps its text.
    QString text = input->text();
    int position = 0;
    return !input->validator() || input->validator()->validate(text, position) == QValidator::Acceptable;
}
} // namespace

UserCredentialsView::UserCredentialsView(QWidget *parent)
    : IUserCredentialsView(parent), m_ui(new Ui::UserCredentialsView), m_capsLockTimer(new QTimer(this))
{
    m_ui->setupUi(this);
    setFocusPolicy(Qt::StrongFocus);
    // With limits 4 and 50 this gives \S{4,50}: no whitespace anywhere. The validator matches the
    // whole text, so the pattern needs no anchors.
    const QString userNamePattern = QStringLiteral("\\S{%1,%2}").arg(kMinUserNameLength).arg(kMaxUserNameLength);
    m_ui->loginUserName->setValidator(new QRegularExpressionValidator(QRegularExpression(userNamePattern), this));
    const QString passwordPattern = QStringLiteral(".{1,%1}").arg(kMaxPasswordLength);
    m_ui->loginPassword->setValidator(new QRegularExpressionValidator(QRegularExpression(passwordPattern), this));
    onUpdateCapsLockState();
    m_capsLockTimer->setInterval(kCapsLockPollMs);
    connect(m_capsLockTimer, &QTimer::timeout, this, &UserCredentialsView::onUpdateCapsLockState, Qt::UniqueConnection);
    // Queued, so that the focus is set from the event loop after showEvent has returned, not in
    // the middle of showing the page.
    connect(this, &UserCredentialsView::doSetFocus, this, &UserCredentialsView::setFocus, Qt::QueuedConnection);
    bool dark = false;
    // Without a configuration the page starts light; with one that lacks the key it starts dark.
    if (ClientConfig *config = ClientConfig::instance())
        dark = config->appConfig()->value(QStringLiteral("app/dark_mode_last"), true).toBool();
    on_styleUpdate(dark);
    // The slot is named by text, so a rename of on_styleUpdate has to be repeated here; the
    // compiler does not check it.
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate(bool)");
}

UserCredentialsView::~UserCredentialsView()
{
    delete m_ui;
}

QString UserCredentialsView::getUsername()
{
    return m_ui->loginUserName->text();
}

QString UserCredentialsView::getPassword()
{
    return m_ui->loginPassword->text();
}

bool UserCredentialsView::isInputValid()
{
    return acceptable(m_ui->loginUserName) && acceptable(m_ui->loginPassword);
}

void UserCredentialsView::setInputEnabled(bool enabled)
{
    for (QLineEdit *input : {m_ui->loginUserName, m_ui->loginPassword}) {
        input->setEnabled(enabled);
        // Polishing again makes the style evaluate its rules afresh for the changed enabled state.
        input->style()->unpolish(input);
        input->style()->polish(input);
    }
}

void UserCredentialsView::setUsername(const QString &userName)
{
    m_ui->loginUserName->setText(userName);
}

void UserCredentialsView::setPassword(const QString &password)
{
    m_ui->loginPassword->setText(password);
}

QLineEdit *UserCredentialsView::usernameInput() const
{
    return m_ui->loginUserName;
}

QLineEdit *UserCredentialsView::passwordInput() const
{
    return m_ui->loginPassword;
}

// Hides QWidget::setFocus(), which is not virtual: a call through a QWidget pointer does not
// choose between the inputs.
void UserCredentialsView::setFocus()
{
    if (getUsername().isEmpty())
        m_ui->loginUserName->setFocus();
    else
        m_ui->loginPassword->setFocus();
}

void UserCredentialsView::onUpdateCapsLockState()
{
    m_ui->passwordCapsLockIndicator->setVisible(isCapsLockOn());
}

void UserCredentialsView::on_styleUpdate(bool isDark)
{
    // Passed on with the label's size so that the icons are rendered for the screen's pixel
    // density.
    const double ratio = devicePixelRatioF();
    const QList<QPair<QLabel *, QString>> icons = {{m_ui->usernameIconLabel, personIconPath},
                                                   {m_ui->passwordIconLabel, keyIconPath},
                                                   {m_ui->passwordCapsLockIndicator, capsLockIconPath}};
    for (const auto &[label, path] : icons)
        label->setPixmap(FileUtil::svgToPixmap(path, label->rect(), ratio));
    StyleUtil::setPlaceholderColor(m_ui->loginUserName, style(), isDark);
    StyleUtil::setPlaceholderColor(m_ui->loginPassword, style(), isDark);
}

void UserCredentialsView::showEvent(QShowEvent *event)
{
    IUserCredentialsView::showEvent(event);
    emit doSetFocus();
    if (m_capsLockTimer)
        m_capsLockTimer->start();
}

void UserCredentialsView::hideEvent(QHideEvent *event)
{
    IUserCredentialsView::hideEvent(event);
    if (m_capsLockTimer)
        m_capsLockTimer->stop();
}
