// Preloaded into a client process: counts the renames (and links), unlinks, writes and syncs (fsync, fdatasync) on
// files inside the folders named by KELVARA_KILL_IN (separated by ":"), and kills the process with SIGKILL
// at the call KELVARA_KILL_AT names, as "<kind>:<n>" with kind one of rename, unlink, write, sync; the
// call itself is not made. With KELVARA_CALL_COUNTS set, the counts reached are written into that file at
// a normal exit, one "<kind> <count>" a line.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>

namespace {

// The order must match kindNames, since a kind indexes both that array and counts. KindCount stays
// last because it sizes the arrays and ends the loop that writes the counts.
enum Kind { Rename, Unlink, Write, Sync, KindCount };
const char *const kindNames[KindCount] = {"rename", "unlink", "write", "sync"};
std::atomic<long> counts[KindCount];

// Compares text by whole path components: with the folder "/a/b", both "/a/b" and "/a/b/c" match,
// but "/a/bc" does not, as the character after the prefix is "c".
bool isWatched(const char *path)
{
    const char *folders = getenv("KELVARA_KILL_IN");
    if (!path || !folders)
        return false;
    for (const char *folder = folders; *folder;) {
        const char *end = strchr(folder, ':');
        const size_t length = end ? static_cast<size_t>(end - folder) : strlen(folder);
        // An empty piece, as in "/a::/b", has to be skipped: with length 0 the prefix test always
        // succeeds and the leading "/" of an absolute path would then make everything match.
        if (length > 0 && strncmp(path, folder, length) == 0 && (path[length] == '/' || path[length] == '\0'))
            return true;
        if (!end)
            break;
        folder = end + 1;
    }
    return false;
}

// A relative path is taken against the working folder, where the client never keeps its files.
bool isWatchedPath(int directory, const char *path)
{
    if (!path)
        return false;
    // An absolute path makes the directory descriptor irrelevant, as it does for the *at calls
    // themselves.
    if (path[0] == '/')
        return isWatched(path);
    char link[64];
    char base[PATH_MAX];
    // AT_FDCWD is a marker and not an open descriptor, so it has no entry under /proc/self/fd.
    if (directory == AT_FDCWD)
        snprintf(link, sizeof link, "/proc/self/cwd");
    else
        snprintf(link, sizeof link, "/proc/self/fd/%d", directory);
    // readlink writes no terminating zero, so one byte of the buffer is held back for it.
    const ssize_t length = readlink(link, base, sizeof base - 1);
    if (length <= 0)
        return false;
    base[length] = '\0';
    char full[2 * PATH_MAX];
    snprintf(full, sizeof full, "%s/%s", base, path);
    return isWatched(full);
}

// The kernel's link for the descriptor gives the path. A pipe or socket gives a text such as
// "pipe:[123]", which starts with no absolute folder and so is not counted.
bool isWatchedFile(int fd)
{
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    return isWatched(path);
}

// Counts one call; kills the process when it is the one to die at.
void count(Kind kind)
{
    // The atomic increment hands each call its own number even when several threads write at once,
    // so a given number is reached by one call.
    const long reached = ++counts[kind];
    const char *at = getenv("KELVARA_KILL_AT");
    if (!at)
        return;
    const char *colon = strchr(at, ':');
    // The length is compared first so that a shortened kind such as "re:3" does not pass for
    // "rename"; for "rename:3" the colon stands at offset 6, the length of the name.
    if (!colon || static_cast<size_t>(colon - at) != strlen(kindNames[kind]) ||
        strncmp(at, kindNames[kind], static_cast<size_t>(colon - at)) != 0)
        return;
    // Counting starts at 1, so a number that atol reads as 0 never kills. SIGKILL cannot be caught
    // and no destructor runs, so at "write:3" two watched writes were passed on and no counts file
    // is written.
    if (reached == atol(colon + 1))
        raise(SIGKILL);
}

// RTLD_NEXT looks the symbol up behind this library in the search order. Calling the function by
// its plain name would end in the wrapper again.
template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The destructor of the one static object serves as the exit hook; it runs on return from main or
// exit(), but not after _exit() or a signal.
struct CountWriter
{
    ~CountWriter()
    {
        const char *file = getenv("KELVARA_CALL_COUNTS");
        if (!file)
            return;
        if (FILE *out = fopen(file, "w")) {
            for (int kind = 0; kind < KindCount; ++kind)
                fprintf(out, "%s %ld\n", kindNames[kind], counts[kind].load());
            fclose(out);
        }
    }
} countWriter;

} // namespace

extern "C" int rename(const char *from, const char *to)
{
    // The lookup happens once, at the first call, and the initialization of a local static is
    // thread-safe.
    static const auto real = next<int (*)(const char *, const char *)>("rename");
    // Either end is enough, so moves into and out of a watched folder count too; a move within one
    // still counts once.
    if (isWatchedPath(AT_FDCWD, from) || isWatchedPath(AT_FDCWD, to))
        count(Rename);
    return real(from, to);
}

extern "C" int renameat(int fromDirectory, const char *from, int toDirectory, const char *to)
{
    static const auto real = next<int (*)(int, const char *, int, const char *)>("renameat");
    if (isWatchedPath(fromDirectory, from) || isWatchedPath(toDirectory, to))
        count(Rename);
    return real(fromDirectory, from, toDirectory, to);
}

extern "C" int renameat2(int fromDirectory, const char *from, int toDirectory, const char *to, unsigned flags)
{
    static const auto real = next<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    // The count comes before the real call, so a rename that then fails, for example because
    // RENAME_NOREPLACE finds the target, has been counted as well.
    if (isWatchedPath(fromDirectory, from) || isWatchedPath(toDirectory, to))
        count(Rename);
    return real(fromDirectory, from, toDirectory, to, flags);
}

extern "C" int linkat(int fromDirectory, const char *from, int toDirectory, const char *to, int flags)
{
    // An unnamed temporary file linked into place lands like a rename.
    static const auto real = next<int (*)(int, const char *, int, const char *, int)>("linkat");
    // Only the new name is tested, because the source can be a /proc/self/fd path that lies
    // outside the watched folders.
    if (isWatchedPath(toDirectory, to))
        count(Rename);
    return real(fromDirectory, from, toDirectory, to, flags);
}

extern "C" int link(const char *from, const char *to)
{
    static const auto real = next<int (*)(const char *, const char *)>("link");
    if (isWatchedPath(AT_FDCWD, to))
        count(Rename);
    return real(from, to);
}

extern "C" int unlink(const char *path)
{
    static const auto real = next<int (*)(const char *)>("unlink");
    if (isWatchedPath(AT_FDCWD, path))
        count(Unlink);
    return real(path);
}

extern "C" int unlinkat(int directory, const char *path, int flags)
{
    static const auto real = next<int (*)(int, const char *, int)>("unlinkat");
    if (isWatchedPath(directory, path))
        count(Unlink);
    return real(directory, path, flags);
}

// Shares the unlink count, as unlinkat with AT_REMOVEDIR also does, so "unlink:n" numbers removed
// files and folders in one sequence.
extern "C" int rmdir(const char *path)
{
    static const auto real = next<int (*)(const char *)>("rmdir");
    if (isWatchedPath(AT_FDCWD, path))
        count(Unlink);
    return real(path);
}

// Counts calls and not bytes: a large buffer written in one call advances the count by one.
extern "C" ssize_t write(int fd, const void *buffer, size_t length)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    if (isWatchedFile(fd))
        count(Write);
    return real(fd, buffer, length);
}

extern "C" ssize_t pwrite64(int fd, const void *buffer, size_t length, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite64");
    if (isWatchedFile(fd))
        count(Write);
    return real(fd, buffer, length, offset);
}

extern "C" ssize_t pwrite(int fd, const void *buffer, size_t length, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    if (isWatchedFile(fd))
        count(Write);
    return real(fd, buffer, length, offset);
}

// Shares its count with fdatasync: after one fsync and one fdatasync on watched files the sync
// count is 2.
extern "C" int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    if (isWatchedFile(fd))
        count(Sync);
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    if (isWatchedFile(fd))
        count(Sync);
    return real(fd);
}
