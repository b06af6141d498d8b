#pragma once

#include "DaemonStatus.h"
#include "SyncSetting.h"

#include <QObject>
#include <QSet>
#include <QStringList>

// Clean-up around the drive daemons, and the question which programs hold files open in a setting's folder
// (this user's processes, from /proc). Here no daemon outlives its client unnoticed, so the clean-up steps
// have nothing to do.
class DaemonCleanup : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Stale daemons of an earlier run; true when nothing is left over.
    virtual bool cleanup();
    // After a removed daemon has gone.
    virtual void cleanupDaemon(qint64 processId, const QString &mountFolder);
    // Not asked by any part of the program.
    virtual QStringList allAppsWithOpenFiles();
    // Applications that hold files open in the setting's folders.
    virtual QStringList appsWithOpenFiles(const SyncSetting &setting);
    // The same question, as the uninstaller asks it.
    virtual QStringList appsHoldingFiles(const SyncSetting &setting);

public slots:
    virtual void daemonStatusChanged(SyncSetting setting, halvorn::daemon::api::status status, qlonglong processId);

private:
    // The running daemons, which hold their own mounts open.
    QSet<qint64> m_daemonProcessIds;
};
