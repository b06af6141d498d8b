#pragma once

#include <QFrame>

#include "ILoginDualView.h"
#include "ILoginPagesView.h"

// The row of buttons under the login pages: login and biometric login with the help and registration links,
// or the cancel link while a second factor is selected, or help, cancel and download for an unsupported one.
class ILoginCommandView : public QFrame
{
    Q_OBJECT
public:
    explicit ILoginCommandView(QWidget *parent = nullptr) : QFrame(parent) {}

    virtual void help() = 0;
    virtual void createNewAccount() = 0;
    virtual bool isLoginButtonEnabled() = 0;
    virtual void setLoginButtonEnabled(bool enabled) = 0;
    virtual void switchScene(ILoginPagesView::LOGIN_LOADER_PAGES page,
                             ILoginDualView::BIOMETRIC_BUTTON_STATE state) = 0;

signals:
    void loginButtonClicked();
    void touchIdButtonClicked();
    void cancelButtonClicked();

public slots:
    virtual void onLoginHelpButtonClicked(bool checked) = 0;
    virtual void onLoginCreateNewAccountButtonClicked(bool checked) = 0;
};
