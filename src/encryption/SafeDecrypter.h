#pragma once

#include "SafeConverter.h"

// Switches a setting's local encryption off: everything is copied out of the mounted drive into a new plain
// folder, the daemon is removed and the plain folder takes the old place.
class SafeDecrypter : public SafeConverter
{
public:
    SafeDecrypter(IFileSystemDriverManager *fsDriverManager, ISyncSettingsDao *syncSettingsDao,
                  QPointer<QObject> parent);

protected:
    void prepareFolderAndDriver(const SyncSetting &oldSetting, const SyncSetting &newSetting,
                                const QString &localFolder, const QString &temporaryFolder) override;
    void removeOldSafe(const SyncSetting &oldSetting, const QString &localFolder,
                       const QString &temporaryFolder) override;
    void recoverAddDriver(const SyncSetting &oldSetting, const QString &localFolder,
                          const QString &temporaryFolder) override;
    void recoverFailedCopy(const SyncSetting &oldSetting, const QString &localFolder,
                           const QString &temporaryFolder) override;
    void recoverRemoveDriver(const SyncSetting &oldSetting, const QString &temporaryFolder) override;
    // The storage folder goes with the daemon: before that, the plain copy must hold an entry for each
    // stored one and be on the disk.
    void checkCopyComplete(const SyncSetting &oldSetting, const QString &temporaryFolder, int copiedEntries) override;
};
