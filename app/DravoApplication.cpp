/*
 * Holds the application object that builds the desktop client's object graph and wires it with
 * signals. initApp runs the version check, opens the database, then creates data access, drive
 * control, sync scheduler, login and main window in that order, because later objects take
 * pointers to earlier ones. It can run more than once: some members are rebuilt over the new
 * database, others are created only while still null. The slots below turn database, network,
 * quota and version signals into dialogs or pass them to the window. The window pointer is null
 * until a start has created it and again after its release, so users of it must cope with that.
 * The destructor takes the graph down in a fixed order, before Qt deletes the remaining children.
 */
#include "DravoApplication.h"

#include "AboutDialog.h"
#include "AddSettingView.h"
#include "ApiTarvekRI.h"
#include "ApplicationLog.h"
#include "BiometricConfig.h"
#include "BriselLockPolicy.h"
#include "BriselLoginController.h"
#include "ClientConfig.h"
#include "ClientConnection.h"
#include "ClientVersionCheck.h"
#include "ConfigManager.h"
#include "ConversionRecovery.h"
#include "CrashDumpCollector.h"
#include "CrashDumpFolder.h"
#include "CrashReportDialog.h"
#include "DaemonCleanup.h"
#include "DaemonProcess.h"
#include "DatabaseEncryptionNoticeBox.h"
#include "DeepLinkRI.h"
#include "DeepLinks.h"
#include "DesktopEntriesUpdate.h"
#include "DirUtil.h"
#include "DravoDBcleaner.h"
#include "DravoDatabase.h"
#include "DravoPasswordRI.h"
#include "DravoSession.h"
#include "FileNameEncryptionMigration.h"
#include "FileObjectDao.h"
#include "FileSafeDao.h"
#include "FileSystemDriverManager.h"
#include "FilesafeRI.h"
#include "FolderIconOverlay.h"
#include "GlobalActions.h"
#include "ISysInfo.h"
#include "IconOverlay.h"
#include "InstanceMessageKeys.h"
#include "LocalDataRemover.h"
#include "LocalServer.h"
#include "LockPolicy.h"
#include "LoginForcedLogout.h"
#include "LoginProcess.h"
#include "MainSettingsView.h"
#include "MainView.h"
#include "MainWindow.h"
#include "MessageBoxDialog.h"
#include "MultiSyncher.h"
#include "NetProxy.h"
#include "PasswordController.h"
#include "ProductionApplicationController.h"
#include "ProductionLoginDialogs.h"
#include "ProxyAuthDialog.h"
#include "ResetConfirmationDialogs.h"
#include "SensitiveValueFilter.h"
#include "ServerList.h"
#include "SessionTerminatedDialog.h"
#include "SettingsStorage.h"
#include "StartOnStartup.h"
#include "StatisticsRI.h"
#include "StrengthWordList.h"
#include "StringUtil.h"
#include "Style.h"
#include "SyncHistoryDao.h"
#include "SyncNoticeBox.h"
#include "SyncSettingsDao.h"
#include "SyncherFactory.h"
#include "TarvekPasswordRI.h"
#include "Uninstaller.h"
#include "UpgradeClientDialog.h"
#include "UserCredUtil.h"
#include "UserDao.h"
#include "VersionStageCheck.h"
#include "multipleInstanceRunningException.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFontDatabase>
#include <QMessageBox>
#include <QNetworkProxyFactory>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace {
// The timer fires from the event loop, so the crash check runs after initApp has returned and the
// loop is running, at the earliest one second after it was set.
constexpr int crashCheckDelayMs = 1000;
// QT_TRANSLATE_NOOP only marks the text for extraction; the lookup happens through tr() in
// initApp. The context string has to stay equal to the class name, or tr() would not find the
// translation.
const char *const fileNameEncryptionHeader = QT_TRANSLATE_NOOP("DravoApplication", "New file name encryption");
const char *const fileNameEncryptionText = QT_TRANSLATE_NOOP(
    "DravoApplication", "To make data storage even more secure, the file names of the locally encrypted safes are "
                        "re&#8209;encrypted. This process may take some time. Please do not interrupt the update.");

IAppConfig *settingsOf(ClientConfig *config)
{
    return config->appConfig();
}
} // namespace

// The base class accepts secondary instances, tells instances apart per user and waits up to 5000
// ms on a secondary's connection. m_startFolder is filled in the initialiser list because the body
// then changes the current directory; moved below that call, it would hold the home folder. argc
// is passed by reference and must outlive the application object.
DravoApplication::DravoApplication(ApplicationLog *log, ClientConfig *config, int &argc, char **argv)
    : SingleApplication(argc, argv, true, SingleApplication::User, 5000), m_config(config), m_log(log),
      m_userCredUtil(std::make_unique<UserCredUtil>()), m_stateSettings(new QSettings(this)),
      m_storage(new SettingsStorage(m_stateSettings)), m_sensitiveValueFilter(new SensitiveValueFilter(this)),
      m_startFolder(QDir::currentPath())
{
    setObjectName(QStringLiteral("DravoApplication"));
    // From here on relative paths resolve against the home folder, so a path given relative to the
    // launch folder needs m_startFolder. A failed change is only logged and the start goes on.
    if (!QDir::setCurrent(QDir::homePath()))
        qWarning("DravoApplication: failed to cd $HOME");
    m_serverList = new ServerList(this);
}

// Children with this object as parent are deleted by the QObject base class, after this body and
// after the members have been destroyed. Whatever needs those children or members while it goes
// down is therefore deleted here by hand.
DravoApplication::~DravoApplication()
{
    qInfo("## DravoApplication shutdown");
    // The presenter is a global pointer to a box owned by this object, so it is cleared before the
    // box dies. A presenter that someone else has set in the meantime is left alone.
    if (ISyncNotices::presenter() == m_syncNotices.get())
        ISyncNotices::setPresenter(nullptr);
    // Widgets go before the Qt application does.
    releaseMainWindow();
    // The cleaner works through the peers below; it goes before them.
    delete m_dbCleaner;
    m_dbCleaner = nullptr;
    // The login controller works with plain pointers to the dialogs, word list and credential
    // helper owned by this object, so it goes while those members still exist.
    m_loginController.reset();
    // The storage has no parent and is deleted by hand. The QSettings it was built on is a child
    // of the application and still exists at this point.
    delete m_storage;
    // Daemon processes report to the clean-up until their manager is gone.
    qDeleteAll(findChildren<FileSystemDriverManager *>(Qt::FindDirectChildrenOnly));
}

// The log is handed in from outside and not deleted here. The QPointer lets a caller notice that
// it has gone.
QPointer<ApplicationLog> DravoApplication::getApplicationLog() const
{
    return QPointer<ApplicationLog>(m_log);
}

// Style::install takes the opposite flag: dark = true is passed on as false. The signal follows
// the install, so receivers that redraw already find the new style.
void DravoApplication::changeColorMode(bool dark)
{
    qInfo("DravoApplication::changeColorMode to %s", dark ? "dark" : "light");
    Style::install(this, !dark);
    emit styleUpdate(dark);
}

QWidget *DravoApplication::mainWindowWidget() const
{
    return m_mainWindow;
}

bool DravoApplication::isDeepLinksEnabled() const
{
    return m_config->isDeepLinksEnabled();
}

Storage *DravoApplication::storage() const
{
    return m_storage;
}

void DravoApplication::logLocations()
{
    // A default-constructed QSettings uses the organisation and application names set on the Qt
    // application. It is opened only to learn where the settings are kept.
    QSettings settings;
    qInfo("DravoApplication::initApp: Location: Settings:   '%s'",
          qUtf8Printable(StringUtil::escapeNonPrintable(settings.fileName())));
    qInfo("DravoApplication::initApp: Location: Sync state: '%s'",
          qUtf8Printable(StringUtil::escapeNonPrintable(QDir::toNativeSeparators(m_config->databasePath()))));
    qInfo("DravoApplication::initApp: Location: Log:        '%s'",
          qUtf8Printable(StringUtil::escapeNonPrintable(QDir::toNativeSeparators(m_config->logFilePath()))));
}

// A declined check is an orderly end and not an error: the status initApp set to 1 goes back to 0,
// while false still stops the start.
bool DravoApplication::runVersionAndStageChecks(VersionStageCheck &check)
{
    if (check.confirm())
        return true;
    m_failedStartStatus = 0;
    return false;
}

// Returns false when the version check is declined, the database does not open or the local server
// finds another instance; m_failedStartStatus then tells which exit status fits. On a repeated
// start the version check, lock policy, daemon clean-up, word list and local server are kept,
// while the data-access objects and what is built on them are made anew.
bool DravoApplication::initApp(const OptionalCommandLineParametersTO &parameters)
{
    qInfo("DravoApplication::initApp: start");
    // Failure is assumed until proven otherwise, so an early return needs no status of its own.
    // The value counts only when initApp returns false; a successful start leaves it at 1.
    m_failedStartStatus = 1;
    // Looked up at each start, so the texts follow the translation installed by then. The file
    // name migration below gets them ready translated.
    m_fileNameEncryptionHeader = tr(fileNameEncryptionHeader);
    m_fileNameEncryptionText = tr(fileNameEncryptionText);
    logLocations();
    IAppConfig *settings = settingsOf(m_config);
    settings->setValue(QStringLiteral("app/last_start"), QDateTime::currentDateTime(), true);

    updateDesktopEntries(m_config->config, isDeepLinksEnabled());
    qInfo("DravoApplication::initApp: Autostart: %s", StartOnStartup::isEnabled() ? "enabled" : "disabled");

    // Kept in a local because it is needed twice: for the version check here and later to decide
    // whether the file names have to be migrated. Both must judge by the same value.
    const QString lastVersion = settings->value(QStringLiteral("app/last_version"), true).toString();
    qInfo("DravoApplication::initApp: Last version: '%s'", qUtf8Printable(lastVersion));
    VersionStageCheck versionCheck(m_config->appName, m_config->appVersion, m_config->devstage, lastVersion,
                                   settings->value(QStringLiteral("app/last_stage"), true).toString());
    // This comes before the window is released and the database object is created, so a declined
    // start returns without having replaced either.
    if (!runVersionAndStageChecks(versionCheck))
        return false;

    // addApplicationFont returns -1 on failure. The start does not depend on the font, so this is
    // only logged.
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/res/fonts/DejaVuSansMono.ttf")) == -1)
        qWarning("DravoApplication::initApp: could not load font.");
    else
        qInfo("DravoApplication::initApp: Loaded font to display passwords");

    // A repeated start builds every object anew: the window over the old ones goes first.
    releaseMainWindow();
    m_database = new DravoDatabase(this);
    // The error signals are connected before init(), otherwise a failure raised during it would go
    // unseen. The main window is null at this point, so boxes opened by these slots have no
    // parent.
    connect(m_database, &DravoDatabase::unableToOpenDatabase, this, &DravoApplication::on_unableToOpenDatabase);
    connect(m_database, &DravoDatabase::incompatibleDatabase, this, &DravoApplication::on_incompatibleDatabase);
    connect(m_database, &DravoDatabase::sqlQueryFailure, this, &DravoApplication::on_sqlQueryFailure);
    m_databaseEncryptionNotice = new DatabaseEncryptionNoticeBox(this);
    // The sync engine refuses some runs with a notice; it is shown over the main window once there is one.
    m_syncNotices = std::make_unique<SyncNoticeBox>([this]() { return getMainWindow(); });
    // The assignment above has destroyed the box of an earlier start, so the global presenter has
    // to be switched to the new one right away.
    ISyncNotices::setPresenter(m_syncNotices.get());
    // Connected before init() as well, so encryption signals raised while the database is being
    // opened reach the notice.
    connect(m_database, &DravoDatabase::encryptDatabase, m_databaseEncryptionNotice,
            &DatabaseEncryptionNoticeBox::on_encryptDatabase);
    connect(m_database, &DravoDatabase::databaseEncrypted, m_databaseEncryptionNotice,
            &DatabaseEncryptionNoticeBox::on_databaseEncrypted);
    connect(m_database, &DravoDatabase::encryptDatabaseProgress, m_databaseEncryptionNotice,
            &DatabaseEncryptionNoticeBox::on_encryptDatabaseProgress);
    connect(m_database, &DravoDatabase::encryptDatabaseCountIncrement, m_databaseEncryptionNotice,
            &DatabaseEncryptionNoticeBox::on_totalCountIncreased);

    qInfo("DravoApplication::initApp: Initializing database");
    // Nothing below can work without the database: the data-access objects are built on it. The
    // status stays at 1.
    if (!m_database->init()) {
        qWarning("DravoApplication::initApp failed to initialise the databse");
        return false;
    }
    qInfo("DravoApplication::initApp: Initialized database");

    // Requests follow the proxy settings of the system. A proxy that asks for credentials ends up
    // in on_proxyAuthenticationRequired.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    DravoSession *session = DravoSession::instance();
    connect(session, &ISession::serverAuthenticationRequired, this, &DravoApplication::on_serverAuthenticationRequired);
    connect(session, &ISession::proxyAuthenticationRequired, this, &DravoApplication::on_proxyAuthenticationRequired);
    // Created once and kept over a repeated start, so these signal-to-signal connections are made
    // a single time. What it is given, the session, the server list and the configuration, is not
    // rebuilt either.
    if (!m_versionCheck) {
        m_versionCheck = new ClientVersionCheck(session, m_serverList, m_config, this);
        connect(m_versionCheck, &ClientVersionCheck::newClientAvailable, this, &DravoApplication::newClientAvailable);
        connect(m_versionCheck, &ClientVersionCheck::connectionStarted, this, &DravoApplication::connectionStarted);
        connect(m_versionCheck, &ClientVersionCheck::connectionFailed, this, &DravoApplication::connectionFailed);
    }

    // The bank edition's lock policy is current before the first sync setting is read, so no setting
    // takes the open policy and lets the private safe through before the service has answered.
    if (m_config->isBriselBrand() && !m_lockPolicy) {
        // m_lockPolicy stays null outside the bank edition; the code below uses it as the test for
        // wiring the lock to login and window.
        m_lockPolicy = new BriselLockPolicy(session, this);
        LockPolicy::install(m_lockPolicy);
    }

    // The order matters: the remote interface goes into the safe data access, and both go by
    // pointer into the objects further down.
    m_filesafeRI = new FilesafeRI(session, this);
    m_fileSafeDao = new FileSafeDao(m_database, m_filesafeRI, this);
    m_syncSettingsDao = new SyncSettingsDao(m_database, this);
    // Not members: they reach only the objects built from them below.
    auto *userDao = new UserDao(m_database, this);
    auto *historyDao = new SyncHistoryDao(m_database, this);
    auto *fileObjectDao = new FileObjectDao(m_database, this);
    // A repeated start gives the share links the new data-access objects.
    delete m_deepLinkRI;
    // The window that was given the former link interface has already been released above, so the
    // old object could be deleted first.
    m_deepLinkRI = new DeepLinkRI(m_syncSettingsDao, fileObjectDao, m_fileSafeDao, session, this);

    // Only a share-link request waits for the login; a file to send securely never asks for a share link.
    DeepLinks::setPendingDeepLinkPath(parameters.op() == InstanceMessageKeys::opDeepLink ? parameters.fullPathName()
                                                                                         : QString());

    m_statisticsRI = new StatisticsRI(session, this);
    // Before any drive daemon starts: storage folders of versions before 2.6.0 (own edition) or 1.3.0 (bank
    // edition) still keep the clear names.
    if (FileNameEncryptionMigration::isDue(m_config->brand, m_config->appVersion, lastVersion))
        FileNameEncryptionMigration::run(m_database, m_syncSettingsDao->getAllSettings(), m_fileNameEncryptionHeader,
                                         m_fileNameEncryptionText);
    // Before any drive daemon starts and any sync runs: a change of local encryption that an earlier run
    // left cut short is finished or undone, or its setting held back.
    ConversionRecovery(m_syncSettingsDao).resumeInterrupted();
    // Without parent: it goes only after every object of the application, the daemons' manager included.
    if (!m_daemonCleanup)
        m_daemonCleanup = std::make_unique<DaemonCleanup>();
    // Has to run before the next statement, which reads decryptWhenOffline() once and hands the
    // result to the drive manager.
    normaliseDecryptWhenOffline();
    // The manager gets a function to make daemon processes, so it depends only on IDaemonProcess.
    // A repeated start leaves the former manager as a child of the application, which is why the
    // destructor looks for all managers and does not just delete this pointer.
    m_driveManager = new FileSystemDriverManager(
        m_syncSettingsDao,
        [](const SyncSetting &setting, QObject *parent) -> IDaemonProcess * {
            return new DaemonProcess(setting, parent);
        },
        m_daemonCleanup.get(), m_config->decryptWhenOffline(), this);
    // Passed as a function and not as a value: the answer can change when the version check
    // receives its result, and the manager sees the state at the moment it asks.
    m_driveManager->setUpgradeCheck([this]() { return isUpgradeRequired(); });
    connect(m_log, &ApplicationLog::logLevelChanged, m_driveManager, &FileSystemDriverManager::setLogLevel);
    // The signal reports only later changes, so the current level is handed over once by hand.
    m_driveManager->setLogLevel(m_log->logLevel());
    createIconOverlay();
    // A repeated start builds new data-access objects: the scheduler over the old ones goes first.
    delete m_multiSyncher;
    // The old factory is destroyed by this assignment. The scheduler holds a plain pointer to it
    // and therefore had to be deleted first.
    m_syncherFactory = std::make_unique<SyncherFactory>(m_driveManager, settings);
    m_multiSyncher = new MultiSyncher(m_syncherFactory.get(), fileObjectDao, historyDao, m_driveManager, m_fileSafeDao,
                                      m_filesafeRI, m_syncSettingsDao, this);
    // Before a run that would delete many files the scheduler asks this object; the answer comes
    // from promptForTooManyFilesDeleted.
    m_multiSyncher->setDeletionPrompt(this);
    m_dirUtil = std::make_unique<DirUtil>();
    connect(m_driveManager, &IFileSystemDriverManager::daemonStatusChanged, m_multiSyncher,
            &MultiSyncher::on_daemonStatusChanged);
    // The database is backed up after a series that executed or failed anything.
    connect(m_multiSyncher, &MultiSyncher::syncFinished, m_database, &DravoDatabase::on_syncFinished);
    connect(m_multiSyncher, &MultiSyncher::quotaExceeded, this, &DravoApplication::on_quotaExceeded);
    connect(this, &DravoApplication::newClientAvailable, m_driveManager,
            &FileSystemDriverManager::on_newClientAvailable);
    // The biometric settings are loaded before the login controller is built, so the controller
    // starts with the stored state.
    m_biometricConfig = std::make_unique<BiometricConfig>(m_userCredUtil.get());
    m_biometricConfig->loadFromQSettings();
    auto *loginProcess = new LoginProcess(m_fileSafeDao, userDao, m_userCredUtil.get());
    m_applicationController = std::make_unique<ProductionApplicationController>(this);
    m_loginDialogs = std::make_unique<ProductionLoginDialogs>();
    // Carries plain pointers only; the objects stay owned by this class and have to outlive the
    // login controller.
    LoginControllerServices loginServices;
    loginServices.application = m_applicationController.get();
    loginServices.dialogs = m_loginDialogs.get();
    // The list depends on neither database nor session, so one copy serves repeated starts.
    if (!m_germanWordList)
        m_germanWordList = std::make_unique<StrengthWordList>();
    loginServices.germanWordList = m_germanWordList.get();
    // The brand only decides the class. Both constructors take the same arguments, and the rest of
    // the code works through LoginController.
    if (m_config->isBriselBrand())
        m_loginController = std::make_unique<BriselLoginController>(
            loginProcess, m_serverList, userDao, m_syncSettingsDao, m_userCredUtil.get(), session,
            m_applicationController.get(), m_biometricConfig.get(), m_sensitiveValueFilter, loginServices);
    else
        m_loginController = std::make_unique<LoginController>(
            loginProcess, m_serverList, userDao, m_syncSettingsDao, m_userCredUtil.get(), session,
            m_applicationController.get(), m_biometricConfig.get(), m_sensitiveValueFilter, loginServices);
    // The application relays what the version check reports about the connection. Each start
    // connects its own new controller; the connections of a former one ended when it was
    // destroyed.
    connect(this, &DravoApplication::connectionStarted, m_loginController.get(),
            &LoginController::on_connectionStarted);
    connect(this, &DravoApplication::connectionFailed, m_loginController.get(), &LoginController::on_connectionFailed);
    // A version check retries only while nobody is logged in, logging in or logging out.
    m_versionCheck->setIdleCheck([this]() { return m_loginController->isLoggedOut(); });
    // Online here means logged in, not that a network is present. The manager is the context
    // object, so the connection ends with it.
    connect(m_loginController.get(), &LoginController::loggedIn, m_driveManager,
            [this]() { m_driveManager->changeOnlineStatus(true); });
    connect(m_loginController.get(), &ILoginController::loggedOut, m_driveManager,
            [this]() { m_driveManager->changeOnlineStatus(false); });
    m_dravoPasswordRI = new DravoPasswordRI(session, this);
    m_tarvekPasswordRI = new TarvekPasswordRI(session, this);
    auto *quotaRI = new ApiTarvekRI(QStringLiteral("/quota"), session, this);
    // The bank edition asks for the private space's lock after every login.
    if (m_lockPolicy)
        connect(m_loginController.get(), &LoginController::loggedIn, m_lockPolicy, &BriselLockPolicy::on_login);
    // LockPolicy::current() is read once here, so the controller must be built after the bank
    // edition's policy has been installed above.
    m_passwordController = new PasswordController(session, m_dravoPasswordRI, m_tarvekPasswordRI, quotaRI,
                                                  LockPolicy::current(), m_fileSafeDao, this);
    // The features answer of each login reaches the password controller through setPrivateSafeUsesTarvekFlag.
    createDatabaseCleaner();
    // A repeated start builds the uninstaller anew over the new stores.
    delete m_uninstaller;
    // Needs the cleaner just built and is itself passed to the main window, so it stands between
    // the two calls.
    m_uninstaller = new Uninstaller(m_loginController.get(), userDao, m_syncSettingsDao, fileObjectDao,
                                    m_daemonCleanup.get(), m_driveManager, m_dbCleaner, m_serverList, this);
    createMainWindow(historyDao, fileObjectDao, session);

    if (settings->value(QStringLiteral("app/start_minimized"), true).toBool()) {
        // Remembered for on_applicationStateChanged, which otherwise would raise a window that was
        // meant to stay down. With a tray icon the window is not shown at all here.
        m_startedMinimized = true;
        // Hidden without a tray icon, the window could not be reached: it starts in the taskbar instead.
        if (!m_mainWindow->canHideToTray())
            m_mainWindow->showMinimized();
    } else {
        m_mainWindow->show();
        m_mainWindow->raiseApplication();
    }

    // Comes after the window has been created, because the message about a second instance uses it
    // as parent.
    if (!startLocalServerAndDriverManager())
        return false;

    // Closing or hiding the last window no longer ends the program, so drives and sync can go on
    // without one. Quitting then takes an explicit call. This is set after the last step that can
    // refuse the start.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Asked only now, when the login controller, the main window and the upgrade dialog are
    // connected and can receive the outcome.
    getClientVersion();
    setAppState(1);
    // After a change of version or stage the dumps are collected without a dialog, since they may
    // stem from the earlier version. With the same version and stage as last time, found dumps
    // open the report dialog.
    const bool silentCrashCheck = versionCheck.versionOrStageChanged();
    QTimer::singleShot(crashCheckDelayMs, this,
                       silentCrashCheck ? &DravoApplication::checkCrash : &DravoApplication::checkCrashWithMessage);
    // Connected at the end, so a start that was refused further up does not run this slot.
    connect(this, &QCoreApplication::aboutToQuit, this, &DravoApplication::on_aboutToQuit);
    connect(this, &QGuiApplication::applicationStateChanged, this, &DravoApplication::on_applicationStateChanged);
    qInfo("DravoApplication::initApp: finished");
    return true;
}

// Expects the current drive manager and settings data access. The settings object gets the folder
// overlay, which wraps the plain one, while the signals go straight to the plain one.
void DravoApplication::createIconOverlay()
{
    m_iconOverlay = std::make_unique<IconOverlay>(m_driveManager);
    m_folderIconOverlay = std::make_unique<FolderIconOverlay>(m_iconOverlay.get());
    m_syncSettingsDao->setIconOverlay(m_folderIconOverlay.get());
    connect(m_driveManager, &IFileSystemDriverManager::daemonStatusChanged, m_iconOverlay.get(),
            &IconOverlay::addOverlay);
    connect(m_syncSettingsDao, &SyncSettingsDao::settingAdded, m_iconOverlay.get(), &IconOverlay::addOverlay);
    connect(m_syncSettingsDao, &SyncSettingsDao::settingChanged, m_iconOverlay.get(), &IconOverlay::addOverlay);
    // The signals above report only later changes, so settings already stored are run through once
    // by hand.
    for (const SyncSetting &setting : m_syncSettingsDao->getAllSettings())
        m_iconOverlay->addOverlay(setting);
}

// Has to run after the scheduler, login controller, icon overlay and drive manager of this start
// exist, as the cleaner keeps pointers to them or to helpers built on them.
void DravoApplication::createDatabaseCleaner()
{
    // A repeated start builds the cleaner anew over the new database and drive control.
    delete m_dbCleaner;
    m_localDataRemover = std::make_unique<LocalDataRemover>(m_driveManager);
    m_forcedLogout = std::make_unique<LoginForcedLogout>(m_loginController.get());
    m_resetConfirmations = std::make_unique<ResetConfirmationDialogFactory>();
    // Only pointers are handed over. The helpers behind them are members of this class, and the
    // cleaner is deleted before them.
    CleanerPeers peers;
    peers.logout = m_forcedLogout.get();
    peers.syncScheduler = m_multiSyncher;
    peers.localDataRemover = m_localDataRemover.get();
    // Set by createIconOverlay; called before that, the cleaner would not get the overlay of this
    // start.
    peers.iconOverlay = m_syncSettingsDao->iconOverlay();
    peers.confirmationDialogs = m_resetConfirmations.get();
    m_dbCleaner = new DravoDBcleaner(m_database, peers, this);
}

// The window gets no parent and belongs to this class: releaseMainWindow deletes it. The login
// controller goes in as a QPointer, which turns null if the controller is destroyed first.
void DravoApplication::createMainWindow(SyncHistoryDao *historyDao, FileObjectDao *fileObjectDao, DravoSession *session)
{
    m_mainWindow = new MainWindow(m_log, QPointer<LoginController>(m_loginController.get()), historyDao, m_driveManager,
                                  m_dirUtil.get(), m_fileSafeDao, fileObjectDao, m_passwordController, m_multiSyncher,
                                  m_storage, session, m_serverList, m_syncSettingsDao, m_dbCleaner, m_deepLinkRI,
                                  m_biometricConfig.get(), m_uninstaller);
    // These three objects were built before the window and can learn of it only now. Until then
    // they have to work without one.
    m_driveManager->setMainWindow(m_mainWindow);
    m_dbCleaner->setMainWindow(m_mainWindow);
    m_passwordController->setSafeRefreshGate(m_mainWindow);
    // The bank edition's window follows the private space's lock, which is known only after the login.
    if (m_lockPolicy)
        connect(m_lockPolicy, &BriselLockPolicy::lockStateChanged, m_mainWindow, &MainWindow::loggedIn);
    else
        connect(m_loginController.get(), &LoginController::loggedIn, m_mainWindow, &MainWindow::loggedIn);

    // Has two owners: the window as parent and the unique_ptr. releaseMainWindow must reset the
    // pointer before the window goes, or the dialog would be deleted twice.
    m_upgradeDialog = std::make_unique<UpgradeClientDialog>(m_mainWindow, Qt::Sheet);
    connect(this, &DravoApplication::newClientAvailable, m_mainWindow, &MainWindow::on_newClientAvailable);
    connect(this, &DravoApplication::newClientAvailable, m_upgradeDialog.get(), &UpgradeClientDialog::showForUpgrade,
            Qt::UniqueConnection);
    // Owned by the window alone, so the member is just a plain pointer that must be cleared when
    // the window is deleted.
    m_sessionTerminatedDialog = new SessionTerminatedDialog(m_mainWindow, Qt::Sheet);
    connect(m_loginController.get(), &LoginController::sessionTimeout, m_sessionTerminatedDialog,
            &SessionTerminatedDialog::onSessionTimeout);
    connect(m_loginController.get(), &LoginController::loggedIn, m_sessionTerminatedDialog,
            &SessionTerminatedDialog::onLoggedIn);
    // Messages sent by a secondary instance arrive here. They reach the window only from this
    // point on.
    connect(this, &SingleApplication::receivedMessage, m_mainWindow, &MainWindow::onMessageReceived,
            Qt::UniqueConnection);
}

// Called at a repeated start, at the first start and in the destructor, so it must also work when
// nothing has been created yet. Calling it twice does nothing the second time.
void DravoApplication::releaseMainWindow()
{
    // The upgrade dialog is a child of the window, held here as well.
    m_upgradeDialog.reset();
    // The manager and the password controller may live longer than the window, so they lose their
    // pointer to it before it is deleted.
    if (m_driveManager)
        m_driveManager->setMainWindow(nullptr);
    if (m_passwordController)
        m_passwordController->setSafeRefreshGate(nullptr);
    delete m_mainWindow;
    // Slots that open a box pass this pointer as parent, so it must not keep the address of the
    // deleted window.
    m_mainWindow = nullptr;
    // The dialog was a child of the window and has just been deleted with it; only the pointer is
    // left to clear.
    m_sessionTerminatedDialog = nullptr;
}

// Gives a null QPointer while there is no window, so callers have to check it.
QPointer<GlobalActions> DravoApplication::getGlobalActions() const
{
    return m_mainWindow ? m_mainWindow->getGlobalActions() : QPointer<GlobalActions>();
}

// Text "true" becomes true; other non-empty text such as "false" or "1" becomes false. An empty
// text, a missing value or a real boolean is left as it is. Running it again on its own result
// changes nothing, even if the settings store returns booleans as text.
void DravoApplication::normaliseDecryptWhenOffline()
{
    // Older versions stored the switch as text; from here on it is a boolean, true only for "true".
    const QString key = QStringLiteral("app/decrypt_when_offline");
    const QVariant stored = m_config->config->readValue(key);
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        m_config->config->writeBool(key, stored.toString() == QLatin1String("true"));
}

// Without encryption neither server nor drive manager is started, and that counts as success.
// False is returned only when the server finds another running instance.
bool DravoApplication::startLocalServerAndDriverManager()
{
    if (!m_config->isEncryptionEnabled())
        return true;
    // Runs before the manager starts its own daemons, so that the clean-up cannot hit them. A
    // failure is logged and the start continues.
    if (!m_daemonCleanup->cleanup())
        qCritical("DravoApplication::startLocalServerAndDriverManager: DaemonCleanup failed!");
    // One server for the life of the application, handed to the current manager.
    if (!m_localServer) {
        // Kept in a local until start() has succeeded. If it throws, the server is deleted and
        // m_localServer stays null, so a later attempt builds a new one.
        auto *server = new LocalServer(m_driveManager, this);
        try {
            server->start(QStringLiteral("\\\\.\\pipe\\") + m_config->appNameInternal);
        } catch (const multipleInstanceRunningException &exception) {
            delete server;
            return refuseSecondInstance(exception);
        }
        m_localServer = server;
    }
    // The server outlives a repeated start, but the manager is new. Without this disconnect the
    // former manager would go on receiving clients too. The two nulls stand for every receiver and
    // every slot.
    disconnect(m_localServer, &LocalServer::newClient, nullptr, nullptr);
    connect(m_localServer, &LocalServer::newClient, m_driveManager, &FileSystemDriverManager::observeClient);
    // Started after the connection is made, so a daemon that connects at once is not missed.
    m_driveManager->start();
    return true;
}

// The base class tells instances apart only within one user, so a second user's instance gets this
// far and shows up as a conflict on the pipe. The return value is always false, which lets the
// caller pass it straight on as the failed start.
bool DravoApplication::refuseSecondInstance(const multipleInstanceRunningException &exception)
{
    qWarning(
        "DravoApplication::startLocalServerAndDriverManager: multipleInstanceRunningException exception caught: %s",
        exception.what());
    MessageBoxDialog::information(m_mainWindow, tr("${APP_NAME} already running"), QString(),
                                  {tr("Another instance of ${APP_NAME} is run by another user.<br />Only one instance "
                                      "is allowed to run at the same time.<br />Please quit the other instance.")},
                                  IMessageBoxDialog::StandardButton::Ok);
    return false;
}

// Each of these reaches the main window only once it exists.
void DravoApplication::enableDebugAccess()
{
    if (m_mainWindow)
        m_mainWindow->enableDebugAccess();
}

void DravoApplication::disableDebugAccess()
{
    if (m_mainWindow)
        m_mainWindow->disableDebugAccess();
}

void DravoApplication::setStatusMessage(const QString &message)
{
    if (m_mainWindow)
        m_mainWindow->setStatusMessage(message);
}

// At most one of these views exists: a former one is deleted first, even if it is still open. The
// QPointer also turns null when the parent deletes the view, and deleting null does nothing.
void DravoApplication::showAddSettingView(QWidget *parent)
{
    qInfo("DravoApplication::showAddSettingView");
    delete m_addSettingView.data();
    m_addSettingView =
        new AddSettingView(m_dirUtil.get(), m_fileSafeDao, m_filesafeRI, m_syncSettingsDao, parent,
                           Qt::Sheet | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    m_addSettingView->show();
}

// The leading :: calls the free function of the same name. Without it the method would call itself
// without end.
void DravoApplication::runSysInfoHooks()
{
    ::runSysInfoHooks();
}

void DravoApplication::raiseMainWindow()
{
    if (m_mainWindow)
        m_mainWindow->raiseApplication();
}

void DravoApplication::closeAddSettingView()
{
    if (!m_addSettingView)
        return;
    m_addSettingView->finishLoading();
    m_addSettingView->close();
}

// Returns false while there is no password controller. The flag is not stored in that case, so the
// caller has to pass it again later.
bool DravoApplication::setPrivateSafeUsesTarvekFlag(bool flag)
{
    if (!m_passwordController)
        return false;
    // The login passes the flag on only when the features answer succeeded.
    m_passwordController->on_features(true, flag);
    return true;
}

// Setting the current state again does nothing and sends no signal. It follows that 2 set twice in
// a row does not take over another user; a different state has to come in between.
void DravoApplication::setAppState(AppState state)
{
    if (state == m_appState)
        return;
    // The session must already know server and user here. The storage is switched before the
    // signal goes out, so receivers of appStateChanged read and write under the right user.
    if (state == 2) {
        DravoSession *session = DravoSession::instance();
        m_storage->setUser(session->server(), session->userServerId());
    }
    m_appState = state;
    emit appStateChanged(state);
}

// The record is put together by the settings view, so without a main window and that view nothing
// is sent and only a warning is logged.
void DravoApplication::sendStatistics(bool consent)
{
    // Without the user's consent nothing of the record leaves the device.
    if (!consent) {
        qInfo("DravoApplication::sendStatistics: no consent to usage statistics, nothing sent");
        return;
    }
    MainView *mainView = m_mainWindow ? m_mainWindow->getMainView() : nullptr;
    // qobject_cast gives null for a widget of another type, so both a missing and an unexpected
    // view end in the warning below.
    auto *settingsView = mainView ? qobject_cast<MainSettingsView *>(mainView->getMainSettingsView()) : nullptr;
    if (settingsView) {
        const QList<SyncSetting> settings = m_syncSettingsDao->getSettings();
        // Counts the encrypted settings among those returned: three settings with two encrypted
        // are reported as 3 and 2.
        int encrypted = 0;
        for (const SyncSetting &setting : settings)
            encrypted += setting.isEncrypted() ? 1 : 0;
        const StatisticsData data = settingsView->statisticsData(int(settings.size()), encrypted, consent);
        qInfo() << "DravoApplication::sendStatistics:" << data.toString();
        if (m_statisticsRI)
            m_statisticsRI->sendStatistics(data);
        return;
    }
    qWarning("DravoApplication::sendStatistics() failed as MainSettingsView does not exist");
}

// The version check exists once initApp has reached the session.
bool DravoApplication::isUpgradeRequired() const
{
    return m_versionCheck && m_versionCheck->isUpgradeRequired();
}

bool DravoApplication::isVersionCheckRunning() const
{
    return m_versionCheck && m_versionCheck->isRunning();
}

// Does nothing before initApp has created the version check; the same holds for the two methods
// below.
void DravoApplication::getClientVersion()
{
    if (m_versionCheck)
        m_versionCheck->getClientVersion();
}

void DravoApplication::on_getClientVersion(const Result<ClientVersionTO> &result)
{
    if (m_versionCheck)
        m_versionCheck->on_getClientVersion(result);
}

void DravoApplication::doGetClientVersionRetry()
{
    if (m_versionCheck)
        m_versionCheck->doGetClientVersionRetry();
}

// The path is escaped so that characters with a meaning in Markdown, such as * or _, appear as
// they are in the name. The line breaks in the text around it stay markup.
void DravoApplication::on_foundBlockingFile(QString path)
{
    MessageBoxDialog::information(m_mainWindow, tr("Error"), QString(),
                                  {tr("The following file is used by another application:<br /><br />%1<br /><br />In "
                                      "order to complete the encryption, please<br />close the file or the "
                                      "application using it")
                                       .arg(StringUtil::escapeMarkdown(path))},
                                  IMessageBoxDialog::StandardButton::Ok);
}

// Both values go into one arg() call, which replaces the markers in a single pass; a %2 inside the
// first value would stay as it is. The signal can come from init(), before there is a window.
void DravoApplication::on_incompatibleDatabase(QString current, QString expected)
{
    MessageBoxDialog::information(m_mainWindow, tr("Error"), tr("Incompatible database version"),
                                  {tr("(current:'%1', expected:'%2')")
                                       .arg(StringUtil::escapeMarkdown(current), StringUtil::escapeMarkdown(expected))},
                                  IMessageBoxDialog::StandardButton::Ok);
}

void DravoApplication::on_unableToOpenDatabase(QString text)
{
    MessageBoxDialog::information(m_mainWindow, tr("Error"), tr("Unable to open database"), {text},
                                  IMessageBoxDialog::StandardButton::Ok, true, 40);
}

// The detail passed by the signal is not shown; the user sees only a general message.
void DravoApplication::on_sqlQueryFailure(QString)
{
    MessageBoxDialog::information(m_mainWindow, tr("Error"), QString(), {tr("An unexpected error has occurred.")},
                                  IMessageBoxDialog::StandardButton::Ok);
}

// The authenticator is not filled in, so the request stays without credentials and the user is
// only told about it.
void DravoApplication::on_serverAuthenticationRequired(QNetworkReply *, QAuthenticator *)
{
    qInfo("DravoApplication::on_serverAuthenticationRequired: Authentication required for http call");
    MessageBoxDialog::critical(m_mainWindow, tr("Network Problem"), tr("Network Problem"),
                               {tr("Failed to connect to server."), tr("(HTTP Authentication required)")},
                               IMessageBoxDialog::StandardButton::Ok);
}

// The caller reads authenticator and canceled after the signal returns, so the dialog has to block
// and the slot must be called directly, not through a queued connection. On cancel the
// authenticator is left untouched and *canceled becomes true. Either pointer may be null.
void DravoApplication::on_proxyAuthenticationRequired(QNetworkProxy proxy, QAuthenticator *authenticator,
                                                      bool *canceled)
{
    qInfo("DravoApplication::on_proxyAuthenticationRequired: Proxy authentication required, proxy: %s",
          qUtf8Printable(NetProxy::describeProxy(proxy)));
    qInfo("DravoApplication::on_proxyAuthenticationRequired: Proxy authentication required, auth: %s",
          qUtf8Printable(NetProxy::describeAuthenticator(authenticator)));
    ProxyAuthDialog dialog(nullptr);
    dialog.setText(tr("The web proxy server '%1' (port: %2 type: %3) requires authentication.")
                       .arg(proxy.hostName(), QString::number(proxy.port()), NetProxy::proxyTypeName(proxy.type())));
    // The size is adjusted after the text is set, as host name and translation decide how much
    // room it needs.
    dialog.adjustSize();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted && authenticator) {
        authenticator->setUser(dialog.username());
        authenticator->setPassword(dialog.password());
    }
    if (canceled)
        *canceled = !accepted;
}

// The box is created on the heap and deletes itself on closing, so no member keeps track of it.
// Only the added upgrade button, through accepted, opens the web page.
void DravoApplication::on_quotaExceeded(QString safeName)
{
    auto *box = new MessageBoxDialog(
        IMessageBoxDialog::Type::Warning, QString(), tr("Synchronization failed:"),
        {tr("There is not enough free space in your ${SERVICE_NAME} '%1'.").arg(StringUtil::escapeMarkdown(safeName)),
         tr("Please delete some documents or upgrade your ${SERVICE_NAME}.")},
        IMessageBoxDialog::StandardButton::Close, m_mainWindow);
    box->addButton(tr("Upgrade..."), IMessageBoxDialog::AcceptRole);
    box->setDeleteOnClose(true);
    connect(box, &MessageBoxDialog::accepted, this,
            []() { QDesktopServices::openUrl(QUrl(tr("${URL_QUOTA_EXCEEDED}"))); });
    box->showModal();
}

// Returns true when the deletion may go ahead. Once the warning has been switched off that is the
// answer without asking. Otherwise exec() blocks the caller until the user decides, while events
// are still handled.
bool DravoApplication::promptForTooManyFilesDeleted(const QString &safeName, unsigned count)
{
    IAppConfig *settings = settingsOf(m_config);
    if (!settings->value(QStringLiteral("ui/show_delete_files_warning"), true).toBool())
        return true;
    if (m_mainWindow)
        m_mainWindow->raiseApplication();
    // The count is filled in first and the name last, so a %1 in the name of a safe is not
    // replaced. The one call for %2 fills both places. The name is HTML-escaped because the box
    // shows rich text.
    QMessageBox box(QMessageBox::Warning, tr("About to delete a large amount of files"),
                    tr("<p><b>If you proceed with this synchronisation, you will delete %1 of the files in your online "
                       "safe '%2'. This may happen because you unintentionally deleted these files from your computer "
                       "or moved them out of the local folder.</b></p><p>Are you sure that you want to proceed with "
                       "the synchronisation for your online safe \u2018%2\u2019?</p>")
                        .arg(count)
                        .arg(safeName.toHtmlEscaped()),
                    QMessageBox::Yes | QMessageBox::No, m_mainWindow);
    box.setTextFormat(Qt::RichText);
    auto *doNotShow = new QCheckBox(tr("Do not show this dialog in the future"), &box);
    box.setCheckBox(doNotShow);
    // The standard buttons get their labels from tr(), so they follow the translation of the
    // application like the rest of the box.
    box.button(QMessageBox::Yes)->setText(tr("Yes"));
    box.button(QMessageBox::No)->setText(tr("No"));
    const bool confirmed = box.exec() == QMessageBox::Yes;
    // Holds the UTF-8 bytes for as long as the log calls below use the pointer to them.
    const QByteArray name = safeName.toUtf8();
    if (confirmed)
        qInfo("DravoApplication::promptForTooManyFilesDeleted: safe name: %s deleted files: %u - confirmed",
              name.constData(), count);
    else
        qInfo("DravoApplication::promptForTooManyFilesDeleted: safe name: %s deleted files: %u - canceled",
              name.constData(), count);
    if (!confirmed)
        return false;
    // Reached only after Yes. Ticking the box and choosing No is not stored, so the warning comes
    // back next time. With Yes and the box ticked, false is stored and later calls return true at
    // once.
    settings->setValue(QStringLiteral("ui/show_delete_files_warning"), !doNotShow->isChecked(), true);
    return true;
}

bool DravoApplication::collectCrashDumps()
{
    return CrashDumpCollector(halvorn::crash::dumpFolder(), m_config->appNameInternal, m_config->appVersion).collect();
}

// The result is dropped on purpose of this variant: dumps are collected, but no dialog appears.
void DravoApplication::checkCrash()
{
    collectCrashDumps();
}

// The dialog opens only if collecting reported something. It is given the same folder the
// collector worked on.
void DravoApplication::checkCrashWithMessage()
{
    if (!collectCrashDumps())
        return;
    auto *dialog = new CrashReportDialog(m_mainWindow, Qt::Sheet);
    // show() returns at once, so the dialog has to live on after this method; it is deleted when
    // it is closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setDumpPath(halvorn::crash::dumpFolder());
    dialog->show();
}

// Brings the window to the front when the application becomes active. After a minimised start that
// happens only if the window is hidden to the tray; one waiting in the taskbar is left there.
void DravoApplication::on_applicationStateChanged(Qt::ApplicationState state)
{
    if (!m_mainWindow || state != Qt::ApplicationActive)
        return;
    if (m_startedMinimized && !m_mainWindow->isHiddenToTray())
        return;
    // The log window stays in front of the main window while it is open.
    const QPointer<GlobalActions> globalActions = m_mainWindow->getGlobalActions();
    if (globalActions && globalActions->isLogOpen())
        return;
    m_mainWindow->raiseApplication();
    // Comes after the main window has been raised, otherwise that window would cover the open
    // About box.
    AboutDialog::raiseIfVisible();
}

// The window still exists here, as it is deleted only in the destructor, so its geometry can be
// saved. Going back to state 1 then tells the receivers of appStateChanged, unless that state is
// already set.
void DravoApplication::on_aboutToQuit()
{
    if (m_mainWindow)
        m_mainWindow->persistGeometry(QStringLiteral("QUIT:"));
    setAppState(1);
}
