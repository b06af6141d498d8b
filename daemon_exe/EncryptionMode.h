#pragma once

#include <cstddef>
#include <cstdint>

namespace halvorn::daemon {

// How contents (and, with AesGcm256, names) are encrypted. The configuration produces 0 to 2.
enum class EncryptionMode : std::int32_t {
    None = 0,
    AesCtr128 = 1,
    AesCtr256 = 2,
    AesGcm256 = 3,
};

// Key and IV lengths in bytes of each mode; a mode missing from the tables throws std::out_of_range.
std::size_t keyLength(EncryptionMode mode);
std::size_t ivLength(EncryptionMode mode);

} // namespace halvorn::daemon
