#pragma once

#include "DaemonStatus.h"
#include "SyncSetting.h"

#include <QObject>
#include <QStringList>

// The drive control as the rest of the client sees it: one drive daemon per encrypted sync setting,
// kept mounted exactly while the setting may be used.
class IFileSystemDriverManager : public QObject
{
    Q_OBJECT

public:
    explicit IFileSystemDriverManager(QObject *parent = nullptr) : QObject(parent) {}

    // NoDaemon when the manager has no daemon for the setting.
    virtual halvorn::daemon::api::status getDaemonStatus(const SyncSetting &setting) = 0;
    virtual bool isDriverBusy() = 0;
    virtual void changeOfflineDecryption(bool decryptWhenOffline) = 0;
    // Empty when the manager has no daemon for the setting.
    virtual QString getStorageFolder(const SyncSetting &setting) = 0;
    virtual void start() = 0;
    virtual bool allProcessesStable() = 0;
    virtual void removeSetting(const SyncSetting &setting) = 0;
    virtual bool isDecryptWhenOffline() = 0;
    // Hands the used size of an encrypted setting to its daemon, which reports it as the drive's usage.
    virtual void updateLocalSizeInfo(const SyncSetting &setting, qint64 size) = 0;
    virtual QStringList getAllAppsWithOpenFiles() = 0;
    virtual QStringList getAppsWithOpenFiles(const SyncSetting &setting) = 0;
    virtual void restartProcess(int settingId) = 0;

public slots:
    virtual void on_quit() = 0;
    virtual void addSetting(SyncSetting setting, bool newSetting) = 0;
    virtual void changeOnlineStatus(bool isOnline) = 0;

signals:
    void daemonStatusChanged(SyncSetting setting, halvorn::daemon::api::status status, bool reSync);
    void fileSystemDriverTestCompleted(bool enableWatchdogErrors);
};
