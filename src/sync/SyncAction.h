#pragma once

#include <QDate>
#include <functional>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QRegularExpression>
#include <QString>

#include "DiskPath.h"

class FsObject;
class SyncSetting;
class SynchronizedFile;

// One planned or executed step of a sync run for one path of one sync setting. A plain value that
// is copied freely through lists and signals; a run makes one per path, so it carries no QObject.
// Its two enumerations are published for their names, which appear in log lines.
class SyncAction
{
    Q_GADGET

public:
    // The numbers are stored in the history: never change them. A fixed width, as numbers outside the
    // enumeration reach the texts and the order.
    enum ActionType : qint32 {
        ActionUndefined = -1,
        NoAction = 0,
        UpdateSyncState = 1,
        RemoveSyncState = 2,
        Resolve = 3,
        CreateLocalDir = 4,
        CreateRemoteDir = 5,
        DownloadFile = 6,
        UpdateLocalFile = 7,
        UploadFile = 8,
        UpdateRemoteFile = 9,
        DeleteLocalFile = 10,
        DeleteRemoteFile = 11,
        DeleteLocalDir = 12,
        DeleteRemoteDir = 13,
        BackupDownloadFile = 14,
        MoveRenameRemoteDir = 15,
        MoveRenameLocalDir = 16,
        MoveRenameRemoteFile = 17,
        MoveRenameLocalFile = 18,
    };
    Q_ENUM(ActionType)

    // Below 20 ok, 20 to 99 warning, 100 and above error. The numbers are stored in the history.
    enum ActionStatus : qint32 {
        STATUS_UNDEFINED = -1,
        STATUS_OK = 1,
        STATUS_TODO = 10,
        STATUS_IN_PROGRESS = 11,
        STATUS_TO_BE_REMOVED = 12,
        WARN_START = 20,
        WARN_SKIPPED = 21,
        WARN_EXCLUDED_BY_NAME = 22,
        WARN_FILE_NAME_TOO_LONG = 25,
        WARN_DIR_NAME_TOO_LONG = 26,
        WARN_PATH_TOO_LONG = 27,
        WARN_AUTO_RESOLVED = 31,
        WARN_FILE_NO_REMOTE_CHECKSUM = 41,
        WARN_FILE_EMPTY = 42,
        WARN_POSTBOX_UPLOAD = 43,
        WARN_FILE_TOO_BIG = 44,
        ERR_START = 100,
        ERR_INTERNAL = 101,
        ERR_OBJECT_TYPE_MISMATCH = 120,
        ERR_FILE_NO_LOCAL_CHECKSUM = 121,
        ERR_FILE_BAD_NAME = 123,
        ERR_FOLDER_BAD_NAME = 124,
        ERR_FILE_NO_LAST_LOCAL_MTIME = 125,
        ERR_FILE_NO_LAST_REMOTE_MTIME = 126,
        ERR_FILE_NO_LOCAL_MTIME = 127,
        ERR_FILE_NO_REMOTE_MTIME = 128,
        ERR_FILE_ATTR_CONFLICT = 129,
        ERR_FILE_NAME_TOO_LONG = 130,
        ERR_DIR_NAME_TOO_LONG = 131,
        ERR_OBJECT_NOT_IN_BASE = 140,
        ERR_FILE_TOO_BIG = 141,
        ERR_FILE_EMPTY = 142,
        ERR_DIR_CREATE = 200,
        ERR_DIR_DELETE = 201,
        ERR_DIR_ALREADY_EXISTS = 202,
        ERR_DIR_MISSING = 203,
        ERR_PARENT_DIR_MISSING = 204,
        ERR_REMOTE_DIR_CREATE = 205,
        ERR_REMOTE_DIR_DELETE = 206,
        ERR_FILE_UPLOAD = 300,
        ERR_FILE_UPDATE_REMOTE_FILE = 301,
        ERR_FILE_DOWNLOAD = 302,
        ERR_FILE_DELETE = 303,
        ERR_FILE_BACKUP = 304,
        ERR_FILE_ALREADY_EXISTS = 305,
        ERR_FILE_MISSING = 306,
        ERR_FILE_NOT_READABLE = 307,
        ERR_REMOTE_FILE_DELETE = 308,
        ERR_LOCAL_FILE_DELETE = 309,
        ERR_MOVE_RENAME_FILE = 310,
        ERR_MOVE_RENAME_DIR = 311,
        ERR_QUOTA_EXCEEDED = 400,
        ERR_NO_MODULE = 401,
        ERR_DEST_NOT_FOUND = 402,
        ERR_FILE_DOWNLOAD_DENIED = 500,
        ERR_FILE_UPLOAD_DENIED = 501,
        ERR_FILE_UPDATE_REMOTE_FILE_DENIED = 502,
        ERR_REMOTE_FILE_DELETE_DENIED = 503,
        ERR_REMOTE_DIR_CREATE_DENIED = 504,
        ERR_REMOTE_DIR_DELETE_DENIED = 505,
        ERR_REMOTE_MOVE_DENIED = 506,
        ERR_GET_FILESFE_OBJECTS = 910,
        ERR_NETWORK = 980,
        ERR_GENERIC = 999,
    };
    Q_ENUM(ActionStatus)

    SyncAction();
    // Copies take every field, the tempId too.
    SyncAction(const SyncAction &other) = default;
    SyncAction(SyncAction &&other) noexcept = default;
    SyncAction &operator=(const SyncAction &other) = default;
    SyncAction &operator=(SyncAction &&other) noexcept = default;
    ~SyncAction() = default;

    // Resets every field as a new action has them, but with STATUS_OK and a fresh tempId.
    void clear();

    bool isUndefined() const { return actionType == ActionUndefined; }
    bool isStatusOk() const { return isStatusOk(status); }
    bool isWarning() const { return isWarning(status); }
    bool isError() const { return isError(status); }
    bool isDone() const { return executed && status == STATUS_OK; }
    bool isRemoteWriteAction() const;
    bool isRemoteAction() const;

    static bool isStatusOk(int status) { return status < WARN_START; }
    static bool isWarning(int status) { return status >= WARN_START && status < ERR_START; }
    static bool isError(int status) { return status >= ERR_START; }

    void setSetting(const SyncSetting &setting);
    void setObject(const FsObject &object);
    void setAction(ActionType type, ActionStatus newStatus, const QString &text);
    // Joins the text to reason with "," (no blank).
    void appendMessage(const QString &text);
    // Marks the action carried out; an empty text keeps the earlier message or details.
    void setResult(ActionStatus newStatus, const QString &message, const QString &details);
    // A negative size or invalid time asks for the local file's own value.
    void updateLocalSizeFromFile(qint64 size);
    void updateLocalMtimeFromFile(const QDateTime &time);
    // An empty text asks for the local file's SHA-256.
    void updateChecksum(const QString &checksum);
    void setRemoteSize(qint64 size) { remoteSize = size; }
    void setRemoteMtime(const QDateTime &time) { remoteMtime = time; }
    void setRemoteChecksum(const QString &checksum) { remoteChecksum = checksum; }

    QString relativePath() const;
    QString localDirPath() const;
    QString localFilePath() const;
    QString remoteDirPath() const;
    QString remoteFilePath() const;
    QString remoteChildPath(const QString &relativeFolder) const;
    QString oldRelativePath() const;
    QString oldLocalFilePath() const;
    // Where the action's path, and the old path of a move, lie on the local disk now: names as found
    // on the disk, and any symbolic link on the way. A target that is usually new is looked up with
    // DiskPath::Lookup::Decomposed.
    DiskPath::Location localLocation(DiskPath::Lookup lookup = DiskPath::Lookup::AnyForm) const;
    DiskPath::Location oldLocalLocation() const;
    // The local file to read, as found on the disk; empty when a symbolic link is on the way.
    QString localFileOnDisk() const;
    // The message of a local operation refused because a symbolic link lies on its path.
    static QString throughLinkText();
    // "safe: path" as views and the history show the action.
    QString displayPath() const;

    FsObject toFsObject() const;
    static SyncAction makeMoveRenameAction(const SyncAction &source, ActionType newType, qint64 size,
                                           const QString &otherObjectId, const QString &otherName,
                                           const QString &otherDirPath);
    // Growth of the server storage that an upload brings; 0 for anything but an upload.
    qint64 uploadSizeDelta() const;

    // Texts: the enumerator form "Name[number]" for the log, the display form for views.
    static QString actionTypeToString(int type, bool enumForm);
    QString actionTypeText(bool enumForm) const { return actionTypeToString(actionType, enumForm); }
    static QString statusToString(int status, bool enumForm);
    QString statusText(bool enumForm) const { return statusToString(status, enumForm); }
    static QString statusDescription(int status);
    QString statusDescription() const { return statusDescription(status); }
    static QString statusHelpUrl(int status);
    QString statusHelpUrl() const { return statusHelpUrl(status); }
    // One (short text, status) pair per status with a text, in ascending status order.
    static QList<QPair<QString, int>> statusNames();

    // Execution order: true when a runs before b. A strict weak ordering.
    static bool lessThan(const SyncAction &a, const SyncAction &b);
    // Sorts into the order of lessThan, working out each action's relative path once instead of at
    // every comparison; an ordered list is left untouched.
    static void sortForExecution(QList<SyncAction> &actions);
    // The equality of actions: the same relative path, case-sensitively.
    static bool hasSameRelativePath(const SyncAction &a, const SyncAction &b);
    bool operator==(const SyncAction &other) const { return hasSameRelativePath(*this, other); }
    bool operator!=(const SyncAction &other) const { return !hasSameRelativePath(*this, other); }
    // Logs a planned action whose status is an error; an undefined type or status is a programming error.
    void checkActionSet(const SynchronizedFile &file) const;

    // The combined pattern of entries that may go with a deleted local folder; empty until first loaded.
    // Local file operations: each records its outcome in the action and returns whether it worked.
    // They act only inside the local folder of the action's setting.
    bool execDeleteLocalFile();
    // copyPath, when given, receives where the conflict copy went.
    // Linked: the conflict copy is a second name of the file, which keeps its own name as well.
    enum class BackupForm { Renamed, Linked };
    bool execBackupLocalFile(QString *copyPath = nullptr, BackupForm form = BackupForm::Renamed);
    bool execCreateLocalDir();
    bool execDeleteLocalDir();
    bool execMoveRenameLocalFile();
    bool execMoveRenameLocalDir();
    // The name the conflict copy of fileName gets, with its counter (0 for none).
    static QString conflictCopyName(const QString &fileName, const QString &hostName, const QDate &date, int counter);
    // Where conflict copies take the host name and today's date from; empty functions restore the
    // computer's own.
    static void setConflictCopySource(std::function<QString()> hostName, std::function<QDate()> today);

    static QRegularExpression deletablePattern;
    static QRegularExpression loadDeletablePatterns();

    ActionType actionType = ActionUndefined;
    QString objectId;
    QString name;
    QString dirPath;
    QString localDir;
    QString safeId;
    QString safeName;
    QString safeType;
    QString remoteDir;
    QString type;
    QDateTime localMtime;
    QDateTime remoteMtime;
    QString access;
    qint64 localSize = 0;
    qint64 remoteSize = 0;
    QString localChecksum;
    QString remoteChecksum;
    QString oldName;
    QString oldDirPath;
    QString oldObjectId;
    bool ambiguousMatch = false;
    // An upload that failed its check after the server had stored it: the remote fields hold what
    // the server kept.
    bool uploadLeftOnServer = false;
    ActionStatus status = STATUS_UNDEFINED;
    bool executed = false;
    bool requested = false;
    bool skipped = false;
    QString execErrMsg;
    QString execErrDetails;
    QString reason;
    qint64 shoid = 0;
    qint64 tempId = 0;

private:
    static qint64 takeTempId();

    static qint64 nextTempId;
};

Q_DECLARE_METATYPE(SyncAction)

// Registers the action types under the names the signals use; safe to call more than once.
void registerSyncActionMetaTypes();
