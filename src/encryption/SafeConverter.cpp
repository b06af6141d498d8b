/*
 * Switches a safe's local folder between clear and encrypted storage by copying the whole tree,
 * checking the copy, recording the new kind in the database and only then removing the old safe.
 * startConversion asks the user and shows progress, while convert decrypts a list without that
 * step; both end in convertImplementation. The current state is shared by the steps: each step
 * sets it before it works, and after an exception recover reads it to choose what to undo. The
 * copy walks the source once, hands files to a queue and keeps a stamp of each copied entry, so
 * that a later change to the source stops the switch.
 */
#include "SafeConverter.h"

#include "ConversionJournal.h"
#include "CounterDialog.h"
#include "DarkModeHandler.h"
#include "DriverUtil.h"
#include "FileCopy.h"
#include "FileCopyQueue.h"
#include "FileUtil.h"
#include "IFileSystemDriverManager.h"
#include "IFolderIconOverlay.h"
#include "ISyncSettingsDao.h"
#include "MessageBoxDialog.h"
#include "SafeConversionFlag.h"
#include "SafeDecrypter.h"
#include "SafeEncrypter.h"
#include "StorageUtil.h"
#include "StringUtil.h"
#include "platform/FolderEntries.h"
#include "platform/FolderIconFile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMetaEnum>
#include <QScopeGuard>

#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace {
// Used twice in recover: as the piece length for a long clean-up path, and as the line length
// handed to the message box.
constexpr int lineBreakLength = 40;
// The drive serves one request at a time: three copies in flight keep it busy, more only queue up.
constexpr int copyThreads = 3;

// valueToKey returns null for a value that is not in the enum, so the state must be a declared
// enumerator.
const char *stateName(SafeConverter::State state)
{
    return QMetaEnum::fromType<SafeConverter::State>().valueToKey(state);
}

// The message lines are Markdown: the safe's name, given by the service, shows as it is written.
QStringList withSafeName(const QStringList &lines, const SyncSetting &setting)
{
    return StringUtil::fillArguments(lines, {StringUtil::escapeMarkdown(setting.safeName())});
}

// Ignores case, so "Desktop.ini" matches as well. The copy and the count of the target both use
// this test and must agree on it, or their totals differ.
bool isDesktopIni(const QString &name)
{
    return name.compare(QLatin1String("desktop.ini"), Qt::CaseInsensitive) == 0;
}
} // namespace

SafeConverter::SafeConverter(IFileSystemDriverManager *fsDriverManager, ISyncSettingsDao *syncSettingsDao,
                             QPointer<QObject> parent)
    : parent(parent), fsDriverManager(fsDriverManager), syncSettingsDao(syncSettingsDao),
      insufficientSpaceHeader(tr("Insufficient storage space"))
{
}

// Returns the setting's id once the database holds the new kind, and 0 when the user cancelled, a
// folder was not readable or the conversion failed before that point.
int SafeConverter::startConversion(IFileSystemDriverManager *fsDriverManager, ISyncSettingsDao *syncSettingsDao,
                                   const SyncSetting &setting, QPointer<QObject> parent)
{
    std::unique_ptr<SafeConverter> converter;
    // The setting still describes the present kind, so an encrypted safe gets the decrypter and a
    // clear one the encrypter.
    if (setting.isEncrypted())
        converter = std::make_unique<SafeDecrypter>(fsDriverManager, syncSettingsDao, parent);
    else
        converter = std::make_unique<SafeEncrypter>(fsDriverManager, syncSettingsDao, parent);
    if (!converter->initialise(setting))
        return 0;
    return converter->convertImplementation(setting);
}

// Decrypts the settings one after the other, without the question and the progress display that
// initialise brings. It stops at the first setting that is not encrypted or fails: if the third of
// five fails, the first two stay decrypted and the last two are not touched. An empty list gives
// true.
bool SafeConverter::convert(IFileSystemDriverManager *fsDriverManager, ISyncSettingsDao *syncSettingsDao,
                            const QList<SyncSetting> &settings, QPointer<QObject> parent)
{
    for (const SyncSetting &setting : settings) {
        if (!setting.isEncrypted() ||
            SafeDecrypter(fsDriverManager, syncSettingsDao, parent).convertImplementation(setting) == 0) {
            qWarning() << "SafeConverter::convert failed for ssId:" << setting.id();
            return false;
        }
    }
    return true;
}

// Has to be called before the work of a step begins, because recover picks the undo from the state
// in force when the exception arrived.
void SafeConverter::setState(State newState)
{
    state = newState;
    qInfo("SafeConverter state: %s", stateName(state));
}

// Fills in only the link colour for the current theme; the ${URL_HELP} placeholder is still in the
// returned text.
QString SafeConverter::faqLine()
{
    return tr("- For more information, please see our <a href=\"${URL_HELP}\"><span style=\" text-decoration: "
              "underline; color:%1;\">FAQs</span></a>.")
        .arg(DarkModeHandler::color(QStringLiteral("HYPERLINK")));
}

QString SafeConverter::withoutTrailingSlash(QString path)
{
    // The size check keeps the root: "/" stays "/", while "/home/a//" becomes "/home/a".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// A folder that is already gone counts as removed, so the call can be repeated.
bool SafeConverter::removeFolder(const QString &folder)
{
    // With a trailing slash the system would follow a link to its target, and the link itself
    // could not be recognised below.
    const QString path = withoutTrailingSlash(folder);
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so the link is asked for separately;
    // otherwise a leftover link would pass as already removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    return FileUtil::deleteDirContents(path);
}

// Gives null when the parent is gone or is no widget; the message boxes then open without a
// parent.
QWidget *SafeConverter::parentWidget() const
{
    return qobject_cast<QWidget *>(parent.data());
}

// Asks the user before anything is changed. False means the conversion must not start, either
// because the user declined or because a needed folder cannot be read.
bool SafeConverter::initialise(const SyncSetting &setting)
{
    setState(INITIALISATION);
    const bool localReadable = setting.isLocalDirReadable();
    // A clear safe needs only its local folder; an encrypted one needs its encrypted folder too.
    if (localReadable && (!setting.isEncrypted() || setting.isEncryptedLocalDirReadable())) {
        // The box belongs to the parent: it goes with it when the parent is deleted while it is open.
        QPointer<MessageBoxDialog> box = new MessageBoxDialog(
            MessageBoxDialog::Type::NoIcon, QString(), title, introLines,
            MessageBoxDialog::StandardButton::Cancel | MessageBoxDialog::StandardButton::Continue, parentWidget());
        const int answer = box->exec();
        delete box.data();
        // exec() runs an event loop in which the parent can be deleted, so it is checked again
        // before the answer is used.
        if (!parent)
            return false;
        if (answer != 0) {
            qInfo("SafeConverter::initialise: user cancelled safe conversion");
            return false;
        }
        // The progress text is rich text.
        CounterDialog::showCounter(progressText.arg(setting.safeName().toHtmlEscaped()), title, true, true);
        // From here on countCopied reports progress and can see a cancellation, and finalise
        // closes the counter.
        m_progressShown = true;
        return true;
    }
    qWarning() << "SafeConverter::initialise safe folder missing, local readable:" << localReadable;
    QPointer<MessageBoxDialog> box = new MessageBoxDialog(MessageBoxDialog::Type::NoIcon, QString(), failureTitle,
                                                          withSafeName(genericErrorLines, setting),
                                                          MessageBoxDialog::StandardButton::Ok, parentWidget());
    box->exec();
    delete box.data();
    return false;
}

// Runs the whole conversion and turns each exception into a recover call, so none from the steps
// reaches the caller. The order matters: journal, preparation, space check, copy, checks,
// database, and last the removal of the old safe.
int SafeConverter::convertImplementation(const SyncSetting &setting)
{
    const bool isEncryption = !setting.isEncrypted();
    const QString localFolder = setting.localDir();
    const QString temporaryFolder = getTemporaryPath(localFolder);
    SyncSetting newSetting = setting;
    // Only the copy of the setting gets the new kind; the original keeps describing the old safe,
    // which recover and removeOldSafe need.
    newSetting.setEncryption(isEncryption ? 2 : 0);
    qInfo("SafeConverter::convertImplementation processing ssid:%d isEncryption:%s", setting.id(),
          isEncryption ? "Yes" : "No");
    qDebug("SafeConverter::convertImplementation processing path:%s temp folder:%s", qUtf8Printable(localFolder),
           qUtf8Printable(temporaryFolder));

    // Becomes the id only after the database update. If removing the old safe fails later, the id
    // is still returned, since the conversion itself has taken effect.
    int result = 0;
    try {
        // Before anything moves: a conversion cut short is put right at the next start.
        const ConversionJournal::Entry record{
            setting.id(),
            isEncryption ? ConversionJournal::Direction::Encryption : ConversionJournal::Direction::Decryption,
            localFolder, temporaryFolder, QDir::fromNativeSeparators(newSetting.encryptedLocalDir())};
        // Coming from startConversion, the state is still INITIALISATION here, so a failure leads
        // recover to its default branch, which only shows the message and moves nothing.
        if (!ConversionJournal::write(record))
            throw std::runtime_error("the conversion could not be recorded");
        prepareFolderAndDriver(setting, newSetting, localFolder, temporaryFolder);
        checkDiskSpace(setting, temporaryFolder);
        // The clear files are in the temporary folder when encrypting and the local folder is the
        // target; when decrypting, the local folder is read and the temporary one filled.
        const int copiedEntries =
            isEncryption ? copyData(temporaryFolder, localFolder) : copyData(localFolder, temporaryFolder);
        checkCopyComplete(setting, temporaryFolder, copiedEntries);
        // Compared after the flush, right before the database takes the new kind: what another program wrote
        // to the source until here keeps the old copy in place.
        if (sourceChangedSinceCopy())
            throw std::runtime_error("a file changed while the folder was copied");
        // Set before the update, so that a failed update is still undone through
        // recoverFailedCopy.
        setState(UPDATE_DB);
        newSetting.setLocalDir(temporaryFolder);
        if (!syncSettingsDao->updateLocalEncryption(newSetting))
            throw std::runtime_error("syncSettingsDao.updateLocalEncryption() failed");
        result = newSetting.id();
        removeOldSafe(setting, localFolder, temporaryFolder);
    } catch (const std::overflow_error &e) {
        // std::overflow_error is also a std::exception, so this handler has to stand before the
        // general one, or lack of space would be shown as a generic failure.
        recover(setting, localFolder, temporaryFolder, QString::fromUtf8(e.what()), ErrorType::OverflowError);
    } catch (const fileTooBigException &) {
        qWarning("SafeConverter::convertImplementation: fileTooBigException exception caught");
        recover(setting, localFolder, temporaryFolder, QStringLiteral("fileTooBigException"),
                ErrorType::FileTooBigError);
    } catch (const std::exception &e) {
        recover(setting, localFolder, temporaryFolder, QString::fromUtf8(e.what()), ErrorType::GenericError);
    } catch (...) {
        recover(setting, localFolder, temporaryFolder, QStringLiteral("unknown exception"), ErrorType::GenericError);
    }
    // Reached after success and after recover alike, so the counter is closed and a deferred
    // logout carried out in both cases.
    finalise();
    // Done or put back in this run: nothing is left for the next start.
    ConversionJournal::remove(setting.id());
    return result;
}

// Builds a unique sibling of the local folder and returns it with a trailing slash.
QString SafeConverter::getTemporaryPath(const QString &localFolder)
{
    const QStringList parts = localFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString folderName = parts.isEmpty() ? QString() : parts.last();
    // The 2 stands for the slashes before and after the folder name, so the path must end in
    // exactly one slash. For "/home/a/Safe/" that is 13 characters minus 6, which leaves
    // "/home/a"; for "/Safe/" nothing is left.
    const qsizetype tailLength = folderName.size() + 2;
    const QString parentPath = localFolder.left(qMax<qsizetype>(0, localFolder.size() - tailLength));
    qDebug("SafeConverter::getTemporaryPath: path=%s, folderName=%s, length=%lld, tailLength=%d, headLength=%d, "
           "parent='%s'",
           qUtf8Printable(localFolder), qUtf8Printable(folderName), static_cast<long long>(folderName.size()),
           int(tailLength), int(parentPath.size()), qUtf8Printable(parentPath));
    // The parent of a folder right below the root is the root itself.
    return dirUtil.getUniqueFolderPath(folderName, parentPath.isEmpty() ? QStringLiteral("/") : parentPath) +
           QLatin1Char('/');
}

void SafeConverter::checkDiskSpace(const SyncSetting &setting, const QString &temporaryFolder)
{
    setState(CHECK_DISK_SPACE);
    // Kept beyond this check: it is also the total of the progress display and the size named in
    // the message about missing space.
    requiredBytes = StorageUtil::syncSettingSize(unsigned(setting.id()));
    // The space is needed where the copy will be written: in the temporary folder when decrypting,
    // in the encrypted folder when encrypting. A required size of 0 skips the check.
    const QString volumeFolder = setting.isEncrypted() ? temporaryFolder : setting.encryptedLocalDir();
    if (requiredBytes > 0 && StorageUtil::canAllocate(requiredBytes, volumeFolder, false) != 0)
        throw std::overflow_error("SafeConverter::checkDiskSpace not enough disk space to allocate " +
                                  std::to_string(requiredBytes) + " bytes");
}

// Copies the tree and compares the number of entries listed in the source with a fresh count of
// the target. With three files and one subfolder both are 5, and 4 is returned.
int SafeConverter::copyData(const QString &source, const QString &target)
{
    setState(COPY_DATA);
    // The copy lists every source folder once and counts what it lists: no second walk of the source.
    copyElements(source, target);
    const int oldCount = m_listedCount;
    const int newCount = countElements(target);
    qInfo() << "SafeConverter::copyData oldCount:" << oldCount << "newCount:" << newCount;
    if (oldCount != newCount)
        throw std::runtime_error("wrong count of copied elements");
    // The count includes the folder itself.
    return newCount - 1;
}

// Accepts the copy as it is. The call comes while the state is COPY_DATA, so an exception from
// this step would be undone as a failed copy.
void SafeConverter::checkCopyComplete(const SyncSetting &, const QString &, int) {}

void SafeConverter::copyElements(const QString &source, const QString &target)
{
    qInfo("SafeConverter::copyElements start");
    m_copiedSources.clear();
    const QString sourceFolder = withoutTrailingSlash(source);
    const QString targetFolder = withoutTrailingSlash(target);
    // The top folder is recorded here, before it is listed, because copyElements_r records only
    // the entries inside a folder.
    m_copiedSources.record(sourceFolder, FolderEntries::stampOf(sourceFolder));
    // The descriptors are shared because queued copies are given them too and may still need them
    // after the walk has left the folder.
    const auto sourceFd = std::make_shared<const FolderEntries::Descriptor>(FolderEntries::openFolder(sourceFolder));
    if (!sourceFd->isOpen())
        throw std::runtime_error("cannot open the folder to copy");
    const auto targetFd = std::make_shared<const FolderEntries::Descriptor>(FolderEntries::openFolder(targetFolder));
    if (!targetFd->isOpen())
        throw std::runtime_error("cannot open the folder to copy into");
    // Whatever ends the copy, the copies in flight end with it.
    FileCopyQueue queue(copyThreads);
    m_copyQueue = &queue;
    // Declared after the queue and so destroyed before it: the member is cleared while the queue
    // still exists and never points to a dead one, even after an exception.
    const auto forgetQueue = qScopeGuard([this] { m_copyQueue = nullptr; });
    m_listedCount = copyElements_r(sourceFd, sourceFolder, targetFd, targetFolder, 0);
    // The walk only queues files. The rest must be collected here, or a late failure would go
    // unnoticed and the target would be counted too early.
    while (queue.pending() > 0)
        takeCopiedFiles(true);
    qInfo("SafeConverter::copyElements end");
}

bool SafeConverter::sourceChangedSinceCopy() const
{
    // Compares with the stamps taken before the copy; the log names just the first changed entry,
    // escaped because file names may hold control characters.
    const QStringList changed = m_copiedSources.changed();
    if (changed.isEmpty())
        return false;
    qWarning() << "SafeConverter: changed after its copy:" << changed.size() << "of" << m_copiedSources.size()
               << "entries, first:" << StringUtil::escapeNonPrintable(changed.first());
    return true;
}

int SafeConverter::countElements(const QString &folder)
{
    qInfo("SafeConverter::countElements start");
    const QString path = withoutTrailingSlash(folder);
    const FolderEntries::Descriptor folderFd(FolderEntries::openFolder(path));
    if (!folderFd.isOpen())
        throw std::runtime_error("cannot open the folder to count");
    qint64 count = FolderEntries::countFoldersAndFiles(folderFd.get(), path);
    // A top-level desktop.ini of the program's is neither copied nor counted.
    if (FolderIconFile::writtenByTheProgram) {
        // Looks at the top level only, just as the copy skips this file at level 0; a desktop.ini
        // deeper down is copied and counted like other files.
        for (const FolderEntries::Entry &entry : FolderEntries::list(folderFd.get(), path)) {
            if (entry.kind == FolderEntries::Entry::File && isDesktopIni(entry.name))
                --count;
        }
    }
    qInfo() << "SafeConverter::countElements counted:" << count;
    return int(count);
}

// Returns the entries listed below this folder plus 1 for the folder itself. Two files and a
// subfolder holding one file give 1 + 2 + 2 = 5.
int SafeConverter::copyElements_r(const Folder &sourceFd, const QString &source, const Folder &targetFd,
                                  const QString &target, int level)
{
    // One listing of the folder: its folders with their contents first, then its files. Links and special
    // files are left out, as a folder of the drive holds none.
    const QList<FolderEntries::Entry> entries = FolderEntries::list(sourceFd->get(), source);
    int count = 1;
    for (const FolderEntries::Entry::Kind kind : {FolderEntries::Entry::Folder, FolderEntries::Entry::File}) {
        for (const FolderEntries::Entry &entry : entries) {
            if (entry.kind != kind)
                continue;
            if (level == 0 && FolderIconFile::writtenByTheProgram && isDesktopIni(entry.name))
                continue;
            const QString sourcePath = source + QLatin1Char('/') + entry.name;
            // The stamp from before the copy: a write while the entry is copied counts as a change too.
            m_copiedSources.record(sourcePath, entry.stamp);
            qDebug() << "SafeConverter::copyElements_r lvl:" << level << "copying"
                     << (kind == FolderEntries::Entry::Folder ? "dir:" : "file:") << sourcePath
                     << "to:" << target + QLatin1Char('/') + entry.name << "size:" << entry.stamp.size << "bytes";
            if (kind == FolderEntries::Entry::Folder) {
                count += copyFolder(sourceFd, sourcePath, targetFd, target, entry, level);
                // The folder's own size goes into the progress after its tree was walked, though
                // files from it may still be in the queue.
                countCopied(entry.stamp.size);
            } else {
                // Counted once it is done.
                copyFile(sourceFd, targetFd, entry);
                // Counts the file when it is queued, not when it is copied; copyElements waits for
                // the queue before the total is compared.
                ++count;
            }
        }
    }
    return count;
}

int SafeConverter::copyFolder(const Folder &sourceFd, const QString &sourcePath, const Folder &targetFd,
                              const QString &target, const FolderEntries::Entry &entry, int level)
{
    // The umask still narrows the mode 0777. The name is passed as raw bytes, so a name that does
    // not survive the conversion to QString still reaches the right entry.
    if (::mkdirat(targetFd->get(), entry.nameBytes.constData(), 0777) != 0) {
        struct stat status;
        // An existing folder is accepted and filled. Without following links, a link to a folder
        // does not count as one, so nothing is written through it to another place.
        if (::fstatat(targetFd->get(), entry.nameBytes.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(status.st_mode))
            throw std::runtime_error("failed to create folder");
        qWarning("SafeConverter::copyElements_r folder already exists");
    }
    const auto childSource = std::make_shared<const FolderEntries::Descriptor>(
        FolderEntries::openChildFolder(sourceFd->get(), entry.nameBytes));
    const auto childTarget = std::make_shared<const FolderEntries::Descriptor>(
        FolderEntries::openChildFolder(targetFd->get(), entry.nameBytes));
    if (!childSource->isOpen() || !childTarget->isOpen())
        throw std::runtime_error("failed to open a copied folder");
    return copyElements_r(childSource, sourcePath, childTarget, target + QLatin1Char('/') + entry.name, level + 1);
}

// Queues one file instead of copying it here; its failure therefore shows up in a later
// takeCopiedFiles call, perhaps while another file is being handled.
void SafeConverter::copyFile(const Folder &sourceFd, const Folder &targetFd, const FolderEntries::Entry &entry)
{
    // A file of exactly the maximum size still passes. The exception ends the whole conversion,
    // not just this file.
    if (entry.stamp.size > maxFileSize) {
        qDebug() << "SafeConverter::copyElements_r: file size too big, cannot copy:" << entry.name << "of size"
                 << entry.stamp.size << "- max file size allowed in safes is" << maxFileSize;
        throw fileTooBigException();
    }
    // Waits for finished copies while the queue is full, which bounds the waiting jobs and the
    // folder descriptors they hold open.
    while (m_copyQueue->pending() >= m_copyQueue->pendingLimit())
        takeCopiedFiles(true);
    m_copyQueue->add({sourceFd, targetFd, entry.nameBytes, {entry.accessed, entry.modified}, entry.stamp.size});
    // Picks up what is already done without waiting, so progress, errors and a cancellation show
    // early.
    takeCopiedFiles(false);
}

// Handles finished copies on the calling thread, the one that may throw and update the progress.
// With wait set, it lets the queue wait for a result.
void SafeConverter::takeCopiedFiles(bool wait)
{
    for (const FileCopyQueue::Done &done : m_copyQueue->takeDone(wait)) {
        switch (done.result.outcome) {
        case FileCopy::Copied:
            break;
        // Not an error: the target already holds the same file, and its size is added to the
        // progress like that of a copied one.
        case FileCopy::SameFileExists:
            qWarning("SafeConverter::copyElements_r file already exists");
            break;
        case FileCopy::Failed:
            // A missing, short or different copy must never let the plain source be emptied.
            throw std::runtime_error("failed to copy file");
        }
        // Lost file times are only logged; the content is complete, so the conversion goes on.
        if (!done.result.timesSet)
            qWarning("SafeConverter::copyElements_r utime failed");
        countCopied(done.size);
    }
}

void SafeConverter::countCopied(qint64 bytes)
{
    copiedBytes += quint64(bytes);
    // The only place in the copy that sees the user cancel. The exception unwinds to
    // convertImplementation, where the state COPY_DATA leads to recoverFailedCopy. Without a
    // progress display nothing can be cancelled here.
    if (m_progressShown && !CounterDialog::updateCounter(qint64(copiedBytes), requiredBytes))
        throw std::runtime_error("user cancelled");
}

bool SafeConverter::waitForDrivers()
{
    return DriverUtil::waitForDrivers(fsDriverManager);
}

void SafeConverter::rewriteFolderIcon(const SyncSetting &setting)
{
    if (IFolderIconOverlay *overlay = syncSettingsDao->iconOverlay())
        overlay->addOverlay(setting);
}

// Undoes as much as the state calls for, then tells the user. The state picks the undo and
// errorType the message, so the two can combine freely.
void SafeConverter::recover(const SyncSetting &setting, const QString &localFolder, const QString &temporaryFolder,
                            const QString &reason, ErrorType errorType)
{
    qWarning("SafeConverter::recover %s %s", stateName(state), qUtf8Printable(reason));
    qDebug("SafeConverter::recover original: %s temp: %s", qUtf8Printable(localFolder),
           qUtf8Printable(temporaryFolder));
    switch (state) {
    case STORE_NEW_KEY:
    case ADD_NEW_DRIVER:
        recoverAddDriver(setting, localFolder, temporaryFolder);
        break;
    // The database does not hold the new kind yet in these states, so the old safe remains the
    // valid one.
    case CHECK_DISK_SPACE:
    case COPY_DATA:
    case UPDATE_DB:
        recoverFailedCopy(setting, localFolder, temporaryFolder);
        break;
    case REMOVE_OLD_DRIVER:
    case MOVE_NEW_DIR_TO_OLD:
        recoverRemoveDriver(setting, temporaryFolder);
        break;
    // REMOVE_OLD_DIR also ends here: the new kind is already stored by then, so nothing is rolled
    // back and only the message follows.
    default:
        break;
    }

    const bool late = state == REMOVE_OLD_DIR || state == REMOVE_OLD_DRIVER || state == MOVE_NEW_DIR_TO_OLD;
    // In the late states with a path left over, the user gets a note about that path instead of a
    // failure, since only the clean-up is incomplete.
    const bool note = late && !pendingCleanupPath.isEmpty();
    QString header;
    QStringList lines;
    switch (errorType) {
    case ErrorType::OverflowError:
        header = insufficientSpaceHeader;
        // The size is shown in whole units of 1048576 bytes, rounded down: 52428800 bytes read as
        // 50.
        lines = StringUtil::fillArguments(
            noSpaceLines, {StringUtil::escapeMarkdown(setting.safeName()), QString::number(requiredBytes / 1048576)});
        break;
    case ErrorType::FileTooBigError:
        header = note ? tr("Note") : failureTitle;
        lines = StringUtil::fillArguments(fileTooBigLines, {QStringLiteral("2")});
        break;
    case ErrorType::GenericError:
        if (note) {
            header = tr("Note");
            lines = StringUtil::fillArguments(
                cleanupNoteLines, {StringUtil::escapeMarkdownInPieces(pendingCleanupPath, lineBreakLength)});
        } else {
            header = failureTitle;
            lines = withSafeName(genericErrorLines, setting);
        }
        break;
    }
    MessageBoxDialog::warning(parentWidget(), QString(), header, lines, MessageBoxDialog::StandardButton::Ok, true,
                              lineBreakLength);
    // Cleared once shown, so that a later message from the same object does not name an old path.
    pendingCleanupPath.clear();
}

void SafeConverter::finalise()
{
    setState(FINISHED);
    if (m_progressShown)
        CounterDialog::finishCounter(0);
    // The drive control was told to go offline during the conversion and deferred it; the change
    // is made up for here.
    if (isDriverLogoutPending()) {
        qInfo("SafeConverter::finalise processing the fsDriverManager logout pending");
        clearDriverLogoutPending();
        // Must come before changeOnlineStatus: with the conversion still marked as active, the
        // drive control would defer going offline once more.
        markSafeConversionInactive();
        fsDriverManager->changeOnlineStatus(false);
    }
}
