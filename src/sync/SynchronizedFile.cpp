/*
 * Decides what the synchronisation does with one path by comparing its local, stored and remote
 * views and writing the result into a SyncAction. checkTypes has to come first, because the depth
 * rule and the planning read the type it puts into the action. defineSyncAction then tries the
 * exclusions and, when none applies, plans by which of the three views have the path. A file
 * without a stored state is compared by size and checksum, while one present in all three views
 * goes on to classifyChange. Hashing writes its result back into the local view, so planning can
 * change the object itself. The static counters work on lists of actions and use no view.
 */
#include "SynchronizedFile.h"

#include "ClientConfig.h"
#include "DiskPath.h"
#include "FileUtil.h"
#include "StringUtil.h"
#include "SyncSetting.h"

#include <QDir>

#include <algorithm>

namespace {

// Callers take constData() from the returned array within one statement: the temporary is
// destroyed at the end of it, and a pointer kept longer would dangle.
QByteArray escaped(const QString &path)
{
    return StringUtil::escapeNonPrintable(path).toUtf8();
}

// A line about one path: the text alone at info level, then with the path at debug level.
void logAboutPath(const char *prefix, const QString &text, const QString &path)
{
    // The texts are passed as arguments and not as the format, so a percent sign in a path is
    // printed as it stands.
    qInfo("%s %s", prefix, qUtf8Printable(text));
    qDebug("%s %s %s", prefix, qUtf8Printable(text), escaped(path).constData());
}

} // namespace

int SynchronizedFile::checkTypes(SyncAction &action) const
{
    // The distinct types of the views that have the path, without a set: there are three views at most.
    QString found;
    // A separate flag is needed because an empty found could also be the type of a view that was
    // already seen.
    bool hasType = false;
    bool differ = false;
    // The stored view counts as much as the two live sides: a path stored as a file that is now a
    // folder both locally and remotely ends in Resolve.
    for (const FsObject *view : {&local, &last, &remote}) {
        if (!view->hasPath())
            continue;
        if (!hasType)
            found = view->type();
        else if (view->type() != found)
            differ = true;
        hasType = true;
    }
    if (!hasType) {
        qDebug("SynchronizedFile::checkTypes: No status type information for: %s", escaped(path).constData());
        qInfo("SynchronizedFile::checkTypes: No status type information");
        return 2;
    }
    if (differ) {
        qDebug("SynchronizedFile::checkTypes: Different object types for: %s", escaped(path).constData());
        qWarning("SynchronizedFile::checkTypes: Different object types");
        action.setAction(SyncAction::Resolve, SyncAction::ERR_OBJECT_TYPE_MISMATCH,
                         QStringLiteral("(Ta) object type mismatch"));
        return 0;
    }
    // Assigned before the check, so the action carries the type even when an unknown one makes the
    // result 2.
    action.type = found;
    if (action.type != FsObject::typeFile && action.type != FsObject::typeDir) {
        qDebug("SynchronizedFile::checkTypes: Unknown type information for: %s (%lld)", escaped(path).constData(), 1LL);
        qInfo("SynchronizedFile::checkTypes: Unknown type information");
        return 2;
    }
    return 1;
}

// Builds a matcher for this one call; a caller with many paths can build it once and use the
// overload below.
bool SynchronizedFile::defineSyncAction(SyncAction &action, const QList<QRegularExpression> &silentPatterns,
                                        const SyncSetting &setting)
{
    return defineSyncAction(action, ExclusionMatcher(silentPatterns), setting);
}

bool SynchronizedFile::defineSyncAction(SyncAction &action, const ExclusionMatcher &silentExclusions,
                                        const SyncSetting &setting)
{
    // The chain stops at the first exclusion that applies, so no later check overwrites its
    // action. The patterns come first and end in STATUS_OK: a silently excluded file that is also
    // too big gives no size warning.
    if (checkPathValid(action, silentExclusions) || checkLocalPathLength(action) || checkLocalFileSize(action) ||
        checkRemoteFileSize(action)) {
        return true;
    }
    return planOneOrTwoSides(action, setting);
}

// Each component is tested alone, so a pattern that needs a slash cannot match. A hit anywhere in
// the component is enough: the pattern tmp rejects a/mytmp.txt unless it has its own anchors. An
// empty path has no components and counts as valid.
bool SynchronizedFile::isPathValid(const QString &relativePath, const QList<QRegularExpression> &patterns)
{
    const QStringList components = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &component : components) {
        for (const QRegularExpression &pattern : patterns) {
            if (pattern.match(component).hasMatch())
                return false;
        }
    }
    return true;
}

bool SynchronizedFile::checkPathValid(SyncAction &action, const QList<QRegularExpression> &silentPatterns) const
{
    return checkPathValid(action, ExclusionMatcher(silentPatterns));
}

bool SynchronizedFile::checkPathValid(SyncAction &action, const ExclusionMatcher &silentExclusions) const
{
    if (silentExclusions.isPathValid(path))
        return false;
    const QString code = QStringLiteral("(X) skip (silent exclude)");
    logAboutPath("SynchronizedFile::checkPathValid:", code, path);
    action.setAction(SyncAction::NoAction, SyncAction::STATUS_OK, code);
    return true;
}

// Falls back to last without testing it, so the result has no path when none of the views has one.
// The reference points into this object and must not outlive it.
const FsObject &SynchronizedFile::presentView() const
{
    if (local.hasPath())
        return local;
    if (remote.hasPath())
        return remote;
    return last;
}

bool SynchronizedFile::checkLocalPathLength(SyncAction &action) const
{
    // Counted on whichever view exists: a remote tree too deep to be scanned later must not be
    // downloaded now, or the next run would take it for deleted locally.
    const int depth = presentView().depth();
    // A file at depth 50 passes and one at 51 is excluded. Any type other than file takes the
    // folder limit.
    const bool tooDeep = action.type == FsObject::typeFile ? depth > kMaxFileDepth : depth > kMaxDirDepth;
    if (!tooDeep)
        return false;
    const QString code = QStringLiteral("(S) excluded due to folder depth");
    logAboutPath("SynchronizedFile::checkLocalPathLength:", code, path);
    action.setAction(SyncAction::NoAction, SyncAction::WARN_PATH_TOO_LONG, code);
    return true;
}

// isSizeValid changes the action, so the tests before it make sure that it is reached only for a
// file that exists locally. On a refusal it has already set type and status, and only the message
// is added here: a local file of 0 bytes ends as UploadFile with WARN_FILE_EMPTY.
bool SynchronizedFile::checkLocalFileSize(SyncAction &action) const
{
    if (!local.hasPath() || !local.isFile() || isSizeValid(action, path, local, true))
        return false;
    const QString code = QStringLiteral("(S) excluded due to local file size (%1)").arg(local.size());
    action.appendMessage(code);
    logAboutPath("SynchronizedFile::checkLocalFileSize:", code, path);
    return true;
}

// Also stops a path whose local copy has a valid size. With 10 bytes locally and 0 remotely, the
// local check passes and leaves UploadFile, then this one changes the type to DownloadFile with
// WARN_FILE_EMPTY, and no planning follows.
bool SynchronizedFile::checkRemoteFileSize(SyncAction &action) const
{
    if (!remote.hasPath() || !remote.isFile() || isSizeValid(action, path, remote, false))
        return false;
    const QString code = QStringLiteral("(S) excluded due to remote file size (%1)").arg(remote.size());
    action.appendMessage(code);
    logAboutPath("SynchronizedFile::checkRemoteFileSize:", code, path);
    return true;
}

// The type is written before the size is looked at and stays on a valid size, until the planning
// sets its own; the status changes only on a refusal. The limit is inclusive: 2147483648 bytes
// pass, 2147483649 are too big.
bool SynchronizedFile::isSizeValid(SyncAction &action, const QString &logPath, const FsObject &view, bool isLocal)
{
    action.actionType = isLocal ? SyncAction::UploadFile : SyncAction::DownloadFile;
    const qint64 size = view.size();
    const char *problem = nullptr;
    if (size < 0) {
        action.status = SyncAction::WARN_FILE_EMPTY;
        problem = "SynchronizedFile::isSizeValid: invalid size (negative):";
    } else if (size == 0) {
        action.status = SyncAction::WARN_FILE_EMPTY;
        problem = "SynchronizedFile::isSizeValid: invalid size (zero):";
    } else if (size > kMaxFileSize) {
        action.status = SyncAction::WARN_FILE_TOO_BIG;
        problem = "SynchronizedFile::isSizeValid: invalid size (too big):";
    }
    if (!problem)
        return true;
    logAboutPath(problem, QString::number(size), logPath);
    return false;
}

// A length equal to the limit passes. For a type that is neither file nor folder, only the empty
// name is refused.
bool SynchronizedFile::isNameSizeValid(const QString &name, const QString &type)
{
    if (name.isEmpty())
        return false;
    if (type == FsObject::typeFile && name.size() > ClientConfig::maxFileNameSize())
        return false;
    if (type == FsObject::typeDir && name.size() > ClientConfig::maxDirNameSize())
        return false;
    return true;
}

// Each combination of the three presence flags has its own branch, except the one where no view
// has the path: that returns false and leaves the action unplanned. Whatever is not a folder is
// handled as a file, so a caller must heed a result of 2 from checkTypes.
bool SynchronizedFile::planOneOrTwoSides(SyncAction &action, const SyncSetting &setting)
{
    const bool isDir = action.type == FsObject::typeDir;
    const bool hasLocal = local.hasPath();
    const bool hasLast = last.hasPath();
    const bool hasRemote = remote.hasPath();
    const auto plan = [&action](SyncAction::ActionType type, const char *text,
                                SyncAction::ActionStatus status = SyncAction::STATUS_TODO) {
        action.setAction(type, status, QString::fromUtf8(text));
        return true;
    };

    if (hasLocal && !hasLast && !hasRemote) {
        return isDir ? plan(SyncAction::CreateRemoteDir, "(C) initial sync: dir exists only on local side")
                     : plan(SyncAction::UploadFile, "(D) initial sync: file exists only on local side");
    }
    if (!hasLocal && !hasLast && hasRemote) {
        return isDir ? plan(SyncAction::CreateLocalDir, "(E) initial sync: dir exists only on remote side")
                     : plan(SyncAction::DownloadFile, "(F) initial sync: file exists only on remote side");
    }
    if (hasLocal && !hasLast && hasRemote) {
        if (isDir)
            return plan(SyncAction::UpdateSyncState, "(G) initial sync: dir exists on both sides");
        planInitialFile(action, setting);
        return true;
    }
    if (!hasLocal && hasLast && !hasRemote) {
        return isDir ? plan(SyncAction::RemoveSyncState, "(J) sync: dir does not exist on both sides")
                     : plan(SyncAction::RemoveSyncState, "(I) sync: file does not exist on both sides");
    }
    if (hasLocal && hasLast && !hasRemote) {
        if (isDir)
            return plan(SyncAction::DeleteLocalDir, "(K) sync: dir no longer exists on remote side");
        // The local file is deleted only if it still looks like the one last synchronised. With a
        // stored size of 100 and a time of 12:00:00, a local file of 100 bytes from 12:00:05
        // counts as changed and is uploaded again.
        if (localSizeSame() && localMtimeSame())
            return plan(SyncAction::DeleteLocalFile, "(La) sync: file no longer exists on remote side");
        return plan(SyncAction::UploadFile, "(Lb) sync: file no longer exists on remote side but changed on local side");
    }
    if (!hasLocal && hasLast && hasRemote) {
        return isDir ? plan(SyncAction::DeleteRemoteDir, "(M) sync: dir no longer exists on local side")
                     : plan(SyncAction::DeleteRemoteFile, "(N) sync: file no longer exists on local side");
    }
    if (hasLocal && hasLast && hasRemote) {
        if (isDir) {
            // Folders are not compared by size or time; a new object id is the only difference
            // that leads to an update of the stored state.
            if (remote.objectId() != last.objectId())
                return plan(SyncAction::UpdateSyncState, "(Hf) folder: object_id changed");
            return plan(SyncAction::NoAction, "(O) sync: dir exists on both sides", SyncAction::STATUS_OK);
        }
        action.appendMessage(QStringLiteral("(Z)"));
        classifyChange(action, setting);
        return true;
    }
    return false;
}

// Without a stored state nothing tells which side changed, so differing files lead to
// BackupDownloadFile and not to an upload. Comparing the sizes first avoids hashing the local file
// when they already differ.
void SynchronizedFile::planInitialFile(SyncAction &action, const SyncSetting &setting)
{
    if (local.size() != remote.size()) {
        action.setAction(SyncAction::BackupDownloadFile, SyncAction::STATUS_TODO,
                         QStringLiteral("(He) initial sync: file sizes are different"));
        return;
    }
    if (FileUtil::isChecksumEmpty(remote.checksum())) {
        action.setAction(SyncAction::UpdateSyncState, SyncAction::STATUS_TODO,
                         QStringLiteral("(Ha) initial sync: sizes match, but remote checksum not available: assume "
                                        "equality"));
        return;
    }
    // A checksum already in the local view is reused if its algorithm matches, since values of two
    // algorithms cannot be compared. The call replaces local.checksum(), so the tests below see
    // the new value, and an empty one ends in (Hb).
    if (local.checksum().isEmpty() || !FileUtil::sameChecksumAlgorithm(local.checksum(), remote.checksum()))
        action.localChecksum = hashLocalLikeRemote(setting);
    if (local.checksum().isEmpty()) {
        action.setAction(SyncAction::NoAction, SyncAction::ERR_FILE_NO_LOCAL_CHECKSUM,
                         QStringLiteral("(Hb) initial sync: cannot calculate local file checksum"));
    } else if (local.checksum() == remote.checksum()) {
        action.setAction(SyncAction::UpdateSyncState, SyncAction::STATUS_TODO,
                         QStringLiteral("(Hc) initial sync: file checksum is identical"));
    } else {
        action.setAction(SyncAction::BackupDownloadFile, SyncAction::STATUS_TODO,
                         QStringLiteral("(Hd) initial sync: file checksum is different"));
    }
}

// Replaces the local view's checksum even when the location is not usable; both that checksum and
// the result are then empty. Callers depend on this side effect, because they compare
// local.checksum() afterwards.
QString SynchronizedFile::hashLocalLikeRemote(const SyncSetting &setting)
{
    // The file under its name as found on the disk, which may be in another Unicode form than the key.
    const DiskPath::Location location = DiskPath::locate(setting.localDir(), local.path());
    const QString checksum =
        location.isUsable()
            ? FileUtil::calculateCheckSumLike(FileUtil::checksumAlgorithm(remote.checksum()), location.path)
            : QString();
    local.setChecksum(checksum);
    return checksum;
}

int SynchronizedFile::countDoneActions(const QList<SyncAction> &actions)
{
    return static_cast<int>(std::count_if(actions.begin(), actions.end(),
                                          [](const SyncAction &action) { return action.isDone(); }));
}

int SynchronizedFile::countNotOkActions(const QList<SyncAction> &actions)
{
    return static_cast<int>(std::count_if(actions.begin(), actions.end(), [](const SyncAction &action) {
        // The listed types do not count, whatever their status. Any other type falls into the
        // default, so a new one that needs no work has to be listed here. An UploadFile in
        // STATUS_TODO counts until it is executed, requested or skipped.
        switch (action.actionType) {
        case SyncAction::ActionUndefined:
        case SyncAction::NoAction:
        case SyncAction::UpdateSyncState:
        case SyncAction::RemoveSyncState:
        case SyncAction::Resolve:
            return false;
        default:
            return !action.executed && !action.requested && !action.skipped && action.status != SyncAction::STATUS_OK;
        }
    }));
}

int SynchronizedFile::countWarningActions(const QList<SyncAction> &actions)
{
    return static_cast<int>(std::count_if(actions.begin(), actions.end(),
                                          [](const SyncAction &action) { return action.isWarning(); }));
}

int SynchronizedFile::countErrorActions(const QList<SyncAction> &actions)
{
    // A refusal for too many requests is the server asking to wait, not a failure of the action.
    return static_cast<int>(std::count_if(actions.begin(), actions.end(), [](const SyncAction &action) {
        // The refusal is recognised only by this text in the message; if the wording changed, such
        // actions would count as errors.
        return action.isError() && !action.execErrMsg.contains(QLatin1String("code:429"));
    }));
}
