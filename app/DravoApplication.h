#pragma once

#include "IDeletionPrompt.h"
#include "IDravoApplication.h"
#include "OptionalCommandLineParametersTO.h"
#include "SingleApplication.h"

#include <QAuthenticator>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <memory>

#include "ClientVersionTO.h"
#include "ErrorCode.h"
#include "Result.h"

class ApplicationLog;
class BriselLockPolicy;
class ClientConfig;
class ClientVersionCheck;
class DaemonCleanup;
class DatabaseEncryptionNoticeBox;
class SyncNoticeBox;
class DirUtil;
class DravoDBcleaner;
class Uninstaller;
class LocalDataRemover;
class LoginForcedLogout;
class ResetConfirmationDialogFactory;
class BiometricConfig;
class LoginController;
class ProductionApplicationController;
class ProductionLoginDialogs;
class QWidget;
class DravoDatabase;
class DravoPasswordRI;
class QSettings;
class SensitiveValueFilter;
class PasswordController;
class TarvekPasswordRI;
class ServerList;
class SettingsStorage;
class Storage;
class UserCredUtil;
class UpgradeClientDialog;
class FileSafeDao;
class MultiSyncher;
class SyncherFactory;
class FilesafeRI;
class AddSettingView;
class FileSystemDriverManager;
class GlobalActions;
class IconOverlay;
class FolderIconOverlay;
class MainWindow;
class SessionTerminatedDialog;
class LocalServer;
class multipleInstanceRunningException;
class StatisticsRI;
class DeepLinkRI;
class StrengthWordList;
class SyncSettingsDao;
class SyncHistoryDao;
class FileObjectDao;
class DravoSession;
class VersionStageCheck;

// The Qt application object of the desktop client and the owner of its long-lived services: builds
// the object graph in a fixed order (initApp) and answers what the services ask of the application.
class DravoApplication : public SingleApplication, public IDravoApplication, public IDeletionPrompt
{
    Q_OBJECT
public:
    // 0 before initApp ends, 1 started or logged out, 2 logged in.
    using AppState = qint32;

    DravoApplication(ApplicationLog *log, ClientConfig *config, int &argc, char **argv);
    ~DravoApplication() override;

    // False: the program ends without running the event loop (see exitStatusAfterFailedStart).
    bool initApp(const OptionalCommandLineParametersTO &parameters);
    // 0 when the user chose to close, 1 when the start failed.
    int exitStatusAfterFailedStart() const { return m_failedStartStatus; }
    // The folder the program was started in, before the application moved to the home folder.
    QString startFolder() const { return m_startFolder; }

    // IDravoApplication
    ClientConfig *getConfig() const override { return m_config; }
    QPointer<ApplicationLog> getApplicationLog() const override;
    void changeColorMode(bool dark) override;
    AppState getAppState() const override { return m_appState; }
    void setAppState(AppState state) override;
    // Only with the user's consent is a record sent.
    void sendStatistics(bool consent) override;

    ServerList *getServerList() const { return m_serverList; }
    // Null until the main window and the cleaner are built by initApp.
    MainWindow *getMainWindow() const { return m_mainWindow; }
    QWidget *mainWindowWidget() const override;
    // Null while there is no main window.
    QPointer<GlobalActions> getGlobalActions() const override;
    void runSysInfoHooks() override;
    DravoDBcleaner *getDBcleaner() const { return m_dbCleaner; }
    void enableDebugAccess();
    void disableDebugAccess();
    void setStatusMessage(const QString &message) override;
    void showAddSettingView(QWidget *parent) override;
    void raiseMainWindow();
    void closeAddSettingView();
    // False while there is no password controller.
    bool setPrivateSafeUsesTarvekFlag(bool flag);
    LoginController *loginController() const { return m_loginController.get(); }
    PasswordController *passwordController() const { return m_passwordController; }
    bool isDeepLinksEnabled() const;
    bool isUpgradeRequired() const;
    bool isVersionCheckRunning() const;
    void getClientVersion();
    // IDeletionPrompt: the sync scheduler asks here before a run deletes 50 or more files online.
    bool promptForTooManyFilesDeleted(const QString &safeName, unsigned count) override;
    bool collectCrashDumps();
    Storage *storage() const;
    ClientVersionCheck *versionCheck() const { return m_versionCheck; }
    DravoDatabase *database() const { return m_database; }
    UpgradeClientDialog *upgradeDialog() const { return m_upgradeDialog.get(); }
    FileSafeDao *fileSafeDao() const { return m_fileSafeDao; }
    SyncSettingsDao *syncSettingsDao() const { return m_syncSettingsDao; }
    // Null before initApp; the local server also while encryption is off.
    FileSystemDriverManager *driveManager() const { return m_driveManager; }
    LocalServer *localServer() const { return m_localServer; }
    SessionTerminatedDialog *sessionTerminatedDialog() const { return m_sessionTerminatedDialog; }
    IconOverlay *iconOverlay() const { return m_iconOverlay.get(); }
    MultiSyncher *multiSyncher() const { return m_multiSyncher; }

signals:
    void newClientAvailable(bool upgradeRequired);
    // Spelled as views connect it through IDravoApplication::connectAppStateChanged.
    void appStateChanged(AppState state);
    void loginFailed(ErrorCode code, QString message);
    void animateTabIcon(bool on);
    void sessionTimeout();
    void connectionStarted();
    void connectionFailed(ErrorCode code);
    void styleUpdate(bool isDark);

public slots:
    void on_foundBlockingFile(QString path);
    void on_applicationStateChanged(Qt::ApplicationState state);
    void on_getClientVersion(const Result<ClientVersionTO> &result);
    void on_incompatibleDatabase(QString current, QString expected);
    void on_unableToOpenDatabase(QString text);
    void on_sqlQueryFailure(QString text);
    void on_serverAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator);
    void on_proxyAuthenticationRequired(QNetworkProxy proxy, QAuthenticator *authenticator, bool *canceled);
    void on_quotaExceeded(QString safeName);
    void doGetClientVersionRetry();
    void checkCrash();
    void checkCrashWithMessage();
    void on_aboutToQuit();

private:
    bool runVersionAndStageChecks(VersionStageCheck &check);
    bool startLocalServerAndDriverManager();
    // Tells the user that the pipe is served already; false, which ends the start.
    bool refuseSecondInstance(const multipleInstanceRunningException &exception);
    void normaliseDecryptWhenOffline();
    void logLocations();
    void createIconOverlay();
    // The local data cleaner of the reset and the uninstaller, with the peers it works through.
    void createDatabaseCleaner();
    void createMainWindow(SyncHistoryDao *historyDao, FileObjectDao *fileObjectDao, DravoSession *session);
    // A repeated start builds a new window over the new objects: the old one and its dialogs go first.
    void releaseMainWindow();

    ClientConfig *m_config;
    ApplicationLog *m_log;
    std::unique_ptr<UserCredUtil> m_userCredUtil;
    AppState m_appState = 0;
    QSettings *m_stateSettings;
    SettingsStorage *m_storage;
    SensitiveValueFilter *m_sensitiveValueFilter;
    std::unique_ptr<DirUtil> m_dirUtil;
    ServerList *m_serverList;
    bool m_startedMinimized = false;
    QString m_fileNameEncryptionHeader;
    QString m_fileNameEncryptionText;
    DravoDatabase *m_database = nullptr;
    FilesafeRI *m_filesafeRI = nullptr;
    // At most one add-setting view at a time; each opening starts afresh.
    QPointer<AddSettingView> m_addSettingView;
    DravoPasswordRI *m_dravoPasswordRI = nullptr;
    TarvekPasswordRI *m_tarvekPasswordRI = nullptr;
    PasswordController *m_passwordController = nullptr;
    BriselLockPolicy *m_lockPolicy = nullptr;
    StatisticsRI *m_statisticsRI = nullptr;
    DeepLinkRI *m_deepLinkRI = nullptr;
    FileSafeDao *m_fileSafeDao = nullptr;
    SyncSettingsDao *m_syncSettingsDao = nullptr;
    std::unique_ptr<SyncherFactory> m_syncherFactory;
    MultiSyncher *m_multiSyncher = nullptr;
    ClientVersionCheck *m_versionCheck = nullptr;
    std::unique_ptr<DaemonCleanup> m_daemonCleanup;
    FileSystemDriverManager *m_driveManager = nullptr;
    LocalServer *m_localServer = nullptr;
    std::unique_ptr<IconOverlay> m_iconOverlay;
    std::unique_ptr<FolderIconOverlay> m_folderIconOverlay;
    MainWindow *m_mainWindow = nullptr;
    SessionTerminatedDialog *m_sessionTerminatedDialog = nullptr;
    DatabaseEncryptionNoticeBox *m_databaseEncryptionNotice = nullptr;
    std::unique_ptr<SyncNoticeBox> m_syncNotices;
    std::unique_ptr<UpgradeClientDialog> m_upgradeDialog;
    DravoDBcleaner *m_dbCleaner = nullptr;
    QPointer<Uninstaller> m_uninstaller;
    std::unique_ptr<LocalDataRemover> m_localDataRemover;
    std::unique_ptr<LoginForcedLogout> m_forcedLogout;
    std::unique_ptr<ResetConfirmationDialogFactory> m_resetConfirmations;
    // Declared in the order they are built; the controller goes before what it uses.
    std::unique_ptr<BiometricConfig> m_biometricConfig;
    std::unique_ptr<ProductionApplicationController> m_applicationController;
    std::unique_ptr<ProductionLoginDialogs> m_loginDialogs;
    std::unique_ptr<StrengthWordList> m_germanWordList;
    std::unique_ptr<LoginController> m_loginController;
    QString m_startFolder;
    int m_failedStartStatus = 1;
};
