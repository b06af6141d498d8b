#pragma once

#include "BiometricAuthResult.h"
#include "ClientVersionTO.h"
#include "IGlobalActions.h"
#include "LogDialog.h"
#include "MessageBoxDialog.h"
#include "Result.h"
#include "SyncAction.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>

#include <memory>

class ApplicationLog;
class BiometricConfig;
class IDesktopNotifier;
class LoginController;
class MainWindow;
class MultiSyncher;
class PasswordController;
class QAction;
class QMenu;
class QMenuBar;
class StatusAction;

// The user commands that exist independently of any view, each one action shared by the tray menu and the
// main window's menu bar; the activity state that decides in one place which of them can be used and which
// tray icon shows; the tray icon with its sync status line and result messages; the logout and quit flows
// and the manual update check. Created once by the main window, as its child.
class GlobalActions : public IGlobalActions
{
    Q_OBJECT

public:
    enum class ActivityState {
        ACT_STATE_NOT_INITIALIZED = 0,
        ACT_STATE_NOT_LOGGED_IN = 1,
        ACT_STATE_LOGGED_IN = 2,
        ACT_STATE_SYNCING = 3,
        ACT_STATE_SYNCING_FINISHED = 4,
        ACT_STATE_SYNCING_CANCELED = 5,
        ACT_STATE_SAFE_CONVERSION = 6,
    };
    Q_ENUM(ActivityState)

    // How long a right click on the tray icon keeps the window from being raised.
    static constexpr int defaultRaiseSuppressionMs = 100;
    // At quit, the drive daemons are given this many checks with a pause between two of them.
    static constexpr int quitWaitChecks = 100;
    static constexpr int defaultQuitWaitPauseMs = 100;
    // How long a sync result stays on the desktop.
    static constexpr int syncResultDisplayMs = 10000;

    GlobalActions(ApplicationLog *log, MainWindow *parent, MultiSyncher *syncher, PasswordController *passwords,
                  LoginController *login, BiometricConfig *biometric);
    ~GlobalActions() override;

    void updateMenuAndSystray(ActivityState state, bool force);
    void setSystemTrayMenuEnabled(bool enabled);
    // Around a safe conversion: false while it runs, true once it is over.
    void setConversionMenuOptions(bool enabled);
    void pwdSafeSwitchUpdate();
    void finishQuit();
    // The one-shot flag of the tray's context menu, cleared by reading it.
    bool consumeRaiseSuppression();
    bool isLogOpen() const { return !m_logDialog.isNull(); }

    ActivityState activityState() const { return m_activityState; }
    // Null without a system tray.
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }
    QMenu *trayMenu() const { return m_trayMenu; }
    QMenu *applicationMenu() const { return m_applicationMenu; }
    QMenu *helpMenu() const { return m_helpMenu; }
    StatusAction *statusAction() const { return m_statusAction; }
    LogDialog *logDialog() const { return m_logDialog; }
    void setRaiseSuppressionMs(int milliseconds) { m_raiseSuppressionMs = milliseconds; }
    void setQuitWaitPauseMs(int milliseconds) { m_quitWaitPauseMs = milliseconds; }

signals:
    void quitRequested();
    void logoutRequested();
    void quitAborted();
    void forgetCredentialsRequested();
    void aboutToQuit();
    void upgradeAvailable(bool upgradeRequired);

public slots:
    void syncOne(int syncSettingId);
    void syncAll();
    void requestToStopSync();
    void showLog();
    void closeLog();
    void loggedIn();
    void loggedOut();
    void doLogout() override;
    void tryLogout();
    void abortLogout();
    void tryQuit();
    void runQuit();
    void warnOnLogoutForOpenDocsInEncryptedSafes(QStringList appsRunning);
    void warnOnQuitForOpenDocsInEncryptedSafes(QStringList appsRunning);
    void setMenuLoginOptionsEnabled(bool enabled);
    void setMenuLoginAndLogoutOptionsEnabled(bool enabled);
    void enableSystemTrayMenu(BiometricAuthResult result);
    void disableSystemTrayMenu();
    void on_loginAction();
    void on_settingsAction();
    void on_FAQAction();
    void on_aboutAction();
    void on_showAction();
    void on_activityAction();
    void on_showPasswordsAction();
    void on_logoutAction();
    void on_updateAction();
    void on_getClientVersion(const Result<ClientVersionTO> &result);
    void on_syncCanceled();
    void on_syncFinished(int nDone, int nFailed, QList<SyncAction> executedSyncActions);
    void on_systrayActivated(QSystemTrayIcon::ActivationReason reason);
    void on_unistallAction();
    void on_styleUpdate(bool isDark);

private:
    enum class Shield { Syncing, Normal, Disabled };

    void createBoxes();
    void createActions();
    QAction *createAction(const char *objectName, const QString &text);
    void createWindowShortcuts();
    void connectSources(BiometricConfig *biometric);
    void initSystray();
    void initAppMenu();
    void applyActivityRow(ActivityState state);
    void showTrayIcon();
    void notifySyncResult(int changes, int errors, int warnings);
    // Raises the window and shows one of its tabs; false while nobody is logged in.
    bool showMainTab(int tab);
    void showOpenFilesWarning(const QString &header, const QString &textTemplate, const QStringList &appsRunning);
    static QString syncResultTitle(int errors, int warnings);

    ActivityState m_activityState = ActivityState::ACT_STATE_NOT_INITIALIZED;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QMenu *m_trayMenu = nullptr;
    QIcon m_syncingIcon;
    QIcon m_normalIcon;
    QIcon m_disabledIcon;
    Shield m_currentShield = Shield::Disabled;
    QMenuBar *m_menuBar = nullptr;
    QMenu *m_applicationMenu = nullptr;
    QMenu *m_helpMenu = nullptr;

    QAction *m_loginTrayAction = nullptr;
    QAction *m_logoutTrayAction = nullptr;
    QAction *m_loginAction = nullptr;
    QAction *m_logoutAction = nullptr;
    QAction *m_syncAllAction = nullptr;
    QAction *m_cancelSyncAction = nullptr;
    QAction *m_settingsAction = nullptr;
    QAction *m_activityAction = nullptr;
    QAction *m_showLogAction = nullptr;
    QAction *m_uninstallAction = nullptr;
    QAction *m_resetAction = nullptr;
    QAction *m_faqAction = nullptr;
    QAction *m_termsAction = nullptr;
    QAction *m_dataProtectionAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_quitAction = nullptr;
    QAction *m_passwordSafeAction = nullptr;
    QAction *m_updateAction = nullptr;
    StatusAction *m_statusAction = nullptr;

    MultiSyncher *m_syncher;
    MainWindow *m_mainWindow;
    QPointer<MessageBoxDialog> m_logoutBox;
    QPointer<MessageBoxDialog> m_quitBox;
    bool m_logoutUponSyncFinished = false;
    bool m_finishQuitOnLogout = false;
    bool m_isLoggedIn = false;
    bool m_raiseSuppression = false;
    // finishQuit has asked the application to quit: a refusal of that quit abandons it.
    bool m_quitFinishing = false;
    ApplicationLog *m_log;
    PasswordController *m_passwords;
    QPointer<LoginController> m_login;
    QPointer<LogDialog> m_logDialog;
    std::unique_ptr<IDesktopNotifier> m_notifier;
    int m_raiseSuppressionMs = defaultRaiseSuppressionMs;
    int m_quitWaitPauseMs = defaultQuitWaitPauseMs;
};
