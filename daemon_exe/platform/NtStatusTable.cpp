/*
 * Translates between errno values and NTSTATUS codes through one shared table, and turns
 * kernel-style create parameters into the flags of a user-mode file open. Both lookups always give
 * an answer: zero and Success map to each other, and a value without a row becomes a general
 * error.
 */
#include "Dokan.h"

#include <cerrno>
#include <utility>

namespace halvorn::daemon {
namespace {
// Each system error and the status it stands for. Read from the top in both directions, so the
// first row of a status gives its errno and the first row of an errno gives its status.
constexpr std::pair<int, NTSTATUS> table[] = {
    {ENOENT, NtStatus::ObjectNameNotFound},
    {ENOENT, NtStatus::ObjectPathNotFound},
    {ENOTDIR, NtStatus::NotADirectory},
    {EISDIR, NtStatus::FileIsADirectory},
    {EACCES, NtStatus::AccessDenied},
    {EPERM, NtStatus::PrivilegeNotHeld},
    {EEXIST, NtStatus::ObjectNameCollision},
    {ENOTEMPTY, NtStatus::DirectoryNotEmpty},
    {EBADF, NtStatus::InvalidHandle},
    {EINVAL, NtStatus::InvalidParameter},
    {ENOMEM, NtStatus::MemoryNotAllocated},
    {ENOSPC, NtStatus::DiskFull},
    {EDQUOT, NtStatus::QuotaExceeded},
    {EIO, NtStatus::IoDeviceError},
    {EOPNOTSUPP, NtStatus::NotSupported},
    {ENAMETOOLONG, NtStatus::NameTooLong},
    {EXDEV, NtStatus::NotSameDevice},
    {EROFS, NtStatus::MediaWriteProtected},
    {EBUSY, NtStatus::SharingViolation},
    {EFBIG, NtStatus::FileTooLarge},
    {EMFILE, NtStatus::TooManyOpenedFiles},
    {EOVERFLOW, NtStatus::BufferOverflow},
    {EIO, NtStatus::GenericCommandFailed},
    {EIO, NtStatus::Unsuccessful},
};
} // namespace

// The argument is compared with errno constants, not Win32 error codes. ENOENT yields
// ObjectNameNotFound, because that row stands above ObjectPathNotFound.
NTSTATUS DokanNtStatusFromWin32(int error)
{
    if (error == 0)
        return NtStatus::Success;
    for (const auto &[code, status] : table) {
        if (code == error)
            return status;
    }
    return NtStatus::Unsuccessful;
}

int errnoFromNtStatus(NTSTATUS status)
{
    if (status == NtStatus::Success)
        return 0;
    // Several statuses may share an errno, so a round trip can change the status:
    // GenericCommandFailed gives EIO, which maps back to IoDeviceError.
    for (const auto &[code, mapped] : table) {
        if (mapped == status)
            return code;
    }
    return EIO;
}

// The unnamed third parameter is ignored; access and attributes pass through unchanged.
UserCreateFileFlags DokanMapKernelToUserCreateFileFlags(std::uint32_t desiredAccess, std::uint32_t fileAttributes,
                                                        std::uint32_t, std::uint32_t createDisposition)
{
    UserCreateFileFlags flags;
    flags.desiredAccess = desiredAccess;
    flags.flagsAndAttributes = fileAttributes;
    switch (createDisposition) {
    case FILE_CREATE: flags.creationDisposition = CREATE_NEW; break;
    case FILE_OPEN: flags.creationDisposition = OPEN_EXISTING; break;
    case FILE_OPEN_IF: flags.creationDisposition = OPEN_ALWAYS; break;
    case FILE_OVERWRITE: flags.creationDisposition = TRUNCATE_EXISTING; break;
    // Both dispositions replace an existing file or create a missing one, so they share
    // CREATE_ALWAYS.
    case FILE_SUPERSEDE:
    case FILE_OVERWRITE_IF: flags.creationDisposition = CREATE_ALWAYS; break;
    // 0 marks a disposition that none of the cases above recognises.
    default: flags.creationDisposition = 0; break;
    }
    return flags;
}

} // namespace halvorn::daemon
