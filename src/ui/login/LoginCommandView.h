#pragma once

#include "ILoginCommandView.h"

namespace Ui {
class LoginCommandView;
}

// The command bar of the login screen, with one scene per kind of login page; it opens the service's help,
// registration and download pages itself.
class LoginCommandView : public ILoginCommandView
{
    Q_OBJECT
public:
    explicit LoginCommandView(QWidget *parent = nullptr);
    ~LoginCommandView() override;

    void help() override;
    void createNewAccount() override;
    bool isLoginButtonEnabled() override;
    void setLoginButtonEnabled(bool enabled) override;
    void switchScene(ILoginPagesView::LOGIN_LOADER_PAGES page, ILoginDualView::BIOMETRIC_BUTTON_STATE state) override;
    void onSwitchToStandardPage(ILoginDualView::BIOMETRIC_BUTTON_STATE state);

public slots:
    void onLoginHelpButtonClicked(bool checked) override;
    void onLoginCreateNewAccountButtonClicked(bool checked) override;
    void onDownloadButtonClicked();

private:
    static void openServicePage(const QString &address);

    Ui::LoginCommandView *m_ui;
};
