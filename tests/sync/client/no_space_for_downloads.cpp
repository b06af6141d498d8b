// Preloaded into a client process: every write into a temporary file inside the folders named by
// KELVARA_NO_SPACE_IN (separated by ":") fails with ENOSPC, as on a full disk. Temporary files are
// those named "~$$..." and the unnamed ones ("#... (deleted)") that are linked into place when done;
// all other writes go through.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool isDownloadFile(int fd)
{
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    const char *name = strrchr(path, '/');
    if (!name)
        return false;
    const bool temporary = strncmp(name + 1, "~$$", 3) == 0 ||
                           (name[1] == '#' && length > 10 && strcmp(path + length - 10, " (deleted)") == 0);
    const char *folders = getenv("KELVARA_NO_SPACE_IN");
    if (!temporary || !folders)
        return false;
    const size_t folderLength = static_cast<size_t>(name - path);
    for (const char *folder = folders; *folder;) {
        const char *end = strchr(folder, ':');
        const size_t length = end ? static_cast<size_t>(end - folder) : strlen(folder);
        if (length > 0 && length <= folderLength && strncmp(path, folder, length) == 0 &&
            (path[length] == '/' || length == folderLength))
            return true;
        if (!end)
            break;
        folder = end + 1;
    }
    return false;
}

template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t write(int fd, const void *buffer, size_t count)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    if (isDownloadFile(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, buffer, count);
}

extern "C" ssize_t pwrite64(int fd, const void *buffer, size_t count, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite64");
    if (isDownloadFile(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, buffer, count, offset);
}
