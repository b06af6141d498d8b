#pragma once

#include <QFrame>
#include <QString>

#include "ILoginChecklistView.h"
#include "ILoginPagesView.h"

// The two-column login frame: pages, error line and command bar on the left, spinner and checklist on the
// right, under the logo. Checks the inputs of the current page before it passes a Login click on.
class ILoginDualView : public QFrame
{
    Q_OBJECT
public:
    // The state of the command bar's biometric login button.
    enum BIOMETRIC_BUTTON_STATE {
        VISIBLE = 0,
        DISABLED = 1,
        INVISIBLE = 2,
    };
    Q_ENUM(BIOMETRIC_BUTTON_STATE)

    explicit ILoginDualView(QWidget *parent = nullptr) : QFrame(parent) {}

    virtual void setLoginButtonEnabled(bool enabled) = 0;
    virtual void setInputEnabled(bool enabled) = 0;
    virtual void setUsername(QString userName) = 0;
    virtual void setPassword(QString password) = 0;
    virtual void hideSpinner() = 0;
    virtual void showSpinner() = 0;
    virtual void clearError() = 0;
    // Rich text, shown as it comes.
    virtual void setError(QString message) = 0;
    virtual void switchPage(ILoginPagesView::LOGIN_LOADER_PAGES page, BIOMETRIC_BUTTON_STATE buttonState) = 0;
    virtual void setCheckStatus(ILoginChecklistView::CHECK_STEP step, ILoginChecklistView::CHECK_STATUS status) = 0;
    virtual void initAllCheckStates() = 0;
    virtual void setBiometricState(bool error, int countdownSeconds) = 0;
    virtual QString getUsername() = 0;
    virtual QString getPassword() = 0;
    virtual QString get2FACode() = 0;
    virtual QString get2FAReference() = 0;
    virtual void focus2FACodeInput() = 0;
    virtual void set2FACode(QString code) = 0;
    virtual void set2FAReference(QString reference) = 0;
    virtual QString get2FAInputText() = 0;
    virtual int get2FACodeLength() = 0;
    virtual int currentPageIndex() = 0;
    virtual bool isCredentialsInputValid() = 0;
    virtual bool is2FACodeValid() = 0;
    virtual bool isLoginButtonEnabled() = 0;

public slots:
    virtual void onLoginButtonClicked() = 0;

signals:
    // The inputs of the current page passed the checks.
    void loginButtonClicked();
    void touchIdButtonClicked();
    void cancelButtonClicked();
};
