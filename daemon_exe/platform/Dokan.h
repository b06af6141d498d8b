#pragma once

// A Dokan-style user-mode file-system frame over libfuse3: the daemon hands it options and a table
// of callbacks, and the frame mounts the folder and calls them for every request on the mount.
// Windows types are stood in for by POSIX ones: a "Windows handle" is a file descriptor, a "Windows
// error" an errno value, paths are UTF-8 with "/" before every component.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace halvorn::daemon {

using NTSTATUS = std::uint32_t;
using HANDLE = std::intptr_t;
constexpr HANDLE INVALID_HANDLE_VALUE = -1;

namespace NtStatus {
constexpr NTSTATUS Success = 0;
constexpr NTSTATUS BufferOverflow = 0x80000005;
constexpr NTSTATUS Unsuccessful = 0xC0000001;
constexpr NTSTATUS InvalidHandle = 0xC0000008;
constexpr NTSTATUS InvalidParameter = 0xC000000D;
constexpr NTSTATUS AccessDenied = 0xC0000022;
constexpr NTSTATUS ObjectNameNotFound = 0xC0000034;
constexpr NTSTATUS ObjectNameCollision = 0xC0000035;
constexpr NTSTATUS ObjectPathNotFound = 0xC000003A;
constexpr NTSTATUS SharingViolation = 0xC0000043;
constexpr NTSTATUS QuotaExceeded = 0xC0000044;
constexpr NTSTATUS PrivilegeNotHeld = 0xC0000061;
constexpr NTSTATUS DiskFull = 0xC000007F;
constexpr NTSTATUS MemoryNotAllocated = 0xC00000A0;
constexpr NTSTATUS MediaWriteProtected = 0xC00000A2;
constexpr NTSTATUS FileIsADirectory = 0xC00000BA;
constexpr NTSTATUS NotSupported = 0xC00000BB;
constexpr NTSTATUS NotSameDevice = 0xC00000D4;
constexpr NTSTATUS DirectoryNotEmpty = 0xC0000101;
constexpr NTSTATUS NotADirectory = 0xC0000103;
constexpr NTSTATUS NameTooLong = 0xC0000106;
constexpr NTSTATUS TooManyOpenedFiles = 0xC000011F;
constexpr NTSTATUS IoDeviceError = 0xC0000185;
constexpr NTSTATUS FileTooLarge = 0xC0000904;
constexpr NTSTATUS GenericCommandFailed = 0xC0150026;
} // namespace NtStatus

// Creation dispositions as CreateFileW takes them.
enum : std::uint32_t { CREATE_NEW = 1, CREATE_ALWAYS = 2, OPEN_EXISTING = 3, OPEN_ALWAYS = 4, TRUNCATE_EXISTING = 5 };
// Dispositions as the kernel passes them.
enum : std::uint32_t { FILE_SUPERSEDE = 0, FILE_OPEN = 1, FILE_CREATE = 2, FILE_OPEN_IF = 3, FILE_OVERWRITE = 4,
                       FILE_OVERWRITE_IF = 5 };
enum : std::uint32_t { FILE_DIRECTORY_FILE = 0x1, FILE_NON_DIRECTORY_FILE = 0x40 };
enum : std::uint32_t { GENERIC_READ = 0x80000000, GENERIC_WRITE = 0x40000000, DELETE_ACCESS = 0x10000 };
enum : std::uint32_t { FILE_SHARE_READ = 1, FILE_SHARE_WRITE = 2, FILE_SHARE_DELETE = 4 };
enum : std::uint32_t { FILE_ATTRIBUTE_DIRECTORY = 0x10, FILE_ATTRIBUTE_NORMAL = 0x80 };

// The result codes of DokanMain.
enum : int {
    DOKAN_SUCCESS = 0,
    DOKAN_ERROR = -1,
    DOKAN_DRIVE_LETTER_ERROR = -2,
    DOKAN_DRIVER_INSTALL_ERROR = -3,
    DOKAN_START_ERROR = -4,
    DOKAN_MOUNT_ERROR = -5,
    DOKAN_MOUNT_POINT_ERROR = -6,
    DOKAN_VERSION_ERROR = -7,
};

// What a new entry is created with: the mode bits the caller asked for, less its umask.
struct SECURITY_ATTRIBUTES
{
    std::uint32_t nLength = sizeof(SECURITY_ATTRIBUTES);
    mode_t mode = 0644;
};

// The security request of the time being: a new mode, a new owner, or both.
struct SECURITY_DESCRIPTOR
{
    std::optional<mode_t> mode;
    std::optional<uid_t> owner; // -1 keeps it
    std::optional<gid_t> group;
};

// One time of an entry; none leaves it as it is.
using FILETIME = std::optional<timespec>;

// What GetFileInformation reports: the backing entry's status, its size as two 32-bit halves.
struct BY_HANDLE_FILE_INFORMATION
{
    struct stat status = {};
    std::uint32_t nFileSizeHigh = 0;
    std::uint32_t nFileSizeLow = 0;
};

// One entry of a folder listing. Without statusRead the listing was asked for the entry's name and
// kind alone: status holds only the kind (the type bits of st_mode) and the size is 0.
struct WIN32_FIND_DATAW
{
    std::string cFileName;
    struct stat status = {};
    std::uint32_t nFileSizeHigh = 0;
    std::uint32_t nFileSizeLow = 0;
    bool statusRead = true;
};

// Which entries of a listing FindFiles reads the status of; the others it lists by name and kind.
struct FIND_STATUSES
{
    static constexpr std::size_t noFile = std::size_t(-1);

    bool folders = true;
    // The files (every entry but a folder), counted in the order found, whose statuses are read:
    // those from this one on, none with noFile.
    std::size_t filesFrom = 0;
};

struct DOKAN_OPTIONS
{
    std::uint16_t Version = 0;
    bool SingleThread = false;
    std::uint32_t Options = 0;
    std::uint64_t GlobalContext = 0;
    std::string MountPoint;
    std::string FileSystemName; // the mount's source name, shown by mount and df
};

// One open entry: the context the file system keeps in it, and what the request asks.
struct DOKAN_FILE_INFO
{
    std::uint64_t Context = 0;
    DOKAN_OPTIONS *DokanOptions = nullptr;
    unsigned char IsDirectory = 0;
    unsigned char DeleteOnClose = 0;
    unsigned char WriteToEndOfFile = 0;
    FIND_STATUSES FindStatuses; // for FindFiles
};

// The record is the fill function's to take from.
using PFillFindData = std::function<int(WIN32_FIND_DATAW &)>;

struct DOKAN_OPERATIONS
{
    NTSTATUS (*ZwCreateFile)(const std::string &fileName, const SECURITY_ATTRIBUTES &security,
                             std::uint32_t desiredAccess, std::uint32_t fileAttributes, std::uint32_t shareAccess,
                             std::uint32_t createDisposition, std::uint32_t createOptions,
                             DOKAN_FILE_INFO *info) = nullptr;
    // Unlike Dokan's, Cleanup tells its status: it is where a requested deletion happens or fails.
    NTSTATUS (*Cleanup)(const std::string &fileName, DOKAN_FILE_INFO *info) = nullptr;
    void (*CloseFile)(const std::string &fileName, DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*ReadFile)(const std::string &fileName, void *buffer, std::uint32_t bufferLength,
                         std::uint32_t *readLength, std::int64_t offset, DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*WriteFile)(const std::string &fileName, const void *buffer, std::uint32_t numberOfBytesToWrite,
                          std::uint32_t *numberOfBytesWritten, std::int64_t offset, DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*FlushFileBuffers)(const std::string &fileName, DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*GetFileInformation)(const std::string &fileName, BY_HANDLE_FILE_INFORMATION *information,
                                   DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*FindFiles)(const std::string &pathName, PFillFindData fill, DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*SetFileTime)(const std::string &fileName, const FILETIME &creation, const FILETIME &lastAccess,
                            const FILETIME &lastWrite, DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*DeleteFile)(const std::string &fileName, DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*DeleteDirectory)(const std::string &fileName, DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*MoveFile)(const std::string &fileName, const std::string &newFileName, bool replaceIfExisting,
                         DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*SetEndOfFile)(const std::string &fileName, std::int64_t byteOffset, DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*GetDiskFreeSpace)(std::uint64_t *freeBytesAvailable, std::uint64_t *totalNumberOfBytes,
                                 std::uint64_t *totalNumberOfFreeBytes, DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*GetVolumeInformation)(std::string *volumeName, std::uint32_t *volumeSerialNumber,
                                     std::uint32_t *maximumComponentLength, std::uint32_t *fileSystemFlags,
                                     std::string *fileSystemName, DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*Mounted)(const std::string &mountPoint, DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*Unmounted)(DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*SetFileSecurity)(const std::string &fileName, const SECURITY_DESCRIPTOR &descriptor,
                                DOKAN_FILE_INFO *info) = nullptr;
    // The system asks for these by name alone, with no open entry: the status of an entry, the
    // removal of a file or an empty folder, and a move.
    NTSTATUS (*GetFileInformationByName)(const std::string &fileName, BY_HANDLE_FILE_INFORMATION *information,
                                         DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*DeleteFileByName)(const std::string &fileName, DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*DeleteDirectoryByName)(const std::string &fileName, DOKAN_FILE_INFO *info) = nullptr;
    NTSTATUS (*MoveFileByName)(const std::string &fileName, const std::string &newFileName, bool replaceIfExisting,
                               DOKAN_FILE_INFO *info) = nullptr;
};

unsigned long DokanVersion();
void DokanInit();
// Mounts at options.MountPoint and serves until the folder is unmounted; a DOKAN_* result.
int DokanMain(DOKAN_OPTIONS *options, DOKAN_OPERATIONS *operations);
// Ends the serving loop of the mount at mountPoint and unmounts it; true when it was mounted.
bool DokanRemoveMountPoint(const std::string &mountPoint);
void DokanShutdown();

struct UserCreateFileFlags
{
    std::uint32_t desiredAccess = 0;
    std::uint32_t flagsAndAttributes = 0;
    std::uint32_t creationDisposition = 0;
};
UserCreateFileFlags DokanMapKernelToUserCreateFileFlags(std::uint32_t desiredAccess, std::uint32_t fileAttributes,
                                                        std::uint32_t createOptions, std::uint32_t createDisposition);

// The status of a system error, and back: the one table both directions read.
NTSTATUS DokanNtStatusFromWin32(int error);
int errnoFromNtStatus(NTSTATUS status);

} // namespace halvorn::daemon
