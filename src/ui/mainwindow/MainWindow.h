#pragma once

#include "Callback.h"
#include "DarkModeHandler.h"
#include "DebugDialog.h"
#include "DeepLinkResultTO.h"
#include "ErrorCode.h"
#include "FileSafes.h"
#include "IEncryptionProgressView.h"
#include "ISafeConversionHost.h"
#include "ISafeRefreshGate.h"
#include "LoginController.h"
#include "Result.h"
#include "SyncSetting.h"
#include "Uninstaller.h"
#include "WizardView.h"

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <memory>

class ApplicationLog;
class BiometricConfig;
class CleanupHandler;
class DirUtil;
class DravoDBcleaner;
class FileObjectDao;
class FileSafeDao;
class GlobalActions;
class IDeepLinkRI;
class IFileSystemDriverManager;
class ISession;
class LoginView;
class MainView;
class MultiSyncher;
class NewFileSafeAvailableDialog;
class PasswordController;
class QScreen;
class QShortcut;
class QTimer;
class ServerList;
class StatusBarView;
class StorageMessageBox;
class Storage;
class SyncHistoryDao;
class SyncSettingsDao;

namespace Ui {
class MainWindow;
}

// The one top-level window of the client: the login page, the main page while a user is logged in and the
// setup wizard after a first login, above the status bar. Builds the long-lived views and joins them to the
// controllers, and runs the login, logout and safe-list refresh on the window.
class MainWindow : public QMainWindow,
                   public IEncryptionProgressView,
                   public ISafeRefreshGate,
                   public ISafeConversionHost
{
    Q_OBJECT

public:
    // The periodic refresh of the safe list while logged in.
    static constexpr int defaultRefreshIntervalMs = 420000;

    MainWindow(ApplicationLog *log, QPointer<LoginController> loginController, SyncHistoryDao *syncHistoryDao,
               IFileSystemDriverManager *driveManager, DirUtil *dirUtil, FileSafeDao *fileSafeDao,
               FileObjectDao *fileObjectDao, PasswordController *passwordController, MultiSyncher *multiSyncher,
               Storage *storage, ISession *session, ServerList *serverList, SyncSettingsDao *syncSettingsDao,
               DravoDBcleaner *dbCleaner, IDeepLinkRI *deepLinkRI, BiometricConfig *biometricConfig,
               QPointer<Uninstaller> uninstaller, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Null while logged out.
    MainView *getMainView() const { return m_mainView; }
    QPointer<GlobalActions> getGlobalActions() const;
    QPointer<PasswordController> getPasswordController() const;
    StatusBarView *statusBarView() const { return m_statusBarView; }
    LoginView *loginView() const { return m_loginView; }
    WizardView *wizardView() const { return m_wizardView; }
    QTimer *refreshTimer() const { return m_refreshTimer; }
    // Null where the brand has no dark mode.
    DarkModeHandler *darkModeHandler() const { return m_darkModeHandler; }
    void setRefreshIntervalMs(int milliseconds) { m_refreshIntervalMs = milliseconds; }

    void setStatusMessage(const QString &text);
    bool isHiddenToTray() const { return m_hiddenToTray; }
    // A hidden window comes back only through the tray icon: true while the program shows one.
    bool canHideToTray() const;
    void raiseApplication();
    void bringToFront();
    void persistGeometry(const QString &tag);
    // IEncryptionProgressView: the drive control tells whether its daemons have settled.
    void encryptionInProgress(bool running) override;
    // 0 converted, 1 failed, 2 the calling view is gone by now.
    int convertSafe(QPointer<QObject> view, SyncSetting setting) override;
    QStringList getAppsWithOpenFiles(const SyncSetting &setting) override;
    QStringList getAppsWithOpenFilesInAllSafes();
    bool allDrivesStopped();
    void triggerLogin();
    void showUninstaller();
    // ISafeRefreshGate: no throttling delay, no sync, no conversion, no password edit.
    bool canRefreshSafes() override;
    void enableDebugAccess();
    void disableDebugAccess();
    void doCommandLineTasks();
    void sendStatistics();

public slots:
    void switchToMainPage();
    void switchToLoginPage();
    void loggedIn();
    void loggedOut();
    void raiseDebugDialog();
    void connectionFailed(ErrorCode errcode);
    void on_newClientAvailable(bool upgradeRequired);
    void on_syncFailed(ErrorCode error, bool autoSyncFlag);
    void onMessageReceived(quint32 instanceId, QByteArray extMessage);
    void on_darkModeUpdate(bool dark);
    // Whether a fetch was sent.
    bool on_periodicFileSafesRequest();
    void onScreenRemoved(const QScreen *screen);
    void onScreenAdded(const QScreen *screen);
    void restoreMainWindow(int atX = 50, int atY = 50, QSize sz = QSize(0, 0));

private slots:
    void on_getInitialFilesafes(Result<FileSafes> safes, bool firstTimeLogin);
    void on_periodicFilesafesRefresh(Result<FileSafes> safes);
    void on_debugDialogClosed();
    void on_qSettingsChanged();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The application's states.
    static constexpr qint32 appStateLoggedOut = 1;
    static constexpr qint32 appStateLoggedIn = 2;

    void connectControllers();
    void connectQuitProtocol();
    void createMainView();
    void showWizard(QList<int> sequence, bool firstTimeLogin);
    // The first fetch of a login, or its failure at once when a refresh is not allowed now.
    void requestInitialFileSafes();
    // Replies are bound to the login that asked; a reply of an ended login runs nothing beyond its log lines.
    void onInitialFileSafesReply(const Result<FileSafes> &safes, bool firstTimeLogin, quint64 login);
    void onPeriodicFileSafesReply(const Result<FileSafes> &safes, quint64 login);
    void handleInitialFileSafes(const Result<FileSafes> &safes, bool firstTimeLogin, quint64 login);
    void startRefreshTimer();
    void on_postGetDeepLink(const Result<DeepLinkResultTO> &result);
    void postDeepLinkRequest(const QString &path);
    void showThrottlingMessage(bool &shownFlag, const QString &line);
    QScreen *screenUnderWindow() const;

    Ui::MainWindow *m_ui;
    SyncHistoryDao *m_syncHistoryDao;
    LoginView *m_loginView = nullptr;
    MainView *m_mainView = nullptr;
    QPointer<WizardView> m_wizardView;
    StatusBarView *m_statusBarView = nullptr;
    QPointer<DebugDialog> m_debugDialog;
    Storage *m_storage;
    PasswordController *m_passwordController;
    NewFileSafeAvailableDialog *m_newFileSafeDialog = nullptr;
    MultiSyncher *m_multiSyncher;
    FileSafeDao *m_fileSafeDao;
    FileObjectDao *m_fileObjectDao;
    DirUtil *m_dirUtil;
    GlobalActions *m_globalActions = nullptr;
    QPointer<LoginController> m_loginController;
    IFileSystemDriverManager *m_driveManager;
    CleanupHandler *m_cleanupHandler = nullptr;
    SyncSettingsDao *m_syncSettingsDao;
    QTimer *m_refreshTimer;
    ApplicationLog *m_log;
    bool m_hiddenToTray = false;
    QShortcut *m_debugShortcut = nullptr;
    QPointer<DarkModeHandler> m_darkModeHandler;
    IDeepLinkRI *m_deepLinkRI;
    // The notice that the share-link dialog leaves on the window.
    std::unique_ptr<QWidget> m_deepLinkNotice;
    BiometricConfig *m_biometricConfig;
    QPointer<Uninstaller> m_uninstaller;
    // The profile removal emptied the settings: the window writes nothing there any more.
    bool m_settingsRemoved = false;
    bool m_dark = false;
    ISession *m_session;
    ServerList *m_serverList;
    DravoDBcleaner *m_dbCleaner;
    int m_refreshIntervalMs = defaultRefreshIntervalMs;
    // Counts logins and logouts: a reply of the safe list belongs to the one that asked.
    quint64 m_login = 0;
    // The first fetch of the current login has succeeded; until then each tick repeats it.
    bool m_initialFileSafesDone = false;
    // Tells over this window why a run could not write to its folder (read-only, no space left).
    std::unique_ptr<StorageMessageBox> m_storageMessages;
};
