#include "LocalDataRemover.h"

#include "DriverUtil.h"
#include "FileObjectDao.h"
#include "FileUtil.h"
#include "HeldFilesRemover.h"
#include "IFileSystemDriverManager.h"
#include "NoFollowFolder.h"
#include "SafeConversionFlag.h"
#include "SafeConverter.h"
#include "SyncSettingsDao.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <cstring>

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

// The objects stored at the last sync of a plain setting. The folder of an encrypted one is the mount point of its
// drive, which no longer shows the safe once the drive is stopped: whatever lies there is not the service's.
QHash<QString, FsObject> syncedObjectsOf(const SyncSetting &setting, FileObjectDao &objects)
{
    if (setting.isEncrypted())
        return {};
    bool ok = false;
    QHash<QString, FsObject> synced = objects.load(setting, &ok);
    if (!ok) {
        qWarning("LocalDataRemover::getPaths: the stored objects could not be read, the folder's files are kept");
        return {};
    }
    return synced;
}

// Whether the setting's running drive shows its safe at the local folder and every entry there is one the service
// holds. What no running drive shows cannot be told to be held: its storage folder may hold anything.
bool showsOnlyHeldFiles(const SyncSetting &setting, IFileSystemDriverManager *drives, FileObjectDao &objects)
{
    const QString folderPath = cleanFolderPath(setting.localDir());
    if (drives->getDaemonStatus(setting) != halvorn::daemon::api::Running) {
        qInfo("LocalDataRemover::decryptCopiesWithUnheldFiles: no running drive shows the safe");
        qDebug("LocalDataRemover::decryptCopiesWithUnheldFiles: not shown: %s", qUtf8Printable(folderPath));
        return false;
    }
    const NoFollowFolder folder(folderPath);
    if (!folder.isOpen() || !folder.isMountPoint()) {
        qInfo("LocalDataRemover::decryptCopiesWithUnheldFiles: the drive is not mounted at the safe's folder");
        qDebug("LocalDataRemover::decryptCopiesWithUnheldFiles: not mounted: %s", qUtf8Printable(folderPath));
        return false;
    }
    bool ok = false;
    const QHash<QString, FsObject> synced = objects.load(setting, &ok);
    if (!ok) {
        qWarning("LocalDataRemover::decryptCopiesWithUnheldFiles: the stored objects could not be read");
        return false;
    }
    if (!HeldFilesRemover::holdsOnlyHeld(folder.fd(), synced)) {
        qInfo("LocalDataRemover::decryptCopiesWithUnheldFiles: the safe holds what the service does not");
        qDebug("LocalDataRemover::decryptCopiesWithUnheldFiles: not held in: %s", qUtf8Printable(folderPath));
        return false;
    }
    return true;
}

enum class Removal { Removed, Kept, Failed };

// Removes the folder with everything below it.
Removal removeWhole(NoFollowFolder &folder)
{
    const bool contentsRemoved = FileUtil::removeContentsOf(folder.fd());
    return folder.removeIfEmpty() && contentsRemoved ? Removal::Removed : Removal::Failed;
}

// Removes what the service holds below the folder, and the folder once empty; adds what stayed to kept.
Removal removeHeld(NoFollowFolder &folder, const LocalCopy &copy, const QString &path, QStringList &kept)
{
    HeldFilesRemover remover(copy.synced);
    const bool empty = remover.removeBelow(folder.fd());
    for (const QString &relative : remover.kept())
        kept << path + QLatin1Char('/') + relative;
    if (remover.failures() > 0)
        return Removal::Failed;
    if (empty)
        return folder.removeIfEmpty() ? Removal::Removed : Removal::Failed;
    return Removal::Kept;
}
} // namespace

LocalDataRemover::LocalDataRemover(IFileSystemDriverManager *drives, QObject *parent)
    : QObject(parent), m_drives(drives)
{
}

bool LocalDataRemover::decryptCopiesWithUnheldFiles(DravoDatabase *database, QWidget *messageParent)
{
    // Meanwhile the safe-list refresh waits and a switch of the drives to offline is deferred.
    const SafeConversionScope conversion;
    SyncSettingsDao settings(database);
    FileObjectDao objects(database);
    QSet<int> decrypted;
    // A decryption lets time pass, in which a safe looked at before may change: each pass looks again at every
    // safe still encrypted, until one finds nothing to decrypt. What it found held goes whole right after.
    for (;;) {
        QList<SyncSetting> unheld;
        for (const SyncSetting &setting : settings.getEncryptedSettings()) {
            if (showsOnlyHeldFiles(setting, m_drives, objects))
                continue;
            if (decrypted.contains(setting.id())) {
                qCritical("LocalDataRemover::decryptCopiesWithUnheldFiles: a decrypted safe is still stored as "
                          "encrypted");
                return false;
            }
            unheld << setting;
        }
        if (unheld.isEmpty())
            return true;
        qInfo("LocalDataRemover::decryptCopiesWithUnheldFiles: decrypting %lld safe(s) in place",
              static_cast<long long>(unheld.size()));
        if (!SafeConverter::convert(m_drives, &settings, unheld, QPointer<QObject>(messageParent))) {
            qWarning("LocalDataRemover::decryptCopiesWithUnheldFiles: a safe could not be decrypted, nothing may be "
                     "removed");
            return false;
        }
        for (const SyncSetting &setting : std::as_const(unheld))
            decrypted.insert(setting.id());
    }
}

LocalCopies LocalDataRemover::getPaths(DravoDatabase *database, bool includeNonEncrypted)
{
    auto *settingsDao = new SyncSettingsDao(database, this);
    const QList<SyncSetting> settings =
        includeNonEncrypted ? settingsDao->getSettings() : settingsDao->getEncryptedSettings();
    FileObjectDao objects(database);
    LocalCopies copies;
    for (const SyncSetting &setting : settings) {
        qDebug("LocalDataRemover::getPaths: %s", qUtf8Printable(setting.localDir()));
        if (setting.isEncrypted()) {
            const QString storageFolder = storageFolderOf(setting, m_drives);
            if (!storageFolder.isEmpty())
                copies << LocalCopy{storageFolder, true, {}};
            m_drives->removeSetting(setting);
        }
        copies << LocalCopy{setting.localDir(), false, syncedObjectsOf(setting, objects)};
    }
    if (!DriverUtil::waitForDrivers(m_drives))
        qCritical("LocalDataremover::getPaths: failed to stop a driver");
    delete settingsDao;
    return copies;
}

QString LocalDataRemover::refusalOf(const QString &path)
{
    if (QDir::isRelativePath(QDir::fromNativeSeparators(path)))
        return QStringLiteral("a relative path");
    const QString folder = cleanFolderPath(path);
    if (folder == QLatin1String("/"))
        return QStringLiteral("the root folder");
    const QFileInfo info(folder);
    if (info.isSymLink())
        return QStringLiteral("a symbolic link");
    // A link in a folder above it leads elsewhere than the recorded path, to what the sync never saw.
    const QString realPath = info.canonicalFilePath();
    if (!realPath.isEmpty() && realPath != folder)
        return QStringLiteral("a path through a symbolic link");
    if (holdsHome(folder))
        return QStringLiteral("the home folder or above it");
    return QString();
}

QStringList LocalDataRemover::removeCopies(const LocalCopies &copies)
{
    QStringList kept;
    for (const LocalCopy &copy : copies) {
        if (copy.folder.isEmpty()) {
            qCritical("LocalDataRemover::removeLocalData empty path!");
            continue;
        }
        const QString refusal = refusalOf(copy.folder);
        if (!refusal.isEmpty()) {
            qCritical("LocalDataRemover::removeLocalData: Refused to remove %s", qUtf8Printable(refusal));
            qDebug("LocalDataRemover::removeLocalData: Refused to remove: %s", qUtf8Printable(copy.folder));
            continue;
        }
        const QString path = cleanFolderPath(copy.folder);
        // Opened without following a link anywhere on the path, so a link swapped in since the check above
        // cannot lead the removal elsewhere.
        NoFollowFolder folder(path);
        if (!folder.isOpen()) {
            if (folder.error() == ENOENT) {
                qWarning("LocalDataRemover::removeLocalData: Local folder doen't exist");
                qDebug("LocalDataRemover::removeLocalData: Local folder doen't exist: %s", qUtf8Printable(path));
            } else {
                qCritical("LocalDataRemover::removeLocalData: Refused to remove a folder that cannot be opened as "
                          "recorded: %s",
                          std::strerror(folder.error()));
                qDebug("LocalDataRemover::removeLocalData: Refused to remove: %s", qUtf8Printable(path));
            }
            continue;
        }
        const qsizetype keptBefore = kept.size();
        switch (copy.whole ? removeWhole(folder) : removeHeld(folder, copy, path, kept)) {
        case Removal::Removed:
            qDebug("LocalDataRemover::removeLocalData: Removed: %s", qUtf8Printable(path));
            break;
        case Removal::Kept:
            qInfo("LocalDataRemover::removeLocalData: Kept %lld entries the service does not hold",
                  static_cast<long long>(kept.size() - keptBefore));
            qDebug("LocalDataRemover::removeLocalData: Kept what the service does not hold in: %s",
                   qUtf8Printable(path));
            break;
        case Removal::Failed:
            qCritical("LocalDataRemover::removeLocalData: Failed to remove");
            qDebug("LocalDataRemover::removeLocalData: Failed to remove: %s", qUtf8Printable(path));
            break;
        }
    }
    return kept;
}
