/*
 * Turns the outcome of a sync action into stored records: the table of file objects, which holds
 * what is known of each synchronised path, and the history of the current run. Control enters
 * through updateSyncState, passes to recordAction, which changes the table according to the
 * action's type and status, and ends in recordHistory. Only then is m_records told that a record
 * was made and whether it must not wait. The action has to carry its final status on entry, except
 * for the types that also accept STATUS_TODO. An unexpected status is logged and normally leaves
 * the table alone, but the history step still follows.
 */
#include "Syncher.h"

#include "FileObjectDao.h"
#include "FileStamp.h"
#include "StringUtil.h"
#include "SyncHistoryDao.h"
#include "SyncHistoryStep.h"

namespace {

// The result is a temporary, so a pointer from constData() holds only until the end of the full
// expression. Use it inside the logging call itself, or keep the array in a variable as recordMove
// does.
QByteArray text(const QString &value)
{
    return value.toUtf8();
}

} // namespace

SyncHistoryStep Syncher::historyStepOf(const SyncAction &action)
{
    SyncHistoryStep step;
    step.localFilePath = action.localFilePath();
    // With the safe name "Work" and the remote path "/a/b.txt" this gives "Work: /a/b.txt".
    step.displayPath = action.safeName + QStringLiteral(": ") + action.remoteFilePath();
    step.relativePath = action.relativePath();
    step.safeName = action.safeName;
    step.actionTypeText = action.actionTypeText(true);
    step.statusText = action.statusText(true);
    step.kind = action.type == FsObject::typeDir ? QStringLiteral("d") : QStringLiteral("f");
    step.type = action.actionType;
    step.status = action.status;
    // Carries the row id the action has so far; recordHistory relies on it when it updates an
    // existing row.
    step.historyRowId = action.shoid;
    return step;
}

// Only logs: the action keeps its status and the caller goes on. The warning leaves the path out,
// and the debug line adds it in escaped form.
void Syncher::logMismatch(const SyncAction &action, const char *expected) const
{
    const QString line = QStringLiteral("Syncher::updateSyncState: %1; shoid:%2 action:%3 status:%4")
                             .arg(QString::fromLatin1(expected))
                             .arg(action.shoid)
                             .arg(action.actionTypeText(true), action.statusText(true));
    qWarning("%s", text(line).constData());
    qDebug("%s path: '%s'", text(line).constData(),
           text(StringUtil::escapeNonPrintable(action.relativePath())).constData());
}

// An item directly below the synchronised root has an empty dirPath and gets the root folder's id.
// For any other the id is read from the table, so a folder must be recorded before the items
// inside it.
QString Syncher::parentIdOf(const SyncAction &action) const
{
    if (action.dirPath.isEmpty())
        return m_setting.rootFolderId();
    return m_fileObjectDao->loadObject(action.dirPath, m_setting).objectId();
}

void Syncher::storeRow(const SyncAction &action, const QString &parentId)
{
    m_fileObjectDao->store(action.toFsObject(), parentId, m_setting);
}

// The new row is built from the action alone and nothing is copied here from the old one, so the
// action must already hold every value the row should keep.
void Syncher::replaceRow(const SyncAction &action)
{
    const QString parentId = parentIdOf(action);
    // The table has no uniqueness on the path: any old row goes first, also one the local scan did
    // not see (a file deleted locally and then downloaded again), or the path would get two.
    m_fileObjectDao->remove(action.relativePath(), m_setting);
    storeRow(action, parentId);
}

void Syncher::recordUnfinishedUpload(const SyncAction &action)
{
    // The server's side as it kept the upload, and a local side that counts as changed since: a
    // second before the file's own time, so that the next run uploads the file over the server's
    // copy, whatever its size and content, instead of taking that copy for another device's.
    SyncAction unfinished(action);
    // The changes go into a copy, so the caller's action still reaches the history with its real
    // local values.
    unfinished.localSize = action.remoteSize;
    unfinished.localChecksum = action.remoteChecksum;
    const FileStamp file = FileStamp::of(action.localFileOnDisk());
    // The file's present time on disk comes first, then the time held by the action, and the
    // current time if neither is there.
    const qint64 fileTime = file.exists                   ? file.mtimeMsecs()
                            : action.localMtime.isValid() ? action.localMtime.toMSecsSinceEpoch()
                                                          : QDateTime::currentMSecsSinceEpoch();
    // A file time of 1700000005000 ms is stored as 1700000004000, which no longer matches the file
    // on disk.
    unfinished.localMtime = QDateTime::fromMSecsSinceEpoch(fileTime - 1000, Qt::UTC);
    qInfo("Syncher::updateSyncState: the server keeps an unfinished upload");
    qDebug("Syncher::updateSyncState: the server keeps an unfinished upload: '%s'",
           text(StringUtil::escapeNonPrintable(action.relativePath())).constData());
    replaceRow(unfinished);
}

// The local scan should show opposite things in the two directions. When the server follows a
// local move, the item is already at its new path; when the local side follows the server, the
// scan still has it at the old one. A mismatch is logged, but the row is moved all the same.
void Syncher::recordMove(SyncAction &action, bool remoteMove)
{
    const bool atNewPlace = m_localState.object(action.relativePath()).hasPath();
    const bool atOldPlace = m_localState.object(action.oldRelativePath()).hasPath();
    const QByteArray type = text(action.actionTypeText(true));
    if (remoteMove) {
        if (!atNewPlace) {
            logMismatch(action, "file/folder moved does not exist");
        } else if (!action.remoteMtime.isValid()) {
            // The server listing is asked for the old path, because that is where the item stood
            // before this move.
            const FsObject old = m_remoteState.object(action.oldRelativePath());
            if (old.hasPath() && old.remoteMtime().isValid())
                action.remoteMtime = old.remoteMtime();
            else
                logMismatch(action, "could not get remoteMtime from remote");
        }
        if (atOldPlace)
            logMismatch(action, "old file/folder moved still exists");
    } else {
        if (atNewPlace) {
            qWarning("Syncher::updateSyncState: action:%s unexpected object at new path", type.constData());
            qDebug("Syncher::updateSyncState: action:%s unexpected object at new path: '%s'", type.constData(),
                   text(StringUtil::escapeNonPrintable(action.relativePath())).constData());
        }
        if (!atOldPlace) {
            qWarning("Syncher::updateSyncState: action:%s missing object at old path", type.constData());
            qDebug("Syncher::updateSyncState: action:%s missing object at old path: '%s'", type.constData(),
                   text(StringUtil::escapeNonPrintable(action.oldRelativePath())).constData());
        }
    }
    // For a move from a/x.txt to b/x.txt the parent id is that of b, so b needs its row before
    // this call.
    m_fileObjectDao->move(action.objectId, action.oldObjectId, action.oldRelativePath(), action.relativePath(),
                          parentIdOf(action), m_setting);
}

void Syncher::recordHistory(SyncAction &action)
{
    // Without a defined status no history is written, though a table change already made by
    // recordAction stays.
    if (action.status == SyncAction::STATUS_UNDEFINED) {
        const QString line = QStringLiteral("Syncher::updateSyncState: unexpected STATUS_UNDEFINED; shoid:%1 action:%2 "
                                            "status:%3")
                                 .arg(action.shoid)
                                 .arg(action.actionTypeText(true), action.statusText(true));
        qDebug("%s", text(line).constData());
        qWarning("%s path: '%s'", text(line).constData(),
                 text(StringUtil::escapeNonPrintable(action.relativePath())).constData());
        return;
    }
    if (action.shoid > 0) {
        if (!m_historyDao->updateSyncHistoryObject(historyStepOf(action), m_history.id()))
            qWarning("Syncher::updateSyncState: failed to update sync history object: shoid:%lld histid:%lld",
                     static_cast<long long>(action.shoid), static_cast<long long>(m_history.id()));
        return;
    }
    // The new id is kept in the action. If it is 42, a second call for the same action updates row
    // 42 instead of adding another.
    action.shoid = m_historyDao->storeSyncHistoryObject(historyStepOf(action), m_history.id());
}

namespace {

// Types that change the local tree. Their record is committed at once: were it lost, a next run that
// need not list the server (nothing changed there) would take the change for one of the user's.
bool changesLocalSide(SyncAction::ActionType type)
{
    switch (type) {
    case SyncAction::CreateLocalDir:
    case SyncAction::DownloadFile:
    case SyncAction::BackupDownloadFile:
    case SyncAction::UpdateLocalFile:
    case SyncAction::DeleteLocalFile:
    case SyncAction::DeleteLocalDir:
    case SyncAction::MoveRenameLocalFile:
    case SyncAction::MoveRenameLocalDir:
        return true;
    // A new action type that writes to the local tree has to be listed above, or its record is not
    // marked as urgent.
    default:
        return false;
    }
}

} // namespace

// A null action is ignored. Urgency depends on the type and not on success, so a failed download
// is marked as urgent too.
void Syncher::updateSyncState(SyncAction *action)
{
    if (!action)
        return;
    recordAction(action);
    // The record of an unfinished upload is what keeps the next run from taking the server's copy
    // for another device's: it goes to the disk at once as well.
    m_records.recorded(changesLocalSide(action->actionType) || action->uploadLeftOnServer);
}

void Syncher::recordAction(SyncAction *action)
{
    const SyncAction::ActionStatus status = action->status;
    const bool ok = status == SyncAction::STATUS_OK;
    switch (action->actionType) {
    case SyncAction::ActionUndefined:
    case SyncAction::NoAction:
    case SyncAction::Resolve:
        // These types change nothing, so they leave no trace unless they carry an error, which
        // then goes to the history only.
        if (!action->isError())
            return;
        break;
    case SyncAction::UpdateSyncState:
        // Recording is the whole work of this type, so it arrives as STATUS_TODO and is completed
        // here.
        if (status != SyncAction::STATUS_TODO) {
            logMismatch(*action, "expected STATUS_TODO");
            break;
        }
        {
            const bool scanned = m_localState.object(action->relativePath()).hasPath();
            replaceRow(*action);
            if (scanned) {
                // If a folder was last known under id A and now has id B, rows that name A as
                // their parent must be switched to B, or its children would point to an id no
                // longer in use.
                const FsObject last = m_lastState.object(action->relativePath());
                if (last.hasPath() && last.isDir() && last.objectId() != action->objectId)
                    m_fileObjectDao->updateParentId(action->objectId, last.objectId(), m_setting);
            }
            // Set before recordHistory runs, so that the history shows the finished state and not
            // STATUS_TODO.
            action->setResult(SyncAction::STATUS_OK, QString(), QString());
        }
        break;
    case SyncAction::RemoveSyncState:
    case SyncAction::DeleteLocalFile:
    case SyncAction::DeleteRemoteFile:
    case SyncAction::DeleteLocalDir:
    case SyncAction::DeleteRemoteDir:
        // Any other status, such as a failed delete, keeps the row, so the item stays known to the
        // table.
        if (ok || status == SyncAction::STATUS_TODO)
            m_fileObjectDao->remove(action->relativePath(), m_setting);
        else
            logMismatch(*action, "expected STATUS_OK");
        break;
    case SyncAction::CreateLocalDir:
    case SyncAction::CreateRemoteDir:
    case SyncAction::DownloadFile:
    case SyncAction::UploadFile:
    case SyncAction::UpdateRemoteFile:
        // After a failure the previous row stays as it was, unless the server kept part of an
        // upload.
        if (!ok) {
            logMismatch(*action, "expected STATUS_OK");
            if (action->uploadLeftOnServer && action->isError())
                recordUnfinishedUpload(*action);
            break;
        }
        replaceRow(*action);
        // Folders and files created below a new remote folder later in the run need its id.
        if (action->actionType == SyncAction::CreateRemoteDir && m_localState.contains(action->relativePath())) {
            const bool updated =
                m_localState.updateObjectId(action->relativePath(), parentIdOf(*action), action->objectId);
            const char *answer = updated ? "yes" : "no";
            qInfo("Syncher::updateSyncState: update object id - folder id successful: %s", answer);
            qDebug("Syncher::updateSyncState: update object id - folder id: %s for path: %s successful: %s",
                   text(action->objectId).constData(),
                   text(StringUtil::escapeNonPrintable(action->relativePath())).constData(), answer);
        }
        break;
    case SyncAction::UpdateLocalFile:
        break;
    case SyncAction::BackupDownloadFile:
        // A conflict that went well ends with this warning status, so even STATUS_OK counts as a
        // mismatch here.
        if (status == SyncAction::WARN_AUTO_RESOLVED)
            replaceRow(*action);
        else
            logMismatch(*action, "expected WARN_AUTO_RESOLVED");
        break;
    case SyncAction::MoveRenameRemoteDir:
    case SyncAction::MoveRenameRemoteFile:
        if (ok)
            recordMove(*action, true);
        else
            logMismatch(*action, "expected STATUS_OK");
        break;
    case SyncAction::MoveRenameLocalDir:
    case SyncAction::MoveRenameLocalFile:
        if (ok)
            recordMove(*action, false);
        else
            logMismatch(*action, "expected STATUS_OK");
        break;
    }
    // Reached by each case that breaks out of the switch, mismatches included, so failed actions
    // appear in the history too.
    recordHistory(*action);
}
