/*
 * Supplies the decrypting direction of the conversion: a plain temporary folder is made, filled
 * from the mounted drive by the base class, checked, and then put where the drive was mounted.
 * Until removeOldSafe runs, the drive and its storage folder still hold the originals, so an
 * earlier failure costs no more than the copy. Removing the setting takes the storage folder
 * along, which is why checkCopyComplete has to pass first. Steps report failure by throwing, with
 * the state left at the step that failed, while the recovery methods only log.
 */
#include "SafeDecrypter.h"

#include "FileUtil.h"
#include "IFileSystemDriverManager.h"
#include "ISyncSettingsDao.h"
#include "NameIndexFile.h"
#include "platform/FolderEntries.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <stdexcept>

// Fills the texts the base class shows. The meaning of %1 differs by list: the safe in the
// progress, generic and space texts, a size in GB in fileTooBigLines, and the list of leftover
// duplicates in cleanupNoteLines.
SafeDecrypter::SafeDecrypter(IFileSystemDriverManager *fsDriverManager, ISyncSettingsDao *syncSettingsDao,
                             QPointer<QObject> parent)
    : SafeConverter(fsDriverManager, syncSettingsDao, parent)
{
    // Named so, the texts keep the context they have at run time: the base class holds the meta-object.
    title = SafeConverter::tr("Deactivation of local encryption");
    progressText = SafeConverter::tr("Local encryption of the safe %1 is being deactivated. This can take some time.");
    failureTitle = SafeConverter::tr("Local encryption deactivation failed");
    genericErrorLines = {SafeConverter::tr("Local encryption of the safe %1 could not be deactivated.")};
    noSpaceLines = {
        SafeConverter::tr("There is not enough storage space on your device to deactivate local encryption of the safe "
                          "%1.  Please make sure there is at least %2 MB free space on your device and try again.")};
    fileTooBigLines = {
        SafeConverter::tr("There is a file in the safe that is larger than %1 GB.<br />Please remove this file from "
                          "the safe and then repeat the procedure.")};
    // The second element is a bare placeholder after an empty line; it holds no words, so it stays
    // out of translation.
    cleanupNoteLines = {
        SafeConverter::tr("The local encryption was deactivated. During deactivation, encrypted documents from this "
                          "safe were open. Therefore, the safe was duplicated and decrypted. Please delete the "
                          "following duplicated safes that are no longer needed (marked \"encrypted\" in the file "
                          "name):"),
        QStringLiteral("\n\n%1")};
    introLines = {
        SafeConverter::tr(
            "- Close all documents stored in the safe for which<br />local encryption is to be deactivated."),
        SafeConverter::tr("- The duration of local encryption deactivation<br />depends on the number and size of the "
                          "files.<br />This can take some time."),
        SafeConverter::tr("- Local encryption must be deactivated separately<br />for each individual safe."),
        faqLine()};
}

// Nothing has to move here, since the drive goes on serving the old path while the copy is made;
// the settings and the local folder are therefore unused.
void SafeDecrypter::prepareFolderAndDriver(const SyncSetting &, const SyncSetting &, const QString &,
                                           const QString &temporaryFolder)
{
    setState(ADD_NEW_DIR);
    if (!QDir().mkpath(temporaryFolder))
        throw std::runtime_error("failed to create new temp folder");
}

// Compares what lies in the storage folder with what came through the drive. If countBelow finds
// 12 entries and one is the name index, 11 are expected: 11 copied entries pass, 10 throw. A
// surplus throws as well, because the test is for inequality.
void SafeDecrypter::checkCopyComplete(const SyncSetting &oldSetting, const QString &temporaryFolder, int copiedEntries)
{
    // The drive lists every stored entry but the name index: one it could not name or open would
    // otherwise stay behind in the storage folder and go with it.
    const QString storage = withoutTrailingSlash(QDir::fromNativeSeparators(oldSetting.encryptedLocalDir()));
    qint64 stored = FolderEntries::countBelow(storage);
    const QFileInfo index(storage + QLatin1Char('/') + QLatin1String(NameIndexFile::fileName));
    // exists() follows links and is false for a dangling one, so the link test is needed for such
    // an index to be subtracted too.
    if (index.exists() || index.isSymLink())
        --stored;
    qInfo() << "SafeDecrypter::checkCopyComplete stored:" << stored << "copied:" << copiedEntries;
    if (stored != copiedEntries)
        throw std::runtime_error("the drive showed fewer entries than its storage folder holds");
    // With nothing copied there is nothing to flush.
    if (copiedEntries > 0 && !FolderEntries::flushFileSystem(withoutTrailingSlash(temporaryFolder)))
        throw std::runtime_error("the decrypted files could not be written to the disk");
}

// Runs in two states, so that a throw tells a daemon that did not go away from a rename that
// failed. The wait comes before the folder checks because mount point and storage disappear with
// the daemon.
void SafeDecrypter::removeOldSafe(const SyncSetting &oldSetting, const QString &localFolder,
                                  const QString &temporaryFolder)
{
    setState(REMOVE_OLD_DRIVER);
    fsDriverManager->removeSetting(oldSetting);
    const bool stable = waitForDrivers();
    const bool mountPointLeft = QFileInfo::exists(withoutTrailingSlash(localFolder));
    const QString storage = QDir::fromNativeSeparators(oldSetting.encryptedLocalDir());
    const bool storageLeft = QFileInfo::exists(withoutTrailingSlash(storage));
    // Settled daemons alone are not enough: a remaining mount point would block the rename below,
    // and remaining storage means the encrypted copy still exists. If both are left, only the
    // mount point is noted for cleanup; if neither is, pendingCleanupPath keeps its value.
    if (!stable || mountPointLeft || storageLeft) {
        if (mountPointLeft)
            pendingCleanupPath = localFolder;
        else if (storageLeft)
            pendingCleanupPath = storage;
        throw std::runtime_error("failed to shut down the encryption driver");
    }

    // From here on the temporary folder holds the only copy of the files, so a failed rename must
    // leave it alone.
    setState(MOVE_NEW_DIR_TO_OLD);
    if (!QDir().rename(withoutTrailingSlash(temporaryFolder), withoutTrailingSlash(localFolder)))
        throw std::runtime_error("failed to move the new folder to the original location");
}

// Decryption starts no driver, so there is nothing to undo and the call is merely logged.
void SafeDecrypter::recoverAddDriver(const SyncSetting &, const QString &, const QString &)
{
    qCritical("SafeDecrypter::recoverAddDriver should never be called!");
}

// The drive was only read from, so dropping the incomplete copy brings back the state before the
// conversion.
void SafeDecrypter::recoverFailedCopy(const SyncSetting &, const QString &, const QString &temporaryFolder)
{
    // The emptying takes the folder with it.
    if (!removeFolder(temporaryFolder))
        qCritical("SafeDecrypter::recoverFailedCopy failed to remove the temp folder");
}

// Keeps the plain copy and makes the database point at it instead of moving anything, as the old
// path may still be occupied. The path is passed with its trailing slash, unlike in renames.
void SafeDecrypter::recoverRemoveDriver(const SyncSetting &oldSetting, const QString &temporaryFolder)
{
    if (!syncSettingsDao->updateLocalDir(oldSetting, temporaryFolder))
        qCritical("SafeDecrypter::recoverRemoveDriver updateLocalDir failed, possible location mismatch with the DB");
}
