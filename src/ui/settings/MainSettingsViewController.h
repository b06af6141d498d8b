#pragma once

#include "LoginSectionState.h"

#include <QObject>

#include <memory>

class BiometricConfig;
class IGlobalActions;
class ILoginController;
class IMainSettingsView;
class ISession;

// Applies the changes of the settings page's login section: keeps the four switches consistent (the password
// implies the user name, automatic and biometric login each imply the password and exclude each other), stores
// them, tells the login controller about automatic login, hands the rest to the biometric configuration, shows
// the result on the page and asks for a logout when the user agreed to one.
class MainSettingsViewController : public QObject
{
    Q_OBJECT

public:
    MainSettingsViewController(IMainSettingsView *view, BiometricConfig *biometricConfig,
                               ILoginController *loginController, IGlobalActions *globalActions, ISession *session);
    ~MainSettingsViewController() override;

    LoginSectionState *state() const { return m_state.get(); }
    void rememberUsernameCheckbox(bool on);
    void executeLoginSectionUpdate(bool logoutNeeded, bool bioLoginToggled);

signals:
    void doLogout();

public slots:
    void rememberUsernamePasswordCheckbox(bool on, bool acceptedToLogout);
    void autoLogin(bool on, bool acceptedToLogout);
    void biometricCheckbox(bool on, bool acceptedToLogout);

private:
    std::unique_ptr<LoginSectionState> m_state;
    IMainSettingsView *m_view;
    BiometricConfig *m_biometricConfig;
    ILoginController *m_loginController;
    ISession *m_session;
};
