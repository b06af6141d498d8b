#pragma once

#include <QPointer>

#include "ILoginPagesView.h"

class BiometricAuthView;
class ITwoFAView;
class PhotoTanView;
class QLineEdit;
class Select2FAView;
class SmsCodeView;
class UserCredentialsView;
namespace Ui {
class LoginPagesView;
}

// The stack of login pages. Owns the SMS and photoTAN code pages and decides which is in use, turns codes into
// capitals while they are typed and keeps what the biometric page shows when it is switched to.
class LoginPagesView : public ILoginPagesView
{
    Q_OBJECT
public:
    explicit LoginPagesView(QWidget *parent = nullptr);
    ~LoginPagesView() override;

    QString getUsername() override;
    QString getPassword() override;
    QString get2FACode() override;
    QString get2FAReference() override;
    int get2FACodeLength() override;
    int currentPageIndex() override;
    bool isCredentialsInputValid() override;
    bool is2FACodeValid() override;
    void setInputEnabled(bool enabled) override;
    void focus2FACodeInput() override;
    void set2FACode(QString code) override;
    void set2FAReference(QString reference) override;
    void setUsername(QString userName) override;
    void setPassword(QString password) override;
    void setBiometricState(bool error, int countdownSeconds) override;
    void set2FAMethods(QMap<TwoFactorMethod, TwoFactorMethodState> methods) override;

    // Makes the code page of the method the one in use, without announcing a choice.
    void useCodePageFor(TwoFactorMethod method);

    UserCredentialsView *credentialsView() const;
    SmsCodeView *smsCodeView() const;
    PhotoTanView *photoTanView() const;
    ITwoFAView *current2FAView() const;
    BiometricAuthView *biometricView() const;
    Select2FAView *select2FAView() const;
    QLineEdit *userNameInput() const;
    QLineEdit *passwordInput() const;
    QLineEdit *twoFACodeInput() const;

public slots:
    void onUserNameInputReturnPressed() override;
    void onUserNameInputTextChanged(QString text) override;
    void onUserNameInputTextEdited(QString text) override;
    void onPasswordInputReturnPressed() override;
    void onPasswordInputTextChanged(QString text) override;
    void onPasswordInputTextEdited(QString text) override;
    void onTwoFACodeInputReturnPressed() override;
    void onTwoFACodeInputTextChanged(QString text) override;
    void onTwoFACodeInputTextEdited(QString text) override;
    void onSwitchPage(ILoginPagesView::LOGIN_LOADER_PAGES page) override;
    void on2FASelected(TwoFactorMethod method) override;

private:
    QPointer<SmsCodeView> m_smsCodeView;
    QPointer<PhotoTanView> m_photoTanView;
    QPointer<ITwoFAView> m_current2FAView;
    Ui::LoginPagesView *m_ui;
    bool m_biometricError = false;
    int m_biometricCountdown = -1;
};
