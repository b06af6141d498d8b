#pragma once

#include <QPointer>
#include <QSettings>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "FakeService.h"
#include "FilesafeTO.h"
#include "IApplicationController.h"
#include "IApplicationServices.h"
#include "IGermanWordList.h"
#include "ILoginDialogs.h"
#include "ResetConfirmationDialogs.h"
#include "ScriptedDriveManager.h"
#include "SensitiveValueFilter.h"
#include "SyncSetting.h"

#include <vector>

class ApiTarvekRI;
class BiometricConfig;
class DaemonCleanup;
class IBiometricAuthImpl;
class DirUtil;
class DravoDBcleaner;
class LocalDataRemover;
class LoginForcedLogout;
class Uninstaller;
class DravoDatabase;
class DravoPasswordRI;
class FileObjectDao;
class FileSystemDriverManager;
class IFileSystemDriverManager;
class LocalServer;
class FileSafeDao;
class FilesafeRI;
class IDeepLinkRI;
class LoginController;
class MainView;
class MainWindow;
class MultiSyncher;
class PasswordController;
class ServerList;
class SettingsStorage;
class SyncHistoryDao;
class SyncSettingsDao;
class SyncherFactory;
class TarvekPasswordRI;
class UserCredUtil;
class UserDao;

// What the login asks of the application, answered by the main window as the program's application does.
class WindowApplicationController : public IApplicationController, public IApplicationServices
{
public:
    void enableDebugAccess() override;
    void disableDebugAccess() override;
    bool isVersionCheckRunning() override { return false; }
    void getClientVersion() override {}
    IDravoDBcleaner *getDBcleaner() override { return cleaner; }
    QWidget *getMainWindow() override;
    bool isUpgradeRequired() override { return false; }
    void setStatusMessage(const QString &message) override;
    void closeAddSettingView() override {}
    void raiseMainWindow() override;
    bool setPrivateSafeUsesTarvekFlag(bool flag) override;

    MainWindow *window = nullptr;
    PasswordController *passwords = nullptr;
    IDravoDBcleaner *cleaner = nullptr;
};

// The word list counts as loaded, so that a login asks for none.
class LoadedWordList : public IGermanWordList
{
public:
    bool isGermanDictionaryLoaded() override { return true; }
    int loadGermanDictionary(const QString &) override { return 0; }
};

// The login's dialogs, declined.
class DecliningLoginDialogs : public ILoginDialogs
{
public:
    std::unique_ptr<IResetDialog> createResetDialog(QWidget *) override { return nullptr; }
    bool askUnlockPassword(QWidget *, QString &) override { return false; }
};

// The real main window of the client, offscreen, over the real parts as the program builds them: the fake
// service over HTTPS with one account and its private safe, the process-wide session pointed at it, a fresh database
// with its stores, the credential store (the private keyring of scripts/with-keyring.sh), the login and password
// controllers, the sync scheduler over a drive control (without daemons, or the program's own with the drive
// daemons it starts), and the window's connections to them. The application object is the test's
// TestApplication. One fixture per test program.
class MainWindowFixture
{
public:
    // Scripted: a drive control that runs no daemon and answers what the test sets (drives()). Daemons: the
    // program's drive control with its local server, which runs the daemon program found on PATH for each
    // encrypted setting of the logged-in user; whatever it leaves running or mounted goes with the fixture.
    enum class Drives { Scripted, Daemons };

    static constexpr const char *accountName = "alice@example.org";
    static constexpr const char *password = "correct horse";
    static constexpr const char *privateSafeName = "Private";

    // What each program of the window's tests sets up once its application object exists: the built-in
    // configuration (with another brand when one is given), the signal types and the device of the run.
    static void prepareProcess(const QString &brand = QString());

    // The share-link client is not owned; null leaves a pending share link waiting. The biometric
    // implementation, when given, is owned by the biometric configuration; null takes the platform's.
    explicit MainWindowFixture(IDeepLinkRI *deepLinkRI = nullptr, IBiometricAuthImpl *biometricImpl = nullptr,
                               Drives drives = Drives::Scripted);
    // The same window over a service that another process runs at that address, with that CA (the program
    // kelvara-local-service); service() is then an idle fake that no request reaches.
    MainWindowFixture(const QString &serviceUrl, const QSslCertificate &serviceCa);
    ~MainWindowFixture();

    bool isReady() const { return m_ready; }
    QString errorString() const { return m_error; }

    FakeService &service() { return m_service; }
    MainWindow *window() const { return m_window; }
    MainView *mainView() const;
    LoginController *login() const { return m_login.get(); }
    PasswordController *passwords() const { return m_passwords.get(); }
    MultiSyncher *scheduler() const { return m_scheduler.get(); }
    FileSafeDao *fileSafes() const { return m_fileSafes.get(); }
    SyncSettingsDao *syncSettings() const { return m_syncSettings.get(); }
    SyncHistoryDao *history() const { return m_history.get(); }
    FileObjectDao *fileObjects() const { return m_fileObjects.get(); }
    // The scripted drive control; the window uses it only with Drives::Scripted.
    ScriptedDriveManager &drives() { return m_drives; }
    // The drive control the window, the sync and the removals use.
    IFileSystemDriverManager *driveControl() const { return m_driveControl; }
    // With Drives::Daemons the program's drive control, else null.
    FileSystemDriverManager *daemonDrives() const { return m_daemonDrives.get(); }
    SettingsStorage *storage() const { return m_storage.get(); }
    BiometricConfig *biometric() const { return m_biometric.get(); }
    DravoDatabase *database() const { return m_database.get(); }
    UserDao *users() const { return m_users.get(); }
    DravoDBcleaner *cleaner() const { return m_cleaner.get(); }
    Uninstaller *uninstaller() const { return m_uninstaller.get(); }
    FilesafeRI *filesafeRI() const { return m_filesafeRI.get(); }
    DirUtil *dirUtil() const { return m_dirUtil.get(); }

    // The page of the window's stack: 0 login, 1 main, 2 wizard.
    int currentPage() const;
    bool waitForPage(int page, int timeoutMs = 20000) const;

    // A password login through the controller's view-side calls, up to the controller's loggedIn().
    bool logIn();
    // The same for another account of the fake (added with service().login().addAccount).
    bool logInAs(const QString &account, const QString &accountPassword);
    // Through the controller, up to its loggedOut(), with the deferred deletions done.
    bool logOut();
    // Logs in with the statistics consent stored as the given value, so that no consent box opens.
    bool logInWithConsent(bool consent = false);
    // Logs in (consent stored as declined) up to the main page: the setup wizard that the first login of the
    // account on this device opens is finished at once.
    bool logInToMainPage();
    bool logInToMainPageAs(const QString &account, const QString &accountPassword);
    // The stored answer to the consent box; cleared, the next login of the main brand asks again.
    static void storeConsent(bool consent);
    static void clearConsent();
    // How many safe lists the fake has been asked for so far.
    int safeListRequests() const;
    // Forgets the current user's stored safes, so that the next login counts as the first on this device.
    void forgetStoredSafes();
    // A new main window over the same controllers and stores, for flows that leave a window spent (a quit).
    void renewWindow();
    // The logged-in user's stored private safe; an empty record before the first login.
    FilesafeTO privateSafe() const;
    // While logged in: the root of the private safe synchronised with a new empty folder, removed with the
    // fixture. An empty setting when there is no private safe yet.
    SyncSetting addSyncedFolder();
    // The same with a folder the test made (with its trailing "/"), which the fixture leaves alone.
    SyncSetting addSyncedFolder(const QString &localDir);
    // While logged in: a run of a synchronised folder (made on the first call) that downloads a new file of the
    // private safe and stays open at that download until service().releaseHeldReplies(). The scheduler's own
    // timer is put off, so that no automatic run comes between.
    bool startHeldRun();
    // The processes of this program's drives still running, each as its id and command line: the daemons it
    // started and the mount helpers that watch a folder below HOME. Empty once a fixture with Drives::Daemons is gone.
    static QStringList driveProcesses();

private:
    void build(const QString &serviceUrl, IDeepLinkRI *deepLinkRI, IBiometricAuthImpl *biometricImpl, Drives drives);
    void createWindow();
    // Stops every daemon of the program's drive control and takes away what stayed mounted.
    void stopDaemons();

    bool m_ready = false;
    QString m_error;
    QTemporaryDir m_certificates;
    FakeService m_service;
    std::unique_ptr<ServerList> m_servers;
    std::unique_ptr<DravoDatabase> m_database;
    std::unique_ptr<FilesafeRI> m_filesafeRI;
    std::unique_ptr<FileSafeDao> m_fileSafes;
    std::unique_ptr<SyncSettingsDao> m_syncSettings;
    std::unique_ptr<UserDao> m_users;
    std::unique_ptr<SyncHistoryDao> m_history;
    std::unique_ptr<FileObjectDao> m_fileObjects;
    ScriptedDriveManager m_drives;
    std::unique_ptr<DaemonCleanup> m_daemonCleanup;
    std::unique_ptr<FileSystemDriverManager> m_daemonDrives;
    std::unique_ptr<LocalServer> m_localServer;
    IFileSystemDriverManager *m_driveControl = &m_drives;
    std::unique_ptr<SyncherFactory> m_syncherFactory;
    std::unique_ptr<MultiSyncher> m_scheduler;
    std::unique_ptr<DirUtil> m_dirUtil;
    std::unique_ptr<UserCredUtil> m_credentials;
    std::unique_ptr<BiometricConfig> m_biometric;
    SensitiveValueFilter m_keyFilter;
    WindowApplicationController m_application;
    LoadedWordList m_wordList;
    DecliningLoginDialogs m_dialogs;
    std::unique_ptr<LoginController> m_login;
    std::unique_ptr<DravoPasswordRI> m_dravoPasswordRI;
    std::unique_ptr<TarvekPasswordRI> m_tarvekPasswordRI;
    std::unique_ptr<ApiTarvekRI> m_quotaRI;
    std::unique_ptr<PasswordController> m_passwords;
    QSettings m_stateSettings;
    std::unique_ptr<SettingsStorage> m_storage;
    MainWindow *m_window = nullptr;
    IDeepLinkRI *m_deepLinkRI = nullptr;
    std::vector<std::unique_ptr<QTemporaryDir>> m_syncedFolders;
    SyncSetting m_heldRunFolder;
    int m_heldRunFiles = 0;
    std::unique_ptr<LocalDataRemover> m_localDataRemover;
    std::unique_ptr<LoginForcedLogout> m_forcedLogout;
    ResetConfirmationDialogFactory m_resetConfirmations;
    std::unique_ptr<DravoDBcleaner> m_cleaner;
    std::unique_ptr<Uninstaller> m_uninstaller;
};
