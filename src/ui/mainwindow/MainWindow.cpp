/*
 * Builds the window and its long-lived children, connects them to the login, sync, drive and quit
 * objects, and looks after geometry, visibility and colour mode. The constructor makes the
 * children first and calls connectControllers() and connectQuitProtocol() afterwards, because both
 * connect objects that must exist by then. Later methods are largely thin and pass a request on to
 * the drive manager, the uninstaller, the settings view or the geometry helper. The main view
 * exists only between login and logout, so code that reaches for it checks m_mainView first. Once
 * m_settingsRemoved is set, the event handlers still run but persistGeometry() stores nothing.
 */
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "CleanupHandler.h"
#include "ClientConfig.h"
#include "DarkModeHandler.h"
#include "DebugDialog.h"
#include "DravoDBcleaner.h"
#include "GlobalActions.h"
#include "IDravoApplication.h"
#include "IFileSystemDriverManager.h"
#include "LoginController.h"
#include "LoginView.h"
#include "MainSettingsView.h"
#include "MainView.h"
#include "MultiSyncher.h"
#include "NewFileSafeAvailableDialog.h"
#include "PasswordController.h"
#include "SafeConverter.h"
#include "ServerList.h"
#include "StatusBarView.h"
#include "Storage.h"
#include "StorageMessageBox.h"
#include "StorageUtil.h"
#include "SyncSettingsDao.h"
#include "Uninstaller.h"
#include "WindowGeometry.h"
#include "WizardView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

MainWindow::MainWindow(ApplicationLog *log, QPointer<LoginController> loginController, SyncHistoryDao *syncHistoryDao,
                       IFileSystemDriverManager *driveManager, DirUtil *dirUtil, FileSafeDao *fileSafeDao,
                       FileObjectDao *fileObjectDao, PasswordController *passwordController, MultiSyncher *multiSyncher,
                       Storage *storage, ISession *session, ServerList *serverList, SyncSettingsDao *syncSettingsDao,
                       DravoDBcleaner *dbCleaner, IDeepLinkRI *deepLinkRI, BiometricConfig *biometricConfig,
                       QPointer<Uninstaller> uninstaller, QWidget *parent)
    : QMainWindow(parent), m_ui(new Ui::MainWindow), m_syncHistoryDao(syncHistoryDao), m_storage(storage),
      m_passwordController(passwordController), m_multiSyncher(multiSyncher), m_fileSafeDao(fileSafeDao),
      m_fileObjectDao(fileObjectDao), m_dirUtil(dirUtil), m_loginController(loginController),
      m_driveManager(driveManager), m_syncSettingsDao(syncSettingsDao), m_refreshTimer(new QTimer(this)), m_log(log),
      m_deepLinkRI(deepLinkRI), m_biometricConfig(biometricConfig), m_uninstaller(uninstaller), m_session(session),
      m_serverList(serverList), m_dbCleaner(dbCleaner)
{
    // The timer repeats but does not run yet: startRefreshTimer() starts it during a login and
    // loggedOut() stops it.
    m_refreshTimer->setSingleShot(false);
    qInfo("MainWindow::MainWindow: device pixel ratio: %f", devicePixelRatioF());
    // Creates the widgets behind m_ui, so it must come before any use of the status bar, the page
    // stack or the placeholder labels below.
    m_ui->setupUi(this);
    // Through the catalogue, which gives the product name the form of the language.
    setWindowTitle(tr("${APP_NAME}"));
    WindowGeometry::restoreGeometry(this);
    // The restored state may include full screen. WindowNoState clears all the state flags and not
    // just that one, so a window stored as full screen and maximised comes up normal.
    if (windowState().testFlag(Qt::WindowFullScreen)) {
        qInfo("MainWindow::MainWindow: loaded setting: Qt::WindowFullScreen");
        setWindowState(Qt::WindowNoState);
    }
    // Changing a window flag hides a window that is already visible, so this belongs in the
    // constructor, before the first show.
    setWindowFlag(Qt::WindowFullscreenButtonHint, false);

    // The server list may be null. Choosing another server ends in the same slot,
    // on_logoutRequested, as a logout asked for through GlobalActions.
    if (m_serverList)
        connect(m_serverList, &ServerList::selectedServerChanged, m_loginController.data(),
                &ILoginController::on_logoutRequested);
    // Made early because the debug dialog takes it as an argument and both connect methods use it
    // as sender and receiver.
    m_globalActions =
        new GlobalActions(m_log, this, m_multiSyncher, m_passwordController, m_loginController, m_biometricConfig);
    if (ClientConfig::instance()->isDarkModeEnabled()) {
        // Without parent: it outlives every view that asks it for colours.
        m_darkModeHandler = new DarkModeHandler();
        // Connected before updatePreference(), so that a darkModeStatus emitted during that call
        // already reaches on_darkModeUpdate().
        connect(m_darkModeHandler, &DarkModeHandler::darkModeStatus, this, &MainWindow::on_darkModeUpdate);
        m_darkModeHandler->updatePreference();
    }
    m_statusBarView = new StatusBarView(m_syncHistoryDao, this);
    m_ui->statusbar->addWidget(m_statusBarView, 1);
    m_debugDialog = new DebugDialog(m_log, m_globalActions, m_serverList, m_loginController, this);
    m_newFileSafeDialog = new NewFileSafeAvailableDialog(m_dirUtil, m_syncSettingsDao, this, Qt::Sheet);

    m_loginView = new LoginView(m_loginController, m_ui->loginPage);
    // replaceWidget() returns the layout item that held the old widget and leaves it to the
    // caller, hence the delete. It does not delete the label itself, which the next statement
    // does. The recursive option finds the label in nested layouts too.
    delete m_ui->loginPageContentFrame->layout()->replaceWidget(m_ui->dummyLoginPageLabel, m_loginView,
                                                                Qt::FindChildrenRecursively);
    delete m_ui->dummyLoginPageLabel;
    m_ui->dummyLoginPageLabel = nullptr;
    // The wizard page needs no label, as showWizard() adds its view to that page's layout. The
    // label of the main page is kept and only hidden by createMainView().
    delete m_ui->dummyWizardPageLabel;
    m_ui->dummyWizardPageLabel = nullptr;
    m_loginController->setLoginView(m_loginView);
    switchToLoginPage();

    connectControllers();
    // Made before connectQuitProtocol(), which uses it both as sender and as receiver.
    m_cleanupHandler = new CleanupHandler(m_multiSyncher, m_driveManager, this);
    // A filter on the application object sees the events of all objects in the main thread before
    // they are delivered, not just those of this window.
    qApp->installEventFilter(m_cleanupHandler);
    connectQuitProtocol();
    // The sync's check of the local disk tells the user through this window.
    m_storageMessages = std::make_unique<StorageMessageBox>(this);
    // StorageUtil gets a bare pointer while the window keeps the ownership, so the destructor has
    // to withdraw it.
    StorageUtil::setMessagePresenter(m_storageMessages.get());
}

MainWindow::~MainWindow()
{
    // The member m_storageMessages is destroyed only after this body has run, so the pointer must
    // be withdrawn here. The comparison leaves a presenter alone that someone else has set in the
    // meantime.
    if (StorageUtil::messagePresenter() == m_storageMessages.get())
        StorageUtil::setMessagePresenter(nullptr);
    delete m_ui;
    // The handler has no parent that would delete it. Where dark mode is disabled the pointer is
    // null and the delete does nothing.
    delete m_darkModeHandler;
}

// Connections 3 to 16: the login, the drive control and the sync engine.
void MainWindow::connectControllers()
{
    // Slots of one signal that are called directly run in the order in which they were connected,
    // so the order of the connects below is part of the behaviour.
    LoginController *login = m_loginController;
    connect(login, &LoginController::loggedIn, m_statusBarView, &StatusBarView::showAll);
    connect(login, &ILoginController::loggedOut, m_statusBarView, &StatusBarView::hideAll);
    // Connected ahead of the logout itself, so the sync is told to stop before the login
    // controller handles the request.
    connect(m_globalActions, &GlobalActions::logoutRequested, m_multiSyncher, &MultiSyncher::stopSync);
    connect(m_globalActions, &GlobalActions::logoutRequested, login, &ILoginController::on_logoutRequested);
    connect(m_globalActions, &GlobalActions::aboutToQuit, m_driveManager, &IFileSystemDriverManager::on_quit);
    // The status bar clears itself before the window leaves the main page, the menus follow last.
    connect(login, &ILoginController::loggedOut, this, &MainWindow::loggedOut);
    connect(login, &ILoginController::loggedOut, m_globalActions, &GlobalActions::loggedOut);
    connect(login, &LoginController::loggedIn, m_globalActions, &GlobalActions::loggedIn);
    connect(login, &LoginController::enableLoginMenu, m_globalActions,
            &GlobalActions::setMenuLoginAndLogoutOptionsEnabled);
    connect(m_multiSyncher, &MultiSyncher::syncStarted, m_statusBarView, &StatusBarView::on_syncStarted);
    // The progress record is read during the call.
    connect(m_multiSyncher, &MultiSyncher::syncProgress, m_statusBarView, &StatusBarView::on_syncProgress,
            Qt::DirectConnection);
    connect(m_multiSyncher, &MultiSyncher::syncCanceled, m_statusBarView, &StatusBarView::on_syncCanceled);
    // The lambda leaves out the list of actions, which the status bar does not take. With the
    // status bar view as context, the connection ends when the view does.
    connect(m_multiSyncher, &MultiSyncher::syncFinished, m_statusBarView,
            [this](int nDone, int nFailed, const QList<SyncAction> &) {
                m_statusBarView->on_syncFinished(nDone, nFailed);
            });
    connect(m_multiSyncher, &MultiSyncher::syncFailed, this,
            [this](ErrorCode error, bool autoSyncFlag, int) { on_syncFailed(error, autoSyncFlag); });
}

// Connections 17 to 29: the quit protocol, the cleaner, the application's connection signals, the refresh
// timer and the screens.
void MainWindow::connectQuitProtocol()
{
    // The connections run both ways: tryQuit, runQuit and the warning about open documents go from
    // the cleanup handler to the global actions, quitRequested and quitAborted come back.
    connect(m_cleanupHandler, &CleanupHandler::tryQuit, m_globalActions, &GlobalActions::tryQuit);
    connect(m_globalActions, &GlobalActions::quitRequested, m_cleanupHandler, &CleanupHandler::quitRequested);
    connect(m_globalActions, &GlobalActions::quitAborted, m_cleanupHandler, &CleanupHandler::quitAborted);
    connect(m_cleanupHandler, &CleanupHandler::runQuit, m_globalActions, &GlobalActions::runQuit);
    connect(m_cleanupHandler, &CleanupHandler::warnOpenDocsInEncSafes, m_globalActions,
            &GlobalActions::warnOnQuitForOpenDocsInEncryptedSafes);
    QObject *application = QCoreApplication::instance();
    // QCoreApplication does not declare these signals, so they are connected by their text. The
    // signatures are matched at run time: a changed name or argument type still compiles, gives a
    // warning in the log and leaves the signal unconnected.
    connect(application, SIGNAL(connectionFailed(ErrorCode)), this, SLOT(connectionFailed(ErrorCode)));
    if (m_dbCleaner) {
        connect(m_globalActions, &GlobalActions::forgetCredentialsRequested, m_dbCleaner,
                &DravoDBcleaner::on_forgetCredentials);
        connect(m_dbCleaner, &DravoDBcleaner::settingsWiped, this, &MainWindow::on_qSettingsChanged);
    }
    // After the profile removal the logout and the quit write nothing into the emptied settings.
    if (m_uninstaller)
        connect(m_uninstaller, &Uninstaller::settingsRemoved, this, [this]() {
            // The window goes on receiving move, resize and close events after the removal, and
            // each of them calls persistGeometry(), which checks this flag.
            m_settingsRemoved = true;
            m_storage->stopPersisting();
            if (m_darkModeHandler)
                m_darkModeHandler->stopStoring();
        });
    connect(application, SIGNAL(connectionStarted()), m_loginController.data(), SLOT(on_connectionStarted()));
    // Connected after the window's own connectionFailed(), so with direct calls the status text is
    // emptied before the controller reacts.
    connect(application, SIGNAL(connectionFailed(ErrorCode)), m_loginController.data(),
            SLOT(on_connectionFailed(ErrorCode)));
    connect(m_refreshTimer, &QTimer::timeout, this, &MainWindow::on_periodicFileSafesRequest);
    // Called directly so that the slot runs while the QScreen of the signal still exists; a queued
    // call could arrive with a dangling pointer.
    connect(qApp, &QGuiApplication::screenRemoved, this, &MainWindow::onScreenRemoved, Qt::DirectConnection);
    connect(qApp, &QGuiApplication::screenAdded, this, &MainWindow::onScreenAdded, Qt::DirectConnection);
}

QPointer<GlobalActions> MainWindow::getGlobalActions() const
{
    return m_globalActions;
}

QPointer<PasswordController> MainWindow::getPasswordController() const
{
    return m_passwordController;
}

void MainWindow::setStatusMessage(const QString &text)
{
    m_statusBarView->setStatusMessage(text);
}

// The indexes follow the page order in the form: 0 is the login page, 1 the main page and 2 the
// wizard, which handleInitialFileSafes() selects. Reordering the pages there means changing all
// three places.
void MainWindow::switchToLoginPage()
{
    m_ui->mainStack->setCurrentIndex(0);
}

void MainWindow::switchToMainPage()
{
    m_ui->mainStack->setCurrentIndex(1);
}

// Looks only at the top left corner of the window frame. The result is null when that corner lies
// outside every screen: with a single screen starting at 0,0, a window at -10,40 gives null
// although most of it may be visible.
QScreen *MainWindow::screenUnderWindow() const
{
    return QGuiApplication::screenAt(pos());
}

void MainWindow::persistGeometry(const QString &tag)
{
    if (m_settingsRemoved)
        return;
    WindowGeometry::persistGeometry(this, screenUnderWindow(), tag);
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    persistGeometry(QStringLiteral("MOVE:"));
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The window does not stay maximised: the normal geometry is what is stored.
    if (windowState() == Qt::WindowMaximized)
        setWindowState(Qt::WindowNoState);
    persistGeometry(QStringLiteral("RESIZE:"));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    persistGeometry(QStringLiteral("CLOSE:"));
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    m_hiddenToTray = false;
    qInfo("MainWindow::showEvent: show");
}

// The flag follows each hide event, whatever its cause. It says that the window is not shown, not
// that a tray icon is there to bring it back; canHideToTray() answers that.
void MainWindow::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    m_hiddenToTray = true;
    qInfo("MainWindow::hideEvent: hide");
}

// Needs an icon object, an icon that is set visible and a tray host, and asks for the host afresh
// at each call.
bool MainWindow::canHideToTray() const
{
    const QSystemTrayIcon *tray = m_globalActions ? m_globalActions->trayIcon() : nullptr;
    // The desktop's tray host can go away after the icon was made.
    return tray && tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void MainWindow::raiseApplication()
{
    // The first raise after the tray's context menu was opened would hide the menu behind the window.
    if (m_globalActions && m_globalActions->consumeRaiseSuppression()) {
        qDebug("MainWindow::raiseApplication ignored");
        return;
    }
    // The window comes first and an open modal dialog second, so the dialog ends up on top of the
    // window it blocks. Without such a dialog the second entry is null and is skipped.
    for (QWidget *widget : {static_cast<QWidget *>(this), QApplication::activeModalWidget()}) {
        if (!widget)
            continue;
        if (widget->windowState().testFlag(Qt::WindowMinimized))
            widget->showNormal();
        widget->show();
        widget->activateWindow();
        widget->raise();
    }
    qInfo("MainWindow::raiseApplication: Activate main window.");
}

// Tests for maximised first because showNormal() would clear that state. A window that was
// maximised and then minimised carries both flags and comes back maximised.
void MainWindow::bringToFront()
{
    if (windowState().testFlag(Qt::WindowMaximized))
        showMaximized();
    else
        showNormal();
    activateWindow();
    raise();
}

void MainWindow::on_darkModeUpdate(bool dark)
{
    // The first report must pass even if it equals m_dark. That member starts as false, so a first
    // report of light would otherwise count as no change and no resources would be registered.
    static bool firstCall = true;
    if (!firstCall && dark == m_dark)
        return;
    firstCall = false;
    qInfo("MainWindow::on_darkModeUpdate: set mode to %s", dark ? "dark" : "light");
    m_dark = dark;
    // The resources are registered first, so they are in place when the application changes its
    // colours.
    DarkModeHandler::registerResources(ClientConfig::instance()->brand, dark);
    if (IDravoApplication *application = IDravoApplication::instance())
        application->changeColorMode(dark);
}

void MainWindow::onScreenRemoved(const QScreen *screen)
{
    WindowGeometry::onScreenRemoved(this, const_cast<QScreen *>(screen), screenUnderWindow());
}

void MainWindow::onScreenAdded(const QScreen *screen)
{
    WindowGeometry::onScreenAdded(this, const_cast<QScreen *>(screen), screenUnderWindow());
}

void MainWindow::restoreMainWindow(int atX, int atY, QSize sz)
{
    WindowGeometry::restoreMainWindow(this, atX, atY, sz);
}

void MainWindow::encryptionInProgress(bool running)
{
    qInfo("MainWindow::encryptionInProgress: enter");
    // While logged out there is no settings view, and the report leaves only its two log lines.
    // The cast is needed because encryptionInProgress() is called on the concrete view, and it
    // gives null for another implementation.
    if (m_mainView) {
        if (auto *settings = qobject_cast<MainSettingsView *>(m_mainView->getMainSettingsView()))
            settings->encryptionInProgress(running);
    }
    qInfo("MainWindow::encryptionInProgress: quit");
}

int MainWindow::convertSafe(QPointer<QObject> view, SyncSetting setting)
{
    // The event loop keeps running during the conversion, so the menu entries are disabled to keep
    // the user from starting another one there.
    m_globalActions->setConversionMenuOptions(false);
    // Runs the event loop through its progress box until the whole folder is converted.
    const int convertedId = SafeConverter::startConversion(m_driveManager, m_syncSettingsDao, setting, view);
    m_globalActions->setConversionMenuOptions(true);
    // The view may have been destroyed while the event loop ran, which turns the QPointer null.
    // That case wins over the outcome: with the view gone the result is 2 even for a valid id.
    // Otherwise id 0 gives 1 and an id such as 17 gives 0.
    if (!view)
        return 2;
    return convertedId == 0 ? 1 : 0;
}

QStringList MainWindow::getAppsWithOpenFiles(const SyncSetting &setting)
{
    return m_driveManager->getAppsWithOpenFiles(setting);
}

QStringList MainWindow::getAppsWithOpenFilesInAllSafes()
{
    return m_driveManager->getAllAppsWithOpenFiles();
}

bool MainWindow::allDrivesStopped()
{
    return m_driveManager->allProcessesStable();
}

void MainWindow::triggerLogin()
{
    m_loginView->requestLogin();
}

void MainWindow::showUninstaller()
{
    if (m_uninstaller)
        m_uninstaller->showWizard(this);
}

// Serves two signals, settingsWiped of the cleaner and lockout of the main view, and makes the
// settings page read its values again.
void MainWindow::on_qSettingsChanged()
{
    if (!m_mainView)
        return;
    if (auto *settings = qobject_cast<MainSettingsView *>(m_mainView->getMainSettingsView()))
        settings->initFromQSettings();
}

void MainWindow::raiseDebugDialog()
{
    if (m_debugDialog)
        m_debugDialog->makeVisible();
}

// The error code is not used here; the login controller receives the same signal with the code.
void MainWindow::connectionFailed(ErrorCode)
{
    setStatusMessage(QString());
}
