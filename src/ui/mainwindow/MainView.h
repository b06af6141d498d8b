#pragma once

#include "Factory.h"
#include "IMainFileSafeView.h"
#include "IMainSettingsView.h"
#include "IPasswordsView.h"

#include <QFrame>

class LoginController;
class PasswordController;
class Storage;

namespace Ui {
class MainView;
}

// The page of the main window while a user is logged in: a column of tabs on the left and the passwords,
// files and settings pages on the right. Remembers the page shown last across logins and restarts.
class MainView : public QFrame
{
    Q_OBJECT

public:
    enum TabId {
        MAIN_TAB_PASSWORDS = 0,
        MAIN_TAB_FILESAFE = 1,
        MAIN_TAB_SETTINGS = 2,
    };
    Q_ENUM(TabId)

    MainView(LoginController *loginController, Storage *storage, Factory<IMainFileSafeView> fileSafeViewFactory,
             Factory<IMainSettingsView> settingsViewFactory, Factory<IPasswordsView> passwordsViewFactory,
             PasswordController *passwordController, QWidget *parent);
    ~MainView() override;

    // A value other than a TabId is refused with a warning.
    void selectTab(int tab);
    // The tab of the last selectTab.
    TabId currentTab() const { return static_cast<TabId>(m_currentTab); }
    // Hiding it locks the passwords first; the shown page and the stored tab stay.
    void setPasswordsTabVisible(bool visible);
    void selectFileSafeViewTab(int tab);
    IMainSettingsView *getMainSettingsView() const { return m_settingsView; }
    IPasswordsView *getPasswordsView() const { return m_passwordsView; }
    IMainFileSafeView *getMainFileSafeView() const { return m_fileSafeView; }

signals:
    void lockout();
    void doReloadSyncSettings();

protected:
    bool event(QEvent *e) override;

private slots:
    void on_switchToTab(int newTabId);
    void loggedOut();

private:
    int firstTab();
    void createViews();
    void initTabs(int firstTab);
    void storeCurrentTab();

    Ui::MainView *m_ui;
    int m_currentTab = MAIN_TAB_FILESAFE;
    Factory<IMainFileSafeView> m_fileSafeViewFactory;
    Factory<IMainSettingsView> m_settingsViewFactory;
    Factory<IPasswordsView> m_passwordsViewFactory;
    IMainFileSafeView *m_fileSafeView = nullptr;
    IMainSettingsView *m_settingsView = nullptr;
    IPasswordsView *m_passwordsView = nullptr;
    Storage *m_storage;
    LoginController *m_loginController;
    PasswordController *m_passwordController;
};
