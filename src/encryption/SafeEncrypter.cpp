/*
 * Supplies the encrypting direction of the conversion: the plain folder is moved aside, the key is
 * stored, and a drive is started at the old path, into which the base class copies the files. The
 * folder set aside is the source of that copy and also the way back, so it is deleted only after
 * the encrypted files were flushed to the disk. Steps report failure by throwing. The recovery
 * methods stop the driver and try to rename the plain folder back; where that fails, they point
 * the database at the place where the plain files are.
 */
#include "SafeEncrypter.h"

#include "FileUtil.h"
#include "IFileSystemDriverManager.h"
#include "ISyncSettingsDao.h"
#include "platform/FolderEntries.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <stdexcept>

// Fills the texts the base class shows. The meaning of %1 differs by list: the safe in the
// progress, generic and space texts, a size in GB in fileTooBigLines, and a folder path in
// cleanupNoteLines.
SafeEncrypter::SafeEncrypter(IFileSystemDriverManager *fsDriverManager, ISyncSettingsDao *syncSettingsDao,
                             QPointer<QObject> parent)
    : SafeConverter(fsDriverManager, syncSettingsDao, parent)
{
    // Named so, the texts keep the context they have at run time: the base class holds the meta-object.
    title = SafeConverter::tr("Activation of local encryption");
    progressText = SafeConverter::tr("Local encryption of the safe %1 is being activated. This can take some time.");
    failureTitle = SafeConverter::tr("Local encryption activation failed");
    genericErrorLines = {SafeConverter::tr("Local encryption of the safe %1 could not be activated.")};
    noSpaceLines = {
        SafeConverter::tr("There is not enough storage space on your device to activate local encryption of the safe "
                          "%1.  Please make sure there is at least %2 MB free space on your device and try again.")};
    fileTooBigLines = {
        SafeConverter::tr("There is a file in the safe that is larger than %1 GB.<br />Please remove this file from "
                          "the safe and then repeat the procedure.")};
    cleanupNoteLines = {SafeConverter::tr("An error occurred while enabling local encryption."),
                        SafeConverter::tr("Please delete the  \n<tt>%1</tt>  \nfolder.")};
    introLines = {
        SafeConverter::tr("- Close all documents stored in the safe that you<br />want to encrypt."),
        SafeConverter::tr("- The duration of local encryption activation<br />depends on the number and size of the "
                          "files.<br />This can take some time."),
        SafeConverter::tr("- Local encryption must be activated separately<br />for each individual safe."), faqLine()};
}

// Only looks and changes nothing, so each refusal leaves folder, key store and drive as they were.
// It has to run before the rename, because it walks the files at their original place.
void SafeEncrypter::checkConvertible(const SyncSetting &oldSetting, const SyncSetting &newSetting,
                                     const QString &localFolder)
{
    // A program with an open file could go on writing to it after the folder was moved, and the
    // change might miss the copy.
    const QStringList programs = fsDriverManager->getAppsWithOpenFiles(oldSetting);
    if (!programs.isEmpty()) {
        qWarning() << "SafeEncrypter::prepareFolderAndDriver: files of the folder are open in" << programs;
        throw std::runtime_error("programs hold files of the folder open");
    }
    // A new key over an old storage folder would show its entries as garbage names the sync then uploads.
    const QDir storage(newSetting.encryptedLocalDir());
    // A missing or empty folder passes. Hidden and System are named because a folder holding
    // nothing but a dot file would otherwise count as empty.
    if (storage.exists() && !storage.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        throw std::runtime_error("the storage folder exists and is not empty");
    // The drive holds folders and files only; a link or a special file would be lost on the way.
    QDirIterator entries(localFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    // The iterator lists links to folders but does not enter them, so the walk stays inside the
    // folder and cannot run in circles.
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        // The link test is needed on its own, since isDir() and isFile() describe the target: a
        // link to an ordinary file would pass as a file.
        if (entry.isSymLink() || (!entry.isDir() && !entry.isFile())) {
            qWarning() << "SafeEncrypter::prepareFolderAndDriver: the drive cannot hold" << entry.absoluteFilePath();
            throw std::runtime_error("the folder holds entries the drive cannot hold");
        }
    }
}

// The order matters: the plain folder must leave its path before the drive can be mounted there,
// and the key must be known to be stored before anything is encrypted with it. The state is set
// ahead of each step, so a throw leaves it naming the step that failed.
void SafeEncrypter::prepareFolderAndDriver(const SyncSetting &oldSetting, const SyncSetting &newSetting,
                                           const QString &localFolder, const QString &temporaryFolder)
{
    setState(MOVE_OLD_DIR_TO_NEW);
    checkConvertible(oldSetting, newSetting, localFolder);
    // The fallback either ends as the rename would have, with the files in the temporary folder
    // and the old path free, or throws.
    if (!QDir().rename(withoutTrailingSlash(localFolder), withoutTrailingSlash(temporaryFolder)))
        moveAsideByCopy(oldSetting, localFolder, temporaryFolder);

    setState(STORE_NEW_KEY);
    // The call is not relied on to report a failure; reading the key back and comparing it does
    // that.
    userCredUtil.setEncryptionKey(newSetting.id(), newSetting.aesKey());
    // A key that did not reach the store would leave the encrypted files readable by nobody.
    if (userCredUtil.getEncryptionKey(newSetting.id()) != newSetting.aesKey())
        throw std::runtime_error("the encryption key could not be stored");

    setState(ADD_NEW_DRIVER);
    fsDriverManager->addSetting(newSetting, true);
    if (!waitForDrivers())
        throw std::runtime_error("failed to start the encryption driver");
}

// Replaces a rename that was refused by copying and then deleting the original. It returns only
// when the original is gone; each other way out is an exception. The original is not touched
// before the copy is finished and found unchanged.
void SafeEncrypter::moveAsideByCopy(const SyncSetting &oldSetting, const QString &localFolder,
                                    const QString &temporaryFolder)
{
    qWarning("SafeEncrypter::prepareFolderAndDriver: QDir::rename failed, trying the 'copy + delete' workaround");
    // Unlike mkpath, mkdir fails when the folder already exists, so the copy starts in a new
    // folder and the later removals cannot take away older contents.
    if (!QDir().mkdir(withoutTrailingSlash(temporaryFolder)))
        throw std::runtime_error("QDir::mkdir failed");
    copyElements(localFolder, temporaryFolder);
    // Must sit between the copy and the removal. The records belong to the last copyElements call,
    // so a second copy would replace them.
    if (sourceChangedSinceCopy()) {
        // The local folder still holds everything, the change included; the copy is ours and goes.
        if (!removeFolder(temporaryFolder))
            qWarning("SafeEncrypter::prepareFolderAndDriver: the copy of a changed folder could not be removed");
        throw std::runtime_error("a file changed while the folder was copied aside");
    }
    // The emptying removes the folder itself as well; the daemon's start makes the mount point again.
    if (removeFolder(localFolder))
        return;
    // The failed removal may already have deleted some of the files, so the local folder can no
    // longer be taken as complete and is filled again from the copy. Should copying back throw,
    // the temporary folder stays, as its removal comes afterwards.
    qWarning("SafeEncrypter::prepareFolderAndDriver removeDirRecursive failed after the copy, trying to copy back");
    QDir().mkpath(localFolder);
    copyElements(temporaryFolder, localFolder);
    rewriteFolderIcon(oldSetting);
    if (!removeFolder(temporaryFolder))
        qWarning("SafeEncrypter::prepareFolderAndDriver removeDirRecursive failed after copying back the files");
    // Thrown even when everything was copied back: the old path is still occupied, so the drive
    // cannot be started there.
    throw std::runtime_error("QDir::removeDirRecursive failed");
}

// Unlike the decrypting side, this compares no counts and only makes sure of the flush. It flushes
// the storage folder, not the mount point, because that is where the encrypted data lies.
void SafeEncrypter::checkCopyComplete(const SyncSetting &oldSetting, const QString &, int copiedEntries)
{
    // The drive writes what it was given into the storage folder as it goes: on the disk, it may take the
    // place of the plain copy. With nothing copied there is nothing to flush.
    if (copiedEntries == 0)
        return;
    const QString storage = withoutTrailingSlash(QDir::fromNativeSeparators(oldSetting.encryptedLocalDir()));
    if (!FolderEntries::flushFileSystem(storage))
        throw std::runtime_error("the encrypted files could not be written to the disk");
}

// The encrypted copy is complete by now, so a failure here leaves surplus plain files but loses
// nothing. The removal may have stopped halfway, so the temporary folder must not be used to go
// back.
void SafeEncrypter::removeOldSafe(const SyncSetting &, const QString &, const QString &temporaryFolder)
{
    setState(REMOVE_OLD_DIR);
    if (removeFolder(temporaryFolder))
        return;
    qWarning("SafeEncrypter::removeOldSafe the temp folder could not be deleted, possibly due to open documents");
    // Noted before the throw, since the exception carries only a fixed text and not the path the
    // user has to delete.
    pendingCleanupPath = temporaryFolder;
    throw std::runtime_error("old folder remove failed");
}

// Logs a driver that does not settle instead of throwing, so that the recovery calling it still
// goes on to bring the plain files back.
void SafeEncrypter::stopDriver(const SyncSetting &oldSetting, const char *failureLog)
{
    fsDriverManager->removeSetting(oldSetting);
    if (!waitForDrivers())
        qCritical("%s", failureLog);
}

// The last resort of the recoveries: when the plain folder cannot return to its old path, the
// setting follows it to where it is.
void SafeEncrypter::pointDatabaseAt(const SyncSetting &oldSetting, const QString &folder, const char *failureLog)
{
    if (!syncSettingsDao->updateLocalDir(oldSetting, folder))
        qCritical("%s", failureLog);
}

// Used when no files have been copied into the drive yet. The driver is stopped first, as a
// mounted folder cannot give up its path. rmdir removes only an empty folder: if anything is in
// there, it stays, the rename fails and the database is pointed at the temporary folder.
void SafeEncrypter::recoverAddDriver(const SyncSetting &oldSetting, const QString &localFolder,
                                     const QString &temporaryFolder)
{
    stopDriver(oldSetting, "SafeEncrypter::recoverAddDriver failed to stop the driver");
    // The daemon's start may have left an empty mount point behind; the plain folder takes its place.
    QDir().rmdir(withoutTrailingSlash(localFolder));
    if (QDir().rename(withoutTrailingSlash(temporaryFolder), withoutTrailingSlash(localFolder))) {
        rewriteFolderIcon(oldSetting);
        return;
    }
    qCritical("SafeEncrypter::recoverAddDriver rename failed");
    pointDatabaseAt(oldSetting, temporaryFolder,
                    "SafeEncrypter::recoverAddDriver updateLocalDir failed, possible location mismatch with the DB");
}

// Here the local path may hold part of the encrypted copy, so the folder is removed with its
// contents, not just when empty. Nothing is lost by that, as the temporary folder still has all
// the plain files.
void SafeEncrypter::recoverFailedCopy(const SyncSetting &oldSetting, const QString &localFolder,
                                      const QString &temporaryFolder)
{
    stopDriver(oldSetting, "SafeEncrypter::recoverFailedCopy failed to stop the driver");
    const char *mismatch = "SafeEncrypter::recoverFailedCopy updateLocalDir failed, possible location mismatch with "
                           "the DB";
    // With the path still occupied a rename could not succeed, so it is not tried.
    if (!removeFolder(localFolder)) {
        qCritical("SafeEncrypter::recoverFailedCopy removeDirRecursive failed");
        pointDatabaseAt(oldSetting, temporaryFolder, mismatch);
        return;
    }
    if (QDir().rename(withoutTrailingSlash(temporaryFolder), withoutTrailingSlash(localFolder))) {
        rewriteFolderIcon(oldSetting);
        return;
    }
    qCritical("SafeEncrypter::recoverFailedCopy rename failed");
    pointDatabaseAt(oldSetting, temporaryFolder, mismatch);
}

// Encryption has no old driver to remove; its last step deletes a folder, so the call is merely
// logged.
void SafeEncrypter::recoverRemoveDriver(const SyncSetting &, const QString &)
{
    qCritical("SafeEncrypter::recoverRemoveDriver should never be called!");
}
