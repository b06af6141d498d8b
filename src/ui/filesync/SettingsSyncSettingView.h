#pragma once

#include "ISettingsSyncSettingView.h"

class IFileSystemDriverManager;
class MultiSyncher;

// PLACEHOLDER until the synchronised-folders view is built: a row that shows nothing.
class SettingsSyncSettingView : public ISettingsSyncSettingView
{
    Q_OBJECT

public:
    SettingsSyncSettingView(MultiSyncher *multiSyncher, IFileSystemDriverManager *driveManager,
                            const SyncSetting &setting, QWidget *parent);

public slots:
    void startSync(SyncSetting) override {}
    void endSync(SyncSetting) override {}
    void setDaemonStatus(SyncSetting, halvorn::daemon::api::status) override {}
};
