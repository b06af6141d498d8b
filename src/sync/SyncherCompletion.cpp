// The completion of remote actions: each reply is judged, recorded and handed back to the walk;
// and the two ways a run ends.
#include "Syncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "FileStamp.h"
#include "FileUtil.h"
#include "StringUtil.h"
#include "SyncHistoryDao.h"
#include "SyncSettingsDao.h"

namespace {

QByteArray escaped(const QString &text)
{
    return StringUtil::escapeNonPrintable(text).toUtf8();
}

QByteArray message(const QString &text)
{
    return text.toUtf8();
}

constexpr qint64 largeDownload = 1000000000;
constexpr qint64 progressLogStep = 1000000;

// Whether an upload's reply names the file that was sent: a new version keeps the object id it was sent to, a new
// file is at the path it was sent to. A new file may still carry the id of the object the server lost (deleted or
// renamed away while the file was edited here); that id names no object of this upload.
bool namesUploadedFile(const SyncAction &action, const RemoteObjectRecord &record)
{
    if (action.actionType == SyncAction::UpdateRemoteFile && !action.objectId.isEmpty())
        return record.objectId == action.objectId;
    const auto full = [](const QString &path) {
        return QDir::cleanPath(QLatin1Char('/') + path).normalized(QString::NormalizationForm_C);
    };
    return full(record.path) == full(action.remoteFilePath());
}

} // namespace

SyncAction *Syncher::actionOfReply(ErrorCode code, bool *alive)
{
    QPointer<Syncher> guard(this);
    checkErrorCode(code);
    if (!guard) {
        if (alive)
            *alive = false;
        return nullptr;
    }
    if (alive)
        *alive = true;
    return currentAction();
}

SyncAction *Syncher::currentAction()
{
    if (m_stopRequested) {
        canceledSync();
        return nullptr;
    }
    if (m_currentAction < 0 || m_currentAction >= m_executionQueue.size())
        return nullptr;
    return m_executionQueue.at(m_currentAction);
}

void Syncher::continueWalk()
{
    // The walk that sent the request is still running the event loop: it goes on by itself.
    if (m_replyInWalk == ReplyInWalk::Awaited) {
        m_replyInWalk = ReplyInWalk::Completed;
        return;
    }
    executeNextAction();
}

void Syncher::completeAction(SyncAction *action, bool ok, const QString &progressText, bool processEvents)
{
    QPointer<Syncher> guard(this);
    updateSyncState(action);
    m_progress.countQueue(m_executionQueue, m_currentAction);
    if (processEvents) {
        if (!emitProgressAndProcessEvents(ok, ProgressInfo::Activity_ProcessSyncActions_Progress, progressText,
                                          action)) {
            if (guard && m_replyInWalk == ReplyInWalk::Awaited)
                m_replyInWalk = ReplyInWalk::RunEnded;
            return;
        }
    } else {
        emitProgress(ok, ProgressInfo::Activity_ProcessSyncActions_Progress, progressText, action);
        if (!guard)
            return;
    }
    emit syncExecutedOne(action->isDone(), action->execErrMsg, *action);
    if (!guard)
        return;
    if (m_runEnded) {
        if (m_replyInWalk == ReplyInWalk::Awaited)
            m_replyInWalk = ReplyInWalk::RunEnded;
        return;
    }
    continueWalk();
}

void Syncher::on_remoteDeleteFileFinished(const EmptyResult &result)
{
    SyncAction *action = actionOfReply(result.errorCode());
    if (!action)
        return;
    if (result.isSuccess()) {
        qInfo("Syncher::on_remoteDeleteFileFinished: file delete ok.");
        action->setResult(SyncAction::STATUS_OK, QString(), QString());
        ++m_progress.remoteFilesDeleted;
    } else {
        qWarning("Syncher::on_remoteDeleteFileFinished: file delete error: %s", message(result.message()).constData());
        action->setResult(SyncAction::ERR_REMOTE_FILE_DELETE, QStringLiteral("Unable to delete file"),
                          action->remoteFilePath());
    }
    completeAction(action, result.isSuccess(), QStringLiteral("Delete remote files ..."), true);
}

bool Syncher::placeConflictDownload(SyncAction *action)
{
    const QString download = m_conflictDownload;
    m_conflictDownload.clear();
    // The file's name as it is on the disk, which the server's version then takes.
    const QString target = action->localLocation().path;
    QString conflictCopy;
    // The conflict copy first becomes a second name of the user's file, and the server's version then
    // swaps places with it in one step: at no moment is the name without a file, which the next run
    // would take for a local deletion and pass on to the server. Where the file system cannot link or
    // swap, the user's file is renamed as before.
    if (action->execBackupLocalFile(&conflictCopy, SyncAction::BackupForm::Linked)) {
        if (FileUtil::exchange(download, target)) {
            // What the swap took out of the name is the user's file, unless the user put another
            // file there meanwhile: that one goes back, and the download gives way.
            if (FileStamp::of(download).isSameFile(FileStamp::of(conflictCopy))) {
                QFile::remove(download);
                return true;
            }
            FileUtil::exchange(download, target);
            QFile::remove(download);
            action->setResult(SyncAction::ERR_FILE_DOWNLOAD, QStringLiteral("Failed to download file"),
                              action->remoteFilePath());
            return false;
        }
        QFile::remove(conflictCopy);
    }
    if (!action->execBackupLocalFile(&conflictCopy)) {
        QFile::remove(download);
        return false;
    }
    // A file the user put under the name since the conflict copy was made stays as well.
    if (FileUtil::renameNoReplace(download, target))
        return true;
    qWarning("Syncher::on_downloadFileFinished: the download could not take the file's place");
    // The user's file goes back under its name, so that the next run finds it where it was.
    if (!FileUtil::renameNoReplace(conflictCopy, target))
        qWarning("Syncher::on_downloadFileFinished: the conflict copy keeps the user's version");
    QFile::remove(download);
    action->setResult(SyncAction::ERR_FILE_DOWNLOAD, QStringLiteral("Failed to download file"),
                      action->remoteFilePath());
    return false;
}

void Syncher::on_downloadFileFinished(const Result<DownloadedFile> &result)
{
    bool alive = false;
    SyncAction *action = actionOfReply(result.errorCode(), &alive);
    if (!action) {
        if (alive && !m_conflictDownload.isEmpty())
            QFile::remove(m_conflictDownload);
        return;
    }
    bool accepted = false;
    if (result.isSuccess()) {
        const qint64 received = result.value().size;
        m_setting.setLocalSize(m_setting.localSize() + received);
        if (received == action->remoteSize) {
            qInfo("Syncher::on_downloadFileFinished: file download ok (%lld bytes)", static_cast<long long>(received));
            const bool backup = action->actionType == SyncAction::BackupDownloadFile;
            if (!backup || placeConflictDownload(action)) {
                if (backup)
                    action->setResult(SyncAction::WARN_AUTO_RESOLVED, QStringLiteral("Local backup file created"),
                                      QString());
                else
                    action->setResult(SyncAction::STATUS_OK, QString(), QString());
                action->updateLocalSizeFromFile(-1);
                action->updateLocalMtimeFromFile(QDateTime());
                // Taken while the download was written, which is the file now in place.
                action->updateChecksum(result.value().checksum);
                m_progress.bytesDone = received;
                m_progress.downloadedBytes += received;
                ++m_progress.filesDownloaded;
                accepted = true;
            }
        } else {
            qWarning("Syncher::on_downloadFileFinished: Error: %s size mismatch expected: %lld received: %lld",
                     message(result.message()).constData(), static_cast<long long>(action->remoteSize),
                     static_cast<long long>(received));
            if (!m_conflictDownload.isEmpty())
                QFile::remove(m_conflictDownload);
            action->setResult(SyncAction::ERR_FILE_DOWNLOAD, QStringLiteral("Failed to download correctly"),
                              action->remoteFilePath());
        }
    } else {
        qWarning("Syncher::on_downloadFileFinished: Error: %s", message(result.message()).constData());
        if (!m_conflictDownload.isEmpty())
            QFile::remove(m_conflictDownload);
        action->setResult(SyncAction::ERR_FILE_DOWNLOAD, QStringLiteral("Failed to download file"),
                          action->remoteFilePath());
    }
    m_conflictDownload.clear();
    completeAction(action, accepted, QStringLiteral("Downloading ..."), false);
}

bool Syncher::acceptUploadReply(SyncAction *action, const UploadedFile &uploaded)
{
    const FilesafeObjectsTO &reply = uploaded.stored;
    const auto fail = [action]() {
        action->setResult(SyncAction::ERR_FILE_UPLOAD, QStringLiteral("Failed to upload file"),
                          action->remoteFilePath());
        return false;
    };
    if (reply.count() != 1) {
        qWarning("Upload should return 1 object info, but returned %lld", static_cast<long long>(reply.count()));
        return fail();
    }
    const RemoteObjectRecord &record = reply.objects.first();
    // Another object's record is no answer to this upload: taken for the file, its id would send the file's next
    // version over that object. Nothing of it is recorded, and the next run sends the file again.
    if (!namesUploadedFile(*action, record)) {
        qWarning("Syncher::on_uploadFileFinished: the returned record is not the uploaded file's");
        qDebug("Syncher::on_uploadFileFinished: returned: '%s' (%s)", escaped(record.path).constData(),
               qUtf8Printable(record.objectId));
        return fail();
    }
    // What the server stored must be the file as it is now: a short or altered copy recorded as
    // synchronised would later come back over the user's file. Recorded as this client's unfinished
    // upload instead, it is what the next run puts the local file over.
    const auto leftOnServer = [action, &record, &fail]() {
        action->objectId = record.objectId;
        action->setRemoteMtime(StringUtil::parseDateTime(record.mtime));
        action->setRemoteSize(record.size);
        action->setRemoteChecksum(record.checksum);
        action->uploadLeftOnServer = true;
        return fail();
    };
    const QString localFile = action->localFileOnDisk();
    const QFileInfo file(localFile);
    if (!file.exists() || record.size != file.size()) {
        qWarning("Syncher::on_uploadFileFinished: returned size does not match local size");
        return leftOnServer();
    }
    // The local checksum the state keeps; worked out once when the reply's algorithm is the same.
    QString stateChecksum;
    if (FileUtil::isChecksumEmpty(record.checksum)) {
        qWarning("Syncher::on_uploadFileFinished: returned checksum is empty");
    } else {
        const QString algorithm = FileUtil::checksumAlgorithm(record.checksum);
        // The digest taken while the file was sent, where it is of the reply's kind; else the file is
        // read once more.
        const QString local = FileUtil::sameChecksumAlgorithm(uploaded.sentChecksum, record.checksum)
                                  ? uploaded.sentChecksum
                                  : FileUtil::calculateCheckSumLike(algorithm, localFile);
        if (algorithm == QLatin1String("sha256"))
            stateChecksum = local;
        if (!local.isEmpty() && local != record.checksum) {
            qWarning("Syncher::on_uploadFileFinished: returned checksum does not match local checksum (local: '%s' "
                     "remote: '%s')",
                     qUtf8Printable(local), qUtf8Printable(record.checksum));
            return leftOnServer();
        }
    }
    action->setRemoteMtime(StringUtil::parseDateTime(record.mtime));
    action->setRemoteSize(record.size);
    action->setRemoteChecksum(record.checksum);
    action->updateChecksum(stateChecksum);
    action->objectId = record.objectId;
    m_progress.bytesDone = action->localSize;
    m_progress.uploadedBytes += action->localSize;
    ++m_progress.filesUploaded;
    action->setResult(SyncAction::STATUS_OK, QString(), QString());
    return true;
}

void Syncher::on_uploadFileFinished(const Result<UploadedFile> &result)
{
    SyncAction *action = actionOfReply(result.errorCode());
    if (!action)
        return;
    bool ok = false;
    if (result.isSuccess()) {
        const QList<RemoteObjectRecord> &records = result.value().stored.objects;
        const RemoteObjectRecord first = records.isEmpty() ? RemoteObjectRecord() : records.first();
        qInfo("Syncher::on_uploadFileFinished: file upload ok.");
        qDebug("Syncher::on_uploadFileFinished: file upload ok. size: %lld checksum: '%s' file: '%s'",
               static_cast<long long>(first.size), qUtf8Printable(first.checksum), escaped(first.path).constData());
        ok = acceptUploadReply(action, result.value());
    } else {
        qWarning("Syncher::on_uploadFileFinished: Error: %s", message(result.message()).constData());
        SyncAction::ActionStatus status = SyncAction::ERR_FILE_UPLOAD;
        switch (result.errorCode()) {
        case ERR_STORAGE_QUOTA:
            status = SyncAction::ERR_QUOTA_EXCEEDED;
            break;
        case ERR_MODULE_NOT_AVAILABLE:
            status = SyncAction::ERR_NO_MODULE;
            break;
        case ERR_DESTINATION_NOT_FOUND:
            status = SyncAction::ERR_DEST_NOT_FOUND;
            break;
        case ERR_FILE_UNREADABLE:
            status = SyncAction::ERR_FILE_NOT_READABLE;
            break;
        default:
            break;
        }
        action->setResult(status, QStringLiteral("Failed to upload file"), action->remoteFilePath());
    }
    completeAction(action, ok, QStringLiteral("Uploading ..."), false);
}

void Syncher::on_remoteCreateDirFinished(const Result<FilesafeObjectsTO> &result)
{
    qInfo("Syncher::on_remoteCreateDirFinished: %s", result.isSuccess() ? "ok" : "error");
    SyncAction *action = actionOfReply(result.errorCode());
    if (!action)
        return;
    const QList<RemoteObjectRecord> &records = result.value().objects;
    // A reply without the folder's record gives no id to file its contents under.
    const bool ok = result.isSuccess() && !records.isEmpty();
    if (ok) {
        qInfo("Syncher::on_remoteCreateDirFinished: create folder ok");
        qDebug("Syncher::on_remoteCreateDirFinished: '%s'", escaped(records.first().path).constData());
        action->objectId = records.first().objectId;
        action->setResult(SyncAction::STATUS_OK, QString(), QString());
        ++m_progress.remoteFoldersCreated;
    } else {
        const QString text = result.isSuccess() ? QStringLiteral("no folder record in the reply") : result.message();
        qWarning("Syncher::on_remoteCreateDirFinished: create dir error: %s", message(text).constData());
        action->setResult(SyncAction::ERR_REMOTE_DIR_CREATE, QStringLiteral("Unable to create folder"),
                          action->remoteFilePath());
    }
    completeAction(action, ok, QStringLiteral("Create remote folders ..."), true);
}

void Syncher::on_remoteDeleteDirFinished(const EmptyResult &result)
{
    qInfo("Syncher::on_remoteDeleteDirFinished: %s", result.isSuccess() ? "ok" : "error");
    SyncAction *action = actionOfReply(result.errorCode());
    if (!action)
        return;
    if (result.isSuccess()) {
        qInfo("Syncher::on_remoteDeleteDirFinished: delete folder ok.");
        action->setResult(SyncAction::STATUS_OK, QString(), QString());
        ++m_progress.remoteFoldersDeleted;
    } else {
        qWarning("Syncher::on_remoteDeleteDirFinished: folder delete error: %s", message(result.message()).constData());
        action->setResult(SyncAction::ERR_REMOTE_DIR_DELETE, QStringLiteral("Unable to delete remote folder"),
                          action->remoteFilePath());
    }
    completeAction(action, result.isSuccess(), QStringLiteral("Delete remote folders ..."), true);
}

void Syncher::on_downloadFileProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    SyncAction *action = currentAction();
    if (!action)
        return;
    if (bytesTotal > largeDownload &&
        (bytesReceived - m_progress.bytesDone > progressLogStep || bytesReceived == bytesTotal))
        qDebug() << "Syncher::on_downloadFileProgress: received:" << bytesReceived << "total:" << bytesTotal;
    m_progress.bytesDone = bytesReceived;
    m_progress.bytesTotal = bytesTotal;
    emitProgress(true, ProgressInfo::Activity_ProcessSyncActions_Progress, QStringLiteral("Downloading ..."), action);
}

void Syncher::on_uploadFileProgress(qlonglong bytesSent, qlonglong bytesTotal)
{
    if (bytesSent == 0 && bytesTotal == 0)
        return;
    SyncAction *action = currentAction();
    if (!action)
        return;
    m_progress.bytesDone = bytesSent;
    m_progress.bytesTotal = bytesTotal;
    emitProgress(true, ProgressInfo::Activity_ProcessSyncActions_Progress, QStringLiteral("Uploading ..."), action);
}

void Syncher::on_moveRenameFileFinished(const EmptyResult &result)
{
    completeMove(result, false);
}

void Syncher::on_moveRenameDirFinished(const EmptyResult &result)
{
    completeMove(result, true);
}

void Syncher::completeMove(const EmptyResult &result, bool folder)
{
    SyncAction *action = currentAction();
    if (!action)
        return;
    if (result.isSuccess()) {
        qInfo(folder ? "Syncher::on_moveRenameFolderFinished: folder move ok."
                     : "Syncher::on_moveRenameFileFinished: file move ok.");
        action->setResult(SyncAction::STATUS_OK, QString(), QString());
        ++(folder ? m_progress.remoteFoldersMoved : m_progress.remoteFilesMoved);
    } else {
        qWarning() << (folder ? "Syncher::on_moveRenameFolderFinished: folder move error:"
                              : "Syncher::on_moveRenameFileFinished: file move error:")
                   << result.message();
        const bool exists = result.errorCode() == ERR_SERVER_CODE_10909;
        if (folder)
            action->setResult(exists ? SyncAction::ERR_DIR_ALREADY_EXISTS : SyncAction::ERR_MOVE_RENAME_DIR,
                              exists ? QStringLiteral("The directory already exists")
                                     : QStringLiteral("Unable to move folder"),
                              action->remoteFilePath());
        else
            action->setResult(exists ? SyncAction::ERR_FILE_ALREADY_EXISTS : SyncAction::ERR_MOVE_RENAME_FILE,
                              exists ? QStringLiteral("The file already exists")
                                     : QStringLiteral("Unable to move file"),
                              action->remoteFilePath());
    }
    completeAction(action, result.isSuccess(),
                   folder ? QStringLiteral("Move remote folders ...") : QStringLiteral("Move remote files ..."), true);
}

void Syncher::finishSync()
{
    m_runEnded = true;
    const QString lastEvent = m_progress.failedCount != 0 ? QString() : _filesafe.lastMod;
    if (m_settingsDao)
        m_settingsDao->setSynced(m_setting.id(), lastEvent);
    if (m_historyDao)
        m_historyDao->finishSync(m_history.id());
    // The run's last records, its synced event and its end go to the disk together.
    m_records.commit();
    forgetStoredRows();
    QPointer<Syncher> guard(this);
    for (const SyncAction *action : std::as_const(m_executionQueue)) {
        if (action->status == SyncAction::ERR_QUOTA_EXCEEDED) {
            emit quotaExceeded(*action);
            break;
        }
    }
    if (!guard)
        return;
    emit syncExecutedAll(m_progress.maxProgressValue, m_progress.currentProgressValue, m_progress.failedCount,
                         m_executionQueue, m_setting.localSize());
}

void Syncher::canceledSync()
{
    // A stop may be found by the slot and by the walk it interrupted: the run ends once.
    if (m_runEnded)
        return;
    m_runEnded = true;
    if (m_replyInWalk == ReplyInWalk::Awaited)
        m_replyInWalk = ReplyInWalk::RunEnded;
    if (m_settingsDao)
        m_settingsDao->setSynced(m_setting.id(), QString());
    if (m_historyDao)
        m_historyDao->stopSync(m_history.id());
    m_records.commit();
    forgetStoredRows();
    qInfo("Syncher::canceledSync: destroy %p", static_cast<void *>(this));
    deleteLater();
}
