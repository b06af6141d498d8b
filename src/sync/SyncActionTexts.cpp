// The user-visible texts of action types and statuses, and their enumerator form for log lines.
#include "SyncAction.h"

#include "ClientConfig.h"
#include "EnumeratorText.h"

#include <QCoreApplication>
#include <QMap>
#include <QMetaEnum>

namespace {

// The largest file the engine transfers, in MB, as the too-big description names it.
constexpr int kMaxFileSizeMb = 2048;

// Short status texts, translated once on first use and kept for the life of the process.
QMap<int, QString> &statusTable()
{
    // An empty table means that it has not been filled yet, so readers call ensureStatusTable
    // before they use it.
    static QMap<int, QString> table;
    return table;
}

// One short text with the statuses that share it. The text is the untranslated source literal,
// which is also the key for its translation.
struct StatusTextSource
{
    const char *text;
    QList<int> statuses;
};

// Turns the groups below, one text with many statuses, into a table from status to text.
// "Skipped", for instance, is written once and ends up under eight statuses.
void fillStatusTable()
{
    using A = SyncAction;
    // Failures that share the short text "Failed"; statusDescription tells them apart.
    // ERR_REMOTE_MOVE_DENIED belongs here and not to the "Not allowed" group, although its name
    // ends like the names there.
    const QList<int> failed = {A::ERR_DIR_CREATE,
                               A::ERR_DIR_DELETE,
                               A::ERR_DIR_ALREADY_EXISTS,
                               A::ERR_DIR_MISSING,
                               A::ERR_PARENT_DIR_MISSING,
                               A::ERR_REMOTE_DIR_CREATE,
                               A::ERR_REMOTE_DIR_DELETE,
                               A::ERR_FILE_UPLOAD,
                               A::ERR_FILE_UPDATE_REMOTE_FILE,
                               A::ERR_FILE_DOWNLOAD,
                               A::ERR_FILE_DELETE,
                               A::ERR_FILE_BACKUP,
                               A::ERR_FILE_ALREADY_EXISTS,
                               A::ERR_FILE_MISSING,
                               A::ERR_FILE_NOT_READABLE,
                               A::ERR_REMOTE_FILE_DELETE,
                               A::ERR_LOCAL_FILE_DELETE,
                               A::ERR_MOVE_RENAME_FILE,
                               A::ERR_NO_MODULE,
                               A::ERR_DEST_NOT_FOUND,
                               A::ERR_REMOTE_MOVE_DENIED};
    // QT_TRANSLATE_NOOP only marks a literal so that the translation tools collect it; it returns
    // the literal unchanged. Its context "QObject" must be the same as in the translate call
    // below, or the lookup finds nothing and the English text is shown. The order of the groups
    // does not matter as long as each status is listed once.
    const QList<StatusTextSource> sources = {
        {QT_TRANSLATE_NOOP("QObject", "Undefined"), {A::STATUS_UNDEFINED}},
        {QT_TRANSLATE_NOOP("QObject", "Ok"), {A::STATUS_OK}},
        {QT_TRANSLATE_NOOP("QObject", "To do"), {A::STATUS_TODO}},
        {QT_TRANSLATE_NOOP("QObject", "Syncing"), {A::STATUS_IN_PROGRESS}},
        {QT_TRANSLATE_NOOP("QObject", "Warning"), {A::WARN_START}},
        {QT_TRANSLATE_NOOP("QObject", "Skipped"),
         {A::WARN_SKIPPED, A::WARN_EXCLUDED_BY_NAME, A::WARN_FILE_NAME_TOO_LONG, A::WARN_DIR_NAME_TOO_LONG,
          A::WARN_PATH_TOO_LONG, A::WARN_FILE_EMPTY, A::WARN_POSTBOX_UPLOAD, A::WARN_FILE_TOO_BIG}},
        {QT_TRANSLATE_NOOP("QObject", "Resolved"), {A::WARN_AUTO_RESOLVED}},
        {QT_TRANSLATE_NOOP("QObject", "Checksum error"), {A::WARN_FILE_NO_REMOTE_CHECKSUM, A::ERR_FILE_NO_LOCAL_CHECKSUM}},
        {QT_TRANSLATE_NOOP("QObject", "Error"), {A::ERR_START, A::ERR_GET_FILESFE_OBJECTS, A::ERR_GENERIC}},
        {QT_TRANSLATE_NOOP("QObject", "Internal error"), {A::ERR_INTERNAL}},
        {QT_TRANSLATE_NOOP("QObject", "Type mismatch"), {A::ERR_OBJECT_TYPE_MISMATCH}},
        {QT_TRANSLATE_NOOP("QObject", "Invalid name"), {A::ERR_FILE_BAD_NAME, A::ERR_FOLDER_BAD_NAME}},
        {QT_TRANSLATE_NOOP("QObject", "Attribute error"),
         {A::ERR_FILE_NO_LAST_LOCAL_MTIME, A::ERR_FILE_NO_LAST_REMOTE_MTIME, A::ERR_FILE_NO_LOCAL_MTIME,
          A::ERR_FILE_NO_REMOTE_MTIME}},
        {QT_TRANSLATE_NOOP("QObject", "Attribute conflict"), {A::ERR_FILE_ATTR_CONFLICT}},
        {QT_TRANSLATE_NOOP("QObject", "Name too long"), {A::ERR_FILE_NAME_TOO_LONG, A::ERR_DIR_NAME_TOO_LONG}},
        {QT_TRANSLATE_NOOP("QObject", "Settings Error"), {A::ERR_OBJECT_NOT_IN_BASE}},
        {QT_TRANSLATE_NOOP("QObject", "Failed"), failed},
        {QT_TRANSLATE_NOOP("QObject", "Quota exceeded"), {A::ERR_QUOTA_EXCEEDED}},
        {QT_TRANSLATE_NOOP("QObject", "Not allowed"),
         {A::ERR_FILE_DOWNLOAD_DENIED, A::ERR_FILE_UPLOAD_DENIED, A::ERR_FILE_UPDATE_REMOTE_FILE_DENIED,
          A::ERR_REMOTE_FILE_DELETE_DENIED, A::ERR_REMOTE_DIR_CREATE_DENIED, A::ERR_REMOTE_DIR_DELETE_DENIED}},
        {QT_TRANSLATE_NOOP("QObject", "Network error"), {A::ERR_NETWORK}},
    };
    QMap<int, QString> &table = statusTable();
    for (const StatusTextSource &source : sources) {
        // Translated once for each group, with the translators installed at this moment. If the
        // language changes later, the short texts keep the old one, because the table is not
        // filled again.
        const QString text = QCoreApplication::translate("QObject", source.text);
        // insert replaces an earlier entry, so a status listed in two groups would silently take
        // the text of the later one.
        for (int status : source.statuses)
            table.insert(status, text);
    }
}

// Has to run before each read of the table. Emptiness serves as the marker for the first use,
// which works because filling always adds entries.
void ensureStatusTable()
{
    if (statusTable().isEmpty())
        fillStatusTable();
}

// Looks up a text at each call, so the result follows the current language. The argument is a
// variable here, which the translation tools cannot collect, so callers wrap their literals in
// QT_TRANSLATE_NOOP. The English text is the lookup key: changing a single letter of it loses its
// translations until they are updated as well.
QString objectText(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

// Gives the enumerator form for log lines or the translated text for users. The translated form is
// not unique, so it cannot be turned back into a type.
QString SyncAction::actionTypeToString(int type, bool enumForm)
{
    if (enumForm)
        return enumeratorText(QMetaEnum::fromType<ActionType>(), type);
    // The switch is on a plain int, so the compiler does not warn when an enumerator has no case.
    // A new action type needs its own line here, or users see it as "Invalid" with its number.
    switch (type) {
    case ActionUndefined:
        return QCoreApplication::translate("SyncAction", "Undefined");
    // These three transfer, create, move or delete nothing the user would recognise as a step, so
    // they share a dash.
    case NoAction:
    case UpdateSyncState:
    case RemoveSyncState:
        return QCoreApplication::translate("SyncAction", "-");
    case Resolve:
        return QCoreApplication::translate("SyncAction", "Resolve");
    case CreateLocalDir:
        return QCoreApplication::translate("SyncAction", "Create local folder");
    case CreateRemoteDir:
        return QCoreApplication::translate("SyncAction", "Create remote folder");
    case DownloadFile:
        return QCoreApplication::translate("SyncAction", "Download");
    // A new file and a new version of an existing one look the same to the user. Only the
    // enumerator form can keep the two apart.
    case UploadFile:
    case UpdateRemoteFile:
        return QCoreApplication::translate("SyncAction", "Upload");
    case DeleteLocalFile:
        return QCoreApplication::translate("SyncAction", "Delete local file");
    case DeleteRemoteFile:
        return QCoreApplication::translate("SyncAction", "Delete remote file");
    case DeleteLocalDir:
        return QCoreApplication::translate("SyncAction", "Delete local folder");
    case DeleteRemoteDir:
        return QCoreApplication::translate("SyncAction", "Delete remote folder");
    case BackupDownloadFile:
        return QCoreApplication::translate("SyncAction", "Backup then download");
    case MoveRenameRemoteDir:
        return QCoreApplication::translate("SyncAction", "Move remote folder");
    case MoveRenameLocalDir:
        return QCoreApplication::translate("SyncAction", "Move local folder");
    case MoveRenameRemoteFile:
        return QCoreApplication::translate("SyncAction", "Move remote file");
    case MoveRenameLocalFile:
        return QCoreApplication::translate("SyncAction", "Move local file");
    default:
        // The number is filled in after translation, so each translation must keep the %1. A type
        // of 99 reads "Invalid [99]" in English.
        return QCoreApplication::translate("SyncAction", "Invalid [%1]").arg(type);
    }
}

// The short status text, taken from the table shared by groups of statuses; statusDescription has
// the full sentence. With enumForm set, the table is neither filled nor read.
QString SyncAction::statusToString(int status, bool enumForm)
{
    if (enumForm)
        return enumeratorText(QMetaEnum::fromType<ActionStatus>(), status);
    ensureStatusTable();
    // constFind leaves the table unchanged. The [] operator of a non-const QMap would add an empty
    // text for an unknown status, and statusNames would then list it.
    const auto found = statusTable().constFind(status);
    if (found != statusTable().constEnd())
        return found.value();
    // A status without an entry in the table, including a number outside the enumeration, reads as
    // a plain "Error". This text is translated at each call, unlike those in the table.
    return objectText(QT_TRANSLATE_NOOP("QObject", "Error"));
}

// Pairs each status in the table with its short text. The same text appears once for each status
// of its group, so only the number identifies an entry; "Network error" occurs once, "Skipped"
// eight times.
QList<QPair<QString, int>> SyncAction::statusNames()
{
    ensureStatusTable();
    QList<QPair<QString, int>> names;
    const QMap<int, QString> &table = statusTable();
    // QMap iterates in ascending key order, so the list is sorted by status number and not by
    // text.
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        names.append(qMakePair(it.value(), it.key()));
    return names;
}

// The full sentence for one status. Nothing is cached, so a sentence passed through objectText
// follows a change of language, while the short text of the same status stays as first translated.
QString SyncAction::statusDescription(int status)
{
    switch (status) {
    case STATUS_UNDEFINED:
        return QStringLiteral("The syncronization status of this file or folder is undefined.");
    case STATUS_OK:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Synchronization of this file or folder was successful."));
    case STATUS_TODO:
        return objectText(QT_TRANSLATE_NOOP("QObject", "This file or folder needs to be synchronized."));
    case STATUS_IN_PROGRESS:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Synchronizing..."));
    case WARN_SKIPPED:
        return objectText(QT_TRANSLATE_NOOP("QObject", "The file or folder will not be synchronized."));
    case WARN_EXCLUDED_BY_NAME:
        return objectText(QT_TRANSLATE_NOOP("QObject", "The file or folder will not be synchronized because its "
                                                       "name contains a problematic character."));
    case WARN_FILE_NAME_TOO_LONG:
        // The limit is put in after the lookup, so one translation serves any value and the
        // sentence follows ClientConfig. With a limit of 200 it would end in "Maximum length is
        // 200 characters."
        return objectText(QT_TRANSLATE_NOOP("QObject", "The file will not be synchronized because its name is too "
                                                       "long. Maximum length is %1 characters."))
            .arg(ClientConfig::maxFileNameSize());
    case WARN_DIR_NAME_TOO_LONG:
        return objectText(QT_TRANSLATE_NOOP("QObject", "The folder will not be synchronized because its name is too "
                                                       "long. Maximum length is %1 characters."))
            .arg(ClientConfig::maxDirNameSize());
    case WARN_PATH_TOO_LONG:
        // The depth of 50 is part of the sentence and does not come from a constant. If the limit
        // changes, this text and its translations have to be changed by hand.
        return objectText(QT_TRANSLATE_NOOP(
            "QObject", "The object will not be synchronized because it is too deep in folder structure. Please do "
                       "not use folder structures having a depth of more than 50 folders."));
    case WARN_AUTO_RESOLVED:
        // The words 'conflicted copy' quoted here are the ones conflictCopyName writes into the
        // file name. They must stay the same in both places, or the user looks for a file that
        // does not exist under that name.
        return objectText(QT_TRANSLATE_NOOP(
            "QObject", "Possible conflict detected. A backup-copy of your local file marked 'conflicted copy' has "
                       "been created and stored in the same folder. To resolve the conflict, please check the two "
                       "files."));
    case WARN_FILE_NO_REMOTE_CHECKSUM:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to read the checksum of the remote file."));
    // The warning and the error share one sentence, as do the two statuses for files that are too
    // big. Whether it is shown as a warning or as an error therefore has to come from the status
    // itself.
    case WARN_FILE_EMPTY:
    case ERR_FILE_EMPTY:
        return objectText(QT_TRANSLATE_NOOP("QObject", "File is empty and will not be synchronized."));
    case WARN_POSTBOX_UPLOAD:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Uploading files to the Postbox is not permitted."));
    case WARN_FILE_TOO_BIG:
    case ERR_FILE_TOO_BIG:
        // kMaxFileSizeMb goes in as a plain number, giving "Maximum size is 2048 MB." The constant
        // is used only for this text, so changing it alone moves no limit in this code.
        return objectText(QT_TRANSLATE_NOOP("QObject", "File is too big to synchronize. Maximum size is %1 MB."))
            .arg(kMaxFileSizeMb);
    case ERR_INTERNAL:
        return objectText(QT_TRANSLATE_NOOP("QObject", "An internal error has occurred."));
    case ERR_OBJECT_TYPE_MISMATCH:
        return objectText(QT_TRANSLATE_NOOP("QObject", "A file cannot be synchronized with a folder."));
    case ERR_FILE_NO_LOCAL_CHECKSUM:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to calculate the checksum of the local file."));
    case ERR_FILE_BAD_NAME:
        return objectText(QT_TRANSLATE_NOOP("QObject", "The file name is invalid. It might contain illegal characters."));
    case ERR_FOLDER_BAD_NAME:
        return objectText(QT_TRANSLATE_NOOP("QObject", "The folder name is invalid. It might contain illegal characters."));
    case ERR_FILE_NO_LAST_LOCAL_MTIME:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to read the local file's last modification time."));
    case ERR_FILE_NO_LAST_REMOTE_MTIME:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to read the remote file's last modification time."));
    case ERR_FILE_NO_LOCAL_MTIME:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to get the local file's modification time."));
    case ERR_FILE_NO_REMOTE_MTIME:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to get the remote file's modification time."));
    case ERR_FILE_ATTR_CONFLICT:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Conflict: Cannot decide how to synchronize this file."));
    // The same limit as for WARN_FILE_NAME_TOO_LONG but a shorter sentence, which does not say
    // that the file is left out. Folder names have their own limit below.
    case ERR_FILE_NAME_TOO_LONG:
        return objectText(QT_TRANSLATE_NOOP("QObject", "The file name is too long. Maximum length is %1 characters."))
            .arg(ClientConfig::maxFileNameSize());
    case ERR_DIR_NAME_TOO_LONG:
        return objectText(QT_TRANSLATE_NOOP("QObject", "The folder name is too long. Maximum length is %1 characters."))
            .arg(ClientConfig::maxDirNameSize());
    case ERR_OBJECT_NOT_IN_BASE:
        return objectText(QT_TRANSLATE_NOOP(
            "QObject", "The file or folder is not in a sychronized folder. Please check the sync settings."));
    case ERR_DIR_CREATE:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to create the folder."));
    case ERR_DIR_DELETE:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to delete the folder."));
    case ERR_DIR_ALREADY_EXISTS:
        return objectText(QT_TRANSLATE_NOOP("QObject", "The folder already exists."));
    case ERR_DIR_MISSING:
        return objectText(QT_TRANSLATE_NOOP("QObject", "The folder is missing."));
    case ERR_PARENT_DIR_MISSING:
        return objectText(QT_TRANSLATE_NOOP("QObject", "The parent folder is missing."));
    case ERR_REMOTE_DIR_CREATE:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to create the remote folder."));
    case ERR_REMOTE_DIR_DELETE:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to delete the remote folder."));
    case ERR_FILE_UPLOAD:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to upload the file."));
    case ERR_FILE_UPDATE_REMOTE_FILE:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to update the file."));
    case ERR_FILE_DOWNLOAD:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to download the file."));
    case ERR_FILE_DELETE:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to delete the file."));
    case ERR_FILE_BACKUP:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to backup the file."));
    case ERR_FILE_ALREADY_EXISTS:
        return objectText(QT_TRANSLATE_NOOP("QObject", "The file already exists."));
    case ERR_FILE_MISSING:
        return objectText(QT_TRANSLATE_NOOP("QObject", "The file is missing."));
    case ERR_FILE_NOT_READABLE:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to read file."));
    case ERR_REMOTE_FILE_DELETE:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to delete the remote file."));
    case ERR_LOCAL_FILE_DELETE:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to delete the local file."));
    case ERR_MOVE_RENAME_FILE:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to move the file."));
    case ERR_MOVE_RENAME_DIR:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to move the folder."));
    case ERR_QUOTA_EXCEEDED:
        return objectText(QT_TRANSLATE_NOOP("QObject", "This operation would exceed the available storage quota."));
    case ERR_NO_MODULE:
        return objectText(QT_TRANSLATE_NOOP("QObject", "The remote destination filesafe does not exist."));
    case ERR_DEST_NOT_FOUND:
        return objectText(QT_TRANSLATE_NOOP("QObject", "The remote destination folder does not exist."));
    // From here to ERR_REMOTE_DIR_DELETE_DENIED each status names the refused operation, where the
    // short text for all six is just "Not allowed".
    case ERR_FILE_DOWNLOAD_DENIED:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Download the file is not allowed."));
    case ERR_FILE_UPLOAD_DENIED:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Upload the file is not allowed."));
    case ERR_FILE_UPDATE_REMOTE_FILE_DENIED:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Update the file is not allowed."));
    case ERR_REMOTE_FILE_DELETE_DENIED:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Delete the remote file is not allowed."));
    case ERR_REMOTE_DIR_CREATE_DENIED:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Create the remote folder is not allowed."));
    case ERR_REMOTE_DIR_DELETE_DENIED:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Delete the remote folder is not allowed."));
    case ERR_REMOTE_MOVE_DENIED:
        // The line break is part of the lookup key as well as of the shown text, so whatever
        // displays it must cope with two lines.
        return objectText(QT_TRANSLATE_NOOP(
            "QObject", "A folder or file of a safe on your computer has been renamed or moved.\nPlease undo the "
                       "changes or restore the original state of the safe from a backup."));
    case ERR_GET_FILESFE_OBJECTS:
        return objectText(QT_TRANSLATE_NOOP("QObject", "Failed to get file and folder list."));
    case ERR_NETWORK:
        return objectText(QT_TRANSLATE_NOOP("QObject", "An network error has occurred."));
    case ERR_GENERIC:
        return objectText(QT_TRANSLATE_NOOP("QObject", "An error has occurred."));
    default:
        // Reached by numbers outside the enumeration and also by enumerators without a case, such
        // as WARN_START and ERR_START, which do have a short text. The code is shown so that a
        // report can still name it: 4711 gives "Unexpected error [code: 4711]".
        return objectText(QT_TRANSLATE_NOOP("QObject", "Unexpected error [code: %1]")).arg(status);
    }
}

// The help page for a status, or an empty string when there is none, which callers have to expect
// for most statuses. The value goes through translate, so each language can supply its own page.
QString SyncAction::statusHelpUrl(int status)
{
    switch (status) {
    // The name, length and depth warnings share one page, since all of them explain why an object
    // is left out. The matching errors, such as ERR_FILE_NAME_TOO_LONG, are not listed and get no
    // page.
    case WARN_EXCLUDED_BY_NAME:
    case WARN_FILE_NAME_TOO_LONG:
    case WARN_DIR_NAME_TOO_LONG:
    case WARN_PATH_TOO_LONG:
        return QCoreApplication::translate("SyncAction", "${URL_FILE_NOT_SYNCING}");
    case ERR_QUOTA_EXCEEDED:
        return QCoreApplication::translate("SyncAction", "${URL_QUOTA_EXCEEDED}");
    default:
        return QString();
    }
}
