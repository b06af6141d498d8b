/*
 * Decides whether a local path can get a share link and builds the request for it, or tells the
 * user why not. buildSafeObjectRequest() finds the sync setting that holds the path, looks up the
 * stored object and then checks its state step by step; each refusal shows one message and returns
 * false. Errors from the service come in through showRequestError(). Both kinds of error take
 * their text from a table and end in showMessageBox(), which keeps one box at a time. The pending
 * path and the last box are static state shared by all callers.
 */
#include "DeepLinks.h"

#include "FileSafeDao.h"
#include "FsObject.h"
#include "IDravoApplication.h"
#include "IFileObjectDao.h"
#include "ISyncSettingsDao.h"
#include "MessageBoxDialog.h"
#include "SafeObjectRequestTO.h"
#include "SyncSetting.h"

#include <QDebug>
#include <QFileInfo>
#include <QMap>
#include <QPointer>

namespace {

const QString teamSafeType = QStringLiteral("TEAMSAFE");

// Main thread only, like everything that reads or writes it.
QString &pendingPath()
{
    static QString path;
    return path;
}

// A QPointer turns null by itself when the box is destroyed elsewhere, so showMessageBox() never
// deletes it a second time.
QPointer<MessageBoxDialog> &lastBox()
{
    static QPointer<MessageBoxDialog> box;
    return box;
}

// Brings paths to one Unicode form before they are compared. An "ä" may arrive from the disk as
// "a" plus a combining mark and be stored as one character; without this step the two would not
// match.
QString normalised(const QString &path)
{
    return path.normalized(QString::NormalizationForm_C);
}

// An id the service gave as decimal text; anything else is 0.
qint64 idNumber(const QString &text)
{
    // 0 doubles as "not known": buildSafeObjectRequest() refuses a root folder with that number.
    return qint64(text.toULongLong());
}

// A folder as a prefix of the paths below it: with its closing "/", so that ~/Team does not take in ~/Team2.
QString asFolderPrefix(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Rows by code, then by file (true) or folder (false).
using TextTable = QMap<int, QMap<bool, QString>>;

// Built anew on each call, so the texts follow the installed translation. Two codes have a file
// row only; looking up their folder row gives an empty text, so they are shown through the
// showBuildError() that takes just the code.
TextTable buildErrorTexts()
{
    using Code = DeepLinks::DLErrorCode;
    return {
        {int(Code::OBJECT_NOT_IN_A_TEAM_SAFE),
         {{true, DeepLinks::tr("## Link cannot be shared via ${APP_NAME}<br /><br />The selected file is located in "
                               "a folder that is not synchronized<br />with team safe.<br /><br />Copy the file to "
                               "a team safe folder and synchronize it.<br />Then share the file by right-clicking "
                               "on &quot;Share ${APP_NAME} Link&quot;.")},
          {false, DeepLinks::tr("## Link cannot be shared via ${APP_NAME}<br /><br />The selected folder is located "
                                "in a folder that is not synchronized<br />with team safe.<br /><br />Copy the "
                                "folder to a team safe folder and synchronize it.<br />Then share the folder by "
                                "right-clicking on &quot;Share ${APP_NAME} Link&quot;.")}}},
        {int(Code::FILE_WITH_LOCAL_CHANGES),
         {{true, DeepLinks::tr("## Changes have not yet been synchronized<br /><br />To create a link for the "
                               "selected file, this file must be synchronized with team safe.<br /><br />Then share "
                               "the file by right-clicking on &quot;Share ${APP_NAME} Link&quot;.")}}},
        {int(Code::OBJECT_NEVER_SYNCHRONIZED),
         {{true, DeepLinks::tr("## File has not yet been synchronized with team safe<br /><br />To create a link "
                               "for the selected file, this file must be synchronized with team safe.<br /><br />"
                               "Then share the file by right-clicking on &quot;Share ${APP_NAME} Link&quot;.")},
          {false, DeepLinks::tr("## Folder has not yet been synchronized with team safe<br /><br />To create a link "
                                "for the selected folder, this folder must be synchronized with team safe.<br /><br />"
                                "Then share the folder by right-clicking on &quot;Share ${APP_NAME} Link&quot;.")}}},
        {int(Code::TEAM_SAFE_NOT_AVAILABLE_FOR_USER),
         {{true, DeepLinks::tr("## Access to team safe not possible<br /><br />Please contact the team safe "
                               "administrator.")}}},
    };
}

TextTable buildRequestErrorTexts()
{
    const QString connection = DeepLinks::tr(
        "## Connection to the server cannot be established<br /><br />Please try again at a later date.");
    // Only two codes have rows; showRequestError() maps every other code to ERR_SERVER_ERROR. The
    // connection text stands in both rows because it does not depend on the kind of object.
    return {
        {int(ERR_NOT_FOUND),
         {{true, DeepLinks::tr("## File was modified or deleted on the server<br /><br />The selected file is located "
                               "in a folder that is not synchronized with team safe.<br /><br />Then share the file "
                               "by right-clicking on &quot;Share ${APP_NAME} Link&quot;.")},
          {false, DeepLinks::tr("## Folder was modified or deleted on the server<br /><br />To create a link for the "
                                "selected folder, this folder must be synchronized with team safe.<br /><br />Then "
                                "share the folder by right-clicking on &quot;Share ${APP_NAME} Link&quot;.")}}},
        {int(ERR_SERVER_ERROR), {{true, connection}, {false, connection}}},
    };
}

} // namespace

DeepLinks::DeepLinks() : QObject(nullptr) {}

// An empty path means that no request is pending. DeepLinkRI stores one when it gives up before
// sending.
void DeepLinks::setPendingDeepLinkPath(const QString &path)
{
    pendingPath() = path;
}

QString DeepLinks::pendingDeepLinkPath()
{
    return pendingPath();
}

// Fills the request only on success; on each false return it is left as the caller passed it. The
// order of the checks decides which message the user sees when several reasons apply.
bool DeepLinks::buildSafeObjectRequest(const QString &fullPathName, SafeObjectRequestTO &request,
                                       ISyncSettingsDao *syncSettingsDao, IFileObjectDao *fileObjectDao,
                                       FileSafeDao *fileSafeDao)
{
    const QString path = normalised(fullPathName);
    // Asks the disk with the path as given, since the normalised form may not name the same entry
    // on every file system.
    const bool isFile = QFileInfo(fullPathName).isFile();

    SyncSetting setting;
    QString localDir;
    bool found = false;
    // The settings come ordered by safe name: of two team safes holding the path, the first name wins.
    for (const SyncSetting &candidate : syncSettingsDao->getSettings()) {
        const QString candidateDir = asFolderPrefix(normalised(candidate.localDir()));
        // The "/" added to the path lets the synchronised folder itself match: "/home/a/Team"
        // becomes "/home/a/Team/", which starts with the prefix "/home/a/Team/", while
        // "/home/a/Team2/" does not.
        if ((path + QLatin1Char('/')).startsWith(candidateDir, Qt::CaseSensitive) &&
            candidate.safeType() == teamSafeType) {
            setting = candidate;
            localDir = candidateDir;
            found = true;
            break;
        }
    }
    if (!found) {
        qInfo("DeepLinks::buildSafeObjectRequest: file/folder is not contained in a team safe");
        showBuildError(DLErrorCode::OBJECT_NOT_IN_A_TEAM_SAFE, isFile);
        return false;
    }

    // A remote folder of "/" or an empty one means the whole safe is synchronised; two characters
    // or more name a folder within it. In that case the safe's root folder comes from the safe's
    // record, because the setting's root folder id then stands for the synchronised subfolder.
    const bool syncsSubfolder = setting.remoteDir().size() >= 2;
    const QString rootFolderId =
        syncsSubfolder ? fileSafeDao->getFileSafe(setting.safeId()).rootFolderId : setting.rootFolderId();
    // localDir includes its closing "/", so "/home/a/Team/x/b.txt" gives "x/b.txt". For the
    // synchronised folder itself the offset lies one past the end and the result is empty.
    QString relativePath = path.mid(localDir.size());
    const FsObject object = fileObjectDao->loadObject(relativePath, setting);
    // An empty relative path is the synchronised folder itself, whose id is in the setting and not
    // taken from the stored object.
    const QString objectId = relativePath.isEmpty() ? setting.rootFolderId() : object.objectId();
    // From here on the path is relative to the safe's root: with the remote folder "/Projects",
    // "x/b.txt" becomes "Projects/x/b.txt". This has to come after loadObject(), which is given
    // the path relative to the synchronised folder.
    if (syncsSubfolder)
        relativePath.prepend(setting.remoteDir().mid(1) + QLatin1Char('/'));

    qDebug() << "DeepLinks::buildSafeObjectRequest: sync setting id:" << setting.id()
             << "safeName:" << setting.safeName() << "safeId:" << setting.safeId() << "rootFolderId:" << rootFolderId
             << "remoteDir:" << setting.remoteDir() << "objectId:" << objectId << "path:" << relativePath;

    // Checked before the times are compared, so that an object without an id is reported as never
    // synchronised and not as changed.
    if (objectId.isEmpty()) {
        qInfo("DeepLinks::buildSafeObjectRequest: file/folder is contained in a team safe and never synchronized");
        showBuildError(DLErrorCode::OBJECT_NEVER_SYNCHRONIZED, isFile);
        return false;
    }
    if (isFile) {
        const QDateTime current = QFileInfo(fullPathName).lastModified();
        // Whole milliseconds on both sides: the recorded time has no finer part.
        const QDateTime currentMs = QDateTime::fromMSecsSinceEpoch(current.toMSecsSinceEpoch());
        // Only a later time on disk counts as a change; an equal one passes. Folders skip this
        // check.
        if (currentMs > object.localMtime()) {
            qInfo() << "DeepLinks::buildSafeObjectRequest: file needs sync - current mtime:" << currentMs
                    << "last mtime:" << object.localMtime();
            showBuildError(DLErrorCode::FILE_WITH_LOCAL_CHANGES);
            return false;
        }
    }
    if (!setting.isAccessible()) {
        qInfo("DeepLinks::buildSafeObjectRequest: file/folder is contained in a team safe that the user cannot "
              "access");
        showBuildError(DLErrorCode::TEAM_SAFE_NOT_AVAILABLE_FOR_USER);
        return false;
    }

    // Without the root folder (the safe's record or the setting has lost it) the request would name root folder
    // 0, another object than the user's.
    if (idNumber(rootFolderId) == 0) {
        qInfo("DeepLinks::buildSafeObjectRequest: the team safe's root folder is not known");
        showBuildError(DLErrorCode::TEAM_SAFE_NOT_AVAILABLE_FOR_USER);
        return false;
    }

    // The leading "/" makes the path absolute within the safe; for the root of a wholly
    // synchronised safe it is just "/".
    request = SafeObjectRequestTO(idNumber(setting.safeId()), idNumber(rootFolderId), idNumber(objectId),
                                  QLatin1Char('/') + relativePath,
                                  {QStringLiteral("open"), QStringLiteral("preview"), QStringLiteral("download")});
    return true;
}

// A code or kind without a row gives an empty text, so a new code needs its entry in
// buildErrorTexts().
void DeepLinks::showBuildError(DLErrorCode code, bool isFile)
{
    showMessageBox(buildErrorTexts().value(int(code)).value(isFile));
}

// For codes whose message does not differ by kind; it uses the file row, the one they have.
void DeepLinks::showBuildError(DLErrorCode code)
{
    showBuildError(code, true);
}

void DeepLinks::showRequestError(ErrorCode code, bool isFile)
{
    // Anything but "not found" is shown as a connection problem, so an unlisted code still gets a
    // text.
    const int row = code == ERR_NOT_FOUND ? int(ERR_NOT_FOUND) : int(ERR_SERVER_ERROR);
    showMessageBox(buildRequestErrorTexts().value(row).value(isFile));
}

void DeepLinks::showMessageBox(const QString &text)
{
    // Removes the previous box first, so messages do not pile up. Deleting a null pointer does
    // nothing, which covers the first call and a box that is already gone.
    delete lastBox().data();
    IDravoApplication *application = IDravoApplication::instance();
    QWidget *parent = application ? application->mainWindowWidget() : nullptr;
    auto *box = new MessageBoxDialog(IMessageBoxDialog::Type::Warning, tr("Share link"), QString(), {text},
                                     IMessageBoxDialog::StandardButton::Ok, parent);
    box->setObjectName(QStringLiteral("deepLinkMessageBox"));
    // Remembered before it is shown, so the next message can find and replace it.
    lastBox() = box;
    box->showModal();
}
