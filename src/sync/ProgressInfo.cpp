/*
 * Holds what a sync run reports while it works, and derives its progress numbers from the actions.
 * Counts of actions rest on shareOf, which turns one action into small addends; countActions sums
 * them afresh, while countQueue keeps them and replaces just those that may have changed. Both
 * write the same public counters, so the latest count wins. A new queue needs forgetQueue first,
 * because clear leaves the kept shares alone.
 */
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
    // A counter added to the class belongs in this list too, or it keeps the last run's number
    // through a clear.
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

ProgressInfo::ActionShare ProgressInfo::shareOf(const SyncAction &counted)
{
    ActionShare share;
    // The four types listed first stay out of the progress, though their files and folders are
    // still counted below. One NoAction and two downloads, one of them executed, give a progress
    // of 1 out of 2.
    switch (counted.actionType) {
    case SyncAction::ActionUndefined:
    case SyncAction::NoAction:
    case SyncAction::UpdateSyncState:
    case SyncAction::RemoveSyncState:
        break;
    default:
        share.progressMax = 1;
        share.progressDone = counted.executed ? 1 : 0;
    }
    if (counted.type == FsObject::typeFile)
        share.files = 1;
    else if (counted.type == FsObject::typeDir)
        share.folders = 1;
    if (counted.status != SyncAction::STATUS_OK && !counted.isWarning())
        share.failed = 1;
    return share;
}

// With sign -1 the same sum takes a share out again, which lets countQueue swap one share without
// a new total.
void ProgressInfo::ActionShare::add(const ActionShare &other, int sign)
{
    progressMax += sign * other.progressMax;
    progressDone += sign * other.progressDone;
    files += sign * other.files;
    folders += sign * other.folders;
    failed += sign * other.failed;
}

void ProgressInfo::countAction(const SyncAction &counted)
{
    const ActionShare share = shareOf(counted);
    maxProgressValue += share.progressMax;
    currentProgressValue += share.progressDone;
    fileCount += share.files;
    folderCount += share.folders;
    failedCount += share.failed;
}

void ProgressInfo::countQueue(const QList<SyncAction *> &queue, qsizetype current)
{
    if (m_queueShares.size() != size_t(queue.size())) {
        m_queueShares.clear();
        m_queueTotal = ActionShare();
        for (const SyncAction *counted : queue) {
            m_queueShares.push_back(shareOf(*counted));
            m_queueTotal.add(m_queueShares.back(), 1);
        }
    } else {
        // With the last count at index 1 and the present one at 3, shares 1, 2 and 3 are taken
        // out, worked out anew and put back, while the rest stay in the total. A current past the
        // end is cut to the last index.
        const qsizetype last = qMin(current, queue.size() - 1);
        for (qsizetype index = m_queueChangesFrom; index <= last; ++index) {
            ActionShare &share = m_queueShares[size_t(index)];
            m_queueTotal.add(share, -1);
            share = shareOf(*queue.at(index));
            m_queueTotal.add(share, 1);
        }
    }
    // The present action may still change before the next count.
    m_queueChangesFrom = qMax<qsizetype>(current, 0);
    maxProgressValue = m_queueTotal.progressMax;
    currentProgressValue = m_queueTotal.progressDone;
    fileCount = m_queueTotal.files;
    folderCount = m_queueTotal.folders;
    failedCount = m_queueTotal.failed;
}

void ProgressInfo::forgetQueue()
{
    m_queueShares.clear();
    m_queueTotal = ActionShare();
    m_queueChangesFrom = 0;
}

int ProgressInfo::countActions(const QList<SyncAction *> &actions)
{
    // Starts from zero, so the result stands for this list alone; countAction by itself adds to
    // what is there.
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
    // A folder of "/" is taken alone, as joining it would start the path with two slashes, which
    // cleanPath keeps on Windows. Folder "a/b" and name "c" in safe "S" give "S: a/b/c".
    const QString path = currentDir != QLatin1String("/") ? currentDir + QLatin1Char('/') + currentName
                                                          : QLatin1Char('/') + currentName;
    return safeName + QLatin1String(": ") + QDir::cleanPath(path);
}

QString ProgressInfo::localPath() const
{
    // An empty currentDir leaves two slashes in a row, which cleanPath folds into one.
    return QDir::cleanPath(localDir + QLatin1Char('/') + currentDir + QLatin1Char('/') + currentName);
}

QString ProgressInfo::activityToString(int value)
{
    return enumeratorText(QMetaEnum::fromType<Activity>(), value);
}
