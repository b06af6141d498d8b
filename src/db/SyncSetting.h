#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

class ILockPolicy;

// One sync pair: a local folder kept in step with a folder of one online file safe of one user.
// A plain value, copied freely through signals and lists. The content key of a locally encrypted
// safe travels with it but is never stored in the database.
class SyncSetting
{
public:
    enum RemoteState { RemoteExists = 0, RemoteDeleted = 1 };

    explicit SyncSetting(int id = 0);

    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    QString serverId() const { return m_serverId; }
    void setServerId(const QString &serverId) { m_serverId = serverId; }
    QString accountName() const { return m_accountName; }
    void setAccountName(const QString &accountName) { m_accountName = accountName; }
    QString safeId() const { return m_safeId; }
    void setSafeId(const QString &safeId) { m_safeId = safeId; }
    QString safeName() const { return m_safeName; }
    void setSafeName(const QString &safeName) { m_safeName = safeName; }
    QString displaySafeName() const { return m_displaySafeName; }
    void setDisplaySafeName(const QString &displaySafeName) { m_displaySafeName = displaySafeName; }
    QString safeType() const { return m_safeType; }
    void setSafeType(const QString &safeType) { m_safeType = safeType; }
    QString rootFolderId() const { return m_rootFolderId; }
    void setRootFolderId(const QString &rootFolderId) { m_rootFolderId = rootFolderId; }
    QString remoteDir() const { return m_remoteDir; }
    void setRemoteDir(const QString &remoteDir) { m_remoteDir = remoteDir; }
    QString localDir() const { return m_localDir; }
    // Also derives encryptedLocalDir; the path itself is kept as given.
    void setLocalDir(const QString &localDir);
    QString encryptedLocalDir() const { return m_encryptedLocalDir; }
    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    QDateTime lastSync() const { return m_lastSync; }
    void setLastSync(const QDateTime &lastSync) { m_lastSync = lastSync; }
    int remoteState() const { return m_remoteState; }
    void setRemoteState(int remoteState) { m_remoteState = remoteState; }
    int roleType() const { return m_roleType; }
    void setRoleType(int roleType) { m_roleType = roleType; }
    QString syncedLastEvent() const { return m_syncedLastEvent; }
    void setSyncedLastEvent(const QString &syncedLastEvent) { m_syncedLastEvent = syncedLastEvent; }
    QDateTime expiryDate() const { return m_expiryDate; }
    // Takes the stored text; text that does not parse gives a null date-time.
    void setExpiryDate(const QString &expiryDate);
    QString access() const { return m_access; }
    void setAccess(const QString &access) { m_access = access; }
    int encryption() const { return m_encryption; }
    // Sets the kind and a fresh random key of its size (none for kind 0).
    void setEncryption(int kind);
    // Sets the kind only, for a setting read back whose key comes separately.
    void setEncryptionValue(int kind) { m_encryption = kind; }
    QByteArray aesKey() const { return m_aesKey; }
    void setAESKey(const QByteArray &key);
    int userId() const { return m_userId; }
    void setUserId(int userId) { m_userId = userId; }
    qint64 storageQuota() const { return m_storageQuota; }
    void setStorageQuota(qint64 storageQuota) { m_storageQuota = storageQuota; }
    qint64 localSize() const { return m_localSize; }
    void setLocalSize(qint64 localSize) { m_localSize = localSize; }
    bool ivListWarningShown() const { return m_ivListWarningShown; }
    void setIvListWarningShown(bool shown) { m_ivListWarningShown = shown; }
    bool isQuotaExceeded() const { return m_quotaExceeded; }
    void setQuotaExceeded(bool exceeded) { m_quotaExceeded = exceeded; }

    bool isNew() const { return m_id == 0; }
    bool isEncrypted() const { return m_encryption != 0; }
    bool hasValidAESKey() const;
    bool isLocked() const;
    bool isLocalDirReadable() const;
    bool isEncryptedLocalDirReadable() const;
    bool isReadableAndValid() const;
    bool hasProblem() const;
    bool isAccessible() const;
    QString displayRemotePath() const;
    QString roleTypeText() const;

    // The hidden storage folder beside a local folder: "/data/Projects" gives "/data/.Projects-encrypted/".
    static QString makeEncryptedDirPath(const QString &path);

private:
    bool canRead() const;

    int m_id = 0;
    QString m_serverId;
    QString m_accountName;
    QString m_safeId;
    QString m_safeName;
    QString m_displaySafeName;
    QString m_safeType;
    QString m_rootFolderId;
    QString m_remoteDir;
    QString m_localDir;
    QString m_encryptedLocalDir;
    int m_mode = 0;
    QDateTime m_lastSync;
    int m_remoteState = RemoteExists;
    int m_roleType = 0;
    QString m_syncedLastEvent;
    QDateTime m_expiryDate;
    QString m_access;
    const ILockPolicy *m_lockPolicy = nullptr;
    int m_encryption = 0;
    QByteArray m_aesKey;
    int m_userId = 0;
    qint64 m_storageQuota = 0;
    qint64 m_localSize = 0;
    bool m_ivListWarningShown = false;
    bool m_quotaExceeded = false;
};

Q_DECLARE_METATYPE(SyncSetting)
