#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvorn::daemon {

// Reads the start of the subfolders of a folder just listed from the disk, on a thread of its own,
// while the caller still works through that listing: whoever lists a tree after a restart or a
// dropped cache (ls -R, find, rm -r, a sync's scan) lists one folder after the other, and finds the
// next one in memory instead of waiting for the disk. The subfolders of the latest listing go
// first, and at most a bounded number wait at a time. A few threads read at once, since a disk
// answers several reads in about the time of one; they start with the first folders to read and
// stop with the reader.
class FolderReadAhead
{
public:
    // Reads the start of the folder named name in the open folder parentFd.
    using ReadStart = std::function<void(int parentFd, const std::string &name)>;

    // The folders that wait to be read at most; older ones are left out for newer ones.
    static constexpr std::size_t maximumWaiting = 256;
    // The threads that read at once, unless told otherwise.
    static constexpr std::size_t defaultReaders = 4;

    explicit FolderReadAhead(ReadStart readStart = readFolderStart, std::size_t readers = defaultReaders);
    ~FolderReadAhead();
    FolderReadAhead(const FolderReadAhead &) = delete;
    FolderReadAhead &operator=(const FolderReadAhead &) = delete;

    // Reads the named subfolders of the open folder folderFd ahead, in their order; the folder is
    // held open on a descriptor of its own until they are read.
    void readAhead(int folderFd, const std::vector<std::string> &names);

    // Opens the folder and reads its first entries, which brings its first blocks into memory.
    static void readFolderStart(int parentFd, const std::string &name);

private:
    struct Folder
    {
        int parentFd;
        std::string name;
    };
    struct Parent
    {
        int fd;
        std::size_t waiting; // its folders still to read
    };

    void serve();
    void release(int parentFd);

    ReadStart m_readStart;
    const std::size_t m_readers;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::vector<Folder> m_waiting; // the next one to read last
    std::vector<Parent> m_parents;
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};

} // namespace halvorn::daemon
