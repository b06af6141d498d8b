#pragma once

#include "ISyncSettingsDao.h"

class DravoDatabase;
class ISettingDriveControl;
class QSqlQuery;

// Stores the sync pairs in the table sync_setting, reads them back joined with their file safe
// and user, and keeps each setting's content key in the credential store under the setting id.
class SyncSettingsDao : public ISyncSettingsDao
{
    Q_OBJECT
public:
    SyncSettingsDao(DravoDatabase *database, QObject *parent = nullptr);

    bool updateLocalDir(const SyncSetting &setting, const QString &localDir) override;
    IFolderIconOverlay *iconOverlay() override { return m_iconOverlay; }
    bool updateLocalEncryption(const SyncSetting &setting) override;
    QList<SyncSetting> getSettings() override;
    QList<SyncSetting> getAutoSyncSettings() override;
    QList<SyncSetting> getEncryptedSettings() override;
    QList<SyncSetting> getAllSettings() override;
    void updateRemoteState(int settingId, SyncSetting::RemoteState state) override;
    void updateRootFolderId(int settingId, const QString &rootFolderId) override;
    bool setSynced(int settingId, const QString &lastEvent) override;
    void setIvListWarningShown(int settingId, bool shown) override;
    SyncSetting getSetting(int settingId) override;

    // On success the record carries its new id and the session user's id.
    bool add(SyncSetting &setting);
    bool remove(const SyncSetting &setting, bool notify);
    // True only when the setting's row was changed and committed.
    bool updateMode(int settingId, int mode);
    // The settings of every user whose local folder contains path or lies inside it, compared
    // on whole path components.
    QList<SyncSetting> getListByLocalPath(const QString &path);

    void setFileSystemDriverManager(ISettingDriveControl *driveControl) { m_driveControl = driveControl; }
    ISettingDriveControl *fileSystemDriverManager() const { return m_driveControl; }
    void setIconOverlay(IFolderIconOverlay *overlay) { m_iconOverlay = overlay; }

    // The key cleanup runs once per process; tests that start over with a fresh database re-arm it.
    static void rearmKeyCleanup();

signals:
    void remoteStateChanged(int settingId, SyncSetting::RemoteState remoteState);
    void settingAdded(SyncSetting setting, bool newSetting);
    void settingChanged(SyncSetting setting);

private:
    QList<SyncSetting> getListInternal(bool forCurrentUser, bool autoSyncOnly, bool encryptedOnly, const QString &path,
                                       int settingId);
    SyncSetting buildFromCursor(const QSqlQuery &query);
    // Runs one UPDATE of a single column in its own transaction; true when it committed.
    bool updateColumn(const char *method, const QString &statement, int settingId, const QString &placeholder,
                      const QVariant &value, const char *prepareFailedLog = nullptr);
    void backUpDatabase(const char *failedLog);

    DravoDatabase *m_database;
    ISettingDriveControl *m_driveControl = nullptr;
    IFolderIconOverlay *m_iconOverlay = nullptr;
};
