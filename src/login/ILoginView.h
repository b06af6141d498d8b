/*
 * Defines the login screen as a passive surface: states and controller choose the page, checklist
 * light and button state, and the view sends user input back. Page calls that need data receive
 * the model as const, so drawing cannot change the login through it. Input events enter through
 * the slots, and two signals report events of the biometric page.
 */
#pragma once

#include <QFrame>
#include <QString>

#include "ILoginChecklistView.h"
#include "ILoginDualView.h"
#include "TwoFactorMethod.h"

class LoginModel;
class QValidator;

// The login screen as the login states and the login controller drive it.
class ILoginView : public QFrame
{
    Q_OBJECT
public:
    explicit ILoginView(QWidget *parent = nullptr) : QFrame(parent) {}

    virtual void requestLogin() = 0;
    // The button state has three values, so the biometric button can be shown but disabled as well
    // as hidden.
    virtual void showUsernamePassswordScreen(const LoginModel &model, bool inputEnabled,
                                             ILoginDualView::BIOMETRIC_BUTTON_STATE biometricButton) = 0;
    virtual void showSelect2FAPage() = 0;
    virtual void show2FACodePage(const LoginModel &model) = 0;
    virtual void showUnsupported2FAPage() = 0;
    virtual void showBiometricPage(const LoginModel &model, bool error, int countdownSeconds) = 0;
    virtual void showSpinner(bool visible) = 0;
    virtual void setLoginButtonEnabled(bool enabled) = 0;
    // Finishes the checklist; waits 500 ms in a local event loop when the login process is logged in.
    virtual void loggedIn() = 0;
    virtual void showBiometricLockoutMessage() = 0;
    // The view does not take ownership.
    virtual void set2FACodeValidator(QValidator *validator) = 0;
    virtual void set2FAMethods(QMap<TwoFactorMethod, TwoFactorMethodState> methods) = 0;
    // A status also settles the other lights: CREDENTIALS with STARTED shows INITIALISATION and
    // CONNECTION as done, and TANDREL and FINISH as not started.
    virtual void setCheckStatus(ILoginChecklistView::CHECK_STEP step, ILoginChecklistView::CHECK_STATUS status) = 0;
    virtual void startCheckStep(ILoginChecklistView::CHECK_STEP step) = 0;
    // The message accompanies the failed step, which startCheckStep() has no need of.
    virtual void failCheckStep(ILoginChecklistView::CHECK_STEP step, const QString &message) = 0;
    virtual void init() = 0;
    virtual void set2FALightVisible(bool visible) = 0;
    // Seconds since the epoch.
    virtual void showDataInheritanceDialog(quint32 executionTime) = 0;

public slots:
    virtual void onLoginButtonClicked() = 0;
    virtual void onUserNameInputReturnPressed() = 0;
    virtual void onUserNameInputTextChanged(QString text) = 0;
    virtual void onPasswordInputReturnPressed() = 0;
    virtual void onPasswordInputTextChanged(QString text) = 0;
    virtual void on2FACodeInputReturnPressed() = 0;
    virtual void on2FACodeInputTextChanged(QString text) = 0;
    virtual void textEdited() = 0;

signals:
    void biometricAuthTimeout();
    void unlockWithPassword();
};
