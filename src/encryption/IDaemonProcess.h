#pragma once

#include "ApplicationLog.h"
#include "DaemonStatus.h"
#include "SyncSetting.h"

#include <QObject>

class ClientConnection;

// The drive daemon of one encrypted sync setting, as the driver manager drives it.
class IDaemonProcess : public QObject
{
    Q_OBJECT

public:
    explicit IDaemonProcess(QObject *parent = nullptr) : QObject(parent) {}

    virtual void setClientConnection(ClientConnection *connection) = 0;
    virtual void setLogLevel(ApplicationLog::LogLevel logLevel) = 0;
    virtual bool hasProcess() = 0;
    virtual qint64 processId() = 0;
    virtual const SyncSetting &setting() = 0;
    virtual halvorn::daemon::api::status daemonStatus() = 0;
    virtual void start() = 0;
    virtual void stop(bool removeShadowFolder, bool restart) = 0;
    virtual QString storageFolder() = 0;
    virtual QString mountFolder() = 0;
    virtual void setRemoved(bool removed) = 0;
    virtual bool isRemoved() = 0;
    virtual bool isFailedPermanently() = 0;
    virtual bool isIdle() = 0;
    // Ended on its own and waiting out the delay before it starts again.
    virtual bool isRestartPending() = 0;
    virtual void updateLocalSizeInfo(qint64 size) = 0;
    virtual bool createShadowFolder() = 0;

signals:
    void daemonStatusChanged(SyncSetting setting, halvorn::daemon::api::status status, qlonglong processId);
};
