#pragma once

#include <QString>
#include <QtGlobal>

// What the history records of one executed sync action; the sync engine fills it from the action.
struct SyncHistoryStep
{
    // Local base folder, relative folder and name joined with "/".
    QString localFilePath;
    // Safe name, ": " and the remote path.
    QString displayPath;
    // For the log only.
    QString relativePath;
    QString safeName;
    QString actionTypeText;
    QString statusText;
    // "d" for a folder, "f" for a file.
    QString kind;
    int type = 0;
    int status = 0;
    // The step's row once stored; 0 for a new step.
    qint64 historyRowId = 0;
};
