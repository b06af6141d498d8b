#include "LocalDataRemover.h"

#include "DriverUtil.h"
#include "EncryptedDirPath.h"
#include "FileUtil.h"
#include "IFileSystemDriverManager.h"
#include "SyncSettingsDao.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString cleanFolderPath(const QString &path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

// Whether the folder is the home folder or one of the folders it lies in.
bool holdsHome(const QString &folder)
{
    const QString home = cleanFolderPath(QDir::homePath());
    const QString canonicalHome = QFileInfo(home).canonicalFilePath();
    for (const QString &candidate : {folder, QFileInfo(folder).canonicalFilePath()}) {
        if (candidate.isEmpty())
            continue;
        for (const QString &homePath : {home, canonicalHome}) {
            if (homePath.isEmpty())
                continue;
            if (candidate == homePath || homePath.startsWith(candidate + QLatin1Char('/')))
                return true;
        }
    }
    return false;
}

// The storage folder of an encrypted setting: the one its drive reports, or the one the setting implies
// when no drive serves it (after a failed login none runs, and the copy must still go). A reported folder
// that is not the setting's own ".<folder>-encrypted" is left alone.
QString storageFolderOf(const SyncSetting &setting, IFileSystemDriverManager *drives)
{
    const QString own = cleanFolderPath(setting.encryptedLocalDir());
    const QString reported = drives->getStorageFolder(setting);
    if (reported.isEmpty())
        return setting.encryptedLocalDir();
    if (cleanFolderPath(reported) != own) {
        qCritical("LocalDataRemover::getPaths: the drive reports a storage folder that is not the setting's own, "
                  "left alone");
        qDebug("LocalDataRemover::getPaths: reported storage folder: %s", qUtf8Printable(reported));
        return QString();
    }
    return reported;
}
} // namespace

LocalDataRemover::LocalDataRemover(IFileSystemDriverManager *drives, QObject *parent)
    : QObject(parent), m_drives(drives)
{
}

QStringList LocalDataRemover::getPaths(DravoDatabase *database, bool includeNonEncrypted)
{
    auto *settingsDao = new SyncSettingsDao(database, this);
    const QList<SyncSetting> settings =
        includeNonEncrypted ? settingsDao->getSettings() : settingsDao->getEncryptedSettings();
    QStringList paths;
    for (const SyncSetting &setting : settings) {
        qDebug("LocalDataRemover::getPaths: %s", qUtf8Printable(setting.localDir()));
        if (setting.isEncrypted()) {
            const QString storageFolder = storageFolderOf(setting, m_drives);
            if (!storageFolder.isEmpty())
                paths << storageFolder;
            m_drives->removeSetting(setting);
        }
        paths << setting.localDir();
    }
    if (!DriverUtil::waitForDrivers(m_drives))
        qCritical("LocalDataremover::getPaths: failed to stop a driver");
    delete settingsDao;
    return paths;
}

QString LocalDataRemover::refusalOf(const QString &path)
{
    if (QDir::isRelativePath(QDir::fromNativeSeparators(path)))
        return QStringLiteral("a relative path");
    const QString folder = cleanFolderPath(path);
    if (folder == QLatin1String("/"))
        return QStringLiteral("the root folder");
    if (QFileInfo(folder).isSymLink())
        return QStringLiteral("a symbolic link");
    if (holdsHome(folder))
        return QStringLiteral("the home folder or above it");
    return QString();
}

void LocalDataRemover::removeFolders(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (path.isEmpty()) {
            qCritical("LocalDataRemover::removeLocalData empty path!");
            continue;
        }
        const QString refusal = refusalOf(path);
        if (!refusal.isEmpty()) {
            qCritical("LocalDataRemover::removeLocalData: Refused to remove %s", qUtf8Printable(refusal));
            qDebug("LocalDataRemover::removeLocalData: Refused to remove: %s", qUtf8Printable(path));
            continue;
        }
        const QString folder = cleanFolderPath(path);
        if (!QFileInfo(folder).isDir()) {
            qWarning("LocalDataRemover::removeLocalData: Local folder doen't exist");
            qDebug("LocalDataRemover::removeLocalData: Local folder doen't exist: %s", qUtf8Printable(folder));
            continue;
        }
        if (FileUtil::removeTree(folder)) {
            qDebug("LocalDataRemover::removeLocalData: Removed: %s", qUtf8Printable(folder));
        } else {
            qCritical("LocalDataRemover::removeLocalData: Failed to remove");
            qDebug("LocalDataRemover::removeLocalData: Failed to remove: %s", qUtf8Printable(folder));
        }
    }
}
