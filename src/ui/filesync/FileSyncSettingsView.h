#pragma once

#include "Factory.h"
#include "IFileSyncSettingsView.h"
#include "ISettingsSyncSettingView.h"

class FileSafeDao;
class MainWindow;
class MultiSyncher;
class SyncSettingsDao;

// PLACEHOLDER until the synchronised-folders view is built: keeps what it is given and lists nothing.
class FileSyncSettingsView : public IFileSyncSettingsView
{
    Q_OBJECT

public:
    FileSyncSettingsView(MainWindow *mainWindow, MultiSyncher *multiSyncher, SyncSettingsDao *syncSettingsDao,
                         FileSafeDao *fileSafeDao, Factory<ISettingsSyncSettingView, const SyncSetting &> rowFactory,
                         bool encryptionEnabled, QWidget *parent);

    bool isEncryptionEnabled() const { return m_encryptionEnabled; }

    bool isSyncSettingEmpty() override { return true; }
    SyncSetting getCurrentSyncSetting() override { return SyncSetting(); }

public slots:
    void on_syncStarted() override {}
    void syncFinished(int, int, QList<SyncAction>) override {}
    void syncCanceled() override {}
    void syncCouldNotStart() override {}
    void reloadSyncSettings() override {}

private:
    Factory<ISettingsSyncSettingView, const SyncSetting &> m_rowFactory;
    bool m_encryptionEnabled;
};
