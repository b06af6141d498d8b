#include "Platform.h"

#include "Log.h"
#include "StorageSetAside.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

bool isFolderAt(int parentFd, const std::string &name)
{
    struct stat info;
    return ::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// Removes the folder of that name in the open parent with everything in it; a link in its place is
// not followed, and fails the removal.
bool removeFolderAt(int parentFd, const std::string &name)
{
    const int folderFd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    return removeContents(folderFd) && ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
}

// Removes the storage folder name in the open parent, set aside first; true when it is gone.
bool removeStorageAt(int parentFd, const std::string &name)
{
    if (!isFolderAt(parentFd, name))
        return removeFolderAt(parentFd, name);
    const std::string setAside = name + api::storageSetAsideSuffix;
    // What an earlier daemon, ended while it removed, left under that name goes first.
    if (isFolderAt(parentFd, setAside)) {
        if (removeFolderAt(parentFd, setAside))
            LOG_INFO("removed what an earlier removal left: {}", setAside);
        else
            LOG_WARNING("failed to remove what an earlier removal left: {}", setAside);
    }
    if (::renameat2(parentFd, name.c_str(), parentFd, setAside.c_str(), RENAME_NOREPLACE) != 0) {
        LOG_WARNING("could not set the storage folder aside, removing it in place: {}", std::strerror(errno));
        return removeFolderAt(parentFd, name);
    }
    LOG_INFO("storage folder set aside as {}", setAside);
    return removeFolderAt(parentFd, setAside);
}
// Runs removal on the folder's parent, opened by its path, and the folder's name in it.
bool removeInParent(const std::string &path, bool (*removal)(int parentFd, const std::string &name))
{
    const std::string folder = withoutTrailingSeparators(path);
    const auto slash = folder.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return false;
    const bool removed = removal(parentFd, name);
    ::close(parentFd);
    return removed;
}

void logRemoval(const std::string &path, bool removed)
{
    if (removed)
        LOG_INFO("successfully removed directory: {}", path);
    else
        LOG_WARNING("failed to remove directory: {}", path);
}
} // namespace

bool removeFolderTree(const std::string &path)
{
    return removeInParent(path, removeFolderAt);
}

void removeFolder(const std::string &path)
{
    logRemoval(path, removeFolderTree(path));
}

void removeStorageFolder(const std::string &path)
{
    logRemoval(path, removeInParent(path, removeStorageAt));
}

} // namespace halvorn::daemon::Platform
