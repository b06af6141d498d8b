#pragma once

#include "DaemonStatus.h"
#include "SyncSetting.h"

#include <QObject>

// The drive control as the rest of the client sees it: the status of the daemon that serves a setting.
class IFileSystemDriverManager : public QObject
{
    Q_OBJECT

public:
    explicit IFileSystemDriverManager(QObject *parent = nullptr) : QObject(parent) {}

    // NoDaemon when the manager has no daemon for the setting.
    virtual halvorn::daemon::api::status daemonStatus(const SyncSetting &setting) = 0;

signals:
    void daemonStatusChanged(SyncSetting setting, halvorn::daemon::api::status status, bool changed);
};
