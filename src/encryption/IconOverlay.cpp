/*
 * Hands a setting's folder to the desktop.ini functions only when it can be reached; both ignore
 * their argument, so adding or removing an overlay changes nothing on disk.
 */
#include "IconOverlay.h"

#include "IFileSystemDriverManager.h"

IconOverlay::IconOverlay(IFileSystemDriverManager *manager) : QObject(nullptr), m_manager(manager) {}

void IconOverlay::addOverlay(SyncSetting setting)
{
    if (folderIsReachable(setting))
        writeDesktopIni(setting.localDir());
}

void IconOverlay::removeOverlay(const SyncSetting &setting)
{
    if (folderIsReachable(setting))
        removeDesktopIni(setting.localDir());
}

void IconOverlay::writeDesktopIni(const QString &folder)
{
    Q_UNUSED(folder)
}

void IconOverlay::removeDesktopIni(const QString &folder)
{
    Q_UNUSED(folder)
}

bool IconOverlay::folderIsReachable(const SyncSetting &setting) const
{
    if (!setting.isEncrypted())
        return true;
    // Without a manager an encrypted folder counts as unreachable; plain ones have returned above.
    return m_manager && m_manager->getDaemonStatus(setting) == halvorn::daemon::api::Running;
}
