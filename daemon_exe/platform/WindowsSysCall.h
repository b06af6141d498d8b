#pragma once

#include <stdexcept>
#include <string>

namespace halvorn::daemon {

// A failed system call. `code` is the errno of the call, taken when the error is made unless given.
class WindowsSysCall : public std::runtime_error
{
public:
    explicit WindowsSysCall(const std::string &message);
    WindowsSysCall(const std::string &message, int errorCode);

    int code;
};

} // namespace halvorn::daemon
