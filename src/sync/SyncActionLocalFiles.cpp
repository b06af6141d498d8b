/*
 * Carries out the local disk side of a sync action: deleting, backing up, creating and moving
 * files and folders. Each operation first resolves its path, or both paths for a move, and turns
 * down links before it touches the disk. It then records the outcome through setResult and returns
 * whether it worked. A successful backup is the exception: it leaves the result as it was, because
 * it is a step within a larger operation. Moving a file uses that backup to clear a different file
 * out of the way. Backup names depend on a host name and a date from one process-wide source,
 * which can be replaced.
 */
#include "SyncAction.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QSysInfo>

#include "FileStamp.h"
#include "FileUtil.h"
#include "MoveToTrashUtil.h"
#include "StringUtil.h"

namespace {

// Where the host name and the date in a conflict copy's name come from. An empty function means
// the system's own value, and each of the two is decided separately.
struct ConflictCopySource
{
    std::function<QString()> hostName;
    std::function<QDate()> today;
};

// The one instance is created on first use and handed out by reference, so what
// setConflictCopySource writes is what the next backup reads.
ConflictCopySource &conflictCopySource()
{
    static ConflictCopySource source;
    return source;
}

QString currentHostName()
{
    const ConflictCopySource &source = conflictCopySource();
    return source.hostName ? source.hostName() : QSysInfo::machineHostName();
}

QDate currentDate()
{
    const ConflictCopySource &source = conflictCopySource();
    return source.today ? source.today() : QDate::currentDate();
}

QByteArray escaped(const QString &text)
{
    return StringUtil::escapeNonPrintable(text).toUtf8();
}

// A conflict copy is the user's version of a file that the server's version replaced.
bool isConflictCopy(const QString &name)
{
    // This looks for the fixed words that conflictCopyName puts into each name, so both must
    // change together. The test is case-sensitive and matches anywhere in the name, with or
    // without a host, date or counter.
    return name.contains(QLatin1String("conflicted copy"));
}

// The first conflict copy anywhere below the folder, by its name; empty when there is none.
QString firstConflictCopyBelow(const QString &folder)
{
    // Hidden and system entries count too, since a conflict copy of a hidden file is just as much
    // worth keeping. Links are left out and not followed, so the search stays inside the folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (isConflictCopy(it.fileName()))
            return it.fileName();
    }
    return QString();
}

// The outcome line of one operation, and the same with the folder and name at debug level.
void logOutcome(bool ok, const char *line, const QString &folder, const QString &name)
{
    if (ok)
        qInfo("%s", line);
    else
        qWarning("%s", line);
    qDebug("%s: '%s'/'%s'", line, escaped(folder).constData(), escaped(name).constData());
}

} // namespace

// Replaces both functions at once and for all actions in the process. Passing empty functions
// brings back the machine's host name and the current date.
void SyncAction::setConflictCopySource(std::function<QString()> hostName, std::function<QDate()> today)
{
    conflictCopySource() = ConflictCopySource{std::move(hostName), std::move(today)};
}

// Builds the name only and does not look at the disk. For "report.tar.gz" on host "pc1.lan",
// counter 0 gives "report(pc1's conflicted copy yyyy-MM-dd).tar.gz" with the date filled in, and
// counter 2 puts " 2" after the date. Without a host name the "pc1's " part is dropped.
QString SyncAction::conflictCopyName(const QString &fileName, const QString &hostName, const QDate &date, int counter)
{
    const QString host = hostName.section(QLatin1Char('.'), 0, 0);
    const QString hostPart = host.isEmpty() ? QString() : host + QStringLiteral("'s ");
    const QString datePart = date.toString(QStringLiteral(" yyyy-MM-dd"));
    // The split is at the first dot, so a double suffix such as ".tar.gz" stays whole at the end.
    // A name that starts with a dot has an empty base: ".profile" becomes "(pc1's conflicted copy
    // yyyy-MM-dd).profile".
    const int dot = fileName.indexOf(QLatin1Char('.'));
    const QString suffixPart = dot < 0 ? QString() : fileName.mid(dot);
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString counterPart = counter > 0 ? QStringLiteral(" %1").arg(counter) : QString();
    return base + QStringLiteral("(%1conflicted copy%2%3)").arg(hostPart, datePart, counterPart) + suffixPart;
}

// Prefers the trash and deletes for good only when the trash refuses the file. A file that is
// already gone counts as a failure here, not as work already done.
bool SyncAction::execDeleteLocalFile()
{
    const DiskPath::Location location = localLocation();
    const QString &path = location.path;
    const QFileInfo info(path);
    bool ok = false;
    // The link check comes first, so that nothing is deleted through a link that leads elsewhere.
    // In the next test, isLink is asked beside exists() because exists() follows a link and is
    // false for a dangling one; such a link is then reported as not being a file.
    if (location.passesLink()) {
        setResult(ERR_LOCAL_FILE_DELETE, throughLinkText(), localFilePath());
    } else if (path.isEmpty() || !(info.exists() || location.isLink)) {
        setResult(ERR_LOCAL_FILE_DELETE, QStringLiteral("Local file to delete not found"), localFilePath());
    } else if (!info.isFile() || location.isLink) {
        setResult(ERR_LOCAL_FILE_DELETE, QStringLiteral("File to delete is not a file"), localFilePath());
    } else if (MoveToTrashUtil::moveToTrash(path, localDir)) {
        ok = true;
    } else {
        qWarning("SyncAction::execDeleteLocalFile: Unable to trash local file");
        qDebug("SyncAction::execDeleteLocalFile: Unable to trash local file: '%s'", escaped(path).constData());
        // From here the file cannot be restored from the trash. The failed trash attempt is only
        // logged, so the action still ends with STATUS_OK if this removal works.
        ok = QFile::remove(path);
        if (!ok)
            setResult(ERR_LOCAL_FILE_DELETE, QStringLiteral("Unable to delete local file"), localFilePath());
    }
    if (ok)
        setResult(STATUS_OK, QString(), QString());
    logOutcome(ok, ok ? "SyncAction::execDeleteLocalFile: delete local file ok"
                      : "SyncAction::execDeleteLocalFile: delete local file failed",
               localDirPath(), name);
    return ok;
}

// Gives the local file a conflict copy name in its own folder, by a rename or, in the Linked form,
// by linkNoReplace. On success the action's result is left untouched and copyPath, if given,
// receives the full path of the copy. On failure copyPath is not written.
bool SyncAction::execBackupLocalFile(QString *copyPath, BackupForm form)
{
    const DiskPath::Location location = localLocation();
    const QString &path = location.path;
    if (!location.isUsable() || !QFileInfo::exists(path)) {
        // A link on the way or at the end gives ERR_FILE_BACKUP, and otherwise the file is
        // reported as missing.
        setResult(location.passesLink() || location.isLink ? ERR_FILE_BACKUP : ERR_FILE_MISSING,
                  location.passesLink() || location.isLink ? throughLinkText()
                                                           : QStringLiteral("File to rename not found"),
                  localFilePath());
        logOutcome(false, "SyncAction::execBackupLocalFile: backup local file failed", localDirPath(), name);
        return false;
    }
    const QFileInfo info(path);
    const QDir folder = info.dir();
    const QString host = currentHostName();
    const QDate today = currentDate();
    QString candidate = conflictCopyName(info.fileName(), host, today, 0);
    // The first candidate has no counter, the second ends in " 1", the third in " 2". The extra
    // isSymLink test is needed because exists() is false for a dangling link, whose name is taken
    // all the same.
    for (int counter = 1; QFileInfo::exists(folder.filePath(candidate)) || QFileInfo(folder.filePath(candidate)).isSymLink();
         ++counter)
        candidate = conflictCopyName(info.fileName(), host, today, counter);
    // Another process may take the free name after the loop has checked it. A refusal here ends
    // the backup with ERR_FILE_BACKUP; no further name is tried.
    const bool made = form == BackupForm::Linked ? FileUtil::linkNoReplace(path, folder.filePath(candidate))
                                                 : FileUtil::renameNoReplace(path, folder.filePath(candidate));
    if (!made) {
        setResult(ERR_FILE_BACKUP, QStringLiteral("Failed to rename file"), localFilePath());
        qWarning("SyncAction::execBackupLocalFile: backup local file failed");
        qDebug("SyncAction::execBackupLocalFile: backup local file failed: '%s'/'%s' to '%s'",
               escaped(localDirPath()).constData(), escaped(name).constData(), escaped(candidate).constData());
        return false;
    }
    if (copyPath)
        *copyPath = folder.filePath(candidate);
    qInfo("SyncAction::execBackupLocalFile: backup local file ok");
    qDebug("SyncAction::execBackupLocalFile: backup local file ok: '%s'/'%s' to '%s'",
           escaped(localDirPath()).constData(), escaped(name).constData(), escaped(candidate).constData());
    return true;
}

// Creates exactly one folder level: mkdir does not make missing parents, so the action for the
// parent has to run first. An existing folder is an error with its own code, not a success.
bool SyncAction::execCreateLocalDir()
{
    const DiskPath::Location location = localLocation(DiskPath::Lookup::Decomposed);
    const QString &target = location.path;
    const QString parent = target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
    bool ok = false;
    if (location.passesLink() || location.isLink) {
        setResult(ERR_DIR_CREATE, throughLinkText(), localFilePath());
    } else if (parent.isEmpty() || !QFileInfo(parent).isDir()) {
        setResult(ERR_PARENT_DIR_MISSING, QStringLiteral("Missing parent folder"), localDirPath());
    } else if (QFileInfo(target).isDir()) {
        setResult(ERR_DIR_ALREADY_EXISTS, QStringLiteral("Folder already exists"), localFilePath());
    } else if (QDir().mkdir(target)) {
        ok = true;
    } else {
        setResult(ERR_DIR_CREATE, QStringLiteral("Unable to create folder"), localFilePath());
    }
    if (!ok) {
        // The length is counted in UTF-8 bytes, with 1 added for the separator: a folder path of
        // 10 bytes and a name of 4 give 15. Characters outside ASCII count more than once.
        qWarning("SyncAction::execCreateLocalDir: local dir not created: Likely reason is full pathname length too "
                 "long - Full pathname length: %lld",
                 static_cast<long long>(localDirPath().toUtf8().size() + name.toUtf8().size() + 1));
        return false;
    }
    setResult(STATUS_OK, QString(), QString());
    logOutcome(true, "SyncAction::execCreateLocalDir: create local dir ok", localDirPath(), name);
    return true;
}

// Removes a folder only if each direct entry has a deletable name, going to the trash first and
// deleting for good second. Names further down are not tested against the pattern, but a conflict
// copy at any depth stops the permanent deletion.
bool SyncAction::execDeleteLocalDir()
{
    // Loaded on first need and then reused. It must be filled before the loop below, since an
    // empty regular expression matches every name and would make all entries look deletable.
    if (deletablePattern.pattern().isEmpty())
        deletablePattern = loadDeletablePatterns();
    const DiskPath::Location location = localLocation();
    const QString &folder = location.path;
    QString message;
    if (location.passesLink()) {
        setResult(ERR_DIR_DELETE, throughLinkText(), localFilePath());
        qWarning("SyncAction::execDeleteLocalDir: delete local dir failed");
        return false;
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || location.isLink) {
        setResult(ERR_DIR_MISSING, QStringLiteral("Missing folder"), localFilePath());
        qWarning("SyncAction::execDeleteLocalDir: delete local dir failed");
        return false;
    }
    // Links are not listed, so a folder holding nothing else counts as empty. Sorting by name
    // makes the entry named in an error message the same on each run.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot |
                                       QDir::NoSymLinks,
                                   QDir::Name);
    QString kept;
    // One entry that does not match is enough to keep the folder. hasMatch() accepts a match
    // anywhere in the name, so a pattern meant for whole names has to carry its own anchors.
    for (const QFileInfo &entry : entries) {
        if (!deletablePattern.match(entry.fileName()).hasMatch()) {
            kept = entry.fileName();
            break;
        }
    }
    if (entries.isEmpty()) {
        // Only symbolic links may be left in it; they go without their targets.
        if (!MoveToTrashUtil::moveToTrash(folder, localDir) && !FileUtil::deleteDirContents(folder) &&
            QFileInfo::exists(folder))
            message = QStringLiteral("Unable to delete local folder (is empty)");
    } else if (!kept.isEmpty()) {
        message = QStringLiteral("Unable to delete local folder (not empty: '%1')").arg(kept);
    } else if (!MoveToTrashUtil::moveToTrash(folder, localDir)) {
        // Deleted for good: a conflict copy is the only copy of the user's version and stays.
        const QString conflictCopy = firstConflictCopyBelow(folder);
        if (!conflictCopy.isEmpty()) {
            message = QStringLiteral("Unable to delete local folder (not empty: '%1')").arg(conflictCopy);
        } else {
            // Neither return value is used, because the check that follows decides by whether the
            // folder still exists.
            FileUtil::deleteDirContents(folder);
            QDir().rmdir(folder);
            if (QFileInfo::exists(folder))
                message = QStringLiteral("Unable to delete local folder (contains %1 deletable objects, first: %2)")
                              .arg(entries.size())
                              .arg(entries.first().fileName());
        }
    }
    if (!message.isEmpty()) {
        setResult(ERR_DIR_DELETE, message, localFilePath());
        logOutcome(false, "SyncAction::execDeleteLocalDir: delete local dir failed", localDirPath(), name);
        return false;
    }
    setResult(STATUS_OK, QString(), QString());
    logOutcome(true, "SyncAction::execDeleteLocalDir: delete local dir ok", localDirPath(), name);
    return true;
}

// Moves a file and keeps its access and modification times. Both ends must be free of links, and
// the source must be a regular file.
bool SyncAction::execMoveRenameLocalFile()
{
    const DiskPath::Location from = oldLocalLocation();
    const DiskPath::Location to = localLocation(DiskPath::Lookup::Decomposed);
    const QString &source = from.path;
    const QString &target = to.path;
    const QFileInfo sourceInfo(source);
    QString failure;
    if (from.passesLink() || to.passesLink() || to.isLink) {
        failure = throughLinkText();
    } else if (source.isEmpty() || target.isEmpty() || !(sourceInfo.exists() || from.isLink)) {
        failure = QStringLiteral("Local file to move not found");
    } else if (!sourceInfo.isFile() || from.isLink) {
        failure = QStringLiteral("File to move is not a file");
    } else {
        // A different file in the way is the user's: it becomes a conflict copy, never removed.
        // The files are compared, not their names: on a volume that ignores the case of names a
        // change of case alone finds the file itself at the target, which is not in the way.
        const FileStamp sourceFile = FileStamp::of(source);
        const FileStamp targetFile = FileStamp::of(target);
        const bool otherFileInTheWay = targetFile.exists && !targetFile.isSameFile(sourceFile);
        if (otherFileInTheWay) {
            // The backup runs on a copy of this action, so an error it records does not overwrite
            // this action's own result. The copy has the same new path, which makes the file at
            // the target the one that is backed up. A folder at the target is never backed up; it
            // fails the move.
            SyncAction backup(*this);
            if (!QFileInfo(target).isFile() || !backup.execBackupLocalFile())
                failure = QStringLiteral("Unable to move local file");
        }
        if (failure.isEmpty()) {
            // Both times have to be read before the rename, while the source path still leads to
            // the file. QFile::rename may fall back to copying and removing, which would give the
            // target new times.
            const QDateTime accessed = sourceInfo.lastRead();
            const QDateTime modified = sourceInfo.lastModified();
            if (QFile::rename(source, target)) {
                // Times that cannot be set are only logged, because the file has already been
                // moved and the action counts as done.
                if (FileUtil::setFileTimes(target, accessed, modified) != 0)
                    qWarning("SyncAction::execMoveRenameLocalFile utime failed");
            } else {
                QFile file(source);
                qWarning("SyncAction::execMoveRenameLocalFile: Unable to move local file: '%s'",
                         qUtf8Printable(file.errorString()));
                qDebug("SyncAction::execMoveRenameLocalFile: Unable to move local file: '%s'",
                       escaped(source).constData());
                failure = QStringLiteral("Unable to move local file");
            }
        }
    }
    if (!failure.isEmpty()) {
        // The result names the old path, where the file still is, while the log line below uses
        // the new folder and name.
        setResult(ERR_MOVE_RENAME_FILE, failure, oldLocalFilePath());
        logOutcome(false, "SyncAction::execMoveRenameLocalFile: move local file failed", localDirPath(), name);
        return false;
    }
    setResult(STATUS_OK, QString(), QString());
    logOutcome(true, "SyncAction::execMoveRenameLocalFile: move local file ok", localDirPath(), name);
    return true;
}

// Unlike the file move, this makes no backup of something at the target; whether the move can go
// ahead is left to renameFolder.
bool SyncAction::execMoveRenameLocalDir()
{
    const DiskPath::Location from = oldLocalLocation();
    const DiskPath::Location to = localLocation(DiskPath::Lookup::Decomposed);
    const QString &source = from.path;
    const QString &target = to.path;
    QString failure;
    if (from.passesLink() || to.passesLink() || to.isLink) {
        failure = throughLinkText();
    } else if (source.isEmpty() || target.isEmpty() || !QFileInfo(source).isDir() || from.isLink) {
        failure = QStringLiteral("Local folder to move not found");
    } else {
        const QString sourceParent = QFileInfo(source).absolutePath();
        // The target is expressed relative to the source's parent, the folder renameFolder is
        // given as its base. Moving "/s/a/old" to "/s/b/new" gives the base "/s/a", the name "old"
        // and the target "../b/new".
        const QString targetRelative = QDir(sourceParent).relativeFilePath(target);
        if (!FileUtil::renameFolder(QDir(sourceParent), QFileInfo(source).fileName(), targetRelative)) {
            qWarning("SyncAction::execMoveRenameLocalDir: Unable to move local folder");
            qDebug("SyncAction::execMoveRenameLocalDir: Unable to move local folder: '%s'",
                   escaped(source).constData());
            failure = QStringLiteral("Unable to move local folder");
        }
    }
    if (!failure.isEmpty()) {
        setResult(ERR_MOVE_RENAME_DIR, failure, oldLocalFilePath());
        logOutcome(false, "SyncAction::execMoveRenameLocalDir: move local folder failed", localDirPath(), name);
        return false;
    }
    setResult(STATUS_OK, QString(), QString());
    logOutcome(true, "SyncAction::execMoveRenameLocalDir: move local folder ok", localDirPath(), name);
    return true;
}
