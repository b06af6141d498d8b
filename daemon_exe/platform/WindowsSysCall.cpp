/*
 * Pairs a message with an error code; the one-argument constructor reads errno, so nothing may
 * overwrite it beforehand.
 */
#include "WindowsSysCall.h"

#include <cerrno>

namespace halvorn::daemon {

WindowsSysCall::WindowsSysCall(const std::string &message) : WindowsSysCall(message, errno) {}

WindowsSysCall::WindowsSysCall(const std::string &message, int errorCode) : std::runtime_error(message), code(errorCode)
{
}

} // namespace halvorn::daemon
