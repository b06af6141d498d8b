#pragma once

#include "ApplicationLog.h"
#include "IDaemonProcess.h"
#include "IFileSystemDriverManager.h"
#include "ISettingDriveControl.h"

#include <QList>
#include <QSet>

#include <functional>

class ClientConnection;
class DaemonCleanup;
class IEncryptionProgressView;
class ISession;
class SyncSettingsDao;

// Keeps one drive daemon per encrypted sync setting and runs each exactly while it may be used: while
// its user is logged in, or always with decryption while offline, and never while an upgrade is due.
class FileSystemDriverManager : public IFileSystemDriverManager, public ISettingDriveControl
{
    Q_OBJECT

public:
    using DaemonProcessFactory = std::function<IDaemonProcess *(const SyncSetting &setting, QObject *parent)>;
    enum DriverTestStatus { NotStarted = 0, Started = 1, Completed = 2, NotRequired = 3, Failed = 4 };
    Q_ENUM(DriverTestStatus)

    FileSystemDriverManager(SyncSettingsDao *dao, DaemonProcessFactory factory, DaemonCleanup *cleanup,
                            bool decryptWhenOffline, QObject *parent);

    void setMainWindow(IEncryptionProgressView *mainWindow) { m_mainWindow = mainWindow; }
    // Whether the application must be upgraded before any daemon may run; none: never.
    void setUpgradeCheck(std::function<bool()> upgradeRequired) { m_upgradeRequired = std::move(upgradeRequired); }
    // The session whose user counts as logged in; the process-wide one unless set.
    void setSession(ISession *session) { m_session = session; }
    const QList<IDaemonProcess *> &processes() const { return m_processes; }

    halvorn::daemon::api::status getDaemonStatus(const SyncSetting &setting) override;
    bool isDriverBusy() override { return false; }
    void changeOfflineDecryption(bool decryptWhenOffline) override;
    QString getStorageFolder(const SyncSetting &setting) override;
    void start() override;
    bool allProcessesStable() override;
    void removeSetting(const SyncSetting &setting) override;
    bool isDecryptWhenOffline() override { return m_decryptWhenOffline; }
    void updateLocalSizeInfo(const SyncSetting &setting, qint64 size) override;
    QStringList getAllAppsWithOpenFiles() override;
    QStringList getAppsWithOpenFiles(const SyncSetting &setting) override;
    void restartProcess(int settingId) override;

public slots:
    void on_quit() override;
    void addSetting(SyncSetting setting, bool newSetting) override;
    void changeOnlineStatus(bool isOnline) override;
    void observeClient(ClientConnection *connection);
    void registerClient(ClientConnection *connection, int pid);
    void unregisterClient(int pid);
    void setLogLevel(ApplicationLog::LogLevel logLevel);
    void fileSystemDriverTestResult(SyncSetting setting, halvorn::daemon::api::status status, qlonglong processId);
    void on_daemonStatusChanged(SyncSetting setting, halvorn::daemon::api::status status);
    // A newer client exists; only one that the running version must be upgraded to stops the daemons.
    void on_newClientAvailable(bool upgradeRequired);

private:
    bool shouldRun(IDaemonProcess *process);
    void restartProcesses();
    bool isUpgradeRequired() const;
    qint64 loggedInUserId() const;
    void setDriverTestStatus(DriverTestStatus status);
    void reportStability(bool stable);
    // The setting's process that is not removed, else its first one; null when it has none.
    IDaemonProcess *processFor(int settingId) const;

    QList<IDaemonProcess *> m_processes;
    SyncSettingsDao *m_dao;
    ApplicationLog::LogLevel m_logLevel = ApplicationLog::INFO;
    DaemonProcessFactory m_factory;
    DaemonCleanup *m_cleanup;
    IEncryptionProgressView *m_mainWindow = nullptr;
    std::function<bool()> m_upgradeRequired;
    ISession *m_session = nullptr;
    bool m_decryptWhenOffline;
    bool m_isOnline = false;
    bool m_pendingOnline = false;
    DriverTestStatus m_driverTestStatus = NotRequired;
    qint64 m_currentUserId = 0;
    QSet<int> m_restartingIds;
};
