#pragma once

#include <QFrame>
#include <QMap>
#include <QString>

#include "TwoFactorMethod.h"

// The stacked input pages of the login screen: credentials, second-factor selection and code, the page of an
// unsupported second factor and the biometric page. Passes every input event on as its own signals.
class ILoginPagesView : public QFrame
{
    Q_OBJECT
public:
    // The value is the page's index in the stack.
    enum LOGIN_LOADER_PAGES {
        USER_CREDENTIALS_PAGE = 0,
        SELECT_2FA_PAGE = 1,
        TWO_FA_PAGE = 2,
        UNSUPPORTED_2FA_PAGE = 3,
        BIOMETRIC_PAGE = 4,
    };
    Q_ENUM(LOGIN_LOADER_PAGES)

    explicit ILoginPagesView(QWidget *parent = nullptr) : QFrame(parent) {}

    virtual QString getUsername() = 0;
    virtual QString getPassword() = 0;
    // The code, reference and code length of the second-factor page in use.
    virtual QString get2FACode() = 0;
    virtual QString get2FAReference() = 0;
    virtual int get2FACodeLength() = 0;
    virtual int currentPageIndex() = 0;
    virtual bool isCredentialsInputValid() = 0;
    virtual bool is2FACodeValid() = 0;
    virtual void setInputEnabled(bool enabled) = 0;
    virtual void focus2FACodeInput() = 0;
    // Both also show the second-factor page in use.
    virtual void set2FACode(QString code) = 0;
    virtual void set2FAReference(QString reference) = 0;
    virtual void setUsername(QString userName) = 0;
    virtual void setPassword(QString password) = 0;
    // Kept for the biometric page, which shows them when it is switched to.
    virtual void setBiometricState(bool error, int countdownSeconds) = 0;
    virtual void set2FAMethods(QMap<TwoFactorMethod, TwoFactorMethodState> methods) = 0;

public slots:
    virtual void onUserNameInputReturnPressed() = 0;
    virtual void onUserNameInputTextChanged(QString text) = 0;
    virtual void onUserNameInputTextEdited(QString text) = 0;
    virtual void onPasswordInputReturnPressed() = 0;
    virtual void onPasswordInputTextChanged(QString text) = 0;
    virtual void onPasswordInputTextEdited(QString text) = 0;
    virtual void onTwoFACodeInputReturnPressed() = 0;
    virtual void onTwoFACodeInputTextChanged(QString text) = 0;
    virtual void onTwoFACodeInputTextEdited(QString text) = 0;
    virtual void onSwitchPage(ILoginPagesView::LOGIN_LOADER_PAGES page) = 0;
    virtual void on2FASelected(TwoFactorMethod method) = 0;

signals:
    void userNameInputReturnPressed();
    void userNameInputTextChanged(QString text);
    void userNameInputTextEdited(QString text);
    void passwordInputReturnPressed();
    void passwordInputTextChanged(QString text);
    void passwordInputTextEdited(QString text);
    void TwoFACodeInputReturnPressed();
    void TwoFACodeInputTextChanged(QString text);
    void TwoFACodeInputTextEdited(QString text);
    void twoFASelected(TwoFactorMethod method);
};
