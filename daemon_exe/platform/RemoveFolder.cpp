#include "Platform.h"

#include "Log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace halvorn::daemon::Platform {
namespace {
// Empties the folder open at folderFd (which it closes) entry by entry. A symbolic link is an entry
// like a file: it is removed, never followed.
bool removeContents(int folderFd)
{
    DIR *folder = ::fdopendir(folderFd);
    if (!folder) {
        ::close(folderFd);
        return false;
    }
    bool removed = true;
    errno = 0;
    while (const dirent *entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat info;
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            removed = false;
            break;
        }
        if (S_ISDIR(info.st_mode)) {
            const int childFd = ::openat(folderFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd < 0 || !removeContents(childFd) || ::unlinkat(folderFd, entry->d_name, AT_REMOVEDIR) != 0) {
                removed = false;
                break;
            }
        } else if (::unlinkat(folderFd, entry->d_name, 0) != 0) {
            removed = false;
            break;
        }
        errno = 0;
    }
    if (removed && errno != 0)
        removed = false;
    ::closedir(folder);
    return removed;
}

std::string withoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}
} // namespace

bool removeFolderTree(const std::string &path)
{
    const std::string folder = withoutTrailingSeparators(path);
    // O_NOFOLLOW: a link in the folder's place is no folder of ours.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    return removeContents(folderFd) && ::rmdir(folder.c_str()) == 0;
}

void removeFolder(const std::string &path)
{
    if (removeFolderTree(path))
        LOG_INFO("successfully removed directory: {}", path);
    else
        LOG_WARNING("failed to remove directory: {}", path);
}

} // namespace halvorn::daemon::Platform
