/*
 * Declares the view between the login states and the login frame. The overrides set what is
 * displayed, and the slots receive what the user does and pass it to the controller. init() has to
 * be called once before the frame can be seen. With no controller the display methods still work,
 * but user input leads nowhere.
 */
#pragma once

#include <QPointer>

#include "ILoginView.h"

class LoginController;
class LoginDualView;
class MessageBoxDialog;
namespace Ui {
class LoginView;
}

// The login page of the main window: hands the login states' calls on to the login frame and every user
// action back to the login controller. Keeps no login state of its own.
class LoginView : public ILoginView
{
    Q_OBJECT
public:
    // In milliseconds. loggedIn() does not return to its caller until this time is over.
    static constexpr int kLoggedInWaitMs = 500;

    LoginView(LoginController *controller, QWidget *parent);
    ~LoginView() override;

    LoginDualView *loginDualView() const { return m_loginDualView; }
    // The biometric lockout box on screen, if any: at most one exists.
    static MessageBoxDialog *lockoutMessageBox();

    void requestLogin() override;
    void showUsernamePassswordScreen(const LoginModel &model, bool inputEnabled,
                                     ILoginDualView::BIOMETRIC_BUTTON_STATE buttonState) override;
    void showSelect2FAPage() override;
    void show2FACodePage(const LoginModel &model) override;
    void showUnsupported2FAPage() override;
    void showBiometricPage(const LoginModel &model, bool error, int countdownSeconds) override;
    void showSpinner(bool show) override;
    void setLoginButtonEnabled(bool enabled) override;
    void loggedIn() override;
    void showBiometricLockoutMessage() override;
    // Reaches only the code page in use, so it has to be called again after a change to the other
    // code page.
    void set2FACodeValidator(QValidator *validator) override;
    void set2FAMethods(QMap<TwoFactorMethod, TwoFactorMethodState> methods) override;
    void setCheckStatus(ILoginChecklistView::CHECK_STEP step, ILoginChecklistView::CHECK_STATUS status) override;
    void startCheckStep(ILoginChecklistView::CHECK_STEP step) override;
    // Marks the previous step as done and this one as failed, then shows the message.
    void failCheckStep(ILoginChecklistView::CHECK_STEP step, const QString &message) override;
    void init() override;
    void set2FALightVisible(bool visible) override;
    void showDataInheritanceDialog(quint32 executionTime) override;

public slots:
    void onLoginButtonClicked() override;
    void onUserNameInputReturnPressed() override;
    void onUserNameInputTextChanged(QString text) override;
    void onPasswordInputReturnPressed() override;
    void onPasswordInputTextChanged(QString text) override;
    void on2FACodeInputReturnPressed() override;
    void on2FACodeInputTextChanged(QString text) override;
    void textEdited() override;
    void onCancelButtonClicked();
    void onDataInheritanceConfirmed(bool inheritanceStopped);

private:
    // Owned and deleted in the destructor.
    Ui::LoginView *m_ui;
    // Not owned. Turns null when the controller is destroyed, so check it before each use.
    QPointer<LoginController> m_controller;
    // Created in the constructor as a child of this view, which owns it; used without a null
    // check.
    LoginDualView *m_loginDualView;
};
