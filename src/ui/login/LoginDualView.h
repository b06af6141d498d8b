#pragma once

#include <QPointer>

#include "ILoginDualView.h"

class LoginChecklistView;
class LoginCommandView;
class LoginErrorView;
class LoginPagesView;
class LoginSpinnerView;
class QLineEdit;
namespace Ui {
class LoginDualView;
}

// The body of the login screen. Passes the login view's calls on to its parts; a Login click goes on only
// when the inputs of the current page pass, otherwise the offending input gets an error tool tip.
class LoginDualView : public ILoginDualView
{
    Q_OBJECT
public:
    static constexpr int kMinUserNameLength = 4;

    explicit LoginDualView(QWidget *parent = nullptr);
    ~LoginDualView() override;

    void setLoginButtonEnabled(bool enabled) override;
    void setInputEnabled(bool enabled) override;
    void setUsername(QString userName) override;
    void setPassword(QString password) override;
    void hideSpinner() override;
    void showSpinner() override;
    void clearError() override;
    void setError(QString message) override;
    void switchPage(ILoginPagesView::LOGIN_LOADER_PAGES page, BIOMETRIC_BUTTON_STATE buttonState) override;
    void setCheckStatus(ILoginChecklistView::CHECK_STEP step, ILoginChecklistView::CHECK_STATUS status) override;
    void initAllCheckStates() override;
    void setBiometricState(bool error, int countdownSeconds) override;
    QString getUsername() override;
    QString getPassword() override;
    QString get2FACode() override;
    QString get2FAReference() override;
    void focus2FACodeInput() override;
    void set2FACode(QString code) override;
    void set2FAReference(QString reference) override;
    QString get2FAInputText() override;
    int get2FACodeLength() override;
    int currentPageIndex() override;
    bool isCredentialsInputValid() override;
    bool is2FACodeValid() override;
    bool isLoginButtonEnabled() override;

    LoginCommandView *commandView() const;
    LoginErrorView *errorView() const;
    LoginPagesView *pagesView() const;
    LoginSpinnerView *spinnerView() const;
    LoginChecklistView *checklistView() const;
    // The style widget of the input-error tool tip on screen; null when none was shown.
    QWidget *errorTipStyleWidget() const { return m_errorTipStyleWidget; }

public slots:
    void onLoginButtonClicked() override;

private:
    void showInputError(QLineEdit *target, const QString &message);

    Ui::LoginDualView *m_ui;
    QPointer<QWidget> m_errorTipStyleWidget;
};
