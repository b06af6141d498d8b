/*
 * Connects the Dokan library to the driver that serves the encrypted storage folder. exec fills
 * the options and the callback table and stays in DokanMain while the volume is mounted. Each do_
 * callback that needs the driver finds it through GlobalContext, unpacks DOKAN_FILE_INFO into
 * plain arguments and passes the work to DokanDriverImpl. An open file or folder lives in
 * info->Context from do_ZwCreateFile until release sets it to 0. stop removes the mount point, and
 * cleanup shuts the library down only if that worked.
 */
#include "DokanDriver.h"

#include "DaemonConfig.h"
#include "DaemonStatus.h"
#include "EncryptedFile.h"
#include "FileExceptions.h"
#include "Log.h"
#include "platform/Platform.h"
#include "platform/WindowsSysCall.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>

namespace halvorn::daemon {
namespace {
constexpr std::uint16_t optionsVersion = 210;

// The cast must name the type exec stored, DokanDriver and not its base Driver: the value is a
// bare integer, so no pointer adjustment between the two would take place.
DokanDriverImpl &getDriverImpl(const DOKAN_FILE_INFO *info)
{
    return reinterpret_cast<DokanDriver *>(info->DokanOptions->GlobalContext)->impl();
}

// Gives null for a folder, whose Context is no FileHandle, and for a file whose Context is already
// 0. Callers pass the null on or, like do_FlushFileBuffers, test it before use.
FileHandle *getInternalHandle(const DOKAN_FILE_INFO *info)
{
    if (info->IsDirectory == 1) {
        LOG_ERROR("Requesting internal handle for a directory");
        return nullptr;
    }
    return reinterpret_cast<FileHandle *>(info->Context);
}

// Context holds one of two things: the HANDLE itself for a folder, a pointer to a FileHandle for a
// file. IsDirectory tells them apart, so the two fields must change together.
HANDLE getWindowsHandle(const DOKAN_FILE_INFO *info)
{
    // Tested first, since a file's Context of 0 would be dereferenced as a null pointer below.
    if (info->Context == 0)
        return INVALID_HANDLE_VALUE;
    if (info->IsDirectory == 1)
        return HANDLE(info->Context);
    return reinterpret_cast<FileHandle *>(info->Context)->handle;
}

NTSTATUS do_ZwCreateFile(const std::string &fileName, const SECURITY_ATTRIBUTES &security, std::uint32_t desiredAccess,
                         std::uint32_t fileAttributes, std::uint32_t shareAccess, std::uint32_t createDisposition,
                         std::uint32_t createOptions, DOKAN_FILE_INFO *info)
{
    // Dokan reports the kernel's create arguments; the driver works with those of the Win32
    // CreateFile. createOptions goes along unmapped as well, for what the mapped flags do not
    // carry.
    const UserCreateFileFlags flags =
        DokanMapKernelToUserCreateFileFlags(desiredAccess, fileAttributes, createOptions, createDisposition);
    DokanDriverImpl &impl = getDriverImpl(info);
    return impl.call([&] {
        // Context and IsDirectory go by address so that createFileHandle can record what it
        // opened; the later callbacks for this handle rely on both.
        return impl.createFileHandle(fileName, flags.creationDisposition, flags.flagsAndAttributes, security,
                                     flags.desiredAccess, shareAccess, createOptions, &info->Context,
                                     &info->IsDirectory);
    });
}

// Shared end of do_Cleanup and do_CloseFile, which Dokan calls in this order. The first call gives
// the handle back and clears Context, so the second finds 0 and does nothing. Only the clean-up
// can delete, as do_CloseFile passes false.
NTSTATUS release(const std::string &fileName, DOKAN_FILE_INFO *info, bool deleteIt)
{
    if (info->Context == 0)
        return NtStatus::Success;
    DokanDriverImpl &impl = getDriverImpl(info);
    NTSTATUS status;
    if (info->IsDirectory == 1) {
        const HANDLE handle = getWindowsHandle(info);
        status = impl.call([&] { return impl.cleanupFolder(handle, fileName, deleteIt); });
    } else {
        FileHandle *fileHandle = getInternalHandle(info);
        status = impl.call([&] { return impl.cleanupFile(fileHandle, fileName, deleteIt); });
    }
    // Cleared also when the clean-up reported a failure, so that the close does not give the same
    // handle back twice. From here on getInternalHandle gives null for this file and
    // getWindowsHandle gives INVALID_HANDLE_VALUE.
    info->Context = 0;
    return status;
}

NTSTATUS do_Cleanup(const std::string &fileName, DOKAN_FILE_INFO *info)
{
    return release(fileName, info, info->DeleteOnClose == 1);
}

void do_CloseFile(const std::string &fileName, DOKAN_FILE_INFO *info)
{
    release(fileName, info, false);
}

NTSTATUS do_ReadFile(const std::string &fileName, void *buffer, std::uint32_t bufferLength, std::uint32_t *readLength,
                     std::int64_t offset, DOKAN_FILE_INFO *info)
{
    DokanDriverImpl &impl = getDriverImpl(info);
    FileHandle *fileHandle = getInternalHandle(info);
    return impl.call([&] { return impl.readFile(fileHandle, fileName, buffer, bufferLength, readLength, offset); });
}

NTSTATUS do_WriteFile(const std::string &fileName, const void *buffer, std::uint32_t count, std::uint32_t *written,
                      std::int64_t offset, DOKAN_FILE_INFO *info)
{
    DokanDriverImpl &impl = getDriverImpl(info);
    FileHandle *fileHandle = getInternalHandle(info);
    // With this flag Dokan wants the data at the current end of the file, whatever offset says.
    const bool toEnd = info->WriteToEndOfFile == 1;
    return impl.call([&] { return impl.writeFile(fileHandle, fileName, buffer, count, written, offset, toEnd); });
}

NTSTATUS do_FlushFileBuffers(const std::string &, DOKAN_FILE_INFO *info)
{
    FileHandle *fileHandle = getInternalHandle(info);
    // The handle is dereferenced right here and not in the implementation, so a folder or a file
    // already released is turned away first.
    if (!fileHandle)
        return NtStatus::InvalidHandle;
    DokanDriverImpl &impl = getDriverImpl(info);
    return impl.call([&] {
        impl.driver().flush(fileHandle->file.get());
        return NtStatus::Success;
    });
}

NTSTATUS do_GetFileInformation(const std::string &fileName, BY_HANDLE_FILE_INFORMATION *information,
                               DOKAN_FILE_INFO *info)
{
    DokanDriverImpl &impl = getDriverImpl(info);
    const HANDLE handle = getWindowsHandle(info);
    const bool isDirectory = info->IsDirectory == 1;
    return impl.call([&] { return impl.getFileInformation(handle, fileName, isDirectory, information); });
}

NTSTATUS do_FindFiles(const std::string &pathName, PFillFindData fill, DOKAN_FILE_INFO *info)
{
    DokanDriverImpl &impl = getDriverImpl(info);
    return impl.guarded([&] { return impl.findFiles(pathName, info->FindStatuses, fill); });
}

NTSTATUS do_SetFileTime(const std::string &, const FILETIME &creation, const FILETIME &lastAccess,
                        const FILETIME &lastWrite, DOKAN_FILE_INFO *info)
{
    DokanDriverImpl &impl = getDriverImpl(info);
    const HANDLE handle = getWindowsHandle(info);
    return impl.call([&] { return impl.setFileTime(handle, creation, lastAccess, lastWrite); });
}

// The file goes at its clean-up with the delete flag.
NTSTATUS do_DeleteFile(const std::string &, DOKAN_FILE_INFO *)
{
    return NtStatus::Success;
}

// Dokan asks this before a folder is removed, and again with DeleteOnClose off when the request is
// withdrawn. The answer comes from canDeleteFolder; the removal itself waits for do_Cleanup, which
// passes the flag to cleanupFolder.
NTSTATUS do_DeleteDirectory(const std::string &fileName, DOKAN_FILE_INFO *info)
{
    if (info->DeleteOnClose != 1) {
        LOG_VERBOSE("Notification that deletion is no longer requested.");
        return NtStatus::Success;
    }
    DokanDriverImpl &impl = getDriverImpl(info);
    return impl.call([&] { return impl.canDeleteFolder(fileName); });
}

// The open handle identifies the source, so the old name is not used; do_MoveFileByName goes by
// the old name instead.
NTSTATUS do_MoveFile(const std::string &, const std::string &newFileName, bool replaceIfExisting, DOKAN_FILE_INFO *info)
{
    DokanDriverImpl &impl = getDriverImpl(info);
    const HANDLE handle = getWindowsHandle(info);
    return impl.call([&] { return impl.moveFile(handle, newFileName, replaceIfExisting); });
}

NTSTATUS do_SetEndOfFile(const std::string &fileName, std::int64_t byteOffset, DOKAN_FILE_INFO *info)
{
    DokanDriverImpl &impl = getDriverImpl(info);
    FileHandle *fileHandle = getInternalHandle(info);
    return impl.call([&] { return impl.setEndOfFile(fileHandle, fileName, byteOffset); });
}

NTSTATUS do_GetDiskFreeSpace(std::uint64_t *freeBytesAvailable, std::uint64_t *totalNumberOfBytes,
                             std::uint64_t *totalNumberOfFreeBytes, DOKAN_FILE_INFO *info)
{
    // Bytes available to the caller and free bytes of the volume are the same figure: no separate
    // limit per user is reported.
    const Usage usage = getDriverImpl(info).getUsage();
    *freeBytesAvailable = usage.freeBytes;
    *totalNumberOfBytes = usage.totalBytes;
    *totalNumberOfFreeBytes = usage.freeBytes;
    return NtStatus::Success;
}

NTSTATUS do_GetVolumeInformation(std::string *volumeName, std::uint32_t *volumeSerialNumber,
                                 std::uint32_t *maximumComponentLength, std::uint32_t *fileSystemFlags,
                                 std::string *fileSystemName, DOKAN_FILE_INFO *info)
{
    DokanDriverImpl &impl = getDriverImpl(info);
    // Collected in locals because a caller may pass null for any value it does not want. The
    // copies below are made whatever the status, so after an early failure the wanted outputs hold
    // empty texts and zeros.
    std::string volume;
    std::string system;
    std::uint32_t serial = 0;
    std::uint32_t maximumLength = 0;
    std::uint32_t flags = 0;
    const NTSTATUS status =
        impl.call([&] { return impl.getVolumeInformation(volume, system, serial, maximumLength, flags); });
    if (volumeName)
        *volumeName = volume;
    if (volumeSerialNumber)
        *volumeSerialNumber = serial;
    if (maximumComponentLength)
        *maximumComponentLength = maximumLength;
    if (fileSystemFlags)
        *fileSystemFlags = flags;
    if (fileSystemName)
        *fileSystemName = system;
    return status;
}

NTSTATUS do_Mounted(const std::string &, DOKAN_FILE_INFO *info)
{
    DokanDriverImpl &impl = getDriverImpl(info);
    return impl.call([&] {
        impl.driver().mounted();
        return NtStatus::Success;
    });
}

NTSTATUS do_Unmounted(DOKAN_FILE_INFO *info)
{
    DokanDriverImpl &impl = getDriverImpl(info);
    return impl.call([&] {
        impl.driver().unmounted();
        return NtStatus::Success;
    });
}

NTSTATUS do_SetFileSecurity(const std::string &, const SECURITY_DESCRIPTOR &descriptor, DOKAN_FILE_INFO *info)
{
    DokanDriverImpl &impl = getDriverImpl(info);
    const HANDLE handle = getWindowsHandle(info);
    return impl.call([&] { return impl.setFileSecurity(handle, descriptor); });
}
// This and the other ByName callbacks use info only to find the driver. They read no Context and
// leave none behind, so they need no earlier do_ZwCreateFile and no clean-up after.
NTSTATUS do_GetFileInformationByName(const std::string &fileName, BY_HANDLE_FILE_INFORMATION *information,
                                     DOKAN_FILE_INFO *info)
{
    DokanDriverImpl &impl = getDriverImpl(info);
    return impl.call([&] { return impl.getFileInformationByName(fileName, information); });
}

NTSTATUS do_DeleteFileByName(const std::string &fileName, DOKAN_FILE_INFO *info)
{
    DokanDriverImpl &impl = getDriverImpl(info);
    return impl.call([&] { return impl.deleteFileByName(fileName); });
}

NTSTATUS do_DeleteDirectoryByName(const std::string &fileName, DOKAN_FILE_INFO *info)
{
    DokanDriverImpl &impl = getDriverImpl(info);
    return impl.call([&] { return impl.deleteFolderByName(fileName); });
}

NTSTATUS do_MoveFileByName(const std::string &fileName, const std::string &newFileName, bool replaceIfExisting,
                           DOKAN_FILE_INFO *info)
{
    DokanDriverImpl &impl = getDriverImpl(info);
    return impl.call([&] { return impl.moveFileByName(fileName, newFileName, replaceIfExisting); });
}
} // namespace

// The callbacks have internal linkage, so this table is how Dokan reaches them. A new callback
// takes effect only once it is assigned here.
DOKAN_OPERATIONS dokanOperations()
{
    DOKAN_OPERATIONS operations;
    operations.ZwCreateFile = do_ZwCreateFile;
    operations.Cleanup = do_Cleanup;
    operations.CloseFile = do_CloseFile;
    operations.ReadFile = do_ReadFile;
    operations.WriteFile = do_WriteFile;
    operations.FlushFileBuffers = do_FlushFileBuffers;
    operations.GetFileInformation = do_GetFileInformation;
    operations.FindFiles = do_FindFiles;
    operations.SetFileTime = do_SetFileTime;
    operations.DeleteFile = do_DeleteFile;
    operations.DeleteDirectory = do_DeleteDirectory;
    operations.MoveFile = do_MoveFile;
    operations.SetEndOfFile = do_SetEndOfFile;
    operations.GetDiskFreeSpace = do_GetDiskFreeSpace;
    operations.GetVolumeInformation = do_GetVolumeInformation;
    operations.Mounted = do_Mounted;
    operations.Unmounted = do_Unmounted;
    operations.SetFileSecurity = do_SetFileSecurity;
    operations.GetFileInformationByName = do_GetFileInformationByName;
    operations.DeleteFileByName = do_DeleteFileByName;
    operations.DeleteDirectoryByName = do_DeleteDirectoryByName;
    operations.MoveFileByName = do_MoveFileByName;
    return operations;
}

DokanDriverImpl::DokanDriverImpl(DokanDriver &driver) : m_driver(driver) {}

Driver &DokanDriverImpl::driver()
{
    return m_driver;
}

// Turns the exception being handled into the status Dokan gets. It must run inside a catch block,
// as a bare throw with no active exception ends the process. The first matching handler wins, so
// std::exception has to stay last or it would take bad_alloc and invalid_argument too. An
// exception not derived from any type listed passes through to the caller.
NTSTATUS DokanDriverImpl::statusOfCurrentException()
{
    try {
        throw;
    } catch (const WindowsSysCall &error) {
        LOG_ERROR("Exception: {} {}", error.what(), error.code);
        return DokanNtStatusFromWin32(error.code);
    } catch (const std::bad_alloc &error) {
        LOG_ERROR("Exception: {}", error.what());
        return NtStatus::MemoryNotAllocated;
    } catch (const std::invalid_argument &error) {
        LOG_ERROR("Exception: {}", error.what());
        return NtStatus::InvalidParameter;
    } catch (const BadFileDescriptor &error) {
        LOG_ERROR("Exception: {}", error.what());
        return NtStatus::GenericCommandFailed;
    } catch (const WriteError &error) {
        LOG_ERROR("Exception: {}", error.what());
        return NtStatus::IoDeviceError;
    } catch (const OperationNotSupported &error) {
        LOG_ERROR("Exception: {}", error.what());
        return NtStatus::NotSupported;
    } catch (const std::exception &error) {
        LOG_ERROR("Exception: {}", error.what());
        // Also the result for std::out_of_range, which is a logic_error like invalid_argument but
        // not derived from it.
        return NtStatus::GenericCommandFailed;
    }
}

// Takes the header off a 64-bit file size split into two 32-bit halves, so that callers see the
// content's size. With an 8-byte IV, high 0 and low 108 become 0 and 100. A file shorter than its
// header, say 5 bytes, shows as empty instead of wrapping to a huge size.
void DokanDriverImpl::subtractIvLength(std::uint32_t &high, std::uint32_t &low) const
{
    const auto ivLength = static_cast<std::uint32_t>(m_driver.getIvLength());
    if (low >= ivLength) {
        low -= ivLength;
    } else if (high != 0) {
        // Borrows from the high half: high 1 and low 3 are 4294967299 bytes; 3 - 8 wraps to
        // 4294967291 and high drops to 0, which is the right difference.
        low = low - ivLength; // modulo 2^32
        --high;
    } else {
        low = 0;
    }
}

// The implementation keeps a reference to this driver and is owned by it, so the two end together.
// The base is built first and does not see m_impl yet.
DokanDriver::DokanDriver(const DaemonConfig &configuration, EncryptorFactory &factory)
    : Driver(configuration, factory), m_impl(std::make_unique<DokanDriverImpl>(*this))
{
    LOG_INFO("Dokan Driver Version: {}", DokanVersion());
}

DokanDriver::~DokanDriver() = default;

// Joins the storage folder and a volume path with one slash between them: "/data//" with "/a" or
// "a" gives "/data/a", and an empty path gives "/data/".
std::string DokanDriver::getStoragePath(const std::string &path) const
{
    std::string storage = config.storage;
    // Stops at one character, so a storage of "/" is not stripped to an empty text.
    while (storage.size() > 1 && storage.back() == '/')
        storage.pop_back();
    if (!path.empty() && path.front() == '/')
        return storage + path;
    return storage + "/" + path;
}

int DokanDriver::statusForDokanResult(int result)
{
    switch (result) {
    case DOKAN_SUCCESS:
        // DokanMain returns success once the volume is gone again, so a normal end is reported as
        // unmounted, not as mounted.
        return api::Unmounted;
    case DOKAN_DRIVER_INSTALL_ERROR:
        return api::DriverInstallError;
    case DOKAN_START_ERROR:
        return api::DriverStartError;
    case DOKAN_MOUNT_ERROR:
        return api::DriverMountError;
    case DOKAN_VERSION_ERROR:
        return api::DriverVersionError;
    default:
        return api::DriverError;
    }
}

// Mounts the volume and blocks until it is unmounted, so stop has to come from another thread. The
// result is an api status for the client, not a Dokan code.
int DokanDriver::exec()
{
    // A folder left from an earlier mount is fine, hence EEXIST passes. A new one is open to its
    // owner alone.
    if (::mkdir(config.mount.c_str(), 0700) != 0 && errno != EEXIST) {
        LOG_FATAL("Unable to create mount directory: {}", errno);
        return api::MountFolderError;
    }
    DOKAN_OPTIONS options;
    options.Version = optionsVersion;
    // Dokan may run callbacks on several threads at once, so state they share in the driver needs
    // its own locking.
    options.SingleThread = false;
    options.Options = 0;
    // getDriverImpl reads this back in every callback that needs the driver; the driver must
    // therefore stay alive until DokanMain returns.
    options.GlobalContext = reinterpret_cast<std::uint64_t>(this);
    options.MountPoint = config.mount;
    options.FileSystemName = config.brand;
    DOKAN_OPERATIONS operations = dokanOperations();
    // Has to come before DokanMain; its counterpart, DokanShutdown, is in cleanup.
    DokanInit();
    const int result = DokanMain(&options, &operations);
    LOG_INFO("Dokan main result {}", result);
    return statusForDokanResult(result);
}

// Removing the mount point makes DokanMain return in exec. The storage folder goes after that
// attempt, and only when removeShadowDir is set, so files are not deleted ahead of the unmount
// request.
void DokanDriver::stop()
{
    LOG_INFO("DokanDriver::stop removeShadowDir: {}", removeShadowDir ? 1 : 0);
    if (DokanRemoveMountPoint(config.mount)) {
        LOG_INFO("mount point removed");
        m_mountPointRemoved = true;
    } else {
        LOG_ERROR("mount point NOT removed");
    }
    if (removeShadowDir)
        Platform::removeStorageFolder(config.storage);
}

void DokanDriver::cleanup()
{
    LOG_INFO("DokanDriver::cleanup");
    // Set by stop alone. When the mount point could not be removed or stop never ran, the library
    // is left running.
    if (m_mountPointRemoved)
        DokanShutdown();
}

namespace Platform {
// The rest of the daemon gets its driver here as the base type, which keeps Dokan types out of the
// calling code.
std::unique_ptr<Driver> createDriver(const DaemonConfig &config, EncryptorFactory &factory)
{
    return std::make_unique<DokanDriver>(config, factory);
}
} // namespace Platform

} // namespace halvorn::daemon
