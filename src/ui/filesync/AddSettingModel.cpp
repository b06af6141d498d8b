/*
 * Keeps the choices for one new sync setting and derives the local folder from the safe's name and
 * the remote folder. A change of the remote folder regenerates the local one until the user sets
 * his own, which m_customLocal records; resetLocalFolder and selectSafe return to generated names.
 * selectSafe covers only the name, so the caller must also set the safe's id and root folder id
 * before createSyncSetting reads them.
 */
#include "AddSettingModel.h"

#include "DirUtil.h"
#include "DravoSession.h"
#include "FileSafeDao.h"
#include "ServerEntry.h"
#include "SyncSettingsDao.h"

#include <QDir>
#include <QFileInfo>

void AddSettingModel::setRemoteFolder(bool custom, const QString &remoteFolder)
{
    qDebug("AddSettingModel::setRemoteFolder: custom = %s, remote = %s", custom ? "yes" : "no",
           qUtf8Printable(remoteFolder));
    // With custom false the argument is ignored: remoteFolder() then answers "/" whatever
    // m_remoteFolder still holds.
    m_customRemote = custom;
    if (custom)
        m_remoteFolder = remoteFolder;
    qDebug("AddSettingModel::setRemoteFolder: remote folder is now: %s", qUtf8Printable(this->remoteFolder()));
    if (!m_customLocal)
        generateLocalPath();
}

QString AddSettingModel::remoteFolder() const
{
    return m_customRemote ? m_remoteFolder : QStringLiteral("/");
}

void AddSettingModel::setCustomLocalFolder(const QString &localFolder)
{
    qDebug("AddSettingModel::setCustomLocalFolder: local = %s", qUtf8Printable(localFolder));
    // From here on setRemoteFolder leaves the local folder alone, until resetLocalFolder clears
    // the flag.
    m_customLocal = true;
    m_localFolder = localFolder;
}

void AddSettingModel::resetLocalFolder()
{
    m_customLocal = false;
    m_localFolder = QDir::toNativeSeparators(generateUniqueLocalPath());
}

void AddSettingModel::selectSafe(const QString &safeName)
{
    // The name comes first because both calls below build the folder from it. The remote folder is
    // reset before the local one, or the new name would still carry the old safe's folder
    // elements.
    m_safeName = safeName;
    setRemoteFolder(false, QStringLiteral("/"));
    resetLocalFolder();
}

QString AddSettingModel::basicLocalPath() const
{
    return QDir::toNativeSeparators(m_dirUtil->buildFolderPath(m_safeName, QString()));
}

void AddSettingModel::extendLocalPathWithSkippedPathElements(QString &path) const
{
    // Elements are joined with "_", so no element of a server's folder name can lead out of the base folder.
    for (const QString &part : remoteFolder().split(QLatin1Char('/'))) {
        // For "/Docs/a,b" the path gains "_Docs_a_b"; for "/" all pieces are empty and it stays as
        // it is.
        for (const QString &piece : part.split(QLatin1Char(','))) {
            if (!piece.isEmpty())
                path += QLatin1Char('_') + piece;
        }
    }
    qDebug("AddSettingModel::extendLocalPathWithSkippedPathElements: Skipped path elements, dirname = %s",
           qUtf8Printable(path));
}

void AddSettingModel::generateLocalPath()
{
    qDebug("AddSettingModel::generateLocalPath: safeName = %s", qUtf8Printable(m_safeName));
    // Without a safe there is nothing to name the folder after.
    if (m_safeName.isEmpty()) {
        m_localFolder.clear();
        return;
    }
    QString path = basicLocalPath();
    qDebug("Basic: %s", qUtf8Printable(path));
    extendLocalPathWithSkippedPathElements(path);
    // The encrypted counterpart of the folder counts as taken too, so a proposed name does not
    // meet an existing one in either form.
    const QString shadow = SyncSetting::makeEncryptedDirPath(path);
    qDebug("AddSettingModel::generateLocalPath: Shadow dirname = %s", qUtf8Printable(shadow));
    if (QFileInfo(path).isDir() || QFileInfo(shadow).isDir()) {
        qDebug("AddSettingModel::generateLocalPath: Dir or shadow exists, generating unique");
        path = QDir::toNativeSeparators(generateUniqueLocalPath());
    }
    m_localFolder = path;
}

QString AddSettingModel::generateUniqueLocalPath() const
{
    if (m_safeName.isEmpty())
        return QString();
    // The elements are appended to the bare name, so the search for a free folder works on the
    // complete name.
    QString name = m_safeName;
    extendLocalPathWithSkippedPathElements(name);
    return QDir::toNativeSeparators(m_dirUtil->getUniqueFolderPath(name, QString()));
}

QList<SyncSetting> AddSettingModel::keepOverlappingSettings(const QList<SyncSetting> &settings, const QString &path)
{
    // The closing slash on both sides makes the comparison stop at whole folder names: "/a/bc/"
    // does not start with "/a/b/", while "/a/b/c/" does. path must come with forward slashes and
    // without a closing one.
    const QString folder = path + QLatin1Char('/');
    QList<SyncSetting> kept;
    for (const SyncSetting &setting : settings) {
        QString stored = QDir::fromNativeSeparators(setting.localDir());
        if (!stored.endsWith(QLatin1Char('/')))
            stored += QLatin1Char('/');
        if (stored.startsWith(folder) || folder.startsWith(stored))
            kept << setting;
    }
    return kept;
}

SyncSetting AddSettingModel::createSyncSetting(FileSafeDao *fileSafeDao, SyncSettingsDao *syncSettingsDao,
                                               QList<SyncSetting> *conflicts, bool autoSync, bool encrypted) const
{
    SyncSetting setting;
    setting.setId(0);
    const FilesafeTO safe = fileSafeDao->getFileSafe(m_safeId);
    DravoSession *session = DravoSession::instance();
    const QString serverId = session && session->server() ? session->server()->prefix() : QString();
    const QString accountName = session ? session->userAccountName() : QString();
    // Placeholders stand in when there is no session or it yields no server prefix or account
    // name.
    setting.setServerId(serverId.isEmpty() ? QStringLiteral("undef_s") : serverId);
    setting.setAccountName(accountName.isEmpty() ? QStringLiteral("undef_u") : accountName);
    setting.setUserId(session ? int(session->userId()) : 0);
    setting.setSafeId(safe.safeId);
    setting.setSafeName(safe.safeName);
    setting.setDisplaySafeName(safe.displaySafeName);
    setting.setSafeType(safe.safeType);
    setting.setStorageQuota(safe.storageQuota);

    // The stored folders are compared with an absolute, cleaned path, so "." and ".." elements
    // cannot hide an overlap. A null conflicts skips the check.
    const QString path = QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(m_localFolder)).absoluteFilePath());
    if (conflicts)
        *conflicts = keepOverlappingSettings(syncSettingsDao->getListByLocalPath(path), path);

    setting.setLocalDir(QDir::fromNativeSeparators(m_localFolder));
    setting.setRemoteDir(remoteFolder());
    setting.setRootFolderId(m_rootFolderId);
    // Mode 0 means automatic; AddSettingView::save tests for it to start the first
    // synchronization.
    setting.setMode(autoSync ? 0 : 1);
    setting.setEncryption(encrypted ? 2 : 0);
    return setting;
}
