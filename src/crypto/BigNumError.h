#pragma once

#include <stdexcept>
#include <string>

// A big-number operation failed; the message names the operation and OpenSSL's reason.
class BigNumError : public std::runtime_error
{
public:
    explicit BigNumError(const std::string &message) : std::runtime_error(message) {}
};
