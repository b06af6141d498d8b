// The main window's side of a login and a logout: the main view, the safe list fetched once and then
// periodically, the setup wizard, the notices and the debug access.
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "ApplicationLog.h"
#include "ClientConfig.h"
#include "DebugDialog.h"
#include "FileSafeDao.h"
#include "FileSyncSettingsView.h"
#include "GlobalActions.h"
#include "IDravoApplication.h"
#include "LoginController.h"
#include "LoginDualView.h"
#include "LoginView.h"
#include "MainFileSafeView.h"
#include "MainSettingsView.h"
#include "MainView.h"
#include "MessageBoxDialog.h"
#include "MultiSyncher.h"
#include "NewFileSafeAvailableDialog.h"
#include "PasswordController.h"
#include "PasswordsView.h"
#include "Request.h"
#include "SafeConversionFlag.h"
#include "SettingsSyncSettingView.h"
#include "StatusBarView.h"
#include "SyncHistoryView.h"
#include "WizardView.h"

#include <QDebug>
#include <QLayout>
#include <QShortcut>
#include <QTimer>

namespace {
// The local-encryption page of the setup wizard.
constexpr int encryptionWizardPage = 3;

// Gives 0 when there is no application object. That matches neither appStateLoggedOut (1) nor
// appStateLoggedIn (2), so loggedOut() then does its work instead of returning early.
qint32 appState()
{
    IDravoApplication *application = IDravoApplication::instance();
    return application ? application->getAppState() : 0;
}

void setAppState(qint32 state)
{
    if (IDravoApplication *application = IDravoApplication::instance())
        application->setAppState(state);
}
} // namespace

// Starts a login on the window: it marks the state, makes the main view and asks for the safe
// list. The page does not change yet; that happens in handleInitialFileSafes() once the list has
// arrived.
void MainWindow::loggedIn()
{
    qInfo("MainWindow::loggedIn");
    if (!m_loginController || !m_loginController->isLoggedIn()) {
        qWarning("MainWindow::loggedIn: LoginController not logged in, possibly the loggedIn signal came late, after "
                 "a network interruption?");
        return;
    }
    // loggedOut() returns early while the state is still logged out, so without this the next
    // logout would leave the main view and the timer in place.
    setAppState(appStateLoggedIn);
    // Makes replies to earlier requests recognisable. If this login gets number 1, the logout
    // makes it 2 and the next login 3, so a late reply bound to 1 no longer matches.
    ++m_login;
    m_initialFileSafesDone = false;
    if (m_mainView)
        qWarning("MainWindow::loggedIn mainView already exists!");
    else
        createMainView();
    sendStatistics();
    // Must follow createMainView(): when no refresh is allowed now, the failure is handled within
    // this call, and without a main view it would be dropped before the refresh timer is started.
    requestInitialFileSafes();
    if (m_log)
        m_log->showExtendedAnalysisWarning(this);
}

// Builds the factories from the inside out: the row factory goes into the folder list factory, and
// that one with the activity factory into the file safe factory. MainView takes its three
// factories by value, so these locals may end with the method.
void MainWindow::createMainView()
{
    using RowFactory = Factory<ISettingsSyncSettingView, const SyncSetting &>;
    const RowFactory rowFactory(Impl<SettingsSyncSettingView>(), m_multiSyncher, m_driveManager);
    const bool encryptionEnabled = ClientConfig::instance()->isEncryptionEnabled();
    const Factory<IFileSyncSettingsView> folderListFactory(Impl<FileSyncSettingsView>(), this, m_multiSyncher,
                                                           m_syncSettingsDao, m_fileSafeDao, rowFactory,
                                                           encryptionEnabled);
    const Factory<ISyncHistoryView> activityFactory(Impl<SyncHistoryView>(), m_syncHistoryDao);
    const Factory<IMainFileSafeView> fileSafeFactory(Impl<MainFileSafeView>(), m_multiSyncher, m_storage,
                                                     folderListFactory, activityFactory);
    const Factory<IMainSettingsView> settingsFactory(Impl<MainSettingsView>(), m_multiSyncher, m_passwordController,
                                                     m_loginController, m_driveManager, m_darkModeHandler,
                                                     m_biometricConfig);
    const Factory<IPasswordsView> passwordsFactory(Impl<PasswordsView>(), m_passwordController, m_storage,
                                                   m_biometricConfig);

    m_mainView = new MainView(m_loginController, m_storage, fileSafeFactory, settingsFactory, passwordsFactory,
                              m_passwordController, m_ui->mainPage);
    // The settings factory has no main view among its arguments, so the settings page is told
    // about it once the main view exists.
    if (auto *settings = qobject_cast<MainSettingsView *>(m_mainView->getMainSettingsView()))
        settings->setMainView(m_mainView);
    connect(m_mainView, &MainView::lockout, this, &MainWindow::on_qSettingsChanged);
    // The placeholder is hidden and not deleted, because this method runs again at the next login
    // and uses it again. Removing a widget that is no longer in the layout does nothing.
    m_ui->mainPageLayout->removeWidget(m_ui->dummyMainPageLabel);
    m_ui->mainPageLayout->addWidget(m_mainView);
    m_ui->dummyMainPageLabel->hide();
}

void MainWindow::requestInitialFileSafes()
{
    // A login counts as the first one when the stored list is empty. This is read before the fetch
    // and travels with the callback, so the reply is judged by the state at the time of the
    // request.
    const bool firstTimeLogin = m_fileSafeDao->getFileSafes().isEmpty();
    if (canRefreshSafes()) {
        m_fileSafeDao->fetchFileSafes(
            Callback<FileSafes>(this, &MainWindow::onInitialFileSafesReply, firstTimeLogin, m_login));
        return;
    }
    // Reports a failure without asking the server. The handler then starts the refresh timer, and
    // the next tick, by default 420000 ms or 7 minutes later, tries again.
    on_getInitialFilesafes(Result<FileSafes>(ERR_EMPTY_RESPONSE, QStringLiteral("Cannot refresh safes")),
                           firstTimeLogin);
}

void MainWindow::onInitialFileSafesReply(const Result<FileSafes> &safes, bool firstTimeLogin, quint64 login)
{
    handleInitialFileSafes(safes, firstTimeLogin, login);
}

// Passes the current login number, so the check for an outdated login lets the call through. A
// reply from the server comes in through onInitialFileSafesReply() with the number it was asked
// under.
void MainWindow::on_getInitialFilesafes(Result<FileSafes> safes, bool firstTimeLogin)
{
    handleInitialFileSafes(safes, firstTimeLogin, m_login);
}

// Completes a login with the first safe list. A failure only makes sure that the timer runs, and a
// success shows the wizard or the main page, feeds the password controller, tells the sync engine
// and starts the periodic refresh.
void MainWindow::handleInitialFileSafes(const Result<FileSafes> &safes, bool firstTimeLogin, quint64 login)
{
    qInfo() << "MainWindow::on_getInitialFilesafes ok:" << safes.isSuccess() << "firstTimeLogin:" << firstTimeLogin;
    if (!safes.isSuccess())
        qWarning("MainWindow::on_getInitialFilesafes failed: code = %d, msg = %s", int(safes.errorCode()),
                 qUtf8Printable(safes.message()));
    // A reply to a login that has ended, or that another reply has served already, has nothing left to do.
    if (login != m_login || !m_mainView || m_initialFileSafesDone) {
        qInfo("MainWindow::on_getInitialFilesafes: not the first list of the current login, dropped");
        return;
    }
    if (!safes.isSuccess()) {
        // Each tick of the refresh timer asks again, until the list arrives.
        if (!m_refreshTimer->isActive())
            startRefreshTimer();
        // m_initialFileSafesDone stays false and the page stays as it is, so the next tick of the
        // timer repeats the first fetch and not the periodic one.
        return;
    }
    // A tick sends a new first fetch without waiting for an earlier one, so two replies may arrive
    // for one login. The first successful one sets the flag, and the other is dropped by the check
    // above.
    m_initialFileSafesDone = true;
    m_passwordController->attachView(m_mainView->getPasswordsView());
    if (firstTimeLogin) {
        // removeOne() removes by value and not by position: a sequence of 1, 2, 3 would become 1,
        // 2. A sequence without that page stays unchanged.
        QList<int> sequence = WizardView::defaultSequence();
        if (!ClientConfig::instance()->isEncryptionEnabled())
            sequence.removeOne(encryptionWizardPage);
        showWizard(sequence, firstTimeLogin);
        // The page shown when the wizard ends.
        if (ClientConfig::instance()->isVrkBrand() && m_passwordController->isPwdSafeEnabled()) {
            m_mainView->selectTab(MainView::MAIN_TAB_PASSWORDS);
        } else {
            m_mainView->selectTab(MainView::MAIN_TAB_FILESAFE);
            m_mainView->selectFileSafeViewTab(IMainFileSafeView::FILE_SAFE_TAB_ACTIVITY);
        }
        // The tabs were chosen beforehand on the hidden main view. The stack changes to it when
        // wizardFinished calls switchToMainPage().
        m_ui->mainStack->setCurrentIndex(2);
    } else {
        switchToMainPage();
        m_loginView->showSpinner(false);
        if (!safes.value().newFileSafes.isEmpty())
            m_newFileSafeDialog->showForSafes(safes.value().newFileSafes);
    }
    qDebug("MainWindow::on_getInitialFilesafes: update safe list");
    // Connected before the list is handed to the password controller, so a passwordsReady that
    // follows from it finds the view listening. The unique connection keeps a repeated connect
    // from preloading twice.
    if (IPasswordsView *passwords = m_mainView->getPasswordsView())
        connect(m_passwordController, &PasswordController::passwordsReady, passwords, &IPasswordsView::preload,
                Qt::UniqueConnection);
    m_passwordController->on_getFileSafes(safes.value());
    m_multiSyncher->loggedIn(firstTimeLogin);
    // Starting a running timer restarts it, so after a retry the next fetch is a full interval
    // away from this reply.
    startRefreshTimer();
    doCommandLineTasks();
}

void MainWindow::startRefreshTimer()
{
    m_refreshTimer->start(m_refreshIntervalMs);
}

void MainWindow::showWizard(QList<int> sequence, bool firstTimeLogin)
{
    // A wizard left over from an earlier login is removed before the QPointer is set to the new
    // one, which would lose track of it.
    if (m_wizardView)
        m_wizardView->deleteLater();
    m_wizardView = new WizardView(m_dirUtil, m_fileSafeDao, m_syncSettingsDao, m_ui->wizardPage);
    m_ui->wizardPageLayout->addWidget(m_wizardView);
    // The three reactions run in this order when called directly: the sync starts, the main page
    // appears, and the wizard is marked for deletion. It is the sender of the signal, so it must
    // not be deleted at once.
    connect(m_wizardView, &WizardView::wizardFinished, m_multiSyncher, [this]() { m_multiSyncher->startWizardSync(); });
    connect(m_wizardView, &WizardView::wizardFinished, this, &MainWindow::switchToMainPage);
    connect(m_wizardView, &WizardView::wizardFinished, m_wizardView, &QObject::deleteLater);
    m_wizardView->setSequence(sequence);
    m_wizardView->setPageNumberVisible(firstTimeLogin);
}

void MainWindow::loggedOut()
{
    qInfo("MainWindow::loggedOut");
    // A second loggedOut for the same logout ends here, so the steps below run once for each
    // login.
    if (appState() == appStateLoggedOut)
        return;
    setAppState(appStateLoggedOut);
    // From here on, replies still under way carry an old number and are dropped when they arrive.
    ++m_login;
    m_refreshTimer->stop();
    m_multiSyncher->loggedOut();
    if (m_mainView) {
        // A late answer of the password controller must not reach the page once it is gone.
        m_passwordController->setView(nullptr);
        m_ui->mainPageLayout->removeWidget(m_mainView);
        // The member is cleared first, so code that runs before the deletion already sees the
        // logged-out state and the next login makes a new view. The deletion waits for the event
        // loop, as the logout may have been started from within the view.
        MainView *mainView = m_mainView;
        m_mainView = nullptr;
        mainView->deleteLater();
    }
    switchToLoginPage();
}

bool MainWindow::canRefreshSafes()
{
    // All four conditions are read before the test, so the log line shows each value and not just
    // the first that refused.
    const bool delayActive = Request::isDelayActive();
    const bool syncActive = m_multiSyncher->isSyncing();
    const bool conversionActive = isSafeConversionActive();
    const bool pwdEditInProgress = m_passwordController->isPasswordEditInProgress();
    if (!delayActive && !syncActive && !conversionActive && !pwdEditInProgress)
        return true;
    qInfo() << "MainWindow::canRefreshSafes: NAY, delayActive:" << delayActive << "syncActive:" << syncActive
            << "conversionActive:" << conversionActive << "pwdEditInProgress:" << pwdEditInProgress;
    return false;
}

bool MainWindow::on_periodicFileSafesRequest()
{
    // Until the first list of this login has arrived, each tick asks for it again.
    if (!m_initialFileSafesDone && m_mainView) {
        // Asks under the same conditions as the first attempt and works out firstTimeLogin anew.
        // The result true means that a request was sent, not that a list has arrived.
        const bool sent = canRefreshSafes();
        if (sent)
            m_fileSafeDao->fetchFileSafes(Callback<FileSafes>(this, &MainWindow::onInitialFileSafesReply,
                                                              m_fileSafeDao->getFileSafes().isEmpty(), m_login));
        else
            qInfo("MainWindow::on_periodicFileSafesRequest: cannot proceed");
        return sent;
    }
    if (!canRefreshSafes()) {
        qInfo("MainWindow::on_periodicFileSafesRequest: cannot proceed");
        return false;
    }
    // Binds only the login number; whether it was a first login no longer matters once the first
    // list has been handled.
    m_fileSafeDao->fetchFileSafes(Callback<FileSafes>(this, &MainWindow::onPeriodicFileSafesReply, m_login));
    return true;
}

void MainWindow::onPeriodicFileSafesReply(const Result<FileSafes> &safes, quint64 login)
{
    // The check sits here because on_periodicFilesafesRefresh() takes no login number and treats
    // any result as current.
    if (login != m_login) {
        qInfo("MainWindow::on_periodicFilesafesRefresh: the login that asked is over, the reply is dropped");
        return;
    }
    on_periodicFilesafesRefresh(safes);
}

void MainWindow::on_periodicFilesafesRefresh(Result<FileSafes> safes)
{
    if (!safes.isSuccess()) {
        qWarning("MainWindow::on_periodicFilesafesRefresh failed");
        // The lists and views stay as they are; the repeating timer asks again at its next tick.
        return;
    }
    m_passwordController->on_getFileSafes(safes.value());
    if (!safes.value().newFileSafes.isEmpty())
        m_newFileSafeDialog->showForSafes(safes.value().newFileSafes);
}

void MainWindow::on_newClientAvailable(bool upgradeRequired)
{
    qInfo() << "MainWindow::on_newClientAvailable: upgradeRequired:" << upgradeRequired;
    if (!upgradeRequired)
        return;
    // An optional upgrade has ended above with the log line. A required one asks for the logout
    // and then disables the login button, the input fields and the login entries of the menu.
    if (m_loginController)
        m_loginController->on_logoutRequested();
    LoginDualView *dualView = m_loginView->loginDualView();
    dualView->setError(tr("Your ${APP_NAME} ${APP_VERSION} is not supported anymore."));
    dualView->setLoginButtonEnabled(false);
    dualView->setInputEnabled(false);
    m_globalActions->setMenuLoginOptionsEnabled(false);
}

// Each caller passes a flag of its own, so the two kinds do not block each other: while the box
// about the periodic sync is open, another such failure is dropped, but a failed manual sync still
// shows its message.
void MainWindow::showThrottlingMessage(bool &shownFlag, const QString &line)
{
    // The box runs its own event loop: further failures of this kind meanwhile are dropped.
    if (shownFlag)
        return;
    shownFlag = true;
    MessageBoxDialog::warning(this, tr("Error"), QString(), {line}, IMessageBoxDialog::StandardButton::Ok, false, 40);
    shownFlag = false;
}

void MainWindow::on_syncFailed(ErrorCode error, bool autoSyncFlag)
{
    if (error != ERR_TOO_MANY_REQUESTS)
        return;
    // Static because on_syncFailed() can be entered again while the box of an earlier call is
    // open; a local variable would start as false each time.
    static bool autoSyncMessageShown = false;
    static bool userSyncMessageShown = false;
    if (autoSyncFlag)
        showThrottlingMessage(autoSyncMessageShown,
                              tr("The sync interval is too low for the amount of data<br />that should be "
                                 "synchronised periodically.<br />The synchronisation cannot be finished.<br />Please "
                                 "increase the sync interval on the settings page."));
    else
        showThrottlingMessage(userSyncMessageShown,
                              tr("This file synchronisation cannot be completed.<br />Please try again later."));
}

void MainWindow::enableDebugAccess()
{
    // The shortcut pointer doubles as the mark that debug access is on, and disableDebugAccess()
    // resets it to null.
    if (m_debugShortcut)
        return;
    // One sequence of four strokes, pressed one after another: Ctrl+D, Ctrl+E, Ctrl+B, Ctrl+U.
    m_debugShortcut = new QShortcut(
        QKeySequence(Qt::CTRL | Qt::Key_D, Qt::CTRL | Qt::Key_E, Qt::CTRL | Qt::Key_B, Qt::CTRL | Qt::Key_U), this);
    connect(m_debugShortcut, &QShortcut::activated, this, &MainWindow::raiseDebugDialog, Qt::UniqueConnection);
    if (m_debugDialog)
        connect(m_debugDialog, &DebugDialog::dialogClosed, this, &MainWindow::on_debugDialogClosed,
                Qt::UniqueConnection);
    connect(m_statusBarView, &StatusBarView::on_hiddenFeatureTriggered, this, &MainWindow::raiseDebugDialog,
            Qt::UniqueConnection);
}

void MainWindow::disableDebugAccess()
{
    if (!m_debugShortcut)
        return;
    if (m_debugDialog)
        m_debugDialog->hide();
    // Deleting the shortcut also ends its connection. The dialog and the status bar live on, so
    // their connections have to be cut one by one below.
    delete m_debugShortcut;
    m_debugShortcut = nullptr;
    if (m_debugDialog)
        disconnect(m_debugDialog, &DebugDialog::dialogClosed, this, &MainWindow::on_debugDialogClosed);
    disconnect(m_statusBarView, &StatusBarView::on_hiddenFeatureTriggered, this, &MainWindow::raiseDebugDialog);
}

void MainWindow::on_debugDialogClosed()
{
    qInfo("MainWindow::on_debugDialogClosed: Debug dialog closed");
    // While nobody is logged in, closing the dialog also resets the login; during a session it
    // only hides the dialog.
    if (m_loginController && !m_loginController->isLoggedIn())
        m_loginController->resetLogin();
    if (m_debugDialog)
        m_debugDialog->hide();
}
