#pragma once

#include "Driver.h"
#include "EncryptedFile.h"
#include "EntryStatuses.h"
#include "FolderReadAhead.h"
#include "platform/Dokan.h"
#include "platform/WindowsHandleFile.h"

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace halvorn::daemon {

class DokanDriver;
class EncryptedFile;
class WindowsHandleFile;

// The context of one open file: its decrypted view and the backing file's descriptor, which the
// view owns and closes.
struct FileHandle
{
    std::unique_ptr<EncryptedFile> file; // none when the entry was opened without content access
    std::unique_ptr<WindowsHandleFile> backing; // owns the descriptor when there is no view
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::pair<dev_t, ino_t> identity; // the backing file, shared by every view of it
};

// The mount's size and free space from the safe's quota, the used size the client reported and
// the storage volume's figures.
struct Usage
{
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
};
Usage computeUsage(std::int64_t quota, std::int64_t usedSize, std::uint64_t volumeTotal, std::uint64_t volumeFree);

// The volume's serial number: the low half of the 64-bit FNV-1a hash of the mount folder in UTF-16LE.
std::uint32_t volumeSerialNumber(const std::string &mountFolder);

// The operations of the mounted folder. Each runs through `call`, one at a time.
class DokanDriverImpl
{
public:
    explicit DokanDriverImpl(DokanDriver &driver);

    // Runs an operation under the operation mutex; an exception becomes a status.
    template<typename Operation>
    NTSTATUS call(Operation operation)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return guarded(operation);
    }

    // Runs an operation that takes the operation mutex itself where it needs it; an exception
    // becomes a status.
    template<typename Operation>
    NTSTATUS guarded(Operation operation)
    {
        try {
            return operation();
        } catch (...) {
            return statusOfCurrentException();
        }
    }

    NTSTATUS createFileHandle(const std::string &fileName, std::uint32_t creationDisposition,
                              std::uint32_t flagsAndAttributes, const SECURITY_ATTRIBUTES &security,
                              std::uint32_t access, std::uint32_t shareAccess, std::uint32_t createOptions,
                              std::uint64_t *context, unsigned char *isDirectory);
    NTSTATUS getFileInformation(HANDLE handle, const std::string &fileName, bool isDirectory,
                                BY_HANDLE_FILE_INFORMATION *information);
    NTSTATUS cleanupFile(FileHandle *fileHandle, const std::string &fileName, bool deleteFile);
    NTSTATUS cleanupFolder(HANDLE handle, const std::string &fileName, bool deleteFolder);
    NTSTATUS readFile(FileHandle *fileHandle, const std::string &fileName, void *buffer, std::uint32_t bufferLength,
                      std::uint32_t *readLength, std::int64_t offset);
    NTSTATUS writeFile(FileHandle *fileHandle, const std::string &fileName, const void *buffer,
                       std::uint32_t byteCount, std::uint32_t *written, std::int64_t offset, bool writeToEnd);
    NTSTATUS setEndOfFile(FileHandle *fileHandle, const std::string &fileName, std::int64_t length);
    NTSTATUS setFileTime(HANDLE handle, const FILETIME &creation, const FILETIME &lastAccess,
                         const FILETIME &lastWrite);
    NTSTATUS setFileSecurity(HANDLE handle, const SECURITY_DESCRIPTOR &descriptor);
    // The system's calls by name, with no open entry: the status of an entry, the removal of a file
    // or an empty folder, and a move. A name with no record is not there, and gets none.
    NTSTATUS getFileInformationByName(const std::string &fileName, BY_HANDLE_FILE_INFORMATION *information);
    NTSTATUS deleteFileByName(const std::string &fileName);
    NTSTATUS deleteFolderByName(const std::string &fileName);
    NTSTATUS moveFileByName(const std::string &fileName, const std::string &newFileName, bool replaceIfExisting);

    // These two take the operation mutex only to translate names: the other operations go on
    // while a large folder is read and its entries are handed out. Only the statuses asked for are
    // read; every other entry is listed with the kind its folder gives.
    NTSTATUS findFilesWithPattern(const std::string &folderName, const std::string &pattern,
                                  const FIND_STATUSES &statuses, const PFillFindData &fill);
    NTSTATUS findFiles(const std::string &folderName, const FIND_STATUSES &statuses, const PFillFindData &fill);
    NTSTATUS canDeleteFolder(const std::string &folderName);
    NTSTATUS moveFile(HANDLE handle, const std::string &newFileName, bool replaceIfExisting);
    NTSTATUS getVolumeInformation(std::string &volumeName, std::string &fileSystemName, std::uint32_t &serialNumber,
                                  std::uint32_t &maximumComponentLength, std::uint32_t &fileSystemFlags);
    // Without the operation mutex.
    Usage getUsage();

    // The size less the IV, on a size given as two halves.
    void subtractIvLength(std::uint32_t &high, std::uint32_t &low) const;

    Driver &driver();

private:
    static NTSTATUS statusOfCurrentException();
    // One entry of a folder as the folder names it: its stored name and kind (a dirent type).
    struct StoredEntry
    {
        std::string name;
        unsigned char type;
    };
    // Describes one round of a folder's entries and fills in those the listing shows; filesBefore
    // counts the files of the rounds before.
    void fillRound(int folderFd, const std::vector<StoredEntry> &round, bool root, const std::string &pattern,
                   const FIND_STATUSES &statuses, std::size_t &filesBefore, const PFillFindData &fill);
    // Removes the backing entry of fileName with remove (unlink or rmdir); kind names it in the log.
    NTSTATUS removeByName(const std::string &fileName, int (*remove)(const char *), const char *kind);
    // A view of the backing file for one request on an entry that has none of its own.
    NTSTATUS openTemporaryView(const std::string &fileName, int flags, const char *purpose,
                               std::unique_ptr<EncryptedFile> &view);
    // Every other view of the file takes up the IV that this view just read or wrote.
    void shareIv(const FileHandle &fileHandle);
    void forget(const FileHandle &fileHandle);

    DokanDriver &m_driver;
    std::mutex m_mutex;
    std::multimap<std::pair<dev_t, ino_t>, FileHandle *> m_openViews;
    EntryStatusReader m_statusReader; // the listings' helpers
    FolderReadAhead m_readAhead;      // the subfolders of folders listed from the disk
};

// The driver that mounts through the Dokan-style frame.
class DokanDriver : public Driver
{
public:
    DokanDriver(const DaemonConfig &config, EncryptorFactory &factory);
    ~DokanDriver() override;

    int exec() override;
    void stop() override;
    void cleanup() override;
    std::string getStoragePath(const std::string &path) const override;

    DokanDriverImpl &impl() { return *m_impl; }

    // The daemon's exit status for a result of DokanMain.
    static int statusForDokanResult(int result);

private:
    std::unique_ptr<DokanDriverImpl> m_impl;
    bool m_mountPointRemoved = false;
};

// The operation table the driver mounts with.
DOKAN_OPERATIONS dokanOperations();

} // namespace halvorn::daemon
