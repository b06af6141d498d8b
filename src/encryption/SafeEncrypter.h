#pragma once

#include "SafeConverter.h"

// Switches a setting's local encryption on: the plain folder moves aside, the new key goes to the
// credential store, a drive daemon mounts the encrypted folder at the old place and everything is copied in.
class SafeEncrypter : public SafeConverter
{
public:
    SafeEncrypter(IFileSystemDriverManager *fsDriverManager, ISyncSettingsDao *syncSettingsDao,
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
    void checkCopyComplete(const SyncSetting &oldSetting, const QString &temporaryFolder, int copiedEntries) override;

private:
    // Throws before anything moves when the encryption could not keep every entry, or when a program holds
    // something open in the folder: what it wrote after the move would go into the plain copy, then be lost.
    void checkConvertible(const SyncSetting &oldSetting, const SyncSetting &newSetting, const QString &localFolder);
    void moveAsideByCopy(const SyncSetting &oldSetting, const QString &localFolder, const QString &temporaryFolder);
    void stopDriver(const SyncSetting &oldSetting, const char *failureLog);
    void pointDatabaseAt(const SyncSetting &oldSetting, const QString &folder, const char *failureLog);
};
