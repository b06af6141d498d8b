#include "ProgressInfo.h"

#include "EnumeratorText.h"
#include "FilesafeObjectsTO.h"
#include "FsObject.h"

#include <QDir>
#include <QMetaEnum>

ProgressInfo::ProgressInfo(QObject *parent) : QObject(parent)
{
    clear();
}

void ProgressInfo::clear()
{
    action.clear();
    activity = Activity_Idle;
    message.clear();
    currentActionType = -1;
    currentProgressValue = 0;
    maxProgressValue = 0;
    fileCount = 0;
    folderCount = 0;
    bytesDone = 0;
    bytesTotal = 0;
    safeName.clear();
    safeType.clear();
    remoteDir.clear();
    localDir.clear();
    currentName.clear();
    currentDir.clear();
    actionTypeText.clear();
    downloadedBytes = 0;
    uploadedBytes = 0;
    plannedUploadGrowth = 0;
    for (qint32 *statistic :
         {&localFileCount, &localFolderCount, &lastFileCount, &lastFolderCount, &remoteFileCount, &remoteFolderCount,
          &localFoldersCreated, &remoteFoldersCreated, &filesDownloaded, &filesUploaded, &localFilesDeleted,
          &remoteFilesDeleted, &localFoldersDeleted, &remoteFoldersDeleted, &remoteFilesMoved, &localFilesMoved,
          &remoteFoldersMoved, &localFoldersMoved}) {
        *statistic = 0;
    }
    failedCount = 0;
}

void ProgressInfo::resetCounts()
{
    currentProgressValue = 0;
    maxProgressValue = 0;
    fileCount = 0;
    folderCount = 0;
    failedCount = 0;
}

void ProgressInfo::countAction(const SyncAction &counted)
{
    switch (counted.actionType) {
    case SyncAction::ActionUndefined:
    case SyncAction::NoAction:
    case SyncAction::UpdateSyncState:
    case SyncAction::RemoveSyncState:
        break;
    default:
        ++maxProgressValue;
        if (counted.executed)
            ++currentProgressValue;
    }
    if (counted.type == FsObject::typeFile)
        ++fileCount;
    else if (counted.type == FsObject::typeDir)
        ++folderCount;
    if (counted.status != SyncAction::STATUS_OK && !counted.isWarning())
        ++failedCount;
}

int ProgressInfo::countActions(const QList<SyncAction *> &actions)
{
    resetCounts();
    for (const SyncAction *counted : actions)
        countAction(*counted);
    return static_cast<int>(actions.size());
}

int ProgressInfo::countActions(const QList<SyncAction> &actions)
{
    resetCounts();
    for (const SyncAction &counted : actions)
        countAction(counted);
    return static_cast<int>(actions.size());
}

void ProgressInfo::countRemoteObjects(const FilesafeObjectsTO &objects)
{
    currentProgressValue = static_cast<qint32>(objects.count());
    maxProgressValue = currentProgressValue;
    fileCount = objects.countOfType(FsObject::typeFile);
    folderCount = objects.countOfType(FsObject::typeDir);
}

QString ProgressInfo::displayPath() const
{
    const QString path = currentDir != QLatin1String("/") ? currentDir + QLatin1Char('/') + currentName
                                                          : QLatin1Char('/') + currentName;
    return safeName + QLatin1String(": ") + QDir::cleanPath(path);
}

QString ProgressInfo::localPath() const
{
    return QDir::cleanPath(localDir + QLatin1Char('/') + currentDir + QLatin1Char('/') + currentName);
}

QString ProgressInfo::activityToString(int value)
{
    return enumeratorText(QMetaEnum::fromType<Activity>(), value);
}
