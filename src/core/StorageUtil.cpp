/*
 * Checks volumes before large writes, logs them and shows storage warnings through static
 * functions. The three-argument canAllocate examines and logs the volume, then hands a VolumeState
 * to the four-argument one, which decides from that snapshot alone. Warnings for the user go
 * through showMessage to the one installed presenter. That presenter and the size cache are
 * process-wide; the cache can only be created once ClientConfig has an instance.
 */
#include "StorageUtil.h"

#include "ClientConfig.h"
#include "IStorageMessages.h"
#include "SyncSettingSizeCache.h"
#include "platform/FileManager.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <memory>

namespace {

IStorageMessages *installedPresenter = nullptr;

// Made on first use once the configuration exists; null before that.
SyncSettingSizeCache *sizeCache()
{
    // The cache keeps the appConfig() of the first successful call until the process ends; a later
    // configuration is not picked up. Before that, each call tries again.
    static std::unique_ptr<SyncSettingSizeCache> cache;
    if (!cache && ClientConfig::instance())
        cache = std::make_unique<SyncSettingSizeCache>(ClientConfig::instance()->appConfig());
    if (!cache)
        qWarning("StorageUtil: no configuration, sync setting sizes are not kept");
    return cache.get();
}

} // namespace

void StorageUtil::showInGraphicalShell(const QString &path)
{
    // A symbolic link whose target is gone counts as missing here too.
    if (!QFileInfo::exists(path)) {
        qInfo("StorageUtil::showInGraphicalShell: path does not exist");
        qDebug("StorageUtil::showInGraphicalShell: path does not exist: '%s'", path.toUtf8().constData());
        return;
    }
    // The path as it is stored: blanks at either end belong to the item's name.
    FileManager::showItem(QDir::cleanPath(path));
}

int StorageUtil::canAllocate(qint64 needed, const QString &path, bool showErrors)
{
    qDebug("StorageUtil::canAllocate: root path: %s", path.toLocal8Bit().constData());
    const QStorageInfo info(path);
    logStorageInfo(info, path);
    return canAllocate(needed, path, volumeState(info, path), showErrors);
}

int StorageUtil::canAllocate(qint64 needed, const QString &path, const VolumeState &volume, bool showErrors)
{
    // Write access is tested before space, so a full read-only volume is reported as read-only.
    if (volume.valid && volume.ready) {
        if (!volume.writable) {
            qWarning("StorageUtil::canAllocate: read only storage: %s", path.toLocal8Bit().constData());
            if (showErrors)
                showReadOnlyMessage();
            return StorageUnavailable;
        }
        qInfo("StorageUtil::canAllocate: root path %s: storage needed: %lld, storage available %lld",
              path.toLocal8Bit().constData(), static_cast<long long>(needed),
              static_cast<long long>(volume.availableBytes));
        // The reserve is taken from the available side, so a huge needed cannot overflow the sum.
        // With 120000000 bytes available 20000000 are usable: a request for 20000000 passes, one
        // for 20000001 does not.
        if (volume.availableBytes - ReserveBytes >= needed)
            return Allocatable;
        if (showErrors)
            showNotEnoughSpaceMessage();
        return NotEnoughSpace;
    }
    // An unmounted network share cannot be examined; the write itself will tell.
    if (!volume.valid && path.startsWith(QLatin1String("//")))
        return Allocatable;
    // Reached by a volume that is valid but not ready, and by an invalid one whose path does not
    // start with "//".
    qWarning("StorageUtil::canAllocate: invalid storage: %s", path.toLocal8Bit().constData());
    if (showErrors)
        showInvalidStateMessage();
    return StorageUnavailable;
}

StorageUtil::VolumeState StorageUtil::volumeState(const QStorageInfo &info, const QString &path)
{
    VolumeState state;
    state.valid = info.isValid();
    state.ready = info.isReady();
    // Both tests are needed: a volume mounted read-write can still hold a folder this user may not
    // write to. A path that does not exist counts as not writable.
    state.writable = !info.isReadOnly() && QFileInfo(path).isWritable();
    state.availableBytes = info.bytesAvailable();
    return state;
}

void StorageUtil::logStorageInfo(const QStorageInfo &info, const QString &path)
{
    // The stream writes its entry when it is destroyed, so keeping it in a variable puts all the
    // parts below into one log entry.
    QDebug line = qInfo();
    line << "StorageUtil::logStorageInfo:";
    if (path.isEmpty())
        line << "Volume Name:";
    else
        line << qUtf8Printable(QStringLiteral("path: ") + path + QStringLiteral(" Volume Name:"));
    // Sizes are whole millions of bytes, rounded down: 1999999 bytes show as 1 MB.
    line << info.name() << "rootPath:" << info.rootPath() << (info.isValid() ? "[ valid ]" : "[ not valid ]")
         << (info.isReady() ? "[ ready ]" : "[ not ready ]") << "fileSystemType:" << info.fileSystemType()
         << "size:" << info.bytesTotal() / 1000000 << "MB"
         << "availableSize:" << info.bytesAvailable() / 1000000 << "MB"
         << (info.isReadOnly() ? "[ READ-ONLY ]" : "[ READ-WRITE ]");
}

void StorageUtil::logAllStorageInfo()
{
    // Each entry is copied because refresh() changes it. The empty path selects the log form
    // without a path.
    for (QStorageInfo info : QStorageInfo::mountedVolumes()) {
        info.refresh();
        logStorageInfo(info, QString());
    }
}

void StorageUtil::showNotEnoughSpaceMessage()
{
    // The literal is also the key for the translation, so changing it, even in its spacing, loses
    // the existing translations.
    showMessage(tr("Synchronization failed.  Please check if<br />there is enough memory on your device."));
}

void StorageUtil::showReadOnlyMessage()
{
    showMessage(tr("File operation failed trying to use a read-only folder."));
}

void StorageUtil::showInvalidStateMessage()
{
    showMessage(tr("File operation failed as the disk is in an invalid state."));
}

// showMessage calls through this plain pointer, so a presenter has to be removed or replaced here
// before it is destroyed.
void StorageUtil::setMessagePresenter(IStorageMessages *presenter)
{
    installedPresenter = presenter;
}

IStorageMessages *StorageUtil::messagePresenter()
{
    return installedPresenter;
}

void StorageUtil::showMessage(const QString &text)
{
    if (!installedPresenter) {
        qWarning("StorageUtil::showMessage: no message presenter installed: %s", qUtf8Printable(text));
        return;
    }
    installedPresenter->showStorageWarning(tr("Error"), text);
}

void StorageUtil::setSyncSettingSize(unsigned id, quint64 size)
{
    if (SyncSettingSizeCache *cache = sizeCache())
        cache->setSize(id, size);
}

// 0 can mean an unknown size, a size that really is zero, or that there is no configuration yet.
qint64 StorageUtil::syncSettingSize(unsigned id)
{
    SyncSettingSizeCache *cache = sizeCache();
    return cache ? cache->size(id) : 0;
}
