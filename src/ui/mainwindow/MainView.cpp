/*
 * Builds the passwords, file safe and settings pages and keeps the tab buttons, the page stack and
 * the stored choice in step. The constructor sets the tab ids, reads the tab to start with,
 * creates the views and then sets up the tabs. Tab changes, from a click or at the start, go
 * through selectTab, which marks the buttons, switches the page and stores the choice. Logging in
 * makes the passwords view request its data and the file safe view clean up.
 */
#include "MainView.h"
#include "ui_MainView.h"

#include "LoginController.h"
#include "PasswordController.h"
#include "Storage.h"

#include <QGridLayout>

namespace {
const QString tabToShowKey = QStringLiteral("TAB_TO_SHOW");

// Puts the view where the placeholder label was and deletes the label.
void replacePlaceholder(QLayout *layout, QWidget *placeholder, QWidget *view)
{
    // replaceWidget hands the old layout item to the caller, who has to delete it. It does not
    // delete the widget, hence the separate delete below.
    delete layout->replaceWidget(placeholder, view, Qt::FindChildrenRecursively);
    delete placeholder;
}
} // namespace

MainView::MainView(LoginController *loginController, Storage *storage, Factory<IMainFileSafeView> fileSafeViewFactory,
                   Factory<IMainSettingsView> settingsViewFactory, Factory<IPasswordsView> passwordsViewFactory,
                   PasswordController *passwordController, QWidget *parent)
    : QFrame(parent), m_ui(new Ui::MainView), m_fileSafeViewFactory(std::move(fileSafeViewFactory)),
      m_settingsViewFactory(std::move(settingsViewFactory)), m_passwordsViewFactory(std::move(passwordsViewFactory)),
      m_storage(storage), m_loginController(loginController), m_passwordController(passwordController)
{
    m_ui->setupUi(this);
    // The ids come before initTabs, because updateIcons picks the icon by id and selectTab finds
    // the button by it.
    m_ui->passwordTab->setTabId(MAIN_TAB_PASSWORDS);
    m_ui->fileSafeTab->setTabId(MAIN_TAB_FILESAFE);
    m_ui->settingsTab->setTabId(MAIN_TAB_SETTINGS);
    connect(m_loginController, &ILoginController::loggedOut, this, &MainView::loggedOut);
    // Read before any tab is selected, since selectTab overwrites the stored value.
    const int tab = firstTab();
    createViews();
    initTabs(tab);
}

MainView::~MainView()
{
    delete m_ui;
}

// With the password safe disabled, the file safe tab comes first whatever was stored. Otherwise
// the stored tab wins, and the passwords tab is used when none was stored. The number is not
// checked here; selectTab rejects one outside the range.
int MainView::firstTab()
{
    const bool showPasswords = m_passwordController->isPwdSafeEnabled();
    qInfo("Show pwd safe: %s", showPasswords ? "Yes" : "No");
    if (!showPasswords)
        return MAIN_TAB_FILESAFE;
    const QVariantMap state = m_storage->load(this);
    return state.contains(tabToShowKey) ? state.value(tabToShowKey).toInt() : int(MAIN_TAB_PASSWORDS);
}

void MainView::createViews()
{
    m_passwordsView = m_passwordsViewFactory(this);
    m_passwordController->setView(m_passwordsView);
    connect(m_loginController, &LoginController::loggedIn, m_passwordsView, &IPasswordsView::requestPasswords);
    connect(m_passwordsView, &IPasswordsView::lockout, this, &MainView::lockout);
    replacePlaceholder(m_ui->syncPasswordsPageLayout, m_ui->dummySyncPasswordsPageLabel, m_passwordsView);

    m_fileSafeView = m_fileSafeViewFactory(this);
    connect(m_loginController, &LoginController::loggedIn, m_fileSafeView, &IMainFileSafeView::cleanup);
    replacePlaceholder(m_ui->fileSafePageLayout, m_ui->dummyFileSafePageLabel, m_fileSafeView);
    // Connected before initTabs emits doReloadSyncSettings, so a warning count reported during
    // that first reload reaches the tab.
    connect(m_fileSafeView, &IMainFileSafeView::warningCountChanged, m_ui->fileSafeTab, &MainTab::setWarningCount);
    connect(this, &MainView::doReloadSyncSettings, m_fileSafeView, &IMainFileSafeView::doReloadSyncSettings);

    m_settingsView = m_settingsViewFactory(this);
    replacePlaceholder(m_ui->settingsPageLayout, m_ui->dummySettingsPageLabel, m_settingsView);
}

void MainView::initTabs(int firstTab)
{
    for (MainTab *tab : {m_ui->passwordTab, m_ui->fileSafeTab, m_ui->settingsTab}) {
        tab->show();
        connect(tab, &MainTab::tabClicked, this, &MainView::on_switchToTab);
        tab->updateIcons();
    }
    // Comes after the loop, which shows all three tabs.
    m_ui->passwordTab->setVisible(m_passwordController->isPwdSafeEnabled());
    m_ui->fileSafeTab->setWarningText(tr("There is an error in your configuration, please review."));
    // Also brings the icons rendered above onto the tabs, because setSelected ends by updating the
    // labels.
    selectTab(firstTab);
    emit doReloadSyncSettings();
}

void MainView::selectTab(int tab)
{
    // The check relies on the passwords id being the lowest and the settings id the highest. An
    // invalid tab changes nothing, so the page and the stored choice stay as they were.
    if (tab < MAIN_TAB_PASSWORDS || tab > MAIN_TAB_SETTINGS) {
        qWarning("MainView::selectTab: Invalid tab selected: %d", tab);
        return;
    }
    for (MainTab *button : {m_ui->passwordTab, m_ui->fileSafeTab, m_ui->settingsTab})
        button->setSelected(button->tabId() == tab);
    switch (tab) {
    case MAIN_TAB_PASSWORDS:
        m_ui->tabStack->setCurrentWidget(m_ui->syncPasswordsPage);
        break;
    case MAIN_TAB_FILESAFE:
        m_ui->tabStack->setCurrentWidget(m_ui->fileSafePage);
        break;
    default:
        m_ui->tabStack->setCurrentWidget(m_ui->settingsPage);
        break;
    }
    m_currentTab = tab;
    storeCurrentTab();
}

void MainView::storeCurrentTab()
{
    m_storage->store(this, QVariantMap{{tabToShowKey, m_currentTab}}, Storage::Persist);
}

void MainView::setPasswordsTabVisible(bool visible)
{
    // The passwords are locked before their tab disappears. Showing the tab again does not unlock
    // them.
    if (!visible && m_passwordsView)
        m_passwordsView->lockImmediate();
    m_ui->passwordTab->setVisible(visible);
}

void MainView::selectFileSafeViewTab(int tab)
{
    // The cast does not check the number, so the caller has to pass a valid FILE_SAFE_TAB value.
    m_fileSafeView->setSelectedTab(static_cast<IMainFileSafeView::FILE_SAFE_TAB>(tab));
}

void MainView::on_switchToTab(int newTabId)
{
    selectTab(newTabId);
}

void MainView::loggedOut()
{
    storeCurrentTab();
}

bool MainView::event(QEvent *e)
{
    // The passwords page follows the window's activation, to lock after a while away.
    if ((e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) && m_passwordsView)
        QCoreApplication::sendEvent(m_passwordsView, e);
    // Forwarding does not consume the event: the frame still handles it and decides the result.
    return QFrame::event(e);
}
