// The execution of one analysed setting: the walk over the queue with its skip rules, access
// checks and the postbox rule.
#include "Syncher.h"

#include <QFileInfo>
#include <QPointer>

#include "ClientConfig.h"
#include "ExcludePatterns.h"
#include "StringUtil.h"
#include "SynchronizedFile.h"

namespace {

// Returned by value: constData() may go straight into a log call, because the temporary lives
// until the end of that statement, but the pointer must not be kept longer.
QByteArray escaped(const QString &text)
{
    return StringUtil::escapeNonPrintable(text).toUtf8();
}

QByteArray enumText(const SyncAction &action)
{
    return action.actionTypeText(true).toUtf8();
}

QByteArray statusText(const SyncAction &action)
{
    return action.statusText(true).toUtf8();
}

// Types whose state the analysis already recorded, or that need no work of their own.
bool isBookkeeping(SyncAction::ActionType type)
{
    return type == SyncAction::NoAction || type == SyncAction::UpdateSyncState || type == SyncAction::RemoveSyncState;
}

// Folder creations and remote moves do not count here; the result only chooses between the texts
// "Upload skipped" and "Download skipped".
bool isUpload(SyncAction::ActionType type)
{
    return type == SyncAction::UploadFile || type == SyncAction::UpdateRemoteFile;
}

// Test 1 of the skip tests fired on this action (its reason carries the text).
const QString excludeText = QStringLiteral("(X) skip (exclude)");
// refuseSkipped searches the reason for this text and the one above to learn which test fired, so
// neither may contain the other.
const QString nameSizeText = QStringLiteral("(X) skip (name size)");

} // namespace

// Copies the actions into the execution queue and starts the walk. True means that the run was
// started or had nothing to do, not that it is complete: the walk may have returned to wait for a
// server reply, and the end is reported by syncExecutedAll. False means that the run broke off
// while its start was being announced.
bool Syncher::syncExecute(QList<SyncAction> actions)
{
    const int open = SynchronizedFile::countNotOkActions(actions);
    const int problems = SynchronizedFile::countErrorActions(actions) + SynchronizedFile::countWarningActions(actions);
    qInfo("Syncher::syncExecute: actions:%lld todo:%d errors:%d", static_cast<long long>(actions.size()), open,
          problems);
    m_progress.clear();
    m_progress.countActions(actions);
    if (!emitProgressAndProcessEvents(true, ProgressInfo::Activity_ProcessSyncActions_Started,
                                      QStringLiteral("Synchronizing ..."), nullptr))
        return false;
    releaseExecutionQueue();
    // Both ways of ending a run set this flag, so it has to be cleared before the walk or the
    // early finishSync below.
    m_runEnded = false;
    // Built once here, so the whole walk tests its paths against the same patterns.
    m_exclusions = ExclusionMatcher(excludePatterns);
    // A list with nothing to do but with warnings or errors still goes through the walk, so that
    // they are recorded and reported.
    if (open <= 0 && problems <= 0) {
        qInfo("Syncher::syncExecute: no actions to do or errors to report");
        m_progress.countQueue(m_executionQueue, m_currentAction);
        emitProgress(true, ProgressInfo::Activity_ProcessSyncActions_Finished, QStringLiteral("Up to date."), nullptr);
        finishSync();
        return true;
    }
    for (const SyncAction &action : std::as_const(actions)) {
        if (action.actionType == SyncAction::NoAction && !action.isWarning() && !action.isError())
            continue;
        if (!m_queueOwner)
            m_queueOwner = new ExecutionQueueOwner;
        // The queue holds pointers to copies of its own, which outlive the list passed in. The
        // walk and the reply slots work on the same object, also when the reply comes long after
        // this method has returned.
        m_executionQueue.append(new SyncAction(action));
    }
    qInfo("Syncher::syncExecute: sync actions to process or errors to report: %lld",
          static_cast<long long>(m_executionQueue.size()));
    for (int i = 0; i < m_executionQueue.size(); ++i)
        qDebug("Syncher::syncExecute: sa[%d]: '%s'", i, escaped(m_executionQueue.at(i)->name).constData());
    // m_nextAction is the entry to take next, m_currentAction the one in work; -1 makes
    // currentAction() return null until the walk has taken its first entry.
    m_nextAction = 0;
    m_currentAction = -1;
    // Opened before the first action is recorded; finishSync or canceledSync makes the last
    // commit.
    m_records.begin();
    executeNextAction();
    return true;
}

// Works through the queue until it is used up, the run ends or a remote action has to wait for its
// reply. In the last case the method returns, and the reply slot calls it again through
// completeAction and continueWalk. A reply that arrives while this loop is processing events only
// sets m_replyInWalk, and the loop goes on by itself. Quick replies therefore do not nest one walk
// in another.
void Syncher::executeNextAction()
{
    qInfo("Syncher::executeNextAction: loop over %lld actions", static_cast<long long>(m_executionQueue.size()));
    while (true) {
        // Asked before the stop request: if the stop comes when the last entry is already done,
        // the walk goes to finishExecution instead of canceling here.
        if (m_nextAction >= m_executionQueue.size()) {
            finishExecution();
            return;
        }
        if (m_stopRequested) {
            canceledSync();
            return;
        }
        // The position moves on before the action is executed, so a walk resumed by the reply
        // starts at the following entry, while currentAction() still finds this one.
        m_currentAction = m_nextAction++;
        SyncAction *action = m_executionQueue.at(m_currentAction);
        // Records do not wait long for their commit, also not behind a long transfer.
        m_records.commitIfOld();

        // An entry with a warning or error takes the full path even if its type needs no work,
        // since only there is it recorded and reported by syncExecutedOne.
        const bool troubled = action->isWarning() || action->isError();
        if (!troubled && (isBookkeeping(action->actionType) || action->executed || action->requested)) {
            action->setResult(SyncAction::STATUS_OK, QString(), QString());
            continue;
        }

        m_progress.currentName = action->name;
        m_progress.currentDir = action->dirPath;
        m_progress.actionTypeText = action->actionTypeText(false);
        m_progress.currentActionType = action->actionType;
        m_progress.countQueue(m_executionQueue, m_currentAction);
        // Processing events can end the run and even delete this object. After false the walk
        // leaves at once and touches no member.
        if (!emitProgressAndProcessEvents(true, ProgressInfo::Activity_ProcessSyncActions_Progress,
                                          QStringLiteral("1 Synchronizing files and folders ..."), action))
            return;
        if (!safelyProcessEvents())
            return;
        if (m_stopRequested) {
            canceledSync();
            return;
        }
        if (!isBookkeeping(action->actionType)) {
            qInfo("Syncher::executeNextAction: %s", enumText(*action).constData());
            qDebug("Syncher::executeNextAction: %s path='%s' name='%s'", enumText(*action).constData(),
                   escaped(action->dirPath).constData(), escaped(action->name).constData());
        }

        const bool remote = action->isRemoteAction();
        // Set before the request goes out, so that a reply handled while this walk is still on the
        // stack finds Awaited and does not start a second walk.
        if (remote)
            m_replyInWalk = ReplyInWalk::Awaited;
        // Tests that settle the result themselves return false and keep executeByType from
        // running. An exclusion or a bad name size only sets skipped and still goes on to
        // executeByType, which picks the status and text that fit the type.
        bool proceed = applySkipTests(action);
        if (proceed)
            proceed = executeByType(action);
        if (!proceed) {
            qWarning("Syncher::executeNextAction: Exec failed: action:%s status:%s msg:'%s'",
                     enumText(*action).constData(), statusText(*action).constData(),
                     escaped(action->execErrMsg).constData());
            qDebug("Syncher::executeNextAction: Exec failed: action:%s status:%s path:'%s' msg:'%s' details: '%s'",
                   enumText(*action).constData(), statusText(*action).constData(),
                   escaped(action->relativePath()).constData(), escaped(action->execErrMsg).constData(),
                   escaped(action->execErrDetails).constData());
        }
        // Nothing was sent, so no reply will come. The action is finished at the end of this loop
        // pass instead of in a slot.
        if (!proceed)
            m_replyInWalk = ReplyInWalk::None;

        if (!safelyProcessEvents())
            return;
        // The reply may have arrived meanwhile; its slot recorded the action or ended the run.
        const ReplyInWalk reply = m_replyInWalk;
        // Read and reset in one go. A reply that comes after this point finds None, and
        // continueWalk then starts the walk anew.
        m_replyInWalk = ReplyInWalk::None;
        // The run was ended by the slot, which also did the final bookkeeping. This test comes
        // before the stop test, so nothing more is done for the run.
        if (reply == ReplyInWalk::RunEnded)
            return;
        // completeAction has already recorded the action and sent its signals; going on to the end
        // of the loop would do both twice.
        if (reply == ReplyInWalk::Completed)
            continue;
        if (m_stopRequested) {
            canceledSync();
            return;
        }

        QString tailText;
        if (remote) {
            if (proceed) {
                qInfo("Syncher::executeNextAction: Pending remote exec: action:%s status:%s",
                      enumText(*action).constData(), statusText(*action).constData());
                qDebug("Syncher::executeNextAction: Pending remote exec: action:%s status:%s path:'%s'",
                       enumText(*action).constData(), statusText(*action).constData(),
                       escaped(action->relativePath()).constData());
                // The request is on its way and the walk pauses here. The next action starts only
                // after this reply, so a folder created on the server has its id before the
                // entries behind it are executed.
                return;
            }
            qWarning("Syncher::executeNextAction: Exec remote failed: action:%s status:%s msg:'%s'",
                     enumText(*action).constData(), statusText(*action).constData(),
                     escaped(action->execErrMsg).constData());
            qDebug("Syncher::executeNextAction: Exec remote failed: action:%s status:%s path:'%s' msg:'%s' "
                   "details: '%s'",
                   enumText(*action).constData(), statusText(*action).constData(),
                   escaped(action->relativePath()).constData(), escaped(action->execErrMsg).constData(),
                   escaped(action->execErrDetails).constData());
            tailText = QStringLiteral("2 Synchronizing files and folders ...");
        } else {
            if (proceed) {
                qInfo("Syncher::executeNextAction: Exec local: action:%s status:%s", enumText(*action).constData(),
                      statusText(*action).constData());
                qDebug("Syncher::executeNextAction: Exec local: action:%s status:%s path:'%s'",
                       enumText(*action).constData(), statusText(*action).constData(),
                       escaped(action->relativePath()).constData());
            } else {
                qWarning("Syncher::executeNextAction: Exec local failed: action:%s status:%s msg:'%s'",
                         enumText(*action).constData(), statusText(*action).constData(),
                         escaped(action->execErrMsg).constData());
                qDebug("Syncher::executeNextAction: Exec local failed: action:%s status:%s path:'%s' msg:'%s' "
                       "details: '%s'",
                       enumText(*action).constData(), statusText(*action).constData(),
                       escaped(action->relativePath()).constData(), escaped(action->execErrMsg).constData(),
                       escaped(action->execErrDetails).constData());
            }
            tailText = QStringLiteral("3 Synchronizing files and folders ...");
        }

        // Reached by local actions and by remote ones refused before a request was sent. The steps
        // match those of completeAction, in the same order: record, count, progress, then
        // syncExecutedOne.
        updateSyncState(action);
        m_progress.countQueue(m_executionQueue, m_currentAction);
        if (!emitProgressAndProcessEvents(true, ProgressInfo::Activity_ProcessSyncActions_Progress, tailText, action))
            return;
        // A receiver of the signal may delete this object or end the run. The guard is asked
        // first, because m_runEnded can be read only while the object exists.
        QPointer<Syncher> guard(this);
        emit syncExecutedOne(action->isDone(), action->execErrMsg, *action);
        if (!guard || m_runEnded)
            return;
    }
}

// Announces the end of the walk before finishSync closes the run. If the run breaks off during
// that announcement, finishSync is not called.
void Syncher::finishExecution()
{
    qInfo("Syncher::executeNextAction: no more actions to execute");
    m_progress.countQueue(m_executionQueue, m_currentAction);
    if (!emitProgressAndProcessEvents(true, ProgressInfo::Activity_ProcessSyncActions_Finished,
                                      QStringLiteral("4 Synchronizing files and folders ..."), nullptr))
        return;
    finishSync();
}

// Returns false if the action must not be executed. The tests do not exclude one another: several
// can fire on one action, each adding its text to the reason, and a later setResult replaces an
// earlier one.
bool Syncher::applySkipTests(SyncAction *action)
{
    bool proceed = true;
    const auto fire = [action](const QString &text) {
        action->appendMessage(text);
        qInfo("Syncher::executeNextAction: %s", escaped(action->reason).constData());
        qDebug("Syncher::executeNextAction: %s: '%s'", escaped(action->reason).constData(),
               escaped(action->relativePath()).constData());
    };
    if (!m_exclusions.isPathValid(action->relativePath())) {
        fire(excludeText);
        // The walk still proceeds here; refuseSkipped turns the mark into a result once the type
        // is known.
        action->skipped = true;
    }
    if (!SynchronizedFile::isNameSizeValid(action->name, action->type)) {
        fire(nameSizeText);
        action->skipped = true;
    }
    if (action->status == SyncAction::WARN_FILE_TOO_BIG || action->status == SyncAction::WARN_FILE_EMPTY) {
        fire(QStringLiteral("(S) skip (file size)"));
        // The status stays as it was; only the message is added, worded by the direction of the
        // transfer.
        action->setResult(action->status,
                          isUpload(action->actionType) ? QStringLiteral("Upload skipped")
                                                       : QStringLiteral("Download skipped"),
                          QString());
        action->skipped = true;
        proceed = false;
    }
    if (action->status == SyncAction::ERR_PARENT_DIR_MISSING) {
        const QString text = QStringLiteral("Upload to a folder removed on the remote side");
        fire(text);
        action->setResult(SyncAction::ERR_PARENT_DIR_MISSING, text, QString());
        action->skipped = true;
        proceed = false;
    }
    // The result was already set by checkSafeQuota and is left alone. finishSync later looks for
    // this status and emits quotaExceeded for the first such action.
    if (action->status == SyncAction::ERR_QUOTA_EXCEEDED) {
        fire(QStringLiteral("Quota exceeded"));
        action->skipped = true;
        proceed = false;
    }
    // Comes before executeByType, so an excluded file bound for a postbox ends with the postbox
    // warning, not with the one for excluded names.
    if (proceed && isPostboxUpload(action)) {
        qInfo("Syncher::executeNextAction: %s", escaped(action->reason).constData());
        qDebug("Syncher::executeNextAction: %s: '%s'", escaped(action->reason).constData(),
               escaped(action->relativePath()).constData());
        proceed = false;
    }
    return proceed;
}

// True means refused, with the result set. If both texts are in the reason, the exclusion wins.
// The caller passes nameStatus because a name that fails the size test has one status for files
// and another for folders; a skipped action with neither text becomes WARN_SKIPPED.
bool Syncher::refuseSkipped(SyncAction *action, const QString &skipText, SyncAction::ActionStatus nameStatus)
{
    if (!action->skipped)
        return false;
    SyncAction::ActionStatus status = SyncAction::WARN_SKIPPED;
    if (action->reason.contains(excludeText))
        status = SyncAction::WARN_EXCLUDED_BY_NAME;
    else if (action->reason.contains(nameSizeText))
        status = nameStatus;
    action->setResult(status, skipText, QString());
    return true;
}

// True means refused. The safe's access string holds one letter for each right, and an empty
// string therefore refuses whatever is asked for here.
bool Syncher::refuseWithoutAccess(SyncAction *action, const QString &letter, SyncAction::ActionStatus status,
                                  const QString &text)
{
    if (_filesafe.access.contains(letter))
        return false;
    action->setResult(status, text, QString());
    return true;
}

// Carries out a local action at once or sends the request for a remote one. False means refused or
// failed. For a request, true says only that the reply is awaited; the slot for that reply sets
// the final result and raises the counter, whereas local successes are counted right here.
bool Syncher::executeByType(SyncAction *action)
{
    const QString downloadSkipped = QStringLiteral("Download skipped");
    const QString uploadSkipped = QStringLiteral("Upload skipped");
    switch (action->actionType) {
    case SyncAction::ActionUndefined:
        qInfo("Syncher::executeNextAction: action is 'ActionUndefined': set to executed");
        action->setResult(SyncAction::STATUS_OK, QString(), QString());
        return true;
    // Comes this far only with a warning or error. That status is kept and its description becomes
    // the message that is reported.
    case SyncAction::NoAction:
        qInfo("Syncher::executeNextAction: action is 'NoAction' (failed:%s); set to executed",
              action->isError() ? "yes" : "no");
        action->setResult(action->status, action->statusDescription(), QString());
        return true;
    // The two sync state types arrive here only with a warning or error, which stays in place for
    // the walk to record.
    case SyncAction::UpdateSyncState:
    case SyncAction::RemoveSyncState:
    case SyncAction::Resolve:
    case SyncAction::UpdateLocalFile:
        return true;
    case SyncAction::DownloadFile:
    case SyncAction::BackupDownloadFile:
        if (refuseSkipped(action, downloadSkipped, SyncAction::WARN_FILE_NAME_TOO_LONG) ||
            refuseWithoutAccess(action, QStringLiteral("r"), SyncAction::ERR_FILE_DOWNLOAD_DENIED,
                                QStringLiteral("Download denied")))
            return false;
        // A conflict is downloaded first under a passing name: the user's file gives way only to a
        // complete server version.
        return requestDownloadFile(action);
    case SyncAction::UploadFile:
    case SyncAction::UpdateRemoteFile: {
        // A new file needs the right "c", a new version of an existing one the right "u".
        const QString letter = action->actionType == SyncAction::UploadFile ? QStringLiteral("c") : QStringLiteral("u");
        if (refuseSkipped(action, uploadSkipped, SyncAction::WARN_FILE_NAME_TOO_LONG) ||
            refuseWithoutAccess(action, letter, SyncAction::ERR_FILE_UPLOAD_DENIED, QStringLiteral("Upload denied")))
            return false;
        if (requestUploadFile(action))
            return true;
        action->setResult(SyncAction::ERR_FILE_NOT_READABLE, QStringLiteral("File not readable"), QString());
        return false;
    }
    case SyncAction::DeleteLocalFile: {
        if (refuseSkipped(action, QStringLiteral("Delete file skipped"), SyncAction::WARN_FILE_NAME_TOO_LONG))
            return false;
        const QFileInfo file(action->localFileOnDisk());
        // Read before the deletion, because afterwards there is no file left to measure. A file
        // that is already missing counts as 0 bytes.
        const qint64 size = file.exists() ? file.size() : 0;
        if (!action->execDeleteLocalFile())
            return false;
        // Held at zero: if the recorded total is 300 and the file has grown to 500 bytes, the
        // total becomes 0 and not -200.
        m_setting.setLocalSize(std::max<qint64>(m_setting.localSize() - size, 0));
        ++m_progress.localFilesDeleted;
        return true;
    }
    case SyncAction::DeleteRemoteFile:
        if (refuseSkipped(action, QStringLiteral("Delete file skipped"), SyncAction::WARN_FILE_NAME_TOO_LONG) ||
            refuseWithoutAccess(action, QStringLiteral("d"), SyncAction::ERR_REMOTE_FILE_DELETE_DENIED,
                                QStringLiteral("Delete file denied")))
            return false;
        requestRemoteDeleteFile(action, _filesafe.hasTrash);
        return true;
    case SyncAction::CreateLocalDir:
        if (refuseSkipped(action, QStringLiteral("Create folder skipped"), SyncAction::WARN_DIR_NAME_TOO_LONG) ||
            !action->execCreateLocalDir())
            return false;
        ++m_progress.localFoldersCreated;
        return true;
    case SyncAction::CreateRemoteDir:
        if (refuseSkipped(action, QStringLiteral("Create folder skipped"), SyncAction::WARN_DIR_NAME_TOO_LONG) ||
            refuseWithoutAccess(action, QStringLiteral("c"), SyncAction::ERR_REMOTE_DIR_CREATE_DENIED,
                                QStringLiteral("Create folder denied")))
            return false;
        requestCreateRemoteDir(action);
        return true;
    case SyncAction::DeleteLocalDir:
        if (refuseSkipped(action, QStringLiteral("Delete folder skipped"), SyncAction::WARN_DIR_NAME_TOO_LONG) ||
            !action->execDeleteLocalDir())
            return false;
        ++m_progress.localFoldersDeleted;
        return true;
    case SyncAction::DeleteRemoteDir:
        if (refuseSkipped(action, QStringLiteral("Delete folder skipped"), SyncAction::WARN_DIR_NAME_TOO_LONG) ||
            refuseWithoutAccess(action, QStringLiteral("d"), SyncAction::ERR_REMOTE_DIR_DELETE_DENIED,
                                QStringLiteral("Delete folder denied")))
            return false;
        requestRemoteDeleteDir(action, _filesafe.hasTrash);
        return true;
    // A remote move takes the entry from one place and puts it in another, so it needs both "d"
    // and "c". Either refusal gives the same status; the text tells which right is lacking.
    case SyncAction::MoveRenameRemoteFile:
        if (refuseSkipped(action, QStringLiteral("Move file skipped"), SyncAction::WARN_FILE_NAME_TOO_LONG) ||
            refuseWithoutAccess(action, QStringLiteral("d"), SyncAction::ERR_REMOTE_MOVE_DENIED,
                                QStringLiteral("Delete file denied")) ||
            refuseWithoutAccess(action, QStringLiteral("c"), SyncAction::ERR_REMOTE_MOVE_DENIED,
                                QStringLiteral("Create file denied")))
            return false;
        return requestMoveRenameRemoteFile(action);
    case SyncAction::MoveRenameLocalFile:
        if (refuseSkipped(action, QStringLiteral("Move file skipped"), SyncAction::WARN_FILE_NAME_TOO_LONG) ||
            !action->execMoveRenameLocalFile())
            return false;
        ++m_progress.localFilesMoved;
        return true;
    case SyncAction::MoveRenameRemoteDir:
        if (refuseSkipped(action, QStringLiteral("Move folder skipped"), SyncAction::WARN_DIR_NAME_TOO_LONG) ||
            refuseWithoutAccess(action, QStringLiteral("d"), SyncAction::ERR_REMOTE_MOVE_DENIED,
                                QStringLiteral("Delete folder denied")) ||
            refuseWithoutAccess(action, QStringLiteral("c"), SyncAction::ERR_REMOTE_MOVE_DENIED,
                                QStringLiteral("Create folder denied")))
            return false;
        return requestMoveRenameRemoteDir(action);
    case SyncAction::MoveRenameLocalDir:
        if (refuseSkipped(action, QStringLiteral("Move folder skipped"), SyncAction::WARN_DIR_NAME_TOO_LONG) ||
            !action->execMoveRenameLocalDir())
            return false;
        ++m_progress.localFoldersMoved;
        return true;
    }
    // No rule plans another type; it is settled without work.
    return true;
}

// Without a client configuration no safe counts as a postbox, and the postbox rule stops nothing.
bool Syncher::isPostboxSafe() const
{
    const ClientConfig *config = ClientConfig::instance();
    return config && config->isBriselBrand() && m_setting.safeType() == QLatin1String("TEAMSAFE");
}

// Despite the question in its name it changes the action: on true the reason and the warning
// result are already set, and the caller only has to log and refuse.
bool Syncher::isPostboxUpload(SyncAction *action)
{
    // Every write to the server counts, moves and renames included: a postbox only receives.
    if (!action->isRemoteWriteAction() || !isPostboxSafe())
        return false;
    action->appendMessage(QStringLiteral("(X) skip (Brisel postbox)"));
    action->setResult(SyncAction::WARN_POSTBOX_UPLOAD, QStringLiteral("Upload to postbox prohibited"), QString());
    return true;
}
