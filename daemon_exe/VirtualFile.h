#pragma once

#include <cstddef>
#include <cstdint>

namespace halvorn::daemon {

// An opened file of the mounted folder, in content bytes.
class VirtualFile
{
public:
    virtual ~VirtualFile() = default;
    virtual std::uint64_t size() = 0;
    // The bytes delivered: fewer at the end of the file, 0 at or past it.
    virtual std::uint64_t read(void *destination, std::uint64_t length, std::uint64_t offset) = 0;
    // Writing past the end extends the file.
    virtual std::uint64_t write(const void *source, std::uint64_t length, std::uint64_t offset) = 0;
    virtual bool flush() = 0;
    virtual void truncate(std::uint64_t size) = 0;
};

} // namespace halvorn::daemon
