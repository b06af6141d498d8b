// Folder listing, folder deletion, moves and the volume's description.
#include "DaemonConfig.h"
#include "DokanDriver.h"
#include "Log.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace halvorn::daemon {
namespace {
constexpr std::uint32_t volumeFlagsMask = 0x4010F;
// Case-sensitive search, case-preserved names, Unicode names and persistent permissions.
constexpr std::uint32_t hostVolumeFlags = 0xF;
constexpr std::uint32_t fallbackComponentLength = 255;
// The entries a listing reads, describes and hands on at a time: few enough that the first entries
// of a large folder go out while the rest are still read.
constexpr std::size_t namesPerRound = 256;
// A folder whose first entries take longer than this to read came from the disk, and so will its
// subfolders: a folder read lately is in memory and read in a few microseconds.
constexpr std::chrono::microseconds readFromDisk{20};

NTSTATUS lastError()
{
    return DokanNtStatusFromWin32(errno);
}

// The descriptor that dirfd takes from the stream is closed along with it, so it must not be
// closed by itself or used after the Folder is gone.
struct FolderCloser
{
    void operator()(DIR *folder) const { ::closedir(folder); }
};
using Folder = std::unique_ptr<DIR, FolderCloser>;

bool isDotEntry(const char *name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

std::string fileSystemNameOf(long type)
{
    switch (static_cast<unsigned long>(type)) {
    case 0xEF53: return "ext4";
    case 0x01021994: return "tmpfs";
    case 0x9123683E: return "btrfs";
    case 0x58465342: return "xfs";
    case 0x794C7630: return "overlay";
    case 0x65735546: return "fuse";
    default: return "NTFS";
    }
}

// Each code point of UTF-8 text as its UTF-16 units, little-endian.
std::string utf16LittleEndian(const std::string &text)
{
    std::string bytes;
    const auto put = [&bytes](std::uint32_t unit) {
        bytes.push_back(static_cast<char>(unit & 0xff));
        bytes.push_back(static_cast<char>(unit >> 8));
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length, and 0x7F >> length strips its marker bits. The
        // euro sign E2 82 AC has length 3: 0xE2 & 0x0F is 2, and the two bytes after it bring the
        // value to 0x20AC, stored as AC 20.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < text.size(); ++k)
            point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        // Beyond 16 bits a code point takes a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
        // whose upper bits give 0xD83D and whose lower ten give 0xDE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            put(0xD800 | (point >> 10));
            put(0xDC00 | (point & 0x3FF));
        } else {
            put(point);
        }
    }
    return bytes;
}
} // namespace

std::uint32_t volumeSerialNumber(const std::string &mountFolder)
{
    // This is 64-bit FNV-1a: it starts from the standard offset basis, each byte is xored in
    // before the multiplication, and the product wraps modulo 2^64. The low 32 bits are kept, so a
    // given mount path yields the same serial number on each run.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char byte : utf16LittleEndian(mountFolder)) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ull;
    }
    return static_cast<std::uint32_t>(hash);
}

// The total is the smaller of quota and volume size, the free space the smaller of what the quota
// and the volume leave. With a quota of 100, 30 used, a volume of 80 and 60 free in it, the quota
// leaves 70, so the result is 60 free of 80. Use beyond the quota gives 0 free, not a negative
// number that the cast to unsigned would make huge.
Usage computeUsage(std::int64_t quota, std::int64_t usedSize, std::uint64_t volumeTotal, std::uint64_t volumeFree)
{
    const std::int64_t freeInSafe = std::max<std::int64_t>(quota - usedSize, 0);
    std::uint64_t finalQuota = static_cast<std::uint64_t>(quota);
    if (volumeTotal < finalQuota)
        finalQuota = volumeTotal;
    const std::int64_t freeBytes = std::min(static_cast<std::int64_t>(volumeFree), freeInSafe);
    LOG_VERBOSE("Safe quota:           {}", quota);
    LOG_VERBOSE("Free space in safe:   {}", freeInSafe);
    LOG_VERBOSE("Free space in volume: {}", volumeFree);
    LOG_VERBOSE("Final safe quota: {}", finalQuota);
    LOG_VERBOSE("Final free: {}", freeBytes);
    return Usage{static_cast<std::uint64_t>(freeBytes), finalQuota};
}

NTSTATUS DokanDriverImpl::findFiles(const std::string &folderName, const FIND_STATUSES &statuses,
                                    const PFillFindData &fill)
{
    return findFilesWithPattern(folderName, "*", statuses, fill);
}

// Hands the folder's entries to fill in rounds of up to 256. fill may have received entries before
// a later read fails, so an error status does not mean that nothing was listed. A missing folder
// counts as an empty one.
NTSTATUS DokanDriverImpl::findFilesWithPattern(const std::string &folderName, const std::string &pattern,
                                               const FIND_STATUSES &statuses, const PFillFindData &fill)
{
    LOG_VERBOSE("DokanDriverImpl::findFilesWithPattern: file: '{}', pattern: '{}'", folderName, pattern);
    const bool root = folderName == "/";
    std::optional<std::string> realPath;
    {
        // The lock covers the name lookup alone; the folder is opened and read without it, so a
        // slow disk does not keep m_mutex from other requests.
        std::lock_guard<std::mutex> lock(m_mutex);
        realPath = m_driver.findRealPath(folderName);
    }
    if (!realPath)
        return NtStatus::Success; // nothing there to list
    Folder folder(::opendir(realPath->c_str()));
    if (!folder) {
        if (errno == ENOENT)
            return NtStatus::Success;
        LOG_ERROR("invalid handle {}", errno);
        return lastError();
    }
    // Round by round: a large folder keeps only one round of names and statuses beside the entries
    // already handed on.
    const int folderFd = ::dirfd(folder.get());
    std::vector<StoredEntry> round;
    // Carried across the rounds, as filesFrom counts files through the whole folder and not within
    // one round.
    std::size_t filesBefore = 0;
    std::vector<std::string> subfolders;
    const auto started = std::chrono::steady_clock::now();
    bool timed = false;
    bool fromDisk = false;
    for (;;) {
        round.clear();
        const dirent *entry = nullptr;
        int readError = 0;
        while (round.size() < namesPerRound) {
            // readdir returns null both at the end and on failure; clearing errno first tells the
            // two apart.
            errno = 0;
            entry = ::readdir(folder.get());
            if (!timed) {
                timed = true;
                fromDisk = std::chrono::steady_clock::now() - started > readFromDisk;
            }
            if (!entry) {
                readError = errno;
                break;
            }
            // The name is copied out, because the next readdir may overwrite the dirent.
            round.push_back({entry->d_name, entry->d_type});
        }
        fillRound(folderFd, round, root, pattern, statuses, filesBefore, fill);
        for (const StoredEntry &found : round) {
            if (fromDisk && found.type == DT_DIR && !isDotEntry(found.name.c_str()) &&
                subfolders.size() < FolderReadAhead::maximumWaiting)
                subfolders.push_back(found.name);
        }
        // entry is null once readdir has run out, and not null when the round merely filled up. A
        // folder of 600 entries takes rounds of 256, 256 and 88; one of exactly 512 ends with an
        // empty third round.
        if (readError != 0 || !entry) {
            // Whoever listed this folder is likely to list its subfolders next.
            m_readAhead.readAhead(folderFd, subfolders);
            if (readError == 0)
                return NtStatus::Success;
            LOG_ERROR("Unexpected error: {}", readError);
            return DokanNtStatusFromWin32(readError);
        }
    }
}

// Picks the entries whose status is needed, decodes the names while those statuses are read, then
// hands on the listed entries in folder order. clearNames, listed and statusOf are indexed like
// round, whereas statuses follows statusNames; statusOf leads from the one to the other.
void DokanDriverImpl::fillRound(int folderFd, const std::vector<StoredEntry> &round, bool root,
                                const std::string &pattern, const FIND_STATUSES &wanted, std::size_t &filesBefore,
                                const PFillFindData &fill)
{
    // The folder names each entry's kind: only the statuses asked for are read, and those of
    // entries whose kind the folder does not tell. The kernel takes none of "." and "..".
    std::vector<std::string> statusNames;
    std::vector<std::size_t> statusOf(round.size(), FIND_STATUSES::noFile);
    for (std::size_t index = 0; index < round.size(); ++index) {
        const StoredEntry &entry = round[index];
        bool read = entry.type == DT_UNKNOWN;
        // Dot entries are tested first so that no later branch asks for their status. In the last
        // branch && stops before filesBefore++ when filesFrom is noFile. With filesFrom 2, files 0
        // and 1 go out without a status and those from 2 on with one.
        if (isDotEntry(entry.name.c_str()))
            read = false;
        else if (entry.type == DT_DIR)
            read = wanted.folders;
        else if (entry.type != DT_UNKNOWN)
            read = wanted.filesFrom != FIND_STATUSES::noFile && filesBefore++ >= wanted.filesFrom;
        if (read) {
            statusOf[index] = statusNames.size();
            statusNames.push_back(entry.name);
        }
    }
    // The clear names are worked out while other threads read the statuses.
    const bool everyName = pattern == "*";
    std::vector<std::string> clearNames(round.size());
    std::vector<bool> listed(round.size());
    // Runs on the calling thread on either path below, while the helpers fill statuses and touch
    // nothing written here. m_mutex is held for the name decoding, not for the status calls of the
    // helpers.
    const auto decodeNames = [&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::size_t index = 0; index < round.size(); ++index) {
            std::string clearName = m_driver.getClearName(round[index].name);
            const bool matches = everyName || ::fnmatch(pattern.c_str(), clearName.c_str(), 0) == 0;
            LOG_VERBOSE("Decoded: '{}', match: '{}'", clearName, matches ? "Yes" : "No");
            // In the root the dot entries and the name index are left out; in other folders the
            // dot entries are handed on.
            listed[index] = matches && !(root && (clearName == "." || clearName == ".." || clearName == ".iv_list"));
            clearNames[index] = std::move(clearName);
        }
    };
    std::vector<EntryStatus> statuses;
    if (statusNames.empty())
        decodeNames();
    else
        statuses = m_statusReader.read(folderFd, statusNames, decodeNames);
    WIN32_FIND_DATAW found;
    for (std::size_t index = 0; index < round.size(); ++index) {
        if (!listed[index])
            continue;
        if (statusOf[index] != FIND_STATUSES::noFile) {
            const EntryStatus &read = statuses[statusOf[index]];
            if (!read.found)
                continue; // gone meanwhile
            found.status = read.status;
            found.statusRead = true;
        } else {
            // No status was read, so the mode carries just the type the folder told: DT_REG gives
            // S_IFREG without permission bits, and the times are 0. statusRead tells fill that
            // these are not real values. Dot entries are set to folders outright, because their
            // type may be DT_UNKNOWN.
            found.status = {};
            found.status.st_mode = isDotEntry(round[index].name.c_str()) ? S_IFDIR : DTTOIF(round[index].type);
            found.statusRead = false;
        }
        found.cFileName = std::move(clearNames[index]);
        found.nFileSizeHigh = static_cast<std::uint32_t>(std::uint64_t(found.status.st_size) >> 32);
        found.nFileSizeLow = static_cast<std::uint32_t>(found.status.st_size);
        if (!S_ISDIR(found.status.st_mode))
            subtractIvLength(found.nFileSizeHigh, found.nFileSizeLow);
        fill(found);
    }
}

// Answers whether the folder could go without removing it. An entry added before the removal is
// caught then, as rmdir refuses a folder that is not empty.
NTSTATUS DokanDriverImpl::canDeleteFolder(const std::string &folderName)
{
    LOG_VERBOSE("file: {}", folderName);
    const std::string realPath = m_driver.findRealPath(folderName).value_or(std::string());
    struct stat status;
    if (realPath.empty() || ::stat(realPath.c_str(), &status) != 0) {
        LOG_INFO("Unable to find folder");
        LOG_DEBUG("Unable to find folder {}", folderName);
        return NtStatus::ObjectPathNotFound;
    }
    if (!S_ISDIR(status.st_mode)) {
        LOG_INFO("File is not a folder.");
        LOG_DEBUG("File {} is not a folder.", folderName);
        return NtStatus::AccessDenied;
    }
    Folder folder(::opendir(realPath.c_str()));
    if (!folder) {
        LOG_ERROR("invalid handle {}", errno);
        return lastError();
    }
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(folder.get());
        if (!entry)
            break;
        if (!isDotEntry(entry->d_name)) {
            LOG_INFO("Cannot delete folder as it is not empty.");
            LOG_DEBUG("Cannot delete folder {} as it is not empty (found file '{}').", folderName, entry->d_name);
            return NtStatus::DirectoryNotEmpty;
        }
    }
    // The loop clears errno before each readdir, so a value left here comes from a failed read and
    // not from the end of the folder. Without this test a folder that cannot be read would pass as
    // empty.
    if (errno != 0) {
        LOG_ERROR("Unexpected error: {}", errno);
        return lastError();
    }
    LOG_INFO("Folder is safe to delete.");
    LOG_DEBUG("Folder {} is safe to delete.", folderName);
    return NtStatus::Success;
}

NTSTATUS DokanDriverImpl::moveFile(HANDLE handle, const std::string &newFileName, bool replaceIfExisting)
{
    LOG_VERBOSE("new file: {}", newFileName);
    if (handle == 0 || handle == INVALID_HANDLE_VALUE)
        return NtStatus::InvalidHandle;
    if (newFileName == "/.iv_list")
        return NtStatus::AccessDenied;
    const std::string newPath = m_driver.getRealPath(newFileName);
    // The entry moves by its open handle: its current path is the one the system keeps for it.
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", int(handle));
    std::string oldPath(4096, '\0');
    const ssize_t length = ::readlink(link, oldPath.data(), oldPath.size());
    // A result that fills the buffer may have been cut, which readlink does not report, so it is
    // refused rather than used as a partial path.
    if (length <= 0 || std::size_t(length) >= oldPath.size())
        return NtStatus::InvalidHandle;
    oldPath.resize(std::size_t(length));
    // RENAME_NOREPLACE has the kernel test for the target and rename in one step, failing with
    // EEXIST when the new name is taken; with flags 0 an existing target is replaced.
    if (::renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), replaceIfExisting ? 0 : RENAME_NOREPLACE) != 0)
        return lastError();
    return NtStatus::Success;
}

NTSTATUS DokanDriverImpl::moveFileByName(const std::string &fileName, const std::string &newFileName,
                                         bool replaceIfExisting)
{
    LOG_VERBOSE("new file: {}", newFileName);
    if (fileName == "/.iv_list" || newFileName == "/.iv_list")
        return NtStatus::AccessDenied;
    // The entry is looked for first: a move that finds nothing gives the new name no record.
    const std::optional<std::string> oldPath = m_driver.findRealPath(fileName);
    if (!oldPath)
        return DokanNtStatusFromWin32(ENOENT);
    const std::string newPath = m_driver.getRealPath(newFileName);
    if (::renameat2(AT_FDCWD, oldPath->c_str(), AT_FDCWD, newPath.c_str(), replaceIfExisting ? 0 : RENAME_NOREPLACE) !=
        0)
        return lastError();
    return NtStatus::Success;
}

NTSTATUS DokanDriverImpl::getVolumeInformation(std::string &volumeName, std::string &fileSystemName,
                                               std::uint32_t &serialNumber, std::uint32_t &maximumComponentLength,
                                               std::uint32_t &fileSystemFlags)
{
    LOG_VERBOSE("file: {}", volumeName);
    const DaemonConfig &config = m_driver.config;
    volumeName = config.brand;
    serialNumber = volumeSerialNumber(config.mount);
    // The host volume is the storage folder's: a path in the mount would ask this daemon itself.
    struct statvfs volume;
    struct statfs system;
    if (::statvfs(config.storage.c_str(), &volume) == 0 && ::statfs(config.storage.c_str(), &system) == 0) {
        maximumComponentLength = static_cast<std::uint32_t>(volume.f_namemax);
        fileSystemName = fileSystemNameOf(system.f_type);
        fileSystemFlags = hostVolumeFlags & volumeFlagsMask;
    } else {
        LOG_WARNING("Unable to get volume information {}", errno);
        maximumComponentLength = fallbackComponentLength;
        fileSystemName = "NTFS";
        fileSystemFlags = volumeFlagsMask;
    }
    return NtStatus::Success;
}

Usage DokanDriverImpl::getUsage()
{
    const DaemonConfig &config = m_driver.config;
    // These stay 0 when statvfs fails, and computeUsage then reports 0 free of 0, so the drive
    // looks full rather than unlimited.
    std::uint64_t available = 0;
    std::uint64_t total = 0;
    std::uint64_t totalFree = 0;
    struct statvfs volume;
    if (::statvfs(config.storage.c_str(), &volume) == 0) {
        // f_bavail leaves out the blocks reserved for root, which f_bfree counts, and is therefore
        // the figure passed on as free space. Widening before the multiplication keeps the product
        // from overflowing where block counts have 32 bits: 1,000 blocks of 4,096 bytes make
        // 4,096,000.
        available = std::uint64_t(volume.f_bavail) * volume.f_frsize;
        total = std::uint64_t(volume.f_blocks) * volume.f_frsize;
        totalFree = std::uint64_t(volume.f_bfree) * volume.f_frsize;
    } else {
        LOG_WARNING("Unable to get volume free space information. Error {}", errno);
    }
    LOG_VERBOSE("Free Bytes Available To Caller in Volume: {}", available);
    LOG_VERBOSE("Total Number Of Bytes in Volume:          {}", total);
    LOG_VERBOSE("Total Number Of Free Bytes in Volume:     {}", totalFree);
    return computeUsage(config.quota, m_driver.usedSize.load(), total, available);
}

} // namespace halvorn::daemon
