#pragma once

#include <stdexcept>
#include <string>

// A cryptographic primitive could not do its work (random source, key material).
// Thrown where going on would mean using predictable or missing key material.
class CryptographyFailure : public std::runtime_error
{
public:
    explicit CryptographyFailure(const std::string &message) : std::runtime_error(message) {}
};
