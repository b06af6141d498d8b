/*
 * Turns a click on one of the four login switches into a consistent state and applies it. Each
 * handler first completes m_state, then calls executeLoginSectionUpdate(), which shows that state
 * on the page, passes it to the login controller and the biometric configuration, and may put the
 * biometric switch back on. A logout is emitted only after that update has run. m_state is the
 * shared working copy, so every dependent switch must be set in it before the update starts.
 */
#include "MainSettingsViewController.h"

#include "BiometricConfig.h"
#include "ClientConfig.h"
#include "IGlobalActions.h"
#include "ILoginController.h"
#include "IMainSettingsView.h"
#include "ISession.h"

#include <QDebug>

namespace {
const QString AutoLoginKey = QStringLiteral("app/auto_login");

const char *onOff(bool value)
{
    return value ? "on" : "off";
}

const char *yesNo(bool value)
{
    return value ? "yes" : "no";
}

const char *trueFalse(bool value)
{
    return value ? "true" : "false";
}
} // namespace

// Loads the state but does not touch the view, so the page shows it only after an update. The
// view, the biometric configuration and the session must not be null and must outlive this object;
// the login controller and the global actions may be null, and without the latter doLogout is not
// connected here.
MainSettingsViewController::MainSettingsViewController(IMainSettingsView *view, BiometricConfig *biometricConfig,
                                                       ILoginController *loginController,
                                                       IGlobalActions *globalActions, ISession *session)
    : m_state(std::make_unique<LoginSectionState>()), m_view(view), m_biometricConfig(biometricConfig),
      m_loginController(loginController), m_session(session)
{
    m_state->rememberUsername = m_biometricConfig->saveUsername();
    m_state->rememberUsernamePassword = m_biometricConfig->savePassword();
    m_state->autoLogin = ClientConfig::instance()->appConfig()->value(AutoLoginKey, true).toBool();
    m_state->biometricLogin = m_biometricConfig->biometricLoginEnabled();
    if (globalActions)
        connect(this, &MainSettingsViewController::doLogout, globalActions, &IGlobalActions::doLogout);
}

MainSettingsViewController::~MainSettingsViewController() = default;

void MainSettingsViewController::rememberUsernameCheckbox(bool on)
{
    qInfo("MainSettingsViewController::rememberUsernameCheckbox on=%s", onOff(on));
    const bool wasBiometric = m_state->biometricLogin;
    m_state->rememberUsername = on;
    // The other three switches depend on the user name, so they fall with it.
    if (!on) {
        m_state->rememberUsernamePassword = false;
        m_state->autoLogin = false;
        m_state->biometricLogin = false;
    }
    executeLoginSectionUpdate(false, on ? false : wasBiometric);
}

void MainSettingsViewController::rememberUsernamePasswordCheckbox(bool on, bool acceptedToLogout)
{
    qInfo("MainSettingsViewController::rememberUsernamePasswordCheckbox on=%s", onOff(on));
    const bool wasBiometric = m_state->biometricLogin;
    m_state->rememberUsernamePassword = on;
    if (on) {
        // Biometric and automatic login stay as they are, since remembering the password is
        // compatible with either.
        m_state->rememberUsername = true;
        executeLoginSectionUpdate(false, false);
        if (acceptedToLogout)
            emit doLogout();
        return;
    }
    m_state->autoLogin = false;
    m_state->biometricLogin = false;
    executeLoginSectionUpdate(false, wasBiometric);
}

void MainSettingsViewController::autoLogin(bool on, bool acceptedToLogout)
{
    qInfo("MainSettingsViewController::autoLogin on=%s, acceptedToLogout=%s", onOff(on), onOff(acceptedToLogout));
    const bool wasBiometric = m_state->biometricLogin;
    // Read before the state changes below, as the logout decision needs the old value.
    const bool passwordWasRemembered = m_state->rememberUsernamePassword;
    m_state->autoLogin = on;
    if (!on) {
        executeLoginSectionUpdate(false, false);
        return;
    }
    m_state->rememberUsername = true;
    m_state->rememberUsernamePassword = true;
    m_state->biometricLogin = false;
    executeLoginSectionUpdate(false, wasBiometric);
    // With only the user name remembered before, an agreed logout is emitted here; with the
    // password already remembered, acceptedToLogout has no effect.
    if (acceptedToLogout && !passwordWasRemembered)
        emit doLogout();
}

void MainSettingsViewController::biometricCheckbox(bool on, bool acceptedToLogout)
{
    qInfo("MainSettingsViewController::biometricCheckbox on=%s, acceptedToLogout=%s", onOff(on),
          onOff(acceptedToLogout));
    // Must be compared before m_state is overwritten: a call with on=true while biometric login is
    // already on gives false, and the activation box is not shown again.
    const bool toggled = on != m_state->biometricLogin;
    const bool passwordWasRemembered = m_state->rememberUsernamePassword;
    m_state->biometricLogin = on;
    if (!on) {
        executeLoginSectionUpdate(false, false);
        return;
    }
    m_state->rememberUsernamePassword = true;
    m_state->rememberUsername = true;
    // Automatic and biometric login exclude each other, so the last one switched on wins.
    m_state->autoLogin = false;
    executeLoginSectionUpdate(!passwordWasRemembered, toggled);
    if (acceptedToLogout && !passwordWasRemembered)
        emit doLogout();
}

void MainSettingsViewController::executeLoginSectionUpdate(bool logoutNeeded, bool bioLoginToggled)
{
    qInfo("MainSettingsViewController::executeLoginSectionUpdate: logoutNeeded=%s, bioLoginToggled=%s",
          yesNo(logoutNeeded), yesNo(bioLoginToggled));
    m_view->setLoginSettings(*m_state);

    IAppConfig *settings = ClientConfig::instance()->appConfig();
    if (m_state->autoLogin)
        settings->setValue(AutoLoginKey, true, true);
    else
        settings->remove({AutoLoginKey});
    if (m_loginController)
        m_loginController->setAutologin(m_state->autoLogin);

    m_biometricConfig->setSaveUsername(m_state->rememberUsername);
    m_biometricConfig->setSavePassword(m_state->rememberUsernamePassword);
    const QString biometricUser = m_biometricConfig->username();
    m_view->updateBiometricLoginText(m_state->biometricLogin, biometricUser);

    const QString currentUser = m_session->userAccountName();
    // biometricLoginEnabled() still gives the value from before this update, because setEnabled()
    // comes later. If it is enabled for "userA" and the session belongs to "userB", the switch
    // goes back on; an empty biometric user name passes the check.
    if (m_biometricConfig->biometricLoginEnabled() && !biometricUser.isEmpty() && biometricUser != currentUser) {
        // Biometric login belongs to someone else: this user may not switch it, and nothing is stored.
        qWarning("MainSettingsViewController::executeLoginSectionUpdate: wrong user");
        m_state->biometricLogin = true;
        m_view->setLoginSettings(*m_state);
        return;
    }
    qInfo("MainSettingsViewController::executeLoginSectionUpdate: checked:%s", trueFalse(m_state->biometricLogin));
    m_biometricConfig->setEnabled(m_state->biometricLogin);
    m_biometricConfig->storeToQSettings();
    // The user name is read again because the configuration has been changed and stored since the
    // first call.
    m_view->updateBiometricLoginText(m_state->biometricLogin, m_biometricConfig->username());
    // Both conditions are needed: handlers that switch biometric login off may also pass a true
    // flag, and that must not announce an activation.
    if (bioLoginToggled && m_state->biometricLogin)
        m_view->showBiometricLoginActivated();
}
