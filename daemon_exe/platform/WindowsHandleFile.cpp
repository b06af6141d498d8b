/*
 * Implements file access by offset on one owned descriptor. Reads and writes loop over system
 * calls of limited size until the request is done, and a read also stops at the end of the file.
 * Failures throw WindowsSysCall with the errno, except in flush, which reports them through its
 * result.
 */
#include "WindowsHandleFile.h"

#include "WindowsSysCall.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace halvorn::daemon {
namespace {
// The most bytes one system call transfers.
constexpr std::size_t maximumTransfer = 100000;
} // namespace

WindowsHandleFile::WindowsHandleFile(int fd) : m_fd(fd) {}

WindowsHandleFile::~WindowsHandleFile()
{
    ::close(m_fd);
}

std::uint64_t WindowsHandleFile::size()
{
    struct stat info;
    if (::fstat(m_fd, &info) != 0)
        throw WindowsSysCall("Size of file");
    return static_cast<std::uint64_t>(info.st_size);
}

std::size_t WindowsHandleFile::read(void *destination, std::size_t length, std::uint64_t offset)
{
    auto *bytes = static_cast<unsigned char *>(destination);
    std::size_t total = 0;
    while (total < length) {
        // Each call continues where the last one stopped: 250000 bytes take at least three calls,
        // of at most 100000, 100000 and 50000. pread takes an explicit offset and leaves the
        // descriptor's file position alone.
        const ssize_t count = ::pread(m_fd, bytes + total, std::min(maximumTransfer, length - total),
                                      static_cast<off_t>(offset + total));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw WindowsSysCall("Read from file");
        }
        // End of file: the caller gets a total smaller than length, not an exception.
        if (count == 0)
            break;
        total += static_cast<std::size_t>(count);
    }
    return total;
}

std::size_t WindowsHandleFile::write(const void *source, std::size_t length, std::uint64_t offset)
{
    const auto *bytes = static_cast<const unsigned char *>(source);
    std::size_t total = 0;
    while (total < length) {
        const ssize_t count = ::pwrite(m_fd, bytes + total, std::min(maximumTransfer, length - total),
                                       static_cast<off_t>(offset + total));
        if (count < 0) {
            // A signal interrupted the call before it transferred anything, so the same range is
            // tried again.
            if (errno == EINTR)
                continue;
            throw WindowsSysCall("Write to file");
        }
        total += static_cast<std::size_t>(count);
    }
    return total;
}

bool WindowsHandleFile::flush()
{
    return ::fsync(m_fd) == 0;
}

void WindowsHandleFile::truncate(std::uint64_t size)
{
    if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0)
        throw WindowsSysCall("Truncate file");
}

} // namespace halvorn::daemon
