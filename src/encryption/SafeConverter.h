#pragma once

#include "CopiedSources.h"
#include "DirUtil.h"
#include "FileCopy.h"
#include "SyncSetting.h"
#include "UserCredUtil.h"
#include "platform/FolderEntries.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <exception>
#include <memory>

class FileCopyQueue;
class IFileSystemDriverManager;
class ISyncSettingsDao;

// A file above the largest size a safe takes; carries no text.
class fileTooBigException : public std::exception
{
public:
    const char *what() const noexcept override { return "fileTooBigException"; }
};

// Switches the local encryption of one sync setting on or off while the files stay at the folder the user
// knows. Holds the state machine, the copy, the free-space check, the messages and the choice of the recovery
// step; SafeEncrypter and SafeDecrypter supply the steps that differ by direction and their texts.
class SafeConverter : public QObject
{
    Q_OBJECT

public:
    enum State {
        INITIALISATION = 0,
        MOVE_OLD_DIR_TO_NEW = 1,
        STORE_NEW_KEY = 2,
        ADD_NEW_DRIVER = 3,
        ADD_NEW_DIR = 4,
        CHECK_DISK_SPACE = 5,
        COPY_DATA = 6,
        UPDATE_DB = 7,
        REMOVE_OLD_DIR = 8,
        REMOVE_OLD_DRIVER = 9,
        MOVE_NEW_DIR_TO_OLD = 10,
        FINISHED = 11
    };
    Q_ENUM(State)

    enum class ErrorType { GenericError = 0, OverflowError = 1, FileTooBigError = 2 };
    Q_ENUM(ErrorType)

    enum class SafeConversionResult { ConversionDone = 0, ConversionHadErrors = 1, ConversionAborted = 2 };
    Q_ENUM(SafeConversionResult)

    // The largest file a safe takes; a file of exactly this size is copied.
    static constexpr qint64 maxFileSize = 2147483648LL;

    // Asks, shows the progress box and converts the setting in its other direction. The setting's id once
    // the database took the new kind, 0 when the conversion did not get that far or was not confirmed.
    static int startConversion(IFileSystemDriverManager *fsDriverManager, ISyncSettingsDao *syncSettingsDao,
                               const SyncSetting &setting, QPointer<QObject> parent);
    // Decrypts the settings one after another, without asking and without the progress box; false at the
    // first one that fails, whose followers are left as they are.
    static bool convert(IFileSystemDriverManager *fsDriverManager, ISyncSettingsDao *syncSettingsDao,
                        const QList<SyncSetting> &settings, QPointer<QObject> parent);

    State currentState() const { return state; }

    // Renames and removals take folder paths without the trailing "/" of the converter's paths.
    static QString withoutTrailingSlash(QString path);
    // Removes the folder with everything in it; a folder that is not there counts as removed (the drive
    // manager takes the mount point away with the daemon).
    static bool removeFolder(const QString &folder);

protected:
    SafeConverter(IFileSystemDriverManager *fsDriverManager, ISyncSettingsDao *syncSettingsDao,
                  QPointer<QObject> parent);

    virtual void prepareFolderAndDriver(const SyncSetting &oldSetting, const SyncSetting &newSetting,
                                        const QString &localFolder, const QString &temporaryFolder) = 0;
    virtual void removeOldSafe(const SyncSetting &oldSetting, const QString &localFolder,
                               const QString &temporaryFolder) = 0;
    virtual void recoverAddDriver(const SyncSetting &oldSetting, const QString &localFolder,
                                  const QString &temporaryFolder) = 0;
    virtual void recoverFailedCopy(const SyncSetting &oldSetting, const QString &localFolder,
                                   const QString &temporaryFolder) = 0;
    virtual void recoverRemoveDriver(const SyncSetting &oldSetting, const QString &temporaryFolder) = 0;
    // Throws when the copy of copiedEntries entries cannot be trusted as complete, or did not reach the disk;
    // nothing by default.
    virtual void checkCopyComplete(const SyncSetting &oldSetting, const QString &temporaryFolder, int copiedEntries);

    void setState(State newState);
    // All top-level folders with their contents first, then the top-level files. Remembers what each source
    // entry looked like when it was copied, for sourceChangedSinceCopy.
    void copyElements(const QString &source, const QString &target);
    // True, and the changed paths logged, when an entry of the last copy's source was written to, added,
    // removed or renamed after it was copied: removing that source would lose the change.
    bool sourceChangedSinceCopy() const;
    // Waits until the drive manager reports every daemon settled; false after about 30 seconds.
    bool waitForDrivers();
    void rewriteFolderIcon(const SyncSetting &setting);
    QWidget *parentWidget() const;
    // The last line of both confirmations, linking the help pages in the colour of links.
    static QString faqLine();

    QPointer<QObject> parent;
    IFileSystemDriverManager *fsDriverManager;
    ISyncSettingsDao *syncSettingsDao;
    DirUtil dirUtil;
    UserCredUtil userCredUtil;
    State state = INITIALISATION;
    QString pendingCleanupPath;
    qint64 requiredBytes = 0;
    quint64 copiedBytes = 0;
    QString insufficientSpaceHeader;
    QString title;
    QString progressText;
    QString failureTitle;
    QStringList introLines;
    QStringList genericErrorLines;
    QStringList noSpaceLines;
    QStringList fileTooBigLines;
    QStringList cleanupNoteLines;

private:
    bool initialise(const SyncSetting &setting);
    int convertImplementation(const SyncSetting &setting);
    QString getTemporaryPath(const QString &localFolder);
    void checkDiskSpace(const SyncSetting &setting, const QString &temporaryFolder);
    // Copies and compares the counts; the number of entries copied, the folder itself not counted.
    int copyData(const QString &source, const QString &target);
    int countElements(const QString &folder);
    using Folder = std::shared_ptr<const FolderEntries::Descriptor>;
    // Copies the folder open at sourceFd into the one open at targetFd; answers the folders and files it
    // listed, the folder itself counted as one. The paths name them in records and logs. The files are
    // copied on the queue's threads; a file counts as copied once the queue is done with it.
    int copyElements_r(const Folder &sourceFd, const QString &source, const Folder &targetFd, const QString &target,
                       int level);
    int copyFolder(const Folder &sourceFd, const QString &sourcePath, const Folder &targetFd, const QString &target,
                   const FolderEntries::Entry &entry, int level);
    void copyFile(const Folder &sourceFd, const Folder &targetFd, const FolderEntries::Entry &entry);
    // Takes over the files the queue has copied; with wait, waits for one first. Throws when one failed.
    void takeCopiedFiles(bool wait);
    void countCopied(qint64 bytes);
    void recover(const SyncSetting &setting, const QString &localFolder, const QString &temporaryFolder,
                 const QString &reason, ErrorType errorType);
    void finalise();

    // Only a conversion that showed the progress box listens to its Cancel: a Cancel left from an
    // earlier use of the box must not end a conversion that never showed it.
    bool m_progressShown = false;
    CopiedSources m_copiedSources;
    // What the last copy listed of its source, the folder itself counted.
    int m_listedCount = 0;
    FileCopyQueue *m_copyQueue = nullptr;
};
