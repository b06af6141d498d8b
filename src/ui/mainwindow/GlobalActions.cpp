// The actions with their menus and the activity state that decides what can be used; the commands that do
// not belong to the tray, the flows or the update check.
#include "GlobalActions.h"

#include "AboutDialog.h"
#include "BiometricConfig.h"
#include "ClientConfig.h"
#include "IDravoApplication.h"
#include "LogDialog.h"
#include "LoginController.h"
#include "MainView.h"
#include "MainWindow.h"
#include "MessageBoxDialog.h"
#include "MultiSyncher.h"
#include "PasswordController.h"
#include "StatusAction.h"
#include "platform/DesktopNotifier.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QMetaEnum>
#include <QShortcut>
#include <QUrl>

namespace {
// What one row of the state table does to one action.
enum class Cell { Keep, EnabledVisible, DisabledHidden, DisabledVisible, Enabled, Disabled };

// Enabled and Disabled leave the visibility as it was, and Keep leaves both properties, so what an
// action looks like after a row can depend on the row applied before it.
void apply(QAction *action, Cell cell)
{
    switch (cell) {
    case Cell::Keep:
        return;
    case Cell::EnabledVisible:
        action->setEnabled(true);
        action->setVisible(true);
        return;
    case Cell::DisabledHidden:
        action->setEnabled(false);
        action->setVisible(false);
        return;
    case Cell::DisabledVisible:
        action->setEnabled(false);
        action->setVisible(true);
        return;
    case Cell::Enabled:
        action->setEnabled(true);
        return;
    case Cell::Disabled:
        action->setEnabled(false);
        return;
    }
}

const char *enabledWord(bool enabled)
{
    return enabled ? "enabled" : "disabled";
}

// Gives 0 when there is no application object. That differs from appStateLoggedOut, so
// on_loginAction then raises the window without starting a login.
qint32 applicationState()
{
    IDravoApplication *application = IDravoApplication::instance();
    return application ? application->getAppState() : 0;
}

// The address comes from the translation of the placeholder in the "GlobalActions" context, which
// lets it differ by language. translate() returns the placeholder itself when it finds no entry.
void openTranslatedUrl(const char *placeholder)
{
    QDesktopServices::openUrl(QUrl(QCoreApplication::translate("GlobalActions", placeholder), QUrl::TolerantMode));
}

// The application object's state while nobody is logged in.
constexpr qint32 appStateLoggedOut = 1;
} // namespace

// The order of the calls matters: the menus and the activity rows use the actions, and
// connectSources needs m_statusAction, which createActions makes. The tray is set up before the
// first layout so that the layout can reach it. ClientConfig::instance() is dereferenced here and
// must exist by then.
GlobalActions::GlobalActions(ApplicationLog *log, MainWindow *parent, MultiSyncher *syncher,
                             PasswordController *passwords, LoginController *login, BiometricConfig *biometric)
    : IGlobalActions(log, parent, syncher), m_syncher(syncher), m_mainWindow(parent), m_log(log),
      m_passwords(passwords), m_login(login),
      m_notifier(std::make_unique<DesktopNotifier>(ClientConfig::instance()->appName))
{
    setObjectName(QStringLiteral("GlobalActions"));
    createBoxes();
    createActions();
    createWindowShortcuts();
    initSystray();
    initAppMenu();
    updateMenuAndSystray(ActivityState::ACT_STATE_NOT_LOGGED_IN, false);
    connectSources(biometric);
}

GlobalActions::~GlobalActions()
{
    // Both live outside the window's tree of objects.
    delete m_trayMenu;
    // The dialog is created without a parent, so nothing else would delete it. The pointer is null
    // if the log was never opened or was closed again, and deleting null does nothing.
    delete m_logDialog;
}

void GlobalActions::createActions()
{
    // Login and Logout exist twice, once for the tray and once for the window's menu. Code that
    // changes one of a pair has to decide about the other, as applyActivityRow does by looping
    // over both.
    m_loginTrayAction = createAction("actionLoginTray", tr("Login"));
    m_logoutTrayAction = createAction("actionLogoutTray", tr("Logout"));
    m_loginAction = createAction("actionLogin", tr("Login"));
    m_logoutAction = createAction("actionLogout", tr("Logout"));
    m_syncAllAction = createAction("actionSyncAll", tr("Sync All"));
    m_cancelSyncAction = createAction("actionCancelSync", tr("Cancel Sync"));
    m_settingsAction = createAction("actionSettings", tr("Settings"));
    m_activityAction = createAction("actionActivity", tr("File Sync Activities"));
    m_showLogAction = createAction("actionShowLog", tr("Show Log"));
    m_showLogAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_resetAction = createAction("actionReset", tr("Reset ${SERVICE_NAME} settings"));
    m_uninstallAction = createAction("actionUninstall", tr("Remove profile data"));
    m_faqAction = createAction("actionFAQ", tr("Frequently Asked Questions (FAQ)"));
    m_termsAction = createAction("actionTerms", tr("Terms and Conditions"));
    m_dataProtectionAction = createAction("actionDataProtection", tr("Data protection notes"));
    m_aboutAction = createAction("actionAbout", tr("About ${APP_NAME}"));
    m_aboutAction->setToolTip(tr("${APP_NAME} ${APP_VERSION} ${APP_DEVSTAGE}"));
    m_quitAction = createAction("actionQuit", tr("Quit ${APP_NAME}"));
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_passwordSafeAction = createAction("actionPasswordSafe", tr("Password Safe"));
    m_updateAction = createAction("actionCheckForUpdates", tr("Check for Updates"));
    // Has to exist before connectSources runs, which connects the progress, start and end of a
    // sync run to it.
    m_statusAction = new StatusAction(this);

    connect(m_loginTrayAction, &QAction::triggered, this, &GlobalActions::on_loginAction);
    connect(m_logoutTrayAction, &QAction::triggered, this, &GlobalActions::on_logoutAction);
    connect(m_loginAction, &QAction::triggered, this, &GlobalActions::on_loginAction);
    connect(m_logoutAction, &QAction::triggered, this, &GlobalActions::on_logoutAction);
    connect(m_syncAllAction, &QAction::triggered, this, &GlobalActions::syncAll);
    connect(m_cancelSyncAction, &QAction::triggered, this, &GlobalActions::requestToStopSync);
    connect(m_settingsAction, &QAction::triggered, this, &GlobalActions::on_settingsAction);
    connect(m_activityAction, &QAction::triggered, this, &GlobalActions::on_activityAction);
    connect(m_showLogAction, &QAction::triggered, this, &GlobalActions::showLog);
    connect(m_resetAction, &QAction::triggered, this, &GlobalActions::forgetCredentialsRequested);
    connect(m_uninstallAction, &QAction::triggered, this, &GlobalActions::on_unistallAction);
    connect(m_faqAction, &QAction::triggered, this, &GlobalActions::on_FAQAction);
    connect(m_termsAction, &QAction::triggered, this, []() { openTranslatedUrl("${URL_AGB}"); });
    connect(m_dataProtectionAction, &QAction::triggered, this, []() { openTranslatedUrl("${URL_DPN}"); });
    connect(m_aboutAction, &QAction::triggered, this, &GlobalActions::on_aboutAction);
    // The close and quit interception on the application object takes the request from there.
    connect(m_quitAction, &QAction::triggered, this,
            []() { QCoreApplication::postEvent(QCoreApplication::instance(), new QCloseEvent); });
    connect(m_passwordSafeAction, &QAction::triggered, this, &GlobalActions::on_showPasswordsAction);
    connect(m_updateAction, &QAction::triggered, this, &GlobalActions::on_updateAction);
}

// The action is owned by this object, not by a menu, so it can sit in several menus and outlives a
// menu that is cleared.
QAction *GlobalActions::createAction(const char *objectName, const QString &text)
{
    auto *action = new QAction(text, this);
    action->setObjectName(QLatin1String(objectName));
    return action;
}

void GlobalActions::createWindowShortcuts()
{
    // A shortcut with the window as parent works only while that window is active, which is the
    // default context of QShortcut.
    auto *minimise = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), m_mainWindow);
    connect(minimise, &QShortcut::activated, m_mainWindow,
            [this]() { m_mainWindow->setWindowState(Qt::WindowMinimized); });
    // Brings a window that got lost off the screens back, at its smallest size.
    auto *restore = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_J), m_mainWindow);
    connect(restore, &QShortcut::activated, m_mainWindow,
            [this]() { m_mainWindow->restoreMainWindow(50, 50, QSize(0, 0)); });
}

void GlobalActions::connectSources(BiometricConfig *biometric)
{
    connect(m_syncher, &MultiSyncher::syncStarted, this,
            [this]() { updateMenuAndSystray(ActivityState::ACT_STATE_SYNCING, false); });
    // Connected ahead of tryLogout on the same signal: slots run in the order of their connection,
    // so the layout has left ACT_STATE_SYNCING before a waiting logout goes on.
    connect(m_syncher, &MultiSyncher::syncCanceled, this, &GlobalActions::on_syncCanceled);
    connect(m_syncher, &MultiSyncher::syncFinished, this, &GlobalActions::on_syncFinished);
    // A logout asked for during a run goes ahead when the run ends.
    connect(m_syncher, &MultiSyncher::syncCanceled, this, &GlobalActions::tryLogout);
    connect(m_syncher, &MultiSyncher::syncFinished, this, &GlobalActions::tryLogout);
    // A direct connection runs the slot inside the emit, in the thread that emits, so each
    // progress report is handled before the emitter continues.
    connect(m_syncher, &MultiSyncher::syncProgress, m_statusAction, &StatusAction::on_syncProgress,
            Qt::DirectConnection);
    connect(m_syncher, &MultiSyncher::syncStarted, m_statusAction, &StatusAction::show);
    connect(m_syncher, &MultiSyncher::syncCanceled, m_statusAction, &StatusAction::hide);
    connect(m_syncher, &MultiSyncher::syncFinished, m_statusAction, &StatusAction::hide);

    QCoreApplication *application = QCoreApplication::instance();
    // QCoreApplication does not declare this signal, so its presence is looked up at run time. An
    // application class without it is left unconnected instead of causing a failed connect with a
    // warning.
    if (application && application->metaObject()->indexOfSignal("newClientAvailable(bool)") >= 0)
        connect(this, SIGNAL(upgradeAvailable(bool)), application, SIGNAL(newClientAvailable(bool)));
    // The biometric configuration is optional. With one, the actions are disabled when an
    // authentication starts and enabled when it completes, so a start needs its completion signal
    // to give the menu back.
    if (biometric) {
        connect(biometric, &IBiometricConfig::biometricAuthStarted, this, &GlobalActions::disableSystemTrayMenu,
                Qt::UniqueConnection);
        connect(biometric, &IBiometricConfig::biometricAuthCompleted, this, &GlobalActions::enableSystemTrayMenu,
                Qt::UniqueConnection);
    }
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate(bool)");
}

void GlobalActions::initAppMenu()
{
    qDebug("GlobalActions::initAppMenu");
    m_menuBar = m_mainWindow->menuBar();
    // Clearing takes the old entries off the bar. The actions themselves survive because
    // GlobalActions owns them, and they are added to the new menus below.
    m_menuBar->clear();
    // The ampersand makes the first letter of the executable's name the menu's keyboard mnemonic.
    m_applicationMenu = m_menuBar->addMenu(QStringLiteral("&") + ClientConfig::instance()->executable);
    m_applicationMenu->setObjectName(QStringLiteral("applicationMenu"));
    m_applicationMenu->addAction(m_settingsAction);
    m_applicationMenu->addSeparator();
    m_applicationMenu->addAction(m_updateAction);
    m_applicationMenu->addSeparator();
    m_applicationMenu->addAction(m_loginAction);
    m_applicationMenu->addAction(m_logoutAction);
    m_applicationMenu->addAction(m_uninstallAction);
    m_applicationMenu->addSeparator();
    m_applicationMenu->addAction(m_quitAction);
    // On macOS the role moves these entries into the application menu. Without it Qt decides from
    // the action's text, which changes with the language.
    for (QAction *action : {m_updateAction, m_loginAction, m_logoutAction})
        action->setMenuRole(QAction::ApplicationSpecificRole);

    m_menuBar->addSeparator();
    m_helpMenu = m_menuBar->addMenu(tr("&Help"));
    m_helpMenu->setObjectName(QStringLiteral("helpMenu"));
    m_helpMenu->addAction(m_aboutAction);
    m_helpMenu->addAction(m_faqAction);
    m_helpMenu->addSeparator();
    m_helpMenu->addAction(m_termsAction);
    m_helpMenu->addAction(m_dataProtectionAction);
    m_helpMenu->addSeparator();
    m_helpMenu->addAction(m_showLogAction);
    m_helpMenu->addAction(m_resetAction);
}

// The one place where the activity state changes. A repeated state returns early, so changes made
// directly to single actions stay until another state arrives or force is set. With force the row
// is applied again, as pwdSafeSwitchUpdate needs.
void GlobalActions::updateMenuAndSystray(ActivityState state, bool force)
{
    qDebug("GlobalActions::updateMenuAndSystray activity state: %s",
           QMetaEnum::fromType<ActivityState>().valueToKey(int(state)));
    if (state == m_activityState && !force)
        return;
    m_activityState = state;
    applyActivityRow(state);
    showTrayIcon();
    // Has to follow the row: the logged-in row shows the Password Safe entry without knowing
    // whether the feature is switched on, and this hides it again when it is off or there is no
    // password controller.
    if (!m_passwords || !m_passwords->isPwdSafeEnabled())
        apply(m_passwordSafeAction, Cell::DisabledHidden);
}

// Translates a state into one row of cells and applies it to the actions. Several actions share a
// cell: both login actions use login, while both logout actions and the removal of profile data
// use logout.
void GlobalActions::applyActivityRow(ActivityState state)
{
    using C = Cell;
    struct Row
    {
        Shield shield;
        const char *toolTip;
        // The rows below are filled by position in exactly this order after shield and toolTip,
        // and all nine cells have the same type. A field moved or inserted here silently shifts
        // the meaning of every row.
        C login, logout, syncAll, cancelSync, settings, activity, passwordSafe, reset, quit;
    };
    Row row{};
    switch (state) {
    case ActivityState::ACT_STATE_NOT_INITIALIZED:
        // Leaves actions, shield and tool tip as they are, although the caller has already
        // recorded the state.
        return;
    case ActivityState::ACT_STATE_NOT_LOGGED_IN:
        row = {Shield::Disabled,
               "",
               C::EnabledVisible,
               C::DisabledHidden,
               C::DisabledHidden,
               C::DisabledHidden,
               C::DisabledHidden,
               C::DisabledHidden,
               C::DisabledHidden,
               C::DisabledHidden,
               C::Keep};
        break;
    case ActivityState::ACT_STATE_LOGGED_IN:
    case ActivityState::ACT_STATE_SYNCING_FINISHED:
    case ActivityState::ACT_STATE_SYNCING_CANCELED:
        // The end of a run, finished or cancelled, looks the same as a plain login: Sync All is
        // back and Cancel Sync is gone. Quit is enabled explicitly, which undoes the Disabled of a
        // safe conversion.
        row = {Shield::Normal,    "",
               C::DisabledHidden, C::EnabledVisible,
               C::EnabledVisible, C::DisabledHidden,
               C::EnabledVisible, C::EnabledVisible,
               C::EnabledVisible, C::EnabledVisible,
               C::Enabled};
        break;
    case ActivityState::ACT_STATE_SYNCING:
        // Sync All and Cancel Sync change places. Logout stays usable, since a logout asked for
        // now waits for the end of the run, and Quit keeps its state. Reset stays visible but
        // cannot be used.
        row = {Shield::Syncing,
               QT_TR_NOOP("Syncing ..."),
               C::DisabledHidden,
               C::EnabledVisible,
               C::DisabledHidden,
               C::EnabledVisible,
               C::EnabledVisible,
               C::Keep,
               C::Keep,
               C::DisabledVisible,
               C::Keep};
        break;
    case ActivityState::ACT_STATE_SAFE_CONVERSION:
        // Neither login nor logout is offered during a conversion, and Quit is disabled but not
        // hidden. The logged-in row or setConversionMenuOptions enables Quit again.
        row = {Shield::Normal,    "",      C::DisabledHidden, C::DisabledHidden,  C::DisabledHidden, C::DisabledHidden,
               C::EnabledVisible, C::Keep, C::Keep,           C::DisabledVisible, C::Disabled};
        break;
    }
    // Stored before the caller goes on to showTrayIcon, so the new shield is in place by then. The
    // tray icon may be absent, in which case only the tool tip is skipped.
    m_currentShield = row.shield;
    if (m_trayIcon)
        m_trayIcon->setToolTip(*row.toolTip ? tr(row.toolTip) : QString());
    for (QAction *action : {m_loginTrayAction, m_loginAction})
        apply(action, row.login);
    // The profile data of this device's users is removed from within a login, as the logout is offered.
    for (QAction *action : {m_logoutTrayAction, m_logoutAction, m_uninstallAction})
        apply(action, row.logout);
    apply(m_syncAllAction, row.syncAll);
    apply(m_cancelSyncAction, row.cancelSync);
    apply(m_settingsAction, row.settings);
    apply(m_activityAction, row.activity);
    apply(m_passwordSafeAction, row.passwordSafe);
    apply(m_resetAction, row.reset);
    apply(m_quitAction, row.quit);
}

// Touches only the enabled property: hidden actions stay hidden, and m_activityState does not
// change. A later updateMenuAndSystray with the same state therefore does not reapply the row
// unless forced.
void GlobalActions::setSystemTrayMenuEnabled(bool enabled)
{
    qInfo("GlobalActions::setSystemTrayMenuEnabled: %s", enabledWord(enabled));
    for (QAction *action : {m_passwordSafeAction, m_syncAllAction, m_activityAction, m_logoutTrayAction,
                            m_settingsAction, m_faqAction, m_showLogAction, m_quitAction})
        action->setEnabled(enabled);
}

// The result is ignored on purpose of the signature: a failed or cancelled authentication gives
// the menu back just as a successful one does.
void GlobalActions::enableSystemTrayMenu(BiometricAuthResult)
{
    setSystemTrayMenuEnabled(true);
}

void GlobalActions::disableSystemTrayMenu()
{
    setSystemTrayMenuEnabled(false);
}

// False marks the start of a conversion and true its end. Which layout comes back at the end
// depends on m_isLoggedIn at that moment, not on the state before the conversion.
void GlobalActions::setConversionMenuOptions(bool enabled)
{
    qInfo("GlobalActions::setConversionMenuOptions: %s", enabledWord(enabled));
    if (!enabled) {
        updateMenuAndSystray(ActivityState::ACT_STATE_SAFE_CONVERSION, false);
        return;
    }
    if (m_isLoggedIn) {
        updateMenuAndSystray(ActivityState::ACT_STATE_LOGGED_IN, false);
        return;
    }
    // The conversion runs the event loop: a logout may have ended the login meanwhile. The logged-out layout
    // leaves Quit alone, so the end of the conversion gives it back here.
    updateMenuAndSystray(ActivityState::ACT_STATE_NOT_LOGGED_IN, false);
    m_quitAction->setEnabled(true);
}

// Force is needed because the state is normally logged in already; without it the call would
// return before the password safe check that this switch is about.
void GlobalActions::pwdSafeSwitchUpdate()
{
    qInfo("GlobalActions::pwdSafeSwitchUpdate");
    updateMenuAndSystray(ActivityState::ACT_STATE_LOGGED_IN, true);
}

void GlobalActions::setMenuLoginOptionsEnabled(bool enabled)
{
    qInfo("GlobalActions::setMenuLoginOptionsEnabled: %s", enabledWord(enabled));
    m_loginTrayAction->setEnabled(enabled);
    m_loginAction->setEnabled(enabled);
}

void GlobalActions::setMenuLoginAndLogoutOptionsEnabled(bool enabled)
{
    qInfo("GlobalActions::setMenuLoginAndLogoutOptionsEnabled: %s", enabledWord(enabled));
    for (QAction *action : {m_loginTrayAction, m_loginAction, m_logoutTrayAction, m_logoutAction})
        action->setEnabled(enabled);
}

void GlobalActions::loggedIn()
{
    updateMenuAndSystray(ActivityState::ACT_STATE_LOGGED_IN, false);
    m_isLoggedIn = true;
}

void GlobalActions::loggedOut()
{
    updateMenuAndSystray(ActivityState::ACT_STATE_NOT_LOGGED_IN, false);
    m_statusAction->hide();
    m_isLoggedIn = false;
    // Comes last, so that the menus, the status action and m_isLoggedIn already describe the
    // logged-out state when the postponed quit goes on.
    if (m_finishQuitOnLogout)
        finishQuit();
}

void GlobalActions::on_showAction()
{
    qDebug("GlobalActions::on_showAction");
    m_mainWindow->raiseApplication();
}

// The state is read before the window is raised, and the decision rests on that reading. The
// window comes to the front in any state, but a login starts only from the logged-out one.
void GlobalActions::on_loginAction()
{
    const qint32 state = applicationState();
    qDebug("GlobalActions::on_loginAction state:%d", state);
    m_mainWindow->raiseApplication();
    if (state == appStateLoggedOut)
        m_mainWindow->triggerLogin();
}

// Returns false without raising the window when there is no main view. True tells the caller that
// the main view exists, so it may go on to select something inside it.
bool GlobalActions::showMainTab(int tab)
{
    MainView *mainView = m_mainWindow ? m_mainWindow->getMainView() : nullptr;
    if (!mainView)
        return false;
    m_mainWindow->raiseApplication();
    mainView->selectTab(tab);
    return true;
}

void GlobalActions::on_settingsAction()
{
    qDebug("GlobalActions::on_settingsAction");
    showMainTab(MainView::MAIN_TAB_SETTINGS);
}

void GlobalActions::on_showPasswordsAction()
{
    qDebug("GlobalActions::on_showPasswordsAction");
    showMainTab(MainView::MAIN_TAB_PASSWORDS);
}

void GlobalActions::on_activityAction()
{
    qDebug("GlobalActions::on_activityAction");
    // The main view is used without a null check because showMainTab has just returned true for
    // it.
    if (showMainTab(MainView::MAIN_TAB_FILESAFE))
        m_mainWindow->getMainView()->selectFileSafeViewTab(IMainFileSafeView::FILE_SAFE_TAB_SYNC_FOLDERS);
}

void GlobalActions::on_aboutAction()
{
    qDebug("GlobalActions::on_aboutAction");
    AboutDialog *about = AboutDialog::instance();
    const bool hidden = about->isHidden();
    qDebug("GlobalActions::showAbout: aboutView hidden: %s", hidden ? "yes" : "no");
    // A dialog that is already open is left as it is; it is neither shown a second time nor
    // raised.
    if (hidden)
        about->show();
}

void GlobalActions::on_FAQAction()
{
    qDebug("GlobalActions::on_FAQAction");
    openTranslatedUrl("${URL_HELP}");
}

void GlobalActions::syncOne(int syncSettingId)
{
    qDebug("GlobalActions::syncOne: sync setting id: %d", syncSettingId);
    m_syncher->startSync(syncSettingId);
}

void GlobalActions::syncAll()
{
    qDebug("GlobalActions::syncAll");
    m_syncher->startFullSync();
}

void GlobalActions::requestToStopSync()
{
    qDebug("GlobalActions::requestToStopSync");
    // Set before stopSync so that a syncCanceled sent from within that call has the last word: the
    // state goes from syncing to cancelled and then, in on_syncCanceled, to finished. Both use the
    // same row, so the menu changes at the request already.
    updateMenuAndSystray(ActivityState::ACT_STATE_SYNCING_CANCELED, false);
    m_syncher->stopSync();
}

void GlobalActions::on_syncCanceled()
{
    updateMenuAndSystray(ActivityState::ACT_STATE_SYNCING_FINISHED, false);
}

// Keeps at most one log dialog. The file is loaded only when the dialog is created; a further call
// just brings the open one to the front.
void GlobalActions::showLog()
{
    qDebug("GlobalActions::showLog");
    if (!m_logDialog) {
        m_logDialog = new LogDialog(m_log, nullptr);
        // Queued, so that closeLog runs after the dialog has returned from emitting its own
        // signal.
        connect(m_logDialog, &LogDialog::dialogClosed, this, &GlobalActions::closeLog, Qt::QueuedConnection);
        m_logDialog->loadLogFile(ClientConfig::instance()->logFilePath());
        m_logDialog->show();
    }
    m_logDialog->raise();
    m_logDialog->activateWindow();
}

void GlobalActions::closeLog()
{
    qDebug("GlobalActions::closeLog");
    if (!m_logDialog)
        return;
    LogDialog *dialog = m_logDialog;
    // Cleared before close(), so that a dialogClosed caused by this close finds no dialog in
    // closeLog and returns. deleteLater then leaves the deletion to the event loop, when the
    // dialog's own handlers are done.
    m_logDialog = nullptr;
    dialog->close();
    dialog->deleteLater();
}

void GlobalActions::on_unistallAction()
{
    m_mainWindow->showUninstaller();
}
