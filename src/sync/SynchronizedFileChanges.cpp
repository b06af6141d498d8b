// Classification of a file known locally, on the server and from the last run.
#include "SynchronizedFile.h"

#include "FileUtil.h"
#include "SyncSetting.h"

#include <QStringList>

namespace {

// Always returns true, so a rule can set the action and end the chain in classifyChange with one
// return statement.
bool decide(SyncAction &action, SyncAction::ActionType type, const char *text,
            SyncAction::ActionStatus status = SyncAction::STATUS_TODO)
{
    action.setAction(type, status, QString::fromUtf8(text));
    return true;
}

} // namespace

// The first stage to return true settles the action. checkMtimes has to lead, because the later
// stages compare times in seconds, which mean nothing for an invalid time. (Z9) takes what no rule
// covers: with a stored size of 100, a local size of 120, an unchanged local time, and a remote
// file of 100 bytes with a newer time, every stage returns false.
void SynchronizedFile::classifyChange(SyncAction &action, const SyncSetting &setting)
{
    if (checkMtimes(action) || classifyUnchanged(action) || classifyOneSideChanged(action) ||
        classifyByContent(action, setting)) {
        return;
    }
    action.setAction(SyncAction::BackupDownloadFile, SyncAction::ERR_FILE_ATTR_CONFLICT,
                     QStringLiteral("(Z9) file attributes conflict: ") + describeChanges());
}

// Looks only at the times and runs before any size is compared. If several are missing, the first
// one found is reported: local before remote, and for each side the stored time before the current
// one.
bool SynchronizedFile::checkMtimes(SyncAction &action) const
{
    if (!last.localMtime().isValid())
        return decide(action, SyncAction::NoAction, "(Z1) file: sizes same, stored last local mtime is empty",
                      SyncAction::ERR_FILE_NO_LAST_LOCAL_MTIME);
    if (!local.localMtime().isValid())
        return decide(action, SyncAction::NoAction, "(Z2) file: sizes same, local mtime is empty",
                      SyncAction::ERR_FILE_NO_LOCAL_MTIME);
    if (!last.remoteMtime().isValid())
        return decide(action, SyncAction::NoAction, "(Z3) file: sizes same, stored last remote mtime is empty",
                      SyncAction::ERR_FILE_NO_LAST_REMOTE_MTIME);
    if (!remote.remoteMtime().isValid())
        return decide(action, SyncAction::NoAction, "(Z4) file: sizes same, remote mtime is empty",
                      SyncAction::ERR_FILE_NO_REMOTE_MTIME);
    return false;
}

bool SynchronizedFile::classifyUnchanged(SyncAction &action) const
{
    if (!(localSizeSame() && remoteSizeSame() && localMtimeSame() && remoteMtimeSame()))
        return false;
    // The stored state lacks a checksum that the server now supplies. Unchanged sizes and times
    // are taken as proof of equal content, so the remote checksum is recorded as the local one
    // without hashing the file.
    if (FileUtil::isChecksumEmpty(last.checksum()) && !FileUtil::isChecksumEmpty(remote.checksum())) {
        action.localChecksum = remote.checksum();
        return decide(action, SyncAction::UpdateSyncState, "(N1) file: size unchanged, mtime unchanged");
    }
    if (remote.objectId() != last.objectId()) {
        // Only the stored state needs the new id; the later stages still look at the content.
        action.localChecksum = remote.checksum();
        // The result of decide is dropped and false returned, so classifyByContent still runs.
        // There the sizes count as the same, the local file is hashed, and a checksum equal to the
        // remote one ends in (N3).
        decide(action, SyncAction::UpdateSyncState, "(Hf) file: object_id changed");
        return false;
    }
    // Server times have whole seconds: another device's change within the second of the last run
    // that keeps the size shows only in the checksum, and the content decides.
    if (remoteChecksumChanged())
        return false;
    return decide(action, SyncAction::NoAction, "(N1) file: size unchanged, mtime unchanged", SyncAction::STATUS_OK);
}

// Stricter than !remoteChecksumSame(), which is also true when just one checksum is missing or the
// algorithms differ. Without these conditions, a server that switched its algorithm would make
// unchanged files look changed.
bool SynchronizedFile::remoteChecksumChanged() const
{
    return !FileUtil::isChecksumEmpty(last.checksum()) && !FileUtil::isChecksumEmpty(remote.checksum()) &&
           FileUtil::sameChecksumAlgorithm(last.checksum(), remote.checksum()) && remote.checksum() != last.checksum();
}

// Needs no checksum, because the other side must be unchanged in both size and time. With a stored
// size of 100, a local size of 120 and an untouched remote file, the result is UpdateRemoteFile;
// the time of the changed side only selects between (U1), (U2) and (U3). The remote side works the
// same way with (D1) to (D3).
bool SynchronizedFile::classifyOneSideChanged(SyncAction &action) const
{
    if (!localSizeSame() && remoteSizeSame() && remoteMtimeSame()) {
        if (localMtimeUpdated())
            return decide(action, SyncAction::UpdateRemoteFile, "(U1) file: local size changed, local mtime updated");
        if (localMtimeBackdated())
            return decide(action, SyncAction::UpdateRemoteFile,
                          "(U2) file: local size changed, local mtime backdated");
        return decide(action, SyncAction::UpdateRemoteFile, "(U3) file: local size changed, local mtime unchanged");
    }
    if (localSizeSame() && !remoteSizeSame() && localMtimeSame()) {
        if (remoteMtimeUpdated())
            return decide(action, SyncAction::DownloadFile, "(D1) file: remote size changed, remote mtime updated");
        if (remoteMtimeBackdated())
            return decide(action, SyncAction::DownloadFile,
                          "(D2) file: remote size changed, remote mtime backdated");
        return decide(action, SyncAction::DownloadFile, "(D3) file: remote size changed, remote mtime unchanged");
    }
    return false;
}

bool SynchronizedFile::classifyByContent(SyncAction &action, const SyncSetting &setting)
{
    // If exactly one size changed, both flags are false: nothing is hashed, and only (B7) at the
    // end can still apply.
    const bool bothSame = localSizeSame() && remoteSizeSame();
    const bool bothChanged = !localSizeSame() && !remoteSizeSame();
    if (bothSame || bothChanged) {
        // Has to precede the hashing, which takes its algorithm from the remote checksum. This
        // rule and the next cover both flags, not only equal sizes.
        if (remote.checksum().isEmpty())
            return decide(action, SyncAction::NoAction,
                          "(Z5) file: sizes same, mtime changed, remote checksum not available",
                          SyncAction::WARN_FILE_NO_REMOTE_CHECKSUM);
        // The call also stores the new checksum in the local view, and the comparisons below read
        // it from there.
        if (hashLocalLikeRemote(setting).isEmpty())
            return decide(action, SyncAction::NoAction,
                          "(Z6) file: sizes same, mtime changed, failed to calculate local checksum",
                          SyncAction::ERR_FILE_NO_LOCAL_CHECKSUM);
    }
    // Both sides may have received the same new content: with a stored size of 100 and two equal
    // files of 120 bytes, only the state is updated. Both outcomes return, so nothing below sees
    // this case.
    if (bothChanged) {
        if (local.checksum() == remote.checksum())
            return decide(action, SyncAction::UpdateSyncState,
                          "(N2) file: local size changed, remote size changed, local checksum equals remote "
                          "checksum");
        return decide(action, SyncAction::BackupDownloadFile,
                      "(B1) file: local size changed, remote size changed, local and remote checksum differ");
    }
    if (bothSame) {
        if (local.checksum() == remote.checksum()) {
            action.localChecksum = remote.checksum();
            return decide(action, SyncAction::UpdateSyncState, "(N3) file: sizes same, mtime changed, checksums same");
        }
        // The stored checksum serves as the common base. Local and remote differ from each other
        // here, so at most one of them can equal it: the side that does is unchanged and takes the
        // other's content. If neither does, both changed and (B2) applies.
        if (!last.checksum().isEmpty()) {
            if (localChecksumSame() && !remoteChecksumSame())
                return decide(action, SyncAction::DownloadFile,
                              "(D4) file: sizes same, local checksum same, remote checksum changed");
            if (!localChecksumSame() && remoteChecksumSame())
                return decide(action, SyncAction::UpdateRemoteFile,
                              "(U4) file: sizes same, local checksum changed, remote checksum same");
            return decide(action, SyncAction::BackupDownloadFile,
                          "(B2) file: sizes same, local checksum changed, remote checksum changed");
        }
        // Without a stored checksum only the times can tell which side changed. A newer time on
        // one side with the other unchanged follows the newer side, and movement on both leads to
        // BackupDownloadFile. An older time on one side with the other unchanged matches no rule
        // here and ends in (Z9).
        if (localMtimeUpdated() && remoteMtimeSame())
            return decide(action, SyncAction::UpdateRemoteFile,
                          "(U5) file: sizes same, checksums different, remote mtime unchanged, local mtime updated");
        if (localMtimeSame() && remoteMtimeUpdated())
            return decide(action, SyncAction::DownloadFile,
                          "(D5) file: sizes same, checksums different, remote mtime updated, local mtime unchanged");
        if (localMtimeUpdated() && remoteMtimeUpdated())
            return decide(action, SyncAction::BackupDownloadFile,
                          "(B3) file: sizes same, checksums different, local mtime updated, remote mtime updated");
        if (localMtimeUpdated() && remoteMtimeBackdated())
            return decide(action, SyncAction::BackupDownloadFile,
                          "(B4) file: sizes same, checksums different, local mtime updated, remote mtime backdated");
        if (localMtimeBackdated() && remoteMtimeUpdated())
            return decide(action, SyncAction::BackupDownloadFile,
                          "(B5) file: sizes same, checksums different, local mtime backdated, remote mtime updated");
        if (localMtimeBackdated() && remoteMtimeBackdated())
            return decide(action, SyncAction::BackupDownloadFile,
                          "(B6) file: sizes same, checksums different, local mtime backdated, remote mtime "
                          "backdated");
    }
    // In practice this is for exactly one changed size, as the blocks above have already returned
    // when both times are newer. Example: stored size 100, local size still 100 with a newer time,
    // remote size 120 with a newer time.
    if (localMtimeUpdated() && remoteMtimeUpdated())
        return decide(action, SyncAction::BackupDownloadFile, "(B7) file: local mtime updated, remote mtime updated");
    return false;
}

// A size is mentioned only when it changed, but each side adds exactly one time phrase, so the
// text is never empty. A changed local size with an unchanged local and a newer remote time gives
// "local size changed, local mtime unchanged, remote mtime updated".
QString SynchronizedFile::describeChanges() const
{
    QStringList phrases;
    if (!localSizeSame())
        phrases << QStringLiteral("local size changed");
    if (!remoteSizeSame())
        phrases << QStringLiteral("remote size changed");
    if (localMtimeSame())
        phrases << QStringLiteral("local mtime unchanged");
    if (localMtimeUpdated())
        phrases << QStringLiteral("local mtime updated");
    if (localMtimeBackdated())
        phrases << QStringLiteral("local mtime backdated");
    if (remoteMtimeSame())
        phrases << QStringLiteral("remote mtime unchanged");
    if (remoteMtimeUpdated())
        phrases << QStringLiteral("remote mtime updated");
    if (remoteMtimeBackdated())
        phrases << QStringLiteral("remote mtime backdated");
    return phrases.join(QStringLiteral(", "));
}
