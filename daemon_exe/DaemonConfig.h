#pragma once

#include "EncryptionMode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvorn::daemon {

class AesEncryptorFactory;

// What the client tells the daemon through its environment. Read once at the start, fixed after.
// Texts are UTF-8.
struct DaemonConfig
{
    EncryptionMode mode = EncryptionMode::None;
    std::string mount;
    std::string storage;
    std::string key; // the content key as hexadecimal text
    std::string volumeIcon;
    std::string brand;
    std::string nameInt; // the pipe is "\\.\pipe\" followed by it
    std::int64_t quota = 0;

    // Reads and checks the variables in their fixed order; the first failing one throws. The key
    // variable is wiped from the environment once read.
    static DaemonConfig load();

    // The factory of content encryptors for the mode and the decoded key.
    std::unique_ptr<AesEncryptorFactory> buildEncryptorFactory() const;
};

// A signed 64-bit decimal number: leading white space allowed, trailing text ignored; throws
// "invalid stoll argument" or "stoll argument out of range".
std::int64_t parseSignedSize(const std::string &text);

// The key text as hexadecimal pairs, white space skipped, an unpaired last character ignored.
// The content key and the name key read the digits differently, and each stored format depends on
// its own reading, so the two stay apart.
std::vector<unsigned char> decodeContentKey(const std::string &text);
std::vector<unsigned char> decodeNameKey(const std::string &text);

} // namespace halvorn::daemon
