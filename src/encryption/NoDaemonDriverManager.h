#pragma once

#include "IFileSystemDriverManager.h"

// A drive control that runs no daemon: every setting reports NoDaemon, nothing is ever busy or open.
// Used where no drive can be mounted, and as the base of drive controls that script one answer.
class NoDaemonDriverManager : public IFileSystemDriverManager
{
    Q_OBJECT

public:
    using IFileSystemDriverManager::IFileSystemDriverManager;

    halvorn::daemon::api::status getDaemonStatus(const SyncSetting &) override { return halvorn::daemon::api::NoDaemon; }
    bool isDriverBusy() override { return false; }
    void changeOfflineDecryption(bool decryptWhenOffline) override { m_decryptWhenOffline = decryptWhenOffline; }
    QString getStorageFolder(const SyncSetting &) override { return {}; }
    void start() override {}
    bool allProcessesStable() override { return true; }
    void removeSetting(const SyncSetting &) override {}
    bool isDecryptWhenOffline() override { return m_decryptWhenOffline; }
    void updateLocalSizeInfo(const SyncSetting &, qint64) override {}
    QStringList getAllAppsWithOpenFiles() override { return {}; }
    QStringList getAppsWithOpenFiles(const SyncSetting &) override { return {}; }
    void restartProcess(int) override {}

public slots:
    void on_quit() override {}
    void addSetting(SyncSetting, bool) override {}
    void changeOnlineStatus(bool) override {}

private:
    bool m_decryptWhenOffline = false;
};
