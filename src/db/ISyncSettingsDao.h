#pragma once

#include "SyncSetting.h"

#include <QList>
#include <QObject>
#include <QString>

class IFolderIconOverlay;

// The sync pairs as the sync engine, the drive control and the views reach them.
class ISyncSettingsDao : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool updateLocalDir(const SyncSetting &setting, const QString &localDir) = 0;
    virtual IFolderIconOverlay *iconOverlay() = 0;
    virtual bool updateLocalEncryption(const SyncSetting &setting) = 0;
    // The current user's settings, by safe name.
    virtual QList<SyncSetting> getSettings() = 0;
    // The current user's settings with mode 0, never synchronised first, then by last synchronisation.
    virtual QList<SyncSetting> getAutoSyncSettings() = 0;
    virtual QList<SyncSetting> getEncryptedSettings() = 0;
    // Every setting of every user, by safe name.
    virtual QList<SyncSetting> getAllSettings() = 0;
    virtual void updateRemoteState(int settingId, SyncSetting::RemoteState state) = 0;
    virtual void updateRootFolderId(int settingId, const QString &rootFolderId) = 0;
    virtual bool setSynced(int settingId, const QString &lastEvent) = 0;
    virtual void setIvListWarningShown(int settingId, bool shown) = 0;
    // The setting of any user, or a new empty record (id 0).
    virtual SyncSetting getSetting(int settingId) = 0;
};
