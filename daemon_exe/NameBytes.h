#pragma once

#include <string>

// Names reach the daemon as UTF-8 and are hashed and encrypted as CESU-8: every UTF-16 code unit on
// its own, so a character beyond the Basic Multilingual Plane becomes two three-byte sequences.
namespace halvorn::daemon::NameBytes {

// Throws std::range_error for text that is not valid UTF-8.
std::string cesu8FromUtf8(const std::string &utf8);
// Throws std::range_error for bytes that are not valid CESU-8.
std::string utf8FromCesu8(const std::string &cesu8);

bool isValidUtf8(const std::string &text);

} // namespace halvorn::daemon::NameBytes
