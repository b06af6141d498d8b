// Preloaded into a client process: from the n-th write on (KELVARA_NO_SPACE_FROM, 1 when unset) every write
// into a file inside the folders named by KELVARA_NO_SPACE_IN (separated by ":") fails with ENOSPC, as on a
// disk that has just filled up; KELVARA_NO_SPACE_FROM=0 fails none. With KELVARA_CALL_COUNTS set, the number
// of such writes is written into that file at a normal exit. The settings are read once at load and taken
// out of the environment, so that a program the client starts is not affected.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>

namespace {

std::atomic<long> writes;
const char *folders = nullptr;
long failFrom = 1;
const char *countsFile = nullptr;

__attribute__((constructor)) void readSettings()
{
    if (const char *set = getenv("KELVARA_NO_SPACE_IN"))
        folders = strdup(set);
    if (const char *set = getenv("KELVARA_NO_SPACE_FROM"))
        failFrom = atol(set);
    if (const char *set = getenv("KELVARA_CALL_COUNTS"))
        countsFile = strdup(set);
    for (const char *name : {"KELVARA_NO_SPACE_IN", "KELVARA_NO_SPACE_FROM", "KELVARA_CALL_COUNTS", "LD_PRELOAD"})
        unsetenv(name);
}

bool isWatchedFile(int fd)
{
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0 || !folders)
        return false;
    path[length] = '\0';
    for (const char *folder = folders; *folder;) {
        const char *end = strchr(folder, ':');
        const size_t folderLength = end ? static_cast<size_t>(end - folder) : strlen(folder);
        if (folderLength > 0 && strncmp(path, folder, folderLength) == 0 && path[folderLength] == '/')
            return true;
        if (!end)
            break;
        folder = end + 1;
    }
    return false;
}

// Whether this write is one to refuse; counts it.
bool noSpace(int fd)
{
    if (!isWatchedFile(fd))
        return false;
    const long reached = ++writes;
    if (failFrom <= 0 || reached < failFrom)
        return false;
    errno = ENOSPC;
    return true;
}

template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

struct CountWriter
{
    ~CountWriter()
    {
        if (!countsFile)
            return;
        if (FILE *out = fopen(countsFile, "w")) {
            fprintf(out, "write %ld\n", writes.load());
            fclose(out);
        }
    }
} countWriter;

} // namespace

extern "C" ssize_t write(int fd, const void *buffer, size_t count)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    return noSpace(fd) ? -1 : real(fd, buffer, count);
}

extern "C" ssize_t pwrite64(int fd, const void *buffer, size_t count, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite64");
    return noSpace(fd) ? -1 : real(fd, buffer, count, offset);
}

extern "C" ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    return noSpace(fd) ? -1 : real(fd, buffer, count, offset);
}

extern "C" ssize_t writev(int fd, const struct iovec *vector, int count)
{
    static const auto real = next<ssize_t (*)(int, const struct iovec *, int)>("writev");
    return noSpace(fd) ? -1 : real(fd, vector, count);
}
