#pragma once

#include <cstddef>
#include <cstdint>

namespace halvorn::daemon {

// The file in the storage folder behind an opened file, in raw bytes (IV included). System failures
// throw WindowsSysCall.
class BackingFile
{
public:
    virtual ~BackingFile() = default;
    virtual std::uint64_t size() = 0;
    // Up to length bytes from offset; fewer at the end of the file.
    virtual std::size_t read(void *destination, std::size_t length, std::uint64_t offset) = 0;
    virtual std::size_t write(const void *source, std::size_t length, std::uint64_t offset) = 0;
    virtual bool flush() = 0;
    virtual void truncate(std::uint64_t size) = 0;
};

} // namespace halvorn::daemon
