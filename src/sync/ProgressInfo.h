#pragma once

#include "SyncAction.h"

#include <QList>
#include <QObject>
#include <QString>

#include <vector>

class FilesafeObjectsTO;

// The progress record of a sync run, filled by the syncher and passed by reference with each
// progress signal. Receivers are connected directly and read it during the call; it is not copyable.
class ProgressInfo : public QObject
{
    Q_OBJECT

public:
    enum Activity : qint32 {
        Activity_Idle = 0,
        Activity_GetRemoteObjects_Started = 10,
        Activity_GetRemoteObjects_Finished = 12,
        Activity_CollectStatusInfo_Started = 20,
        Activity_CollectStatusInfo_Progress = 21,
        Activity_CollectStatusInfo_Finished = 22,
        Activity_BuildSyncActions_Started = 30,
        Activity_BuildSyncActions_Progress = 31,
        Activity_BuildSyncActions_Finished = 32,
        Activity_ProcessSyncActions_Started = 40,
        Activity_ProcessSyncActions_Progress = 41,
        Activity_ProcessSyncActions_Finished = 42,
        Activity_User_Canceled = 90,
        Activity_Error_Canceled = 91,
    };
    Q_ENUM(Activity)

    explicit ProgressInfo(QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ProgressInfo)

    void clear();
    void countAction(const SyncAction &counted);
    int countActions(const QList<SyncAction *> &actions);
    int countActions(const QList<SyncAction> &actions);
    // Counts an execution queue as countActions does, without going over it whole each time: the
    // walk settles the actions in order, so only those from the one present at the last count up to
    // the present one (at index current) can have changed since. A queue of another size is counted
    // whole; forgetQueue before counting a new queue.
    void countQueue(const QList<SyncAction *> &queue, qsizetype current);
    void forgetQueue();
    void countRemoteObjects(const FilesafeObjectsTO &objects);

    // "safe: folder/name" of the object in progress.
    QString displayPath() const;
    QString localPath() const;
    // "Name[number]", or "UnknownEnumValue[number]".
    static QString activityToString(int value);
    QString activityText() const { return activityToString(activity); }

    SyncAction action;
    Activity activity = Activity_Idle;
    QString message;
    qint32 currentActionType = -1;
    qint32 currentProgressValue = 0;
    qint32 maxProgressValue = 0;
    qint32 fileCount = 0;
    qint32 folderCount = 0;
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0;
    QString safeName;
    QString safeType;
    QString remoteDir;
    QString localDir;
    QString currentName;
    QString currentDir;
    QString actionTypeText;
    qint64 downloadedBytes = 0;
    qint64 uploadedBytes = 0;
    qint64 plannedUploadGrowth = 0;

    qint32 localFileCount = 0;
    qint32 localFolderCount = 0;
    qint32 lastFileCount = 0;
    qint32 lastFolderCount = 0;
    qint32 remoteFileCount = 0;
    qint32 remoteFolderCount = 0;
    qint32 localFoldersCreated = 0;
    qint32 remoteFoldersCreated = 0;
    qint32 filesDownloaded = 0;
    qint32 filesUploaded = 0;
    qint32 localFilesDeleted = 0;
    qint32 remoteFilesDeleted = 0;
    qint32 localFoldersDeleted = 0;
    qint32 remoteFoldersDeleted = 0;
    qint32 remoteFilesMoved = 0;
    qint32 localFilesMoved = 0;
    qint32 remoteFoldersMoved = 0;
    qint32 localFoldersMoved = 0;

    qint32 failedCount = 0;

private:
    // What one action adds to the counts.
    struct ActionShare
    {
        qint32 progressMax = 0;
        qint32 progressDone = 0;
        qint32 files = 0;
        qint32 folders = 0;
        qint32 failed = 0;

        void add(const ActionShare &other, int sign);
    };

    static ActionShare shareOf(const SyncAction &counted);
    void resetCounts();

    // The shares of the queue and their sum as countQueue counted them last.
    std::vector<ActionShare> m_queueShares;
    ActionShare m_queueTotal;
    qsizetype m_queueChangesFrom = 0;
};
