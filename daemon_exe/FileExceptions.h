#pragma once

#include <stdexcept>

namespace halvorn::daemon {

// Failures of the file layer that have a status of their own at the file-system boundary.
class BadFileDescriptor : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class WriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class OperationNotSupported : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace halvorn::daemon
