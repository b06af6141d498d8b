// A small file system that ignores the case of names, as FAT, exFAT, SMB shares or casefolded ext4
// do: a passthrough to a backing folder in which each name finds the entry that equals it without
// regard to (ASCII) case, and keeps the case it was created with.
//
//     casefold_fs <backing folder> <mount point>
//
// Runs in the foreground until the mount point is unmounted.
#define FUSE_USE_VERSION 31

#include <fuse3/fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Root under which mounted paths are resolved; main sets it before the callbacks can run, and they
// only read it.
std::string backing;

bool sameIgnoringCase(const std::string &a, const std::string &b)
{
    // The size check keeps a mere prefix from matching: "read" and "README" agree in the first
    // four characters but differ in length.
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The entry of the backing folder that the name finds; empty when there is none.
std::string entryFor(const std::string &folder, const std::string &name)
{
    // The exact name is tried first, which saves the scan and lets the requested one win where the
    // folder holds both "a.txt" and "A.txt". lstat makes a dangling link count as an entry.
    struct stat status = {};
    if (::lstat((folder + '/' + name).c_str(), &status) == 0)
        return name;
    // A folder that cannot be listed looks the same to the caller as one without a match.
    DIR *listing = ::opendir(folder.c_str());
    if (!listing)
        return std::string();
    std::string found;
    while (const dirent *entry = ::readdir(listing)) {
        // Without an exact match the first hit in listing order wins, and that order is not fixed.
        if (sameIgnoringCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

std::vector<std::string> components(const char *path)
{
    // Empty parts are dropped, so "/a//b/" gives "a" and "b", and "/" gives an empty list.
    std::vector<std::string> parts;
    std::string part;
    for (const char *c = path; *c; ++c) {
        if (*c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += *c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// The backing path of a mounted path; a missing last component keeps the case it was given.
std::string backed(const char *path)
{
    // Each part is looked up in the folder resolved so far. With "Docs/readme.txt" in the backing
    // folder, "/DOCS/README.TXT" ends at "Docs/readme.txt". After a missing folder the remaining
    // parts stay as given, and the system call that uses the path reports the error. The mount
    // root gives the backing folder itself.
    std::string result = backing;
    for (const std::string &part : components(path)) {
        const std::string entry = entryFor(result, part);
        result += '/' + (entry.empty() ? part : entry);
    }
    return result;
}

std::string parentOf(const std::string &path)
{
    // "/b/Docs/x" gives "/b/Docs". A path without a slash comes back whole, since rfind then
    // returns npos.
    return path.substr(0, path.rfind('/'));
}

std::string nameOf(const char *path)
{
    const std::vector<std::string> parts = components(path);
    return parts.empty() ? std::string() : parts.back();
}

int failure()
{
    // FUSE expects errors as negative errno values. Call this right after the failed call, before
    // anything else can change errno.
    return -errno;
}

// With use_ino the inode numbers of the backing files are passed on, so two spellings of a name
// show the same inode.
void *onInit(fuse_conn_info *, fuse_config *config)
{
    // The kernel asks every time: a name it remembered could hide a change of case.
    config->use_ino = 1;
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    config->attr_timeout = 0;
    return nullptr;
}

int onGetattr(const char *path, struct stat *status, fuse_file_info *)
{
    return ::lstat(backed(path).c_str(), status) == 0 ? 0 : failure();
}

int onReaddir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags)
{
    DIR *listing = ::opendir(backed(path).c_str());
    if (!listing)
        return failure();
    // Offset 0 tells libfuse that the whole listing is delivered in one pass, so no position has
    // to be kept between calls. Names go out in their stored case.
    while (const dirent *entry = ::readdir(listing))
        fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    ::closedir(listing);
    return 0;
}

int onOpen(const char *path, fuse_file_info *info)
{
    const int fd = ::open(backed(path).c_str(), info->flags);
    if (fd < 0)
        return failure();
    // The descriptor travels in fh until onRelease closes it. Reads, writes and fsync use it
    // instead of the path, so they still reach the file after a rename.
    info->fh = fd;
    return 0;
}

int onCreate(const char *path, mode_t mode, fuse_file_info *info)
{
    // A name that exists in another case resolves to that entry, so creating "README" beside
    // "readme" opens "readme" rather than making a second file.
    const int fd = ::open(backed(path).c_str(), info->flags | O_CREAT, mode);
    if (fd < 0)
        return failure();
    info->fh = fd;
    return 0;
}

int onRead(const char *, char *buffer, size_t size, off_t offset, fuse_file_info *info)
{
    // pread takes its own offset, so requests on one descriptor do not depend on a shared file
    // position. A short count, or 0 at the end of the file, is passed on as it is.
    const ssize_t done = ::pread(int(info->fh), buffer, size, offset);
    return done < 0 ? failure() : int(done);
}

int onWrite(const char *, const char *buffer, size_t size, off_t offset, fuse_file_info *info)
{
    const ssize_t done = ::pwrite(int(info->fh), buffer, size, offset);
    return done < 0 ? failure() : int(done);
}

int onRelease(const char *, fuse_file_info *info)
{
    ::close(int(info->fh));
    return 0;
}

int onFsync(const char *, int, fuse_file_info *info)
{
    // The ignored flag asks for data only; a full fsync covers that case too.
    return ::fsync(int(info->fh)) == 0 ? 0 : failure();
}

int onTruncate(const char *path, off_t size, fuse_file_info *info)
{
    // An open file is truncated through its descriptor; info is null when the request came by path
    // alone.
    const int result = info ? ::ftruncate(int(info->fh), size) : ::truncate(backed(path).c_str(), size);
    return result == 0 ? 0 : failure();
}

int onUnlink(const char *path)
{
    return ::unlink(backed(path).c_str()) == 0 ? 0 : failure();
}

int onMkdir(const char *path, mode_t mode)
{
    // If "docs" exists, making "Docs" resolves to it and fails with EEXIST, as a file system that
    // ignores case must answer.
    return ::mkdir(backed(path).c_str(), mode) == 0 ? 0 : failure();
}

int onRmdir(const char *path)
{
    return ::rmdir(backed(path).c_str()) == 0 ? 0 : failure();
}

int onLink(const char *from, const char *to)
{
    // A new name that differs from an existing one only by case resolves to that entry, so the
    // link fails with EEXIST.
    return ::link(backed(from).c_str(), backed(to).c_str()) == 0 ? 0 : failure();
}

int onSymlink(const char *target, const char *path)
{
    // The target is stored as the text it is, not resolved to a backing path; a relative one is
    // later followed through the mount, under its case rules.
    return ::symlink(target, backed(path).c_str()) == 0 ? 0 : failure();
}

int onReadlink(const char *path, char *buffer, size_t size)
{
    // readlink does not end its result with a null, so one byte is kept free for it; a longer
    // target is cut to fit.
    const ssize_t length = ::readlink(backed(path).c_str(), buffer, size - 1);
    if (length < 0)
        return failure();
    buffer[length] = '\0';
    return 0;
}

// The target keeps the case it is given: a change of case alone renames the entry itself.
int onRename(const char *from, const char *to, unsigned int flags)
{
    const std::string source = backed(from);
    // Only the folder is taken from the resolved path. The new name comes from the request, as
    // backed would give the old case: for "readme" to "README" it finds "readme", and the rename
    // would change nothing.
    const std::string folder = parentOf(backed(to));
    const std::string target = folder + '/' + nameOf(to);
    const std::string existing = entryFor(folder, nameOf(to));
    // Moving "a.txt" to "B.TXT" while "b.txt" exists first renames "a.txt" over "b.txt" and then
    // that entry to "B.TXT", so no two entries differ only by case. The flags go with the first
    // step, where a no-replace request has to fail with EEXIST.
    if (!existing.empty() && folder + '/' + existing != source && existing != nameOf(to)) {
        // Another entry under another case is in the way: it is what gets replaced.
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, (folder + '/' + existing).c_str(), flags) != 0)
            return failure();
        return ::rename((folder + '/' + existing).c_str(), target.c_str()) == 0 ? 0 : failure();
    }
    // The entry found is the source itself, so nothing would be replaced, and the flag must not
    // turn this rename into EEXIST.
    if (!existing.empty() && folder + '/' + existing == source)
        flags &= ~unsigned(RENAME_NOREPLACE);
    return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), flags) == 0 ? 0 : failure();
}

int onChmod(const char *path, mode_t mode, fuse_file_info *)
{
    return ::chmod(backed(path).c_str(), mode) == 0 ? 0 : failure();
}

int onChown(const char *path, uid_t uid, gid_t gid, fuse_file_info *)
{
    return ::lchown(backed(path).c_str(), uid, gid) == 0 ? 0 : failure();
}

int onUtimens(const char *path, const timespec times[2], fuse_file_info *)
{
    // Sets the times of a link itself, not of its target. The special values for "now" and "leave
    // unchanged" pass through as they are.
    return ::utimensat(AT_FDCWD, backed(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : failure();
}

int onStatfs(const char *, struct statvfs *status)
{
    // The numbers are those of the file system that holds the backing folder, whichever path was
    // asked about.
    return ::statvfs(backing.c_str(), status) == 0 ? 0 : failure();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <backing folder> <mount point>\n", argv[0]);
        return 2;
    }
    backing = argv[1];
    // Cleared first, because libfuse takes a null entry as an operation that is not provided.
    fuse_operations operations = {};
    operations.init = onInit;
    operations.getattr = onGetattr;
    operations.readdir = onReaddir;
    operations.open = onOpen;
    operations.create = onCreate;
    operations.read = onRead;
    operations.write = onWrite;
    operations.release = onRelease;
    operations.fsync = onFsync;
    operations.truncate = onTruncate;
    operations.unlink = onUnlink;
    operations.mkdir = onMkdir;
    operations.rmdir = onRmdir;
    operations.link = onLink;
    operations.symlink = onSymlink;
    operations.readlink = onReadlink;
    operations.rename = onRename;
    operations.chmod = onChmod;
    operations.chown = onChown;
    operations.utimens = onUtimens;
    operations.statfs = onStatfs;
    // fuse_main takes writable argument strings, so the options are arrays rather than literals.
    char foreground[] = "-f";
    char singleThread[] = "-s";
    // One thread matters here: the callbacks first look a name up and then act on it, and onRename
    // may need two renames, so no other request may run in between.
    std::vector<char *> arguments{argv[0], foreground, singleThread, argv[2]};
    return fuse_main(int(arguments.size()), arguments.data(), &operations, nullptr);
}
