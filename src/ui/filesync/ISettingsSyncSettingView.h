/*
 * Gives the folder list one set of slots for telling a row that a sync starts or ends and what
 * state the daemon reports.
 */
#pragma once

#include "DaemonStatus.h"
#include "SyncSetting.h"

#include <QFrame>

// One row of the synchronised-folders list: one sync setting.
class ISettingsSyncSettingView : public QFrame
{
    Q_OBJECT

public:
    explicit ISettingsSyncSettingView(QWidget *parent = nullptr) : QFrame(parent) {}

public slots:
    virtual void startSync(SyncSetting setting) = 0;
    virtual void endSync(SyncSetting setting) = 0;
    virtual void setDaemonStatus(SyncSetting settings, halvorn::daemon::api::status status) = 0;
};
