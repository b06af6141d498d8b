/*
 * Works out the derived values of a sync pair and judges its condition. Setting the local folder
 * also derives the hidden storage folder, and choosing an encryption kind also creates a key of
 * its size, while a loaded key is only compared with the kind already set. The checks combine
 * folder readability, access, expiry, remote state and the lock policy taken at construction.
 */
#include "SyncSetting.h"

#include "EncryptedDirPath.h"
#include "EncryptionKeySizes.h"
#include "ILockPolicy.h"
#include "LockPolicy.h"
#include "RandomBytes.h"
#include "SafeRoleNames.h"
#include "StringUtil.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Queued signal connections look types up by name, so both are registered when the static data is
// set up.
const int syncSettingTypeIds[] = {qRegisterMetaType<SyncSetting>("SyncSetting"),
                                  qRegisterMetaType<QList<SyncSetting>>("QList<SyncSetting>")};

bool isReadableDir(const QString &path)
{
    // QDir takes an empty path as the working directory, which would make an unset folder look
    // readable.
    if (path.isEmpty()) {
        return false;
    }
    const QDir dir(path);
    return dir.exists() && dir.isReadable();
}

} // namespace

SyncSetting::SyncSetting(int id) : m_id(id), m_lockPolicy(LockPolicy::current())
{
    Q_UNUSED(syncSettingTypeIds);
}

void SyncSetting::setLocalDir(const QString &localDir)
{
    m_localDir = localDir;
    m_encryptedLocalDir = localDir.isEmpty() ? QString() : makeEncryptedDirPath(localDir);
}

void SyncSetting::setExpiryDate(const QString &expiryDate)
{
    m_expiryDate = StringUtil::parseDateTime(expiryDate);
}

void SyncSetting::setEncryption(int kind)
{
    m_encryption = kind;
    m_aesKey = randomBytes(EncryptionSizes::keySize(kind));
}

// The kind must be set first, as the size is checked against it. A key of another size is logged,
// in bits, but still kept.
void SyncSetting::setAESKey(const QByteArray &key)
{
    m_aesKey = key;
    if (key.size() != EncryptionSizes::keySize(m_encryption)) {
        qCritical("SyncSetting::setAESKey: loaded encryption key of wrong size for safe %s (%s): %lld",
                  qUtf8Printable(m_safeName), qUtf8Printable(m_safeId), static_cast<long long>(key.size()) * 8);
    }
}

bool SyncSetting::hasValidAESKey() const
{
    return m_aesKey.size() == EncryptionSizes::keySize(m_encryption);
}

bool SyncSetting::isLocked() const
{
    if (!m_lockPolicy) {
        qCritical("Lock policy is not set! Considering SyncSetting to be locked.");
        return true;
    }
    return m_lockPolicy->isSafeLocked(*this);
}

bool SyncSetting::isLocalDirReadable() const
{
    return isReadableDir(m_localDir);
}

bool SyncSetting::isEncryptedLocalDirReadable() const
{
    return isReadableDir(m_encryptedLocalDir);
}

bool SyncSetting::canRead() const
{
    return m_access.contains(QLatin1Char('r'), Qt::CaseSensitive);
}

// A null expiry date counts as earlier than every time, so a safe without one is expired.
bool SyncSetting::isReadableAndValid() const
{
    const QDateTime now = QDateTime::currentDateTime();
    return isLocalDirReadable() && canRead() && m_expiryDate.isValid() && now < m_expiryDate;
}

// An encrypted setting is judged by its hidden storage folder, a plain one by the local folder
// itself.
bool SyncSetting::hasProblem() const
{
    if (isEncrypted() && !isEncryptedLocalDirReadable()) {
        return true;
    }
    if (!isEncrypted() && !isLocalDirReadable()) {
        return true;
    }
    if (m_remoteState != RemoteExists) {
        return true;
    }
    return !m_expiryDate.isValid() || m_expiryDate < QDateTime::currentDateTime();
}

bool SyncSetting::isAccessible() const
{
    if (isLocked() || !canRead()) {
        return false;
    }
    const bool notExpired = m_expiryDate.isValid() && !(m_expiryDate < QDateTime::currentDateTime());
    return notExpired && m_remoteState == RemoteExists;
}

// At the safe's root no slash is added: "Team" with "/" stays "Team", while "/Docs" gives
// "Team/Docs".
QString SyncSetting::displayRemotePath() const
{
    if (m_remoteDir == QLatin1String("/")) {
        return m_displaySafeName;
    }
    return m_displaySafeName + m_remoteDir;
}

QString SyncSetting::roleTypeText() const
{
    return SafeRoleNames::roleName(m_roleType);
}

QString SyncSetting::makeEncryptedDirPath(const QString &path)
{
    return EncryptedDirPath::of(path);
}
