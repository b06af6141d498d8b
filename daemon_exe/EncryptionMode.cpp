/*
 * Answers how many key and IV bytes an encryption mode takes by looking the mode up in one of two
 * constant tables; the shared helper throws for a mode the table lacks, so a new mode needs a row
 * in both.
 */
#include "EncryptionMode.h"

#include <map>
#include <stdexcept>

namespace halvorn::daemon {
namespace {
const std::map<EncryptionMode, std::size_t> keyLengths = {
    {EncryptionMode::None, 0}, {EncryptionMode::AesCtr128, 16}, {EncryptionMode::AesCtr256, 32},
    {EncryptionMode::AesGcm256, 32}};
const std::map<EncryptionMode, std::size_t> ivLengths = {
    {EncryptionMode::None, 0}, {EncryptionMode::AesCtr128, 8}, {EncryptionMode::AesCtr256, 8},
    {EncryptionMode::AesGcm256, 12}};

std::size_t lookUp(const std::map<EncryptionMode, std::size_t> &table, EncryptionMode mode)
{
    const auto entry = table.find(mode);
    if (entry == table.end())
        throw std::out_of_range("invalid map<K, T> key");
    return entry->second;
}
} // namespace

std::size_t keyLength(EncryptionMode mode)
{
    return lookUp(keyLengths, mode);
}

std::size_t ivLength(EncryptionMode mode)
{
    return lookUp(ivLengths, mode);
}

} // namespace halvorn::daemon
