// Opening, describing, reading, writing, resizing and closing single entries of the mounted folder.
#include "CleanupStack.h"
#include "DokanDriver.h"
#include "EncryptedFile.h"
#include "Log.h"
#include "platform/WindowsHandleFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace halvorn::daemon {
namespace {
// The name index is the daemon's own: nothing written through the drive may replace it.
bool isReservedName(const std::string &fileName)
{
    return fileName == "/.iv_list";
}

NTSTATUS lastError()
{
    // Call this straight after the failing system call: any call in between may overwrite errno.
    return DokanNtStatusFromWin32(errno);
}

// The status of an entry that is not there.
NTSTATUS notFound()
{
    return DokanNtStatusFromWin32(ENOENT);
}

// Whether an open with this disposition makes the entry when it is missing.
bool mayCreate(std::uint32_t disposition)
{
    return disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
}

// There is no write-only open, since changing a file also means reading its IV. Each disposition
// adds its own flags: CREATE_NEW with GENERIC_WRITE yields O_CLOEXEC | O_RDWR | O_CREAT | O_EXCL.
// OPEN_EXISTING adds none, so a missing entry fails with ENOENT.
int openFlags(std::uint32_t access, std::uint32_t disposition)
{
    int flags = O_CLOEXEC | ((access & GENERIC_WRITE) ? O_RDWR : O_RDONLY);
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: break;
    }
    return flags;
}

// The Windows structures carry a 64-bit size as two halves: 5 GiB is 0x140000000, which gives high
// 1 and low 0x40000000.
void splitSize(std::uint64_t size, std::uint32_t &high, std::uint32_t &low)
{
    high = static_cast<std::uint32_t>(size >> 32);
    low = static_cast<std::uint32_t>(size);
}
} // namespace

// What lands in *context depends on the kind of entry: a folder's bare descriptor, or a pointer to
// a FileHandle that the context then owns. cleanupFolder closes the first and cleanupFile deletes
// the second. *isDirectory works both ways: the caller sets it to ask for a folder, and it is set
// here when the name turns out to be one.
NTSTATUS DokanDriverImpl::createFileHandle(const std::string &fileName, std::uint32_t creationDisposition,
                                           std::uint32_t, const SECURITY_ATTRIBUTES &security, std::uint32_t access,
                                           std::uint32_t shareAccess, std::uint32_t createOptions,
                                           std::uint64_t *context, unsigned char *isDirectory)
{
    LOG_VERBOSE("file: {}", fileName);
    *context = 0;
    if (isReservedName(fileName))
        return NtStatus::AccessDenied;
    // A name that has no record names no stored entry: only an open that makes it gives it one.
    std::string realPath;
    if (mayCreate(creationDisposition)) {
        realPath = m_driver.getRealPath(fileName);
    } else if (std::optional<std::string> found = m_driver.findRealPath(fileName)) {
        realPath = *std::move(found);
    } else {
        return notFound();
    }
    struct stat existing;
    const bool exists = ::stat(realPath.c_str(), &existing) == 0;
    // errno still belongs to the stat above, so nothing may come between. Other failures, such as
    // EACCES, count as neither existing nor missing and are left for the open below to report.
    const bool missing = !exists && errno == ENOENT;
    const bool existingFolder = exists && S_ISDIR(existing.st_mode);
    if (existingFolder) {
        if (createOptions & FILE_NON_DIRECTORY_FILE) {
            LOG_ERROR("Requested to open folder as a regular file");
            LOG_DEBUG("Folder name: {}", fileName);
            return NtStatus::FileIsADirectory;
        }
        *isDirectory = 1;
        shareAccess |= FILE_SHARE_READ;
    }

    if (*isDirectory == 1) {
        // CREATE_NEW wants the folder to be new, so EEXIST is an error here, whereas OPEN_ALWAYS
        // below accepts it and goes on to open what is there.
        if (creationDisposition == CREATE_NEW && ::mkdir(realPath.c_str(), security.mode) != 0)
            return lastError();
        if (creationDisposition == OPEN_ALWAYS && ::mkdir(realPath.c_str(), security.mode) != 0 && errno != EEXIST)
            return lastError();
        if (exists && !existingFolder && (createOptions & FILE_DIRECTORY_FILE))
            return NtStatus::NotADirectory;
        // O_DIRECTORY makes the open fail with ENOTDIR when the name is a regular file and
        // FILE_DIRECTORY_FILE was not set, so a file's descriptor cannot end up as a folder's
        // context.
        const int folder = ::open(realPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return lastError();
        *context = static_cast<std::uint64_t>(folder);
        // ObjectNameCollision reports that the folder was there before, not a failed open: the
        // context already holds a descriptor that has to be closed.
        return creationDisposition == OPEN_ALWAYS && exists ? NtStatus::ObjectNameCollision : NtStatus::Success;
    }

    // A status call on a name that is not there is the commonest miss: it needs no open to fail.
    if (missing && (creationDisposition == OPEN_EXISTING || creationDisposition == TRUNCATE_EXISTING))
        return DokanNtStatusFromWin32(ENOENT);
    // Truncating needs a writable descriptor, so this disposition implies write access even if the
    // caller asked just to read; openFlags then picks O_RDWR.
    if (creationDisposition == TRUNCATE_EXISTING)
        access |= GENERIC_WRITE;
    // The encrypted view reads the IV at the head of the backing file.
    if (access & GENERIC_WRITE)
        access |= GENERIC_READ;
    const int fd = ::open(realPath.c_str(), openFlags(access, creationDisposition), security.mode);
    if (fd < 0)
        return lastError();
    auto backing = std::make_unique<WindowsHandleFile>(fd);
    struct stat opened;
    if (::fstat(fd, &opened) != 0)
        return lastError();
    auto fileHandle = std::make_unique<FileHandle>();
    fileHandle->handle = fd;
    // Device and inode name the file itself, so two opens through different paths, or around a
    // rename, still fall under one key of m_openViews.
    fileHandle->identity = {opened.st_dev, opened.st_ino};
    // An open for the entry's status, owner, times or name only needs no view of the content: that
    // saves reading the IV on every status call of a listing.
    const bool contentAccess = (access & (GENERIC_READ | GENERIC_WRITE)) != 0 || creationDisposition != OPEN_EXISTING;
    // Such a handle keeps file null and stays out of m_openViews. The other methods test for this:
    // readFile and writeFile turn to a temporary view, setEndOfFile refuses, and cleanupFile has
    // nothing to forget.
    if (!contentAccess) {
        fileHandle->backing = std::move(backing);
        *context = reinterpret_cast<std::uint64_t>(fileHandle.release());
        return NtStatus::Success;
    }
    fileHandle->file = m_driver.openFile(std::move(backing));
    // Ownership passes to the context while m_openViews keeps a bare pointer, so forget has to
    // take that pointer out before the handle is deleted.
    FileHandle *registered = fileHandle.release();
    m_openViews.emplace(registered->identity, registered);
    *context = reinterpret_cast<std::uint64_t>(registered);
    shareIv(*registered);
    const bool collision = (creationDisposition == OPEN_ALWAYS || creationDisposition == CREATE_ALWAYS) && exists;
    return collision ? NtStatus::ObjectNameCollision : NtStatus::Success;
}

// Brings the other views of the same file to the IV this one holds. Say A is open when B opens the
// file with CREATE_ALWAYS: B's iv() differs from A's, so A reloads from the head of the backing
// file. Otherwise A would go on encrypting under an IV no longer stored there, and its data could
// not be decrypted. A view whose IV already matches is spared the read.
void DokanDriverImpl::shareIv(const FileHandle &fileHandle)
{
    const Bytes current = fileHandle.file->iv();
    const auto [first, last] = m_openViews.equal_range(fileHandle.identity);
    for (auto view = first; view != last; ++view) {
        if (view->second != &fileHandle && view->second->file->iv() != current)
            view->second->file->reloadIv();
    }
}

// Several handles can share one identity, so the entry is picked by address. The erase invalidates
// the iterator the loop stands on, hence the immediate return.
void DokanDriverImpl::forget(const FileHandle &fileHandle)
{
    const auto [first, last] = m_openViews.equal_range(fileHandle.identity);
    for (auto view = first; view != last; ++view) {
        if (view->second == &fileHandle) {
            m_openViews.erase(view);
            return;
        }
    }
}

NTSTATUS DokanDriverImpl::getFileInformation(HANDLE handle, const std::string &fileName, bool isDirectory,
                                             BY_HANDLE_FILE_INFORMATION *information)
{
    LOG_VERBOSE("file: {}", fileName);
    // Translated only when the handle does not answer: a status call is the most frequent request.
    std::string realPath;
    CleanupStack cleanup;
    if (handle == 0 || handle == INVALID_HANDLE_VALUE) {
        std::optional<std::string> found = m_driver.findRealPath(fileName);
        if (!found)
            return notFound();
        realPath = *std::move(found);
        LOG_WARNING("Invalid handle");
        LOG_DEBUG("Invalid handle is for path {}", realPath);
        const int fd = ::open(realPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            LOG_ERROR("Unable to reopen");
            return lastError();
        }
        handle = fd;
        cleanup.add([fd] { ::close(fd); });
    }
    if (::fstat(int(handle), &information->status) != 0) {
        LOG_WARNING("GetFileInformationByHandle failure: {}", errno);
        // Empty means the caller's own handle was used and the name has not been looked up yet;
        // after a reopen the path is already known.
        if (realPath.empty()) {
            std::optional<std::string> found = m_driver.findRealPath(fileName);
            if (!found)
                return notFound();
            realPath = *std::move(found);
        }
        if (::stat(realPath.c_str(), &information->status) != 0) {
            LOG_ERROR("Unable to search file");
            return lastError();
        }
    }
    splitSize(std::uint64_t(information->status.st_size), information->nFileSizeHigh, information->nFileSizeLow);
    // The stored size counts the IV at the head, which is no part of the content. Folders have no
    // IV, so either sign of a folder, the caller's flag or the mode, leaves the size as it is.
    if (!isDirectory && !S_ISDIR(information->status.st_mode))
        subtractIvLength(information->nFileSizeHigh, information->nFileSizeLow);
    return NtStatus::Success;
}

NTSTATUS DokanDriverImpl::getFileInformationByName(const std::string &fileName, BY_HANDLE_FILE_INFORMATION *information)
{
    LOG_VERBOSE("file: {}", fileName);
    if (isReservedName(fileName))
        return NtStatus::AccessDenied;
    const std::optional<std::string> realPath = m_driver.findRealPath(fileName);
    if (!realPath)
        return notFound();
    if (::stat(realPath->c_str(), &information->status) != 0)
        return lastError();
    splitSize(std::uint64_t(information->status.st_size), information->nFileSizeHigh, information->nFileSizeLow);
    if (!S_ISDIR(information->status.st_mode))
        subtractIvLength(information->nFileSizeHigh, information->nFileSizeLow);
    return NtStatus::Success;
}

NTSTATUS DokanDriverImpl::deleteFileByName(const std::string &fileName)
{
    LOG_VERBOSE("file: {}", fileName);
    if (isReservedName(fileName))
        return NtStatus::AccessDenied;
    return removeByName(fileName, ::unlink, "File");
}

NTSTATUS DokanDriverImpl::deleteFolderByName(const std::string &fileName)
{
    LOG_VERBOSE("file: {}", fileName);
    // The folder itself refuses to go while it holds anything.
    return removeByName(fileName, ::rmdir, "Folder");
}

// The system call comes in as a function pointer, which lets files and folders share the lookup
// and the error handling. unlink refuses a folder and rmdir a file, so the wrong kind ends in an
// error status instead of a removal.
NTSTATUS DokanDriverImpl::removeByName(const std::string &fileName, int (*remove)(const char *), const char *kind)
{
    const std::optional<std::string> realPath = m_driver.findRealPath(fileName);
    if (!realPath)
        return notFound();
    if (remove(realPath->c_str()) != 0)
        return lastError();
    LOG_INFO("{} deleted", kind);
    LOG_DEBUG("{} {} deleted", kind, fileName);
    return NtStatus::Success;
}

// The view leaves m_openViews before its file is moved out, because shareIv on another handle
// would otherwise reach a null file. Deletion by name comes last and its status is the result; a
// null handle goes straight to that step.
NTSTATUS DokanDriverImpl::cleanupFile(FileHandle *fileHandle, const std::string &fileName, bool deleteFile)
{
    LOG_VERBOSE("file: {}", fileName);
    if (fileHandle) {
        if (fileHandle->file) {
            forget(*fileHandle);
            m_driver.closeFile(std::move(fileHandle->file));
        }
        delete fileHandle;
    }
    return deleteFile ? removeByName(fileName, ::unlink, "File") : NtStatus::Success;
}

NTSTATUS DokanDriverImpl::cleanupFolder(HANDLE handle, const std::string &fileName, bool deleteFolder)
{
    LOG_VERBOSE("file: {}", fileName);
    if (handle != INVALID_HANDLE_VALUE)
        ::close(int(handle));
    return deleteFolder ? removeByName(fileName, ::rmdir, "Folder") : NtStatus::Success;
}

NTSTATUS DokanDriverImpl::openTemporaryView(const std::string &fileName, int flags, const char *purpose,
                                            std::unique_ptr<EncryptedFile> &view)
{
    const std::optional<std::string> realPath = m_driver.findRealPath(fileName);
    const int fd = realPath ? ::open(realPath->c_str(), flags) : -1;
    if (fd < 0) {
        // Without a path open was not called and errno says nothing about this request, so ENOENT
        // is used. The value is kept in a variable because logging may change errno.
        const int error = realPath ? errno : ENOENT;
        LOG_ERROR("Unable to open file when {} {}", purpose, error);
        return DokanNtStatusFromWin32(error);
    }
    view = m_driver.openFile(std::make_unique<WindowsHandleFile>(fd));
    return NtStatus::Success;
}

NTSTATUS DokanDriverImpl::readFile(FileHandle *fileHandle, const std::string &fileName, void *buffer,
                                   std::uint32_t bufferLength, std::uint32_t *readLength, std::int64_t offset)
{
    LOG_VERBOSE("file: {}", fileName);
    CleanupStack cleanup;
    VirtualFile *view = fileHandle ? fileHandle->file.get() : nullptr;
    std::unique_ptr<EncryptedFile> temporary;
    if (!view) {
        LOG_INFO("Invalid handle when reading file");
        if (const NTSTATUS opened = openTemporaryView(fileName, O_RDONLY | O_CLOEXEC, "reading", temporary); opened != 0)
            return opened;
        view = temporary.get();
        cleanup.add([this, &temporary] { m_driver.closeFile(std::move(temporary)); });
    }
    *readLength = static_cast<std::uint32_t>(m_driver.read(view, buffer, bufferLength, std::uint64_t(offset)));
    return NtStatus::Success;
}

NTSTATUS DokanDriverImpl::writeFile(FileHandle *fileHandle, const std::string &fileName, const void *buffer,
                                    std::uint32_t byteCount, std::uint32_t *written, std::int64_t offset,
                                    bool writeToEnd)
{
    LOG_VERBOSE("file: {}", fileName);
    CleanupStack cleanup;
    VirtualFile *view = fileHandle ? fileHandle->file.get() : nullptr;
    std::unique_ptr<EncryptedFile> temporary;
    if (!view) {
        LOG_INFO("Invalid handle when writing file");
        if (const NTSTATUS opened = openTemporaryView(fileName, O_RDWR | O_CLOEXEC, "writing", temporary); opened != 0)
            return opened;
        view = temporary.get();
        cleanup.add([this, &temporary] { m_driver.closeFile(std::move(temporary)); });
    }
    // An append ignores the offset passed in and starts at the size of the clear content: at 100
    // for a file of 100 bytes.
    if (writeToEnd)
        offset = static_cast<std::int64_t>(view->size());
    *written = static_cast<std::uint32_t>(m_driver.write(view, buffer, byteCount, std::uint64_t(offset)));
    return NtStatus::Success;
}

NTSTATUS DokanDriverImpl::setEndOfFile(FileHandle *fileHandle, const std::string &fileName, std::int64_t length)
{
    LOG_VERBOSE("file: {}", fileName);
    if (fileHandle && fileHandle->file) {
        // Tested before the cast, which would turn -1 into a size of 2^64 - 1 bytes.
        if (length < 0)
            return NtStatus::InvalidParameter;
        fileHandle->file->truncate(std::uint64_t(length));
        // Cut to 0 the file has a fresh IV, which its other views must write under.
        shareIv(*fileHandle);
        return NtStatus::Success;
    }
    LOG_WARNING("FD unavailable while setting eof");
    LOG_DEBUG("FD unavailable while setting eof for {}", fileName);
    return NtStatus::InvalidHandle;
}

NTSTATUS DokanDriverImpl::setFileTime(HANDLE handle, const FILETIME &, const FILETIME &lastAccess,
                                      const FILETIME &lastWrite)
{
    LOG_VERBOSE("handle: {}", reinterpret_cast<void *>(handle));
    if (handle == 0 || handle == INVALID_HANDLE_VALUE) {
        LOG_WARNING("FD unavailable while setting time");
        return NtStatus::InvalidHandle;
    }
    // There is no creation time to set here.
    timespec times[2];
    // UTIME_OMIT tells futimens to leave that time alone, so a caller can set one without
    // disturbing the other.
    times[0] = lastAccess.value_or(timespec{0, UTIME_OMIT});
    times[1] = lastWrite.value_or(timespec{0, UTIME_OMIT});
    return ::futimens(int(handle), times) == 0 ? NtStatus::Success : lastError();
}

NTSTATUS DokanDriverImpl::setFileSecurity(HANDLE handle, const SECURITY_DESCRIPTOR &descriptor)
{
    LOG_VERBOSE("handle: {}", reinterpret_cast<void *>(handle));
    if (handle == 0 || handle == INVALID_HANDLE_VALUE)
        return NtStatus::InvalidHandle;
    // The mask drops the file-type bits and keeps the permission, setuid, setgid and sticky bits:
    // 0100644 becomes 0644.
    if (descriptor.mode && ::fchmod(int(handle), *descriptor.mode & 07777) != 0)
        return lastError();
    // An id of -1 tells fchown to leave it unchanged, so owner and group can be set separately. If
    // this call fails, a new mode has already been applied.
    if ((descriptor.owner || descriptor.group) &&
        ::fchown(int(handle), descriptor.owner.value_or(uid_t(-1)), descriptor.group.value_or(gid_t(-1))) != 0)
        return lastError();
    return NtStatus::Success;
}

} // namespace halvorn::daemon
