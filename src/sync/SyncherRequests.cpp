// The remote requests of a run: one server request per remote action, answered in its completion slot.
#include "Syncher.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>

#include "ClientConfig.h"
#include "DiskPath.h"
#include "FileObjectDao.h"
#include "FileStamp.h"
#include "FilesafeRI.h"
#include "StringUtil.h"

QString Syncher::objectIdOfPath(const QString &relativePath) const
{
    if (m_lastState.contains(relativePath))
        return m_lastState.object(relativePath).objectId();
    if (m_localState.contains(relativePath))
        return m_localState.object(relativePath).objectId();
    return QString();
}

QString Syncher::destinationFolderId(const SyncAction &action) const
{
    if (action.dirPath.isEmpty())
        return m_setting.rootFolderId();
    return m_fileObjectDao->loadObject(action.dirPath, m_setting).objectId();
}

void Syncher::requestRemoteDeleteFile(SyncAction *action, bool trashMode)
{
    action->requested = true;
    m_filesafeRI->deleteFile(action->objectId, trashMode, Callback<Nothing>(this, &Syncher::on_remoteDeleteFileFinished));
}

QString Syncher::conflictDownloadPath(const QString &folderPath)
{
    // "~$" names are passed over silently by every run, so a download left behind by a crash is never synchronised.
    const QString internalName = ClientConfig::instance() ? ClientConfig::instance()->appNameInternal : QString();
    const QDir folder(folderPath);
    QString path;
    do {
        const QString unique = QString::number(QRandomGenerator::global()->generate64(), 16);
        path = folder.filePath(QStringLiteral("~$%1-conflict-%2.download").arg(internalName, unique));
    } while (QFileInfo::exists(path) || QFileInfo(path).isSymLink());
    return path;
}

namespace {

const QString changedText = QStringLiteral("The local file changed while it was downloaded");

// Whether the local file is still the one the analysis saw: there with its size and modification
// time, or not there at all.
bool isAsAnalysed(const FileStamp &stamp, const SyncAction &action)
{
    if (action.localSize < 0)
        return !stamp.exists;
    return stamp.exists && stamp.size == action.localSize && action.localMtime.isValid() &&
           stamp.mtimeMsecs() == action.localMtime.toMSecsSinceEpoch();
}

} // namespace

bool Syncher::requestDownloadFile(SyncAction *action)
{
    action->requested = true;
    const bool conflict = action->actionType == SyncAction::BackupDownloadFile;
    // A conflict arrives in a passing file of the folder; the user's file gives way to it only
    // once it is whole. Any other download takes the file's place itself, so the file must stay
    // as the analysis saw it until then.
    const QString root = action->localDir;
    const QString relative = conflict ? action->dirPath : action->relativePath();
    // A file the analysis did not find is usually new: its folder is not read for other forms of its name.
    const DiskPath::Lookup lookup =
        !conflict && action->localSize < 0 ? DiskPath::Lookup::Decomposed : DiskPath::Lookup::AnyForm;
    const DiskPath::Location location = relative.isEmpty() ? DiskPath::Location{QDir::cleanPath(root), QString(), false}
                                                           : DiskPath::locate(root, relative, lookup);
    if (!location.isUsable()) {
        action->setResult(SyncAction::ERR_FILE_DOWNLOAD, SyncAction::throughLinkText(), action->localFilePath());
        return false;
    }
    const FileStamp stamp = conflict ? FileStamp() : FileStamp::of(location.path);
    if (!conflict && !isAsAnalysed(stamp, *action)) {
        action->setResult(SyncAction::ERR_FILE_DOWNLOAD, changedText, action->localFilePath());
        return false;
    }
    m_conflictDownload.clear();
    QString target = location.path;
    if (conflict) {
        m_conflictDownload = conflictDownloadPath(location.path);
        target = m_conflictDownload;
    }
    // Asked again right before the download writes beside the target and before it replaces it.
    const FilesafeRI::TargetCheck targetCheck = [root, relative, lookup, location, stamp, conflict]() {
        const DiskPath::Location now = relative.isEmpty() ? location : DiskPath::locate(root, relative, lookup);
        if (!now.isUsable())
            return SyncAction::throughLinkText();
        if (now.path != location.path || (!conflict && FileStamp::of(now.path) != stamp))
            return changedText;
        return QString();
    };
    QPointer<Syncher> self(this);
    // The action lives as long as the owner of its queue.
    QPointer<ExecutionQueueOwner> guardedAction(m_queueOwner);
    const qint64 remoteSize = action->remoteSize;
    auto relay = [self, guardedAction, remoteSize](qint64 received, qint64 total) {
        if (!self || !guardedAction)
            return;
        self->on_downloadFileProgress(received, total == -1 ? remoteSize : total);
    };
    m_filesafeRI->downloadFile(action->objectId, target, action->remoteSize,
                               Callback<DownloadedFile>(this, &Syncher::on_downloadFileFinished), relay, targetCheck);
    return true;
}

bool Syncher::requestUploadFile(SyncAction *action)
{
    action->requested = true;
    const QString replaced = action->actionType == SyncAction::UpdateRemoteFile ? action->objectId : QString();
    QPointer<Syncher> self(this);
    auto relay = [self](qint64 sent, qint64 total) {
        if (self)
            self->on_uploadFileProgress(sent, total);
    };
    const QString file = action->localFileOnDisk();
    if (file.isEmpty())
        return false;
    return m_filesafeRI->uploadFile(replaced, file, destinationFolderId(*action),
                                    Callback<UploadedFile>(this, &Syncher::on_uploadFileFinished), relay);
}

void Syncher::requestCreateRemoteDir(SyncAction *action)
{
    action->requested = true;
    m_filesafeRI->createDir(destinationFolderId(*action), action->name,
                            Callback<FilesafeObjectsTO>(this, &Syncher::on_remoteCreateDirFinished));
}

void Syncher::requestRemoteDeleteDir(SyncAction *action, bool trashMode)
{
    action->requested = true;
    m_filesafeRI->deleteDir(action->objectId, trashMode, Callback<Nothing>(this, &Syncher::on_remoteDeleteDirFinished));
}

bool Syncher::requestMoveRenameRemoteFile(SyncAction *action)
{
    return requestMoveRename(action, false);
}

bool Syncher::requestMoveRenameRemoteDir(SyncAction *action)
{
    return requestMoveRename(action, true);
}

bool Syncher::requestMoveRename(SyncAction *action, bool folder)
{
    action->requested = true;
    const QString destination = destinationFolderId(*action);
    const QString objectId = folder ? objectIdOfPath(action->oldRelativePath()) : action->objectId;
    if (destination.isEmpty()) {
        qWarning("Could not find destination folder id for: %s",
                 StringUtil::escapeNonPrintable(action->remoteFilePath()).toUtf8().constData());
        if (folder)
            action->setResult(SyncAction::ERR_MOVE_RENAME_DIR, QStringLiteral("Unable to move folder"),
                              action->remoteFilePath());
        else
            action->setResult(SyncAction::ERR_MOVE_RENAME_FILE, QStringLiteral("Unable to move file"),
                              action->remoteFilePath());
        return false;
    }
    const QString newParent = action->remoteDirPath();
    const QString oldParent = action->remoteChildPath(action->oldDirPath);
    if (folder)
        m_filesafeRI->moveRenameDir(objectId, action->name, action->oldName, newParent, oldParent, destination,
                                    m_setting.safeId(), _filesafe.rootFolderId,
                                    Callback<Nothing>(this, &Syncher::on_moveRenameDirFinished));
    else
        m_filesafeRI->moveRenameFile(objectId, action->name, action->oldName, newParent, oldParent, destination,
                                     m_setting.safeId(), _filesafe.rootFolderId,
                                     Callback<Nothing>(this, &Syncher::on_moveRenameFileFinished));
    return true;
}
