#pragma once

#include "ILoginView.h"

#include <QPointer>

class LoginController;
class LoginDualView;

// PLACEHOLDER until the login screens are built: a login view that shows nothing and does nothing; logins
// run through the login controller's own calls meanwhile.
class LoginView : public ILoginView
{
    Q_OBJECT

public:
    LoginView(LoginController *controller, QWidget *parent);

    LoginDualView *loginDualView() const { return m_loginDualView; }

    void requestLogin() override {}
    void showUsernamePassswordScreen(const LoginModel &, bool, ILoginDualView::BIOMETRIC_BUTTON_STATE) override {}
    void showSelect2FAPage() override {}
    void show2FACodePage(const LoginModel &) override {}
    void showUnsupported2FAPage() override {}
    void showBiometricPage(const LoginModel &, bool, int) override {}
    void showSpinner(bool) override {}
    void setLoginButtonEnabled(bool) override {}
    void loggedIn() override {}
    void showBiometricLockoutMessage() override {}
    void set2FACodeValidator(QValidator *) override {}
    void set2FAMethods(QMap<TwoFactorMethod, TwoFactorMethodState>) override {}
    void setCheckStatus(ILoginChecklistView::CHECK_STEP, ILoginChecklistView::CHECK_STATUS) override {}
    void startCheckStep(ILoginChecklistView::CHECK_STEP) override {}
    void failCheckStep(ILoginChecklistView::CHECK_STEP, const QString &) override {}
    void init() override {}
    void set2FALightVisible(bool) override {}
    void showDataInheritanceDialog(quint32) override {}

public slots:
    void onLoginButtonClicked() override {}
    void onUserNameInputReturnPressed() override {}
    void onUserNameInputTextChanged(QString) override {}
    void onPasswordInputReturnPressed() override {}
    void onPasswordInputTextChanged(QString) override {}
    void on2FACodeInputReturnPressed() override {}
    void on2FACodeInputTextChanged(QString) override {}
    void textEdited() override {}

private:
    QPointer<LoginController> m_controller;
    LoginDualView *m_loginDualView;
};
