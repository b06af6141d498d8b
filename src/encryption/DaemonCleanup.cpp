/*
 * Finds the programs that hold files open in a setting's local folder. Status changes keep the set
 * of daemon process ids current, and each scan skips those ids.
 */
#include "DaemonCleanup.h"

#include "platform/OpenFileScan.h"

#include <QCoreApplication>

bool DaemonCleanup::cleanup()
{
    return true;
}

void DaemonCleanup::cleanupDaemon(qint64 processId, const QString &)
{
    m_daemonProcessIds.remove(processId);
}

QStringList DaemonCleanup::allAppsWithOpenFiles()
{
    return {};
}

QStringList DaemonCleanup::appsWithOpenFiles(const SyncSetting &setting)
{
    if (setting.localDir().isEmpty())
        return {};
    // The client and its daemons hold the mount open themselves; they are not what the user has to close.
    QSet<qint64> ignored = m_daemonProcessIds;
    ignored.insert(QCoreApplication::applicationPid());
    return OpenFileScan::programsUsing(setting.localDir(), ignored);
}

QStringList DaemonCleanup::appsHoldingFiles(const SyncSetting &setting)
{
    return appsWithOpenFiles(setting);
}

void DaemonCleanup::daemonStatusChanged(SyncSetting, halvorn::daemon::api::status status, qlonglong processId)
{
    // DaemonProcess announces its first Starting with id -1, before there is a process.
    if (processId <= 0)
        return;
    // Stopping changes nothing: the process still lives and may hold its mount until a later
    // status takes it out.
    if (status == halvorn::daemon::api::Running || status == halvorn::daemon::api::Starting)
        m_daemonProcessIds.insert(processId);
    else if (status != halvorn::daemon::api::Stopping)
        m_daemonProcessIds.remove(processId);
}
