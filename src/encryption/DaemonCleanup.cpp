#include "DaemonCleanup.h"

bool DaemonCleanup::cleanup()
{
    return true;
}

void DaemonCleanup::cleanupDaemon(qint64, const QString &)
{
}

QStringList DaemonCleanup::allAppsWithOpenFiles()
{
    return {};
}

QStringList DaemonCleanup::appsWithOpenFiles(const SyncSetting &)
{
    return {};
}

QStringList DaemonCleanup::appsHoldingFiles(const SyncSetting &)
{
    return {};
}

void DaemonCleanup::daemonStatusChanged(SyncSetting, halvorn::daemon::api::status, qlonglong)
{
}
