/*
 * Switches the button bar between three scenes and turns its clicks either into signals or into
 * pages opened in the browser. Login, biometric login and cancel are only signalled, so their
 * meaning is left to the receiver; help, registration and download are handled here. switchScene()
 * picks the scene for a login page, and for the standard scene onSwitchToStandardPage() also
 * decides which of the two login buttons leads.
 */
#include "LoginCommandView.h"

#include "ui_LoginCommandView.h"

#include "ClientConfig.h"
#include "IDravoApplication.h"
#include "PushButton.h"

#include <QDebug>
#include <QDesktopServices>
#include <QStyle>
#include <QUrl>

namespace {
// Kept as an int in the buttons' buttonType property, apart from the type property that the
// constructor sets once.
enum ButtonRole { PrimaryButton = 1, SecondaryButton = 2 };

// Prefers the configuration of the running application and falls back to the ClientConfig instance
// when there is no application object. The caller checks the result for null.
const ClientConfig *runningConfig()
{
    if (IDravoApplication *application = IDravoApplication::instance())
        return application->getConfig();
    return ClientConfig::instance();
}
} // namespace

LoginCommandView::LoginCommandView(QWidget *parent) : ILoginCommandView(parent), m_ui(new Ui::LoginCommandView)
{
    m_ui->setupUi(this);
    m_ui->loginLoginButton->setProperty("type", int(PushButton::ButtonType::Login));
    m_ui->loginTouchIdButton->setProperty("type", int(PushButton::ButtonType::LoginTouchId));
    const auto unique = Qt::UniqueConnection;
    const ClientConfig *config = runningConfig();
    // For these two brands the registration button is hidden and never connected. Without a
    // configuration it stays, as for any other brand.
    if (config && (config->isVrkBrand() || config->isBriselBrand()))
        m_ui->loginCreateNewAccountButton->hide();
    else
        connect(m_ui->loginCreateNewAccountButton, &QPushButton::clicked, this,
                &LoginCommandView::onLoginCreateNewAccountButtonClicked, unique);
    // Both help buttons lead to the same slot and both cancel buttons to the same signal, so a
    // receiver cannot tell from the signal which scene was showing.
    connect(m_ui->loginHelpButton, &QPushButton::clicked, this, &LoginCommandView::onLoginHelpButtonClicked, unique);
    connect(m_ui->loginLoginButton, &QPushButton::clicked, this, &LoginCommandView::loginButtonClicked, unique);
    connect(m_ui->loginTouchIdButton, &QPushButton::clicked, this, &LoginCommandView::touchIdButtonClicked, unique);
    connect(m_ui->loginHelpButton2FA, &QPushButton::clicked, this, &LoginCommandView::onLoginHelpButtonClicked, unique);
    connect(m_ui->loginCancelButton, &QPushButton::clicked, this, &LoginCommandView::cancelButtonClicked, unique);
    connect(m_ui->selectCancelButton, &QPushButton::clicked, this, &LoginCommandView::cancelButtonClicked, unique);
    connect(m_ui->loginDownloadButton, &QPushButton::clicked, this, &LoginCommandView::onDownloadButtonClicked);
}

LoginCommandView::~LoginCommandView()
{
    delete m_ui;
}

void LoginCommandView::openServicePage(const QString &address)
{
    // TolerantMode lets QUrl correct some mistakes in the address, such as unencoded spaces,
    // instead of rejecting it.
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

void LoginCommandView::help()
{
    // The address passes through tr(), so a translation can supply its own page for its language.
    const QString address = tr("${URL_HELP}");
    qInfo("LoginCommandView::help: Opening help: %s", qUtf8Printable(address));
    openServicePage(address);
}

void LoginCommandView::createNewAccount()
{
    openServicePage(tr("${URL_REGISTER}"));
}

void LoginCommandView::onDownloadButtonClicked()
{
    openServicePage(tr("${URL_DOWNLOAD}"));
}

bool LoginCommandView::isLoginButtonEnabled()
{
    return m_ui->loginLoginButton->isEnabled();
}

void LoginCommandView::setLoginButtonEnabled(bool enabled)
{
    m_ui->loginLoginButton->setEnabled(enabled);
}

// The biometric state matters only for pages that use the standard scene; the two cases for
// second-factor selection and unsupported methods ignore it.
void LoginCommandView::switchScene(ILoginPagesView::LOGIN_LOADER_PAGES page,
                                   ILoginDualView::BIOMETRIC_BUTTON_STATE state)
{
    switch (page) {
    case ILoginPagesView::SELECT_2FA_PAGE:
        m_ui->commandScenes->setCurrentWidget(m_ui->select2FAScene);
        break;
    case ILoginPagesView::UNSUPPORTED_2FA_PAGE:
        m_ui->commandScenes->setCurrentWidget(m_ui->unsupported2FAScene);
        break;
    default:
        m_ui->commandScenes->setCurrentWidget(m_ui->standardScene);
        onSwitchToStandardPage(state);
        break;
    }
}

// VISIBLE shows the biometric button, enables it and makes it primary. DISABLED still shows it but
// greyed out, with Login as primary; any other state hides it. Whether Login itself is enabled is
// not touched here, as setLoginButtonEnabled() controls that.
void LoginCommandView::onSwitchToStandardPage(ILoginDualView::BIOMETRIC_BUTTON_STATE state)
{
    qInfo() << "LoginCommandView::onSwitchToStandardPage: Switch to standard page, biometric:" << state;
    QPushButton *touchId = m_ui->loginTouchIdButton;
    QPushButton *login = m_ui->loginLoginButton;
    touchId->setVisible(state == ILoginDualView::VISIBLE || state == ILoginDualView::DISABLED);
    touchId->setEnabled(state == ILoginDualView::VISIBLE);
    QPushButton *primary = state == ILoginDualView::VISIBLE ? touchId : login;
    QPushButton *secondary = primary == touchId ? login : touchId;
    primary->setProperty("buttonType", int(PrimaryButton));
    secondary->setProperty("buttonType", int(SecondaryButton));
    // A style sheet does not follow a changed dynamic property by itself. Unpolishing and
    // polishing again makes the rules that select on buttonType take effect; without it the
    // buttons would keep their former look.
    for (QPushButton *button : {login, touchId}) {
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
    qInfo() << primary->objectName() << " - primary, role=" << primary->property("buttonType").toInt();
}

void LoginCommandView::onLoginHelpButtonClicked(bool)
{
    help();
}

void LoginCommandView::onLoginCreateNewAccountButtonClicked(bool)
{
    createNewAccount();
}
