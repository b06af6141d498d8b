/*
 * Describes one step for one path from planning to outcome: setSetting and setObject give it its
 * place, setAction its plan and setResult its outcome. Full paths are not stored but joined at
 * every call from the base folder, dirPath and name, so a change of name moves them all. Some path
 * methods only join text; others look on the disk, and the methods that read the local file use
 * these to refuse a path through a symbolic link.
 */
#include "SyncAction.h"

#include "FileUtil.h"
#include "FsObject.h"
#include "SyncSetting.h"

#include <QDir>
#include <QFileInfo>

qint64 SyncAction::nextTempId = -1;

namespace {

QString withoutLeadingSlash(QString path)
{
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

QString joined(const QString &folder, const QString &name)
{
    // Without a folder the slash is left out, or "a.txt" would become the absolute path "/a.txt".
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

} // namespace

SyncAction::SyncAction() : tempId(takeTempId()) {}

// Hands out -1, -2, -3 and so on: each default-constructed action takes the next number, while a
// copy takes none and shares its source's.
qint64 SyncAction::takeTempId()
{
    return nextTempId--;
}

void SyncAction::clear()
{
    *this = SyncAction();
    // A new action has STATUS_UNDEFINED, so this has to follow the assignment.
    status = STATUS_OK;
}

// Narrower than isRemoteAction: DownloadFile and BackupDownloadFile need the server but change
// nothing on it.
bool SyncAction::isRemoteWriteAction() const
{
    switch (actionType) {
    case CreateRemoteDir:
    case UploadFile:
    case UpdateRemoteFile:
    case DeleteRemoteFile:
    case DeleteRemoteDir:
    case MoveRenameRemoteDir:
    case MoveRenameRemoteFile:
        return true;
    default:
        return false;
    }
}

bool SyncAction::isRemoteAction() const
{
    switch (actionType) {
    case CreateRemoteDir:
    case DownloadFile:
    case UploadFile:
    case UpdateRemoteFile:
    case DeleteRemoteFile:
    case DeleteRemoteDir:
    case BackupDownloadFile:
    case MoveRenameRemoteDir:
    case MoveRenameRemoteFile:
        return true;
    case ActionUndefined:
    case NoAction:
    case UpdateSyncState:
    case RemoveSyncState:
    case Resolve:
    case CreateLocalDir:
    case DeleteLocalFile:
    case DeleteLocalDir:
    case MoveRenameLocalDir:
    case MoveRenameLocalFile:
        return false;
    default:
        // No rule plans such a type; it needs no server, so nothing remote is attempted for it.
        qWarning("SyncAction::isRemoteAction: Unexpected ActionType: %s",
                 qUtf8Printable(actionTypeToString(actionType, true)));
        return false;
    }
}

void SyncAction::setSetting(const SyncSetting &setting)
{
    localDir = setting.localDir();
    safeId = setting.safeId();
    safeType = setting.safeType();
    safeName = setting.safeName();
    remoteDir = setting.remoteDir();
}

void SyncAction::setObject(const FsObject &object)
{
    name = object.fileName();
    dirPath = object.dirPath();
    type = object.type();
}

void SyncAction::setAction(ActionType newType, ActionStatus newStatus, const QString &text)
{
    actionType = newType;
    status = newStatus;
    // The text is added to the reasons already there, so planning an action twice keeps both.
    appendMessage(text);
}

void SyncAction::appendMessage(const QString &text)
{
    if (reason.isEmpty())
        reason = text;
    else
        reason += QLatin1Char(',') + text;
}

void SyncAction::setResult(ActionStatus newStatus, const QString &message, const QString &details)
{
    executed = true;
    requested = false;
    status = newStatus;
    if (!message.isEmpty())
        execErrMsg = message;
    if (!details.isEmpty())
        execErrDetails = details;
}

void SyncAction::updateLocalSizeFromFile(qint64 size)
{
    // 0 is a real size and is taken as given. Without a usable file the size also becomes 0, since
    // localFileOnDisk returns an empty path and QFileInfo finds nothing there.
    if (size >= 0) {
        localSize = size;
        return;
    }
    const QFileInfo file(localFileOnDisk());
    localSize = file.exists() ? file.size() : 0;
}

void SyncAction::updateLocalMtimeFromFile(const QDateTime &time)
{
    if (time.isValid()) {
        localMtime = time;
        return;
    }
    const QFileInfo file(localFileOnDisk());
    localMtime = file.exists() ? file.lastModified() : QDateTime();
}

void SyncAction::updateChecksum(const QString &checksum)
{
    localChecksum =
        checksum.isEmpty() ? FileUtil::calculateCheckSumLike(QStringLiteral("sha256"), localFileOnDisk()) : checksum;
}

QString SyncAction::relativePath() const
{
    return QDir::cleanPath(joined(dirPath, name));
}

QString SyncAction::localDirPath() const
{
    return QDir::cleanPath(localDir + QLatin1Char('/') + dirPath);
}

QString SyncAction::localFilePath() const
{
    // One arg call with three values fills the places in a single pass, so a folder named "%1"
    // stays as it is; chained calls would replace it.
    return QDir::cleanPath(QStringLiteral("%1/%2/%3").arg(localDir, dirPath, name));
}

QString SyncAction::remoteDirPath() const
{
    return withoutLeadingSlash(QDir::cleanPath(remoteDir + QLatin1Char('/') + dirPath));
}

QString SyncAction::remoteFilePath() const
{
    // The result carries no leading slash: "/docs", "a" and "b.txt" give "docs/a/b.txt".
    return withoutLeadingSlash(QDir::cleanPath(QStringLiteral("%1/%2/%3").arg(remoteDir, dirPath, name)));
}

QString SyncAction::remoteChildPath(const QString &relativeFolder) const
{
    // The folder is taken relative to remoteDir; the action's own dirPath and name play no part.
    return withoutLeadingSlash(QDir::cleanPath(QStringLiteral("%1/%2").arg(remoteDir, relativeFolder)));
}

QString SyncAction::oldRelativePath() const
{
    return QDir::cleanPath(joined(oldDirPath, oldName));
}

QString SyncAction::oldLocalFilePath() const
{
    return QDir::cleanPath(QStringLiteral("%1/%2/%3").arg(localDir, oldDirPath, oldName));
}

DiskPath::Location SyncAction::localLocation(DiskPath::Lookup lookup) const
{
    return DiskPath::locate(localDir, relativePath(), lookup);
}

DiskPath::Location SyncAction::oldLocalLocation() const
{
    return DiskPath::locate(localDir, oldRelativePath());
}

QString SyncAction::localFileOnDisk() const
{
    const DiskPath::Location location = localLocation();
    return location.isUsable() ? location.path : QString();
}

QString SyncAction::throughLinkText()
{
    return QStringLiteral("The local path runs through a symbolic link");
}

QString SyncAction::displayPath() const
{
    QString path = QDir::cleanPath(remoteFilePath());
    if (path.startsWith(QLatin1String("//")))
        path.remove(0, 1);
    // With no path below the safe, its name stands without the colon.
    if (path.isEmpty())
        return safeName;
    return safeName + QLatin1String(": ") + path;
}

FsObject SyncAction::toFsObject() const
{
    return FsObject(objectId, relativePath(), localSize, localMtime, remoteMtime, access, type, localChecksum,
                    QString());
}

// The source describes the new place and the other values the old one. The move is a copy, so it
// keeps the source's tempId, status and reason. An empty object id is filled from the old place,
// and an empty local checksum from the remote one.
SyncAction SyncAction::makeMoveRenameAction(const SyncAction &source, ActionType newType, qint64 size,
                                            const QString &otherObjectId, const QString &otherName,
                                            const QString &otherDirPath)
{
    SyncAction move(source);
    if (move.objectId.isEmpty())
        move.objectId = otherObjectId;
    if (move.localChecksum.isEmpty())
        move.localChecksum = move.remoteChecksum;
    move.actionType = newType;
    move.localSize = size;
    move.oldName = otherName;
    move.oldDirPath = otherDirPath;
    move.oldObjectId = otherObjectId;
    return move;
}

qint64 SyncAction::uploadSizeDelta() const
{
    if (actionType != UploadFile && actionType != UpdateRemoteFile)
        return 0;
    // A replaced file gives back its old size: 500 bytes over 200 give 300, and 200 over 500 give
    // -300. A negative size counts as 0, so 500 bytes with a remote size of -1 give 500.
    return qMax<qint64>(localSize, 0) - qMax<qint64>(remoteSize, 0);
}

void registerSyncActionMetaTypes()
{
    // Queued connections look argument types up by name, so the spelling has to match the one in
    // the signals.
    qRegisterMetaType<SyncAction>("SyncAction");
    qRegisterMetaType<SyncAction *>("SyncAction*");
    qRegisterMetaType<QList<SyncAction>>("QList<SyncAction>");
    qRegisterMetaType<QList<SyncAction *>>("QList<SyncAction*>");
}
