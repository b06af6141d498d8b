/*
 * Declares the descriptor-based form of BackingFile; reads and writes carry their own offset, so
 * callers need no seek beforehand.
 */
#pragma once

#include "BackingFile.h"

namespace halvorn::daemon {

// A backing file over an open file descriptor, which it owns.
class WindowsHandleFile : public BackingFile
{
public:
    explicit WindowsHandleFile(int fd);
    ~WindowsHandleFile() override;
    // Copying is barred because two objects holding one descriptor would both close it.
    WindowsHandleFile(const WindowsHandleFile &) = delete;
    WindowsHandleFile &operator=(const WindowsHandleFile &) = delete;

    std::uint64_t size() override;
    std::size_t read(void *destination, std::size_t length, std::uint64_t offset) override;
    std::size_t write(const void *source, std::size_t length, std::uint64_t offset) override;
    bool flush() override;
    void truncate(std::uint64_t size) override;

private:
    int m_fd;
};

} // namespace halvorn::daemon
