// The Dokan-style frame over libfuse3: every FUSE request becomes the sequence of Dokan callbacks
// that Windows would send for it (open, the operation, clean-up and close), and each status becomes
// an errno at this edge.
#define FUSE_USE_VERSION 312

#include "Dokan.h"

#include "ListingStatusPolicy.h"
#include "Log.h"

#include <fuse3/fuse.h>
#include <fuse3/fuse_lowlevel.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

extern char **environ;

namespace halvorn::daemon {
namespace {
constexpr unsigned long frameVersion = 210;
constexpr std::uint64_t blockSize = 4096;
// How long the kernel may keep the names and statuses it was told. Every change to the storage
// folder comes through this mount (the client's clean-up of the name index changes no name of an
// entry), so the kernel's own record of them stays right.
constexpr double kernelCacheSeconds = 24 * 60 * 60;

struct OpenEntry;
class FolderListing;

struct Session
{
    DOKAN_OPTIONS *options = nullptr;
    DOKAN_OPERATIONS *operations = nullptr;
    struct fuse *fuse = nullptr;
    // Files still open; the kernel may unmount before their releases arrive.
    std::mutex openMutex;
    std::set<OpenEntry *> open;
    // Folders still open, whose passes may still be reading.
    std::set<FolderListing *> listings;
    ListingStatusPolicy statusPolicy;
};

std::mutex sessionsMutex;
std::map<std::string, Session *> sessions;

Session &session()
{
    return *static_cast<Session *>(fuse_get_context()->private_data);
}

// One open entry of the mount, kept in the FUSE file handle.
struct OpenEntry
{
    DOKAN_FILE_INFO info;
    bool closed = false;
};

OpenEntry *entryOf(const fuse_file_info *fi)
{
    return fi ? reinterpret_cast<OpenEntry *>(fi->fh) : nullptr;
}

// Once an open file is unlinked, its requests come without a path.
std::string nameOf(const char *path)
{
    return path ? std::string(path) : std::string();
}

int toErrno(NTSTATUS status)
{
    return -errnoFromNtStatus(status);
}

std::uint32_t accessOf(int flags)
{
    switch (flags & O_ACCMODE) {
    case O_WRONLY: return GENERIC_WRITE;
    case O_RDWR: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_READ;
    }
}

std::uint32_t kernelDispositionOf(int flags)
{
    if ((flags & O_CREAT) && (flags & O_EXCL))
        return FILE_CREATE;
    if ((flags & O_CREAT) && (flags & O_TRUNC))
        return FILE_OVERWRITE_IF;
    if (flags & O_CREAT)
        return FILE_OPEN_IF;
    if (flags & O_TRUNC)
        return FILE_OVERWRITE;
    return FILE_OPEN;
}

mode_t callerMode(mode_t mode)
{
    return mode & ~fuse_get_context()->umask;
}

// Opens an entry as ZwCreateFile does. A name collision is a good open except for CREATE_NEW.
int openEntry(const char *path, OpenEntry &entry, std::uint32_t access, std::uint32_t disposition,
              std::uint32_t options, mode_t mode)
{
    Session &current = session();
    entry.info.DokanOptions = current.options;
    SECURITY_ATTRIBUTES security;
    security.mode = mode;
    const NTSTATUS status = current.operations->ZwCreateFile(nameOf(path), security, access, FILE_ATTRIBUTE_NORMAL,
                                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                             disposition, options, &entry.info);
    if (status == NtStatus::ObjectNameCollision && disposition != FILE_CREATE)
        return 0;
    return toErrno(status);
}

// Cleanup and CloseFile of an entry; the status of the clean-up.
int closeEntry(const std::string &path, OpenEntry &entry)
{
    if (entry.closed)
        return 0;
    entry.closed = true;
    DOKAN_OPERATIONS &operations = *session().operations;
    const NTSTATUS status = operations.Cleanup(path, &entry.info);
    operations.CloseFile(path, &entry.info);
    return toErrno(status);
}

// Runs an operation on the open entry of fi, or on a temporary one opened for it.
template<typename Operation>
int withEntry(const char *path, fuse_file_info *fi, std::uint32_t access, std::uint32_t options, Operation operation)
{
    if (OpenEntry *open = entryOf(fi))
        return operation(*open);
    OpenEntry temporary;
    if (const int opened = openEntry(path, temporary, access, FILE_OPEN, options, 0); opened != 0)
        return opened;
    const int result = operation(temporary);
    const int closed = closeEntry(nameOf(path), temporary);
    return result != 0 ? result : closed;
}

std::uint64_t joinHalves(std::uint32_t high, std::uint32_t low)
{
    return std::uint64_t(high) << 32 | low;
}

void copyStatus(const BY_HANDLE_FILE_INFORMATION &information, struct stat *status)
{
    *status = information.status;
    status->st_size = off_t(joinHalves(information.nFileSizeHigh, information.nFileSizeLow));
}

// The status of an entry by its name, as the kernel's look-ups ask for it.
NTSTATUS statusByName(const std::string &path, BY_HANDLE_FILE_INFORMATION &information)
{
    Session &current = session();
    DOKAN_FILE_INFO info;
    info.DokanOptions = current.options;
    return current.operations->GetFileInformationByName(path, &information, &info);
}

int fsGetattr(const char *path, struct stat *status, fuse_file_info *fi)
{
    if (OpenEntry *open = entryOf(fi)) {
        BY_HANDLE_FILE_INFORMATION information;
        const NTSTATUS result = session().operations->GetFileInformation(nameOf(path), &information, &open->info);
        if (result != NtStatus::Success)
            return toErrno(result);
        copyStatus(information, status);
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (const NTSTATUS result = statusByName(nameOf(path), information); result != NtStatus::Success)
        return toErrno(result);
    copyStatus(information, status);
    if (!S_ISDIR(status->st_mode))
        session().statusPolicy.fileStatusAsked(nameOf(path));
    return 0;
}

// The entries of an open folder, read afresh at the start of each pass over it. Handing them out
// by offset lets the frame pass each entry's node with its status, so the kernel caches both and
// answers the status calls after a listing itself.
//
// A pass over a large folder reads it on a thread of its own: the first entries go to the kernel
// while the rest are still being read and described, so the caller works through one part of the
// folder while the next is prepared.
class FolderListing
{
public:
    struct Entry
    {
        std::string name;
        struct stat status;
        bool statusRead; // otherwise status holds the kind alone
    };

    ~FolderListing() { finishPass(); }

    // Starts a new pass over the folder at path, reading the statuses asked for, on a thread of its
    // own when the folder is large; waits for the pass before to end.
    void startPass(Session &current, const std::string &path, const FIND_STATUSES &statuses, bool large)
    {
        finishPass();
        m_chunks.clear();
        m_count = 0;
        m_done = false;
        m_result = 0;
        m_started = true;
        if (large) {
            try {
                m_reader = std::thread([this, &current, path, statuses] { readPass(current, path, statuses); });
                return;
            } catch (const std::system_error &) {
                // no thread to spare: the folder is read at once
            }
        }
        readPass(current, path, statuses);
    }

    bool started() const { return m_started; }

    // The number the status policy knows the current pass by, when it watches it, and whether the
    // pass has told it of a file named without its status.
    std::optional<std::uint64_t> watch;
    bool toldNamedWithoutStatus = false;

    // Hands entries from index on to fill until it is full or the pass has no more; the status of
    // the pass, or 0.
    template<typename Fill>
    int handOut(std::size_t index, Fill fill)
    {
        std::vector<const Entry *> ready;
        for (;;) {
            bool done = false;
            int result = 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // Waiting for a few entries more at a time spares a wake-up per entry.
                const auto enough = [&] { return m_done || m_count >= index + handOutBatch; };
                if (!enough()) {
                    ++m_waiting;
                    m_moreEntries.wait(lock, enough);
                    --m_waiting;
                }
                done = m_done;
                result = m_result;
                ready.clear();
                for (std::size_t at = index; at < m_count; ++at)
                    ready.push_back(&m_chunks[at / chunkSize][at % chunkSize]);
            }
            if (result != 0)
                return result;
            // Entries keep their place in their chunk while more are added behind them.
            for (const Entry *entry : ready) {
                if (!fill(*entry, index))
                    return 0;
                ++index;
            }
            if (done)
                return 0;
        }
    }

private:
    static constexpr std::size_t handOutBatch = 128;
    static constexpr std::size_t publishBatch = 32;
    static constexpr std::size_t chunkSize = 256;

    void readPass(Session &current, const std::string &path, const FIND_STATUSES &statuses)
    {
        DOKAN_FILE_INFO info;
        info.DokanOptions = current.options;
        info.IsDirectory = 1;
        info.FindStatuses = statuses;
        // Only this thread adds chunks and writes the entries past the published count; the mutex
        // guards the list of chunks and the count.
        std::size_t filled = 0;
        const NTSTATUS result = current.operations->FindFiles(path,
            [this, &filled](WIN32_FIND_DATAW &found) {
                if (filled % chunkSize == 0) {
                    // Left uninitialised: each entry is written whole before it is published.
                    std::unique_ptr<Entry[]> chunk(new Entry[chunkSize]);
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_chunks.push_back(std::move(chunk));
                }
                Entry &entry = m_chunks.back()[filled % chunkSize];
                entry.name = std::move(found.cFileName);
                entry.status = found.status;
                entry.status.st_size = off_t(joinHalves(found.nFileSizeHigh, found.nFileSizeLow));
                entry.statusRead = found.statusRead;
                if (++filled % publishBatch == 0)
                    publish(filled, false, 0);
                return 0;
            },
            &info);
        publish(filled, true, toErrno(result));
    }

    void publish(std::size_t filled, bool done, int result)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_count = filled;
        m_done = done;
        m_result = result;
        if (m_waiting > 0 && (done || m_count % handOutBatch == 0))
            m_moreEntries.notify_all();
    }

    void finishPass()
    {
        if (m_reader.joinable())
            m_reader.join();
    }

    std::mutex m_mutex;
    std::condition_variable m_moreEntries;
    std::vector<std::unique_ptr<Entry[]>> m_chunks;
    std::size_t m_count = 0;
    int m_waiting = 0;
    bool m_done = false;
    int m_result = 0;
    bool m_started = false;
    std::thread m_reader;
};

// A thread pays for itself only on a large folder: the size of the backing folder tells, from its
// entries' share of the storage volume. A folder that cannot be looked at is read at once.
bool isLargeFolder(const std::string &path)
{
    constexpr off_t largeFolderSize = 64 * 1024;
    BY_HANDLE_FILE_INFORMATION information;
    return statusByName(path, information) == NtStatus::Success && information.status.st_size >= largeFolderSize;
}

FolderListing *listingOf(const fuse_file_info *fi)
{
    return fi ? reinterpret_cast<FolderListing *>(fi->fh) : nullptr;
}

int fsOpendir(const char *, fuse_file_info *fi)
{
    auto *listing = new (std::nothrow) FolderListing;
    if (!listing)
        return -ENOMEM;
    Session &current = session();
    std::lock_guard<std::mutex> lock(current.openMutex);
    current.listings.insert(listing);
    fi->fh = reinterpret_cast<std::uint64_t>(listing);
    return 0;
}

int fsReleasedir(const char *, fuse_file_info *fi)
{
    std::unique_ptr<FolderListing> listing(listingOf(fi));
    fi->fh = 0;
    Session &current = session();
    if (listing && listing->watch)
        current.statusPolicy.closed(*listing->watch);
    std::lock_guard<std::mutex> lock(current.openMutex);
    current.listings.erase(listing.get());
    return 0;
}

// Starts a pass of the listing with the statuses the kernel takes: none with a plain readdir; with
// readdirplus every status of a large folder, whose entries go out in many pieces while the rest
// are read, and for any other what the status policy finds the caller wants.
void startPass(FolderListing &listing, const std::string &path, bool withStatuses)
{
    Session &current = session();
    if (listing.watch)
        current.statusPolicy.closed(*listing.watch);
    listing.watch.reset();
    listing.toldNamedWithoutStatus = false;
    FIND_STATUSES statuses;
    const bool large = isLargeFolder(path);
    if (!withStatuses) {
        statuses.folders = false;
        statuses.filesFrom = FIND_STATUSES::noFile;
    } else if (!large) {
        const auto [chosen, number] = current.statusPolicy.startListing(path);
        statuses = chosen;
        listing.watch = number;
    }
    listing.startPass(current, path, statuses, large);
}

int fsReaddir(const char *path, void *buffer, fuse_fill_dir_t filler, off_t offset, fuse_file_info *fi,
              fuse_readdir_flags flags)
{
    FolderListing *listing = listingOf(fi);
    if (!listing)
        return -EBADF;
    // Offset 0 starts a pass (first read or rewinddir): the folder is read afresh. A handle that
    // seeks before its first read gets the entries of now.
    const bool plus = (flags & FUSE_READDIR_PLUS) != 0;
    if (offset == 0 || !listing->started())
        startPass(*listing, nameOf(path), plus);
    ListingStatusPolicy &policy = session().statusPolicy;
    return listing->handOut(
        std::size_t(std::max<off_t>(offset, 0)), [&](const FolderListing::Entry &entry, std::size_t index) {
            if (plus && !entry.statusRead && !S_ISDIR(entry.status.st_mode) && listing->watch &&
                !listing->toldNamedWithoutStatus) {
                policy.namedWithoutStatus(*listing->watch);
                listing->toldNamedWithoutStatus = true;
            }
            // An entry without its status tells the kernel its kind alone.
            const auto fillFlags = plus && entry.statusRead ? FUSE_FILL_DIR_PLUS : fuse_fill_dir_flags(0);
            // The offset given with an entry is where the next request resumes.
            return filler(buffer, entry.name.c_str(), &entry.status, off_t(index + 1), fillFlags) == 0;
        });
}

int fsMkdir(const char *path, mode_t mode)
{
    OpenEntry entry;
    entry.info.IsDirectory = 1;
    const int opened = openEntry(path, entry, GENERIC_READ, FILE_CREATE, FILE_DIRECTORY_FILE, callerMode(mode));
    if (opened != 0)
        return opened;
    return closeEntry(nameOf(path), entry);
}

// Removals and moves by name: the system has looked the entry up already, and the folder that
// refuses to go while it holds anything needs no listing first.
int byName(NTSTATUS (*operation)(const std::string &, DOKAN_FILE_INFO *), const char *path)
{
    DOKAN_FILE_INFO info;
    info.DokanOptions = session().options;
    return toErrno(operation(nameOf(path), &info));
}

int fsUnlink(const char *path)
{
    return byName(session().operations->DeleteFileByName, path);
}

int fsRmdir(const char *path)
{
    return byName(session().operations->DeleteDirectoryByName, path);
}

int fsRename(const char *from, const char *to, unsigned int flags)
{
    if (flags & ~unsigned(RENAME_NOREPLACE))
        return -EINVAL;
    DOKAN_FILE_INFO info;
    info.DokanOptions = session().options;
    return toErrno(session().operations->MoveFileByName(nameOf(from), nameOf(to), !(flags & RENAME_NOREPLACE), &info));
}

int setSecurity(const char *path, fuse_file_info *fi, const SECURITY_DESCRIPTOR &descriptor)
{
    return withEntry(path, fi, 0, 0, [&](OpenEntry &entry) {
        return toErrno(session().operations->SetFileSecurity(nameOf(path), descriptor, &entry.info));
    });
}

int fsChmod(const char *path, mode_t mode, fuse_file_info *fi)
{
    SECURITY_DESCRIPTOR descriptor;
    descriptor.mode = mode;
    return setSecurity(path, fi, descriptor);
}

int fsChown(const char *path, uid_t owner, gid_t group, fuse_file_info *fi)
{
    SECURITY_DESCRIPTOR descriptor;
    descriptor.owner = owner;
    descriptor.group = group;
    return setSecurity(path, fi, descriptor);
}

int fsTruncate(const char *path, off_t size, fuse_file_info *fi)
{
    return withEntry(path, fi, GENERIC_WRITE, FILE_NON_DIRECTORY_FILE, [&](OpenEntry &entry) {
        return toErrno(session().operations->SetEndOfFile(nameOf(path), size, &entry.info));
    });
}

int fsUtimens(const char *path, const timespec times[2], fuse_file_info *fi)
{
    const auto given = [](const timespec &time) -> FILETIME {
        if (time.tv_nsec == UTIME_OMIT)
            return std::nullopt;
        return time;
    };
    return withEntry(path, fi, 0, 0, [&](OpenEntry &entry) {
        return toErrno(session().operations->SetFileTime(nameOf(path), std::nullopt, given(times[0]), given(times[1]),
                                                         &entry.info));
    });
}

int openFile(const char *path, fuse_file_info *fi, mode_t mode)
{
    auto entry = std::make_unique<OpenEntry>();
    entry->info.WriteToEndOfFile = (fi->flags & O_APPEND) ? 1 : 0;
    const int opened = openEntry(path, *entry, accessOf(fi->flags), kernelDispositionOf(fi->flags),
                                 FILE_NON_DIRECTORY_FILE, mode);
    if (opened != 0)
        return opened;
    Session &current = session();
    std::lock_guard<std::mutex> lock(current.openMutex);
    current.open.insert(entry.get());
    fi->fh = reinterpret_cast<std::uint64_t>(entry.release());
    return 0;
}

int fsOpen(const char *path, fuse_file_info *fi)
{
    return openFile(path, fi, 0);
}

int fsCreate(const char *path, mode_t mode, fuse_file_info *fi)
{
    return openFile(path, fi, callerMode(mode));
}

int fsRead(const char *path, char *buffer, size_t size, off_t offset, fuse_file_info *fi)
{
    std::uint32_t count = 0;
    const NTSTATUS result = session().operations->ReadFile(nameOf(path), buffer, std::uint32_t(size), &count, offset,
                                                           &entryOf(fi)->info);
    return result == NtStatus::Success ? int(count) : toErrno(result);
}

int fsWrite(const char *path, const char *buffer, size_t size, off_t offset, fuse_file_info *fi)
{
    std::uint32_t count = 0;
    const NTSTATUS result = session().operations->WriteFile(nameOf(path), buffer, std::uint32_t(size), &count, offset,
                                                            &entryOf(fi)->info);
    return result == NtStatus::Success ? int(count) : toErrno(result);
}

int fsRelease(const char *path, fuse_file_info *fi)
{
    std::unique_ptr<OpenEntry> entry(entryOf(fi));
    fi->fh = 0;
    {
        Session &current = session();
        std::lock_guard<std::mutex> lock(current.openMutex);
        current.open.erase(entry.get());
    }
    return entry ? closeEntry(nameOf(path), *entry) : 0;
}

int fsFsync(const char *path, int, fuse_file_info *fi)
{
    return toErrno(session().operations->FlushFileBuffers(nameOf(path), &entryOf(fi)->info));
}

int fsStatfs(const char *, struct statvfs *status)
{
    DOKAN_FILE_INFO info;
    info.DokanOptions = session().options;
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
    std::uint64_t totalFree = 0;
    DOKAN_OPERATIONS &operations = *session().operations;
    operations.GetDiskFreeSpace(&freeBytes, &totalBytes, &totalFree, &info);
    std::string volumeName;
    std::string fileSystemName;
    std::uint32_t serial = 0;
    std::uint32_t maximumComponentLength = 0;
    std::uint32_t flags = 0;
    operations.GetVolumeInformation(&volumeName, &serial, &maximumComponentLength, &flags, &fileSystemName, &info);
    std::memset(status, 0, sizeof(*status));
    status->f_bsize = blockSize;
    status->f_frsize = blockSize;
    status->f_blocks = totalBytes / blockSize;
    status->f_bfree = totalFree / blockSize;
    status->f_bavail = freeBytes / blockSize;
    status->f_fsid = serial;
    status->f_namemax = maximumComponentLength;
    return 0;
}

// Preallocation would set the file's length: refused.
int fsFallocate(const char *, int, off_t, off_t, fuse_file_info *)
{
    return -EOPNOTSUPP;
}

void *fsInit(fuse_conn_info *connection, fuse_config *config)
{
    Session *current = static_cast<Session *>(fuse_get_context()->private_data);
    // Unlink and rmdir act at once; open files keep working on their own descriptors.
    config->hard_remove = 1;
    config->use_ino = 0;
    config->entry_timeout = kernelCacheSeconds;
    config->attr_timeout = kernelCacheSeconds;
    if (connection->capable & FUSE_CAP_ATOMIC_O_TRUNC)
        connection->want |= FUSE_CAP_ATOMIC_O_TRUNC;
    // Backing files change only through this mount, so the kernel's cached pages follow every change
    // itself (and an open starts afresh). Checking each new modification time against them would
    // only drop the pages of every file written since the last listing, one by one.
    connection->want &= ~FUSE_CAP_AUTO_INVAL_DATA;
    DOKAN_FILE_INFO info;
    info.DokanOptions = current->options;
    current->operations->Mounted(current->options->MountPoint, &info);
    return current;
}

void fsDestroy(void *data)
{
    Session *current = static_cast<Session *>(data);
    DOKAN_FILE_INFO info;
    info.DokanOptions = current->options;
    current->operations->Unmounted(&info);
}

fuse_operations makeOperations()
{
    fuse_operations operations;
    std::memset(&operations, 0, sizeof(operations));
    operations.getattr = fsGetattr;
    operations.mkdir = fsMkdir;
    operations.unlink = fsUnlink;
    operations.rmdir = fsRmdir;
    operations.rename = fsRename;
    operations.chmod = fsChmod;
    operations.chown = fsChown;
    operations.truncate = fsTruncate;
    operations.open = fsOpen;
    operations.read = fsRead;
    operations.write = fsWrite;
    operations.statfs = fsStatfs;
    operations.release = fsRelease;
    operations.fsync = fsFsync;
    operations.opendir = fsOpendir;
    operations.readdir = fsReaddir;
    operations.releasedir = fsReleasedir;
    operations.init = fsInit;
    operations.destroy = fsDestroy;
    operations.create = fsCreate;
    operations.utimens = fsUtimens;
    operations.fallocate = fsFallocate;
    return operations;
}

// Commas and backslashes would end or escape the option.
std::string escapedOption(const std::string &value)
{
    std::string escaped;
    for (const char character : value) {
        if (character == ',' || character == '\\')
            escaped.push_back('\\');
        escaped.push_back(character);
    }
    return escaped;
}

bool runFusermount(const std::string &mountPoint)
{
    const char *arguments[] = {"fusermount3", "-u", "-z", "--", mountPoint.c_str(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, "fusermount3", nullptr, nullptr, const_cast<char **>(arguments), environ) != 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool unmountFolder(const std::string &mountPoint, bool lazily)
{
    if (!lazily) {
        if (::umount2(mountPoint.c_str(), UMOUNT_NOFOLLOW) == 0)
            return true;
        // Files still open in the folder: forcing aborts the connection, so the loop ends all the same.
        if (errno == EBUSY)
            ::umount2(mountPoint.c_str(), MNT_FORCE | UMOUNT_NOFOLLOW);
    }
    if (::umount2(mountPoint.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW) == 0)
        return true;
    return errno == EPERM && runFusermount(mountPoint);
}

// Every operation runs under one mutex (a large folder's reading has a thread of its own), so more
// workers than requests in flight buy nothing: one worker serves them all. A caller that lists,
// walks or reads sends its next request a few microseconds after the answer to the one before, so
// the worker looks for it a while before it sleeps: waking a sleeping worker for every request of
// such a run costs more than each request's own work.
constexpr std::chrono::microseconds keepLooking{50};

// Reads one request into buffer, looking for one keepLooking long before it waits; the result of
// fuse_session_receive_buf (above 0: a request, 0: the session ended).
int receiveRequest(fuse_session *fuseSession, int device, fuse_buf &buffer)
{
    const auto giveUp = std::chrono::steady_clock::now() + keepLooking;
    for (;;) {
        const int received = fuse_session_receive_buf(fuseSession, &buffer);
        if (received != -EAGAIN)
            return received;
        if (std::chrono::steady_clock::now() < giveUp)
            continue;
        pollfd waiting{device, POLLIN, 0};
        if (::poll(&waiting, 1, -1) < 0 && errno != EINTR)
            return -errno;
    }
}

// Serves the mount until it is unmounted or the session is ended.
int serve(struct fuse *fuse)
{
    fuse_session *fuseSession = fuse_get_session(fuse);
    const int device = fuse_session_fd(fuseSession);
    const int flags = ::fcntl(device, F_GETFL);
    if (flags < 0 || ::fcntl(device, F_SETFL, flags | O_NONBLOCK) < 0)
        return -errno;
    fuse_buf buffer = {};
    int result = 0;
    while (!fuse_session_exited(fuseSession)) {
        const int received = receiveRequest(fuseSession, device, buffer);
        if (received == -EINTR)
            continue;
        if (received <= 0) {
            result = received;
            break;
        }
        fuse_session_process_buf(fuseSession, &buffer);
    }
    std::free(buffer.mem);
    fuse_session_reset(fuseSession);
    return result;
}

// A mount whose daemon is gone answers ENOTCONN: it is detached so the folder can be mounted again.
void detachDeadMount(const std::string &mountPoint)
{
    struct stat status;
    if (::stat(mountPoint.c_str(), &status) != 0 && errno == ENOTCONN) {
        LOG_WARNING("Detaching a dead mount at {}", mountPoint);
        unmountFolder(mountPoint, true);
    }
}
} // namespace

unsigned long DokanVersion()
{
    return frameVersion;
}

void DokanInit() {}

void DokanShutdown() {}

int DokanMain(DOKAN_OPTIONS *options, DOKAN_OPERATIONS *operations)
{
    if (options->Version != frameVersion)
        return DOKAN_VERSION_ERROR;
    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0)
        return DOKAN_DRIVER_INSTALL_ERROR;
    ::close(device);
    detachDeadMount(options->MountPoint);

    Session current;
    current.options = options;
    current.operations = operations;
    std::vector<std::string> arguments = {"encrypted", "-o", "auto_unmount"};
    if (!options->FileSystemName.empty()) {
        arguments.push_back("-o");
        arguments.push_back("fsname=" + escapedOption(options->FileSystemName));
    }
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    fuse_args args = FUSE_ARGS_INIT(int(argv.size()), argv.data());
    const fuse_operations fuseOperations = makeOperations();
    current.fuse = fuse_new(&args, &fuseOperations, sizeof(fuseOperations), &current);
    fuse_opt_free_args(&args);
    if (!current.fuse)
        return DOKAN_START_ERROR;
    if (fuse_mount(current.fuse, options->MountPoint.c_str()) != 0) {
        fuse_destroy(current.fuse);
        return DOKAN_MOUNT_ERROR;
    }
    {
        std::lock_guard<std::mutex> lock(sessionsMutex);
        sessions[options->MountPoint] = &current;
    }
    const int result = serve(current.fuse);
    {
        std::lock_guard<std::mutex> lock(sessionsMutex);
        sessions.erase(options->MountPoint);
    }
    // What the kernel did not release before the unmount is released here, before Unmounted.
    for (OpenEntry *entry : current.open) {
        operations->Cleanup(std::string(), &entry->info);
        operations->CloseFile(std::string(), &entry->info);
        delete entry;
    }
    current.open.clear();
    // A pass still reading ends before the driver goes.
    for (FolderListing *listing : current.listings)
        delete listing;
    current.listings.clear();
    fuse_unmount(current.fuse);
    // Calls the Unmounted callback.
    fuse_destroy(current.fuse);
    return result == 0 ? DOKAN_SUCCESS : DOKAN_ERROR;
}

bool DokanRemoveMountPoint(const std::string &mountPoint)
{
    std::lock_guard<std::mutex> lock(sessionsMutex);
    const auto found = sessions.find(mountPoint);
    if (found == sessions.end())
        return false;
    fuse_session_exit(fuse_get_session(found->second->fuse));
    // The unmount ends the connection, which wakes every worker of the loop.
    return unmountFolder(mountPoint, false);
}

} // namespace halvorn::daemon
