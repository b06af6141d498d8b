#pragma once

#include "SyncSetting.h"

#include <QList>
#include <QString>

class DirUtil;
class FileSafeDao;
class SyncSettingsDao;

// The choices of the add-setting view for one new sync setting: the safe, the folder in it, the local folder
// and whether the user chose that himself. Proposes a unique local folder named after the safe and the folder,
// and builds the setting with the stored settings that overlap it.
class AddSettingModel
{
public:
    explicit AddSettingModel(DirUtil *dirUtil) : m_dirUtil(dirUtil) {}

    void setRemoteFolder(bool custom, const QString &remoteFolder);
    // "/" unless the user chose a specific folder.
    QString remoteFolder() const;
    void setCustomLocalFolder(const QString &localFolder);
    void resetLocalFolder();
    // Native separators; empty while no safe is chosen or every numbered variant of the folder is taken.
    QString localFolder() const { return m_localFolder; }
    bool isCustomLocalFolder() const { return m_customLocal; }
    void selectSafe(const QString &safeName);

    QString safeName() const { return m_safeName; }
    QString safeId() const { return m_safeId; }
    QString rootFolderId() const { return m_rootFolderId; }
    void setSafeId(const QString &safeId) { m_safeId = safeId; }
    void setRootFolderId(const QString &rootFolderId) { m_rootFolderId = rootFolderId; }

    void generateLocalPath();
    QString generateUniqueLocalPath() const;
    // Appends "_" and each non-empty element of the remote folder (split at "/" and ",").
    void extendLocalPathWithSkippedPathElements(QString &path) const;
    QString basicLocalPath() const;

    // The new setting (not stored); conflicts receives the stored settings of any user whose folder equals,
    // contains or lies inside the local folder.
    SyncSetting createSyncSetting(FileSafeDao *fileSafeDao, SyncSettingsDao *syncSettingsDao,
                                  QList<SyncSetting> *conflicts, bool autoSync, bool encrypted) const;

    // The settings whose folder is path, lies inside it or contains it (case-sensitive), in their order.
    static QList<SyncSetting> keepOverlappingSettings(const QList<SyncSetting> &settings, const QString &path);

private:
    bool m_customRemote = false;
    bool m_customLocal = false;
    QString m_remoteFolder;
    QString m_localFolder;
    QString m_safeName;
    QString m_rootFolderId;
    QString m_safeId;
    DirUtil *m_dirUtil;
};
