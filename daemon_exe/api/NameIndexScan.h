#pragma once

// Where the records of a storage folder's name index ".iv_list" lie in its bytes. Both programs read
// the index through this one scan, so that they take the same records from the same bytes.
//
// A record is: number (4 bytes, little-endian), SHA-256 checksum of the name bytes (32), iv (12),
// ciphertext length L (4, little-endian), ciphertext (L). A record is intact when its ciphertext
// decrypts to bytes whose SHA-256 is its checksum. Intact records mark where records begin, so a
// damaged length never shifts the reading of the records after it:
// - a record that is not intact ends where the next intact one begins (the end of the bytes when
//   none follows); if it is intact up to there, only its length field was wrong;
// - otherwise the records' own lengths are followed up to there: damage inside a record keeps its
//   place, and its name decodes as it decodes;
// - when they do not lead exactly to the next intact record, the bytes up to it are skipped; where
//   they stop short of the end of the bytes, a record was cut short.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvorn::daemon::api::NameIndexScan {

constexpr std::size_t checksumOffset = 4;
constexpr std::size_t checksumSize = 32;
constexpr std::size_t ivOffset = checksumOffset + checksumSize;
constexpr std::size_t ivSize = 12;
constexpr std::size_t lengthOffset = ivOffset + ivSize;
constexpr std::size_t headerSize = lengthOffset + 4;
// The search for the next intact record after damage looks only at lengths up to this: far above
// the bytes of any one name, and it keeps the search from verifying at nearly every offset.
constexpr std::uint32_t longestSearchedName = 65536;

inline std::uint32_t readLittleEndian(const unsigned char *bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

struct Record
{
    std::size_t offset;           // of the record's first byte
    std::size_t ciphertextLength; // as the bytes give it, which a damaged length field may not
};

struct Stretch
{
    std::size_t offset;
    std::size_t size;
};

struct Result
{
    std::vector<Record> records;  // the records read, in file order
    std::vector<Stretch> skipped; // unreadable bytes, each stretch followed by an intact record
    // The offset of a record cut short at the end (one being appended, or a write cut off); the
    // size of the bytes when there is none. Only bytes from here on may ever be cut off.
    std::size_t completeEnd = 0;
};

// isIntact(record, ciphertextLength) answers whether the ciphertextLength bytes that follow the
// header at record decrypt to the name the header's checksum names.
template <typename IsIntact> Result scan(const unsigned char *bytes, std::size_t size, IsIntact &&isIntact)
{
    Result result;
    // The length field of the record at offset, when its header and ciphertext lie before end.
    const auto fittingLength = [&](std::size_t offset, std::size_t end, std::uint32_t &length) {
        if (end - offset < headerSize)
            return false;
        length = readLittleEndian(bytes + offset + lengthOffset);
        return length <= end - offset - headerSize;
    };
    const auto intactWithOwnLength = [&](std::size_t offset, std::uint32_t longest) {
        std::uint32_t length = 0;
        return fittingLength(offset, size, length) && length <= longest && isIntact(bytes + offset, length);
    };
    std::size_t position = 0;
    while (position < size) {
        std::uint32_t length = 0;
        if (intactWithOwnLength(position, UINT32_MAX)) {
            fittingLength(position, size, length);
            result.records.push_back({position, length});
            position += headerSize + length;
            continue;
        }
        std::size_t next = position + 1;
        while (next < size && !intactWithOwnLength(next, longestSearchedName))
            ++next;
        if (next - position >= headerSize && isIntact(bytes + position, next - position - headerSize)) {
            result.records.push_back({position, next - position - headerSize});
            position = next;
            continue;
        }
        std::vector<Record> chain;
        std::size_t end = position;
        while (end < next && fittingLength(end, next, length)) {
            chain.push_back({end, length});
            end += headerSize + length;
        }
        // Before the end the chain must meet the next intact record; at the end, where it stops is
        // the beginning of a record cut short.
        if (end == next || next == size)
            result.records.insert(result.records.end(), chain.begin(), chain.end());
        if (next == size && end < size) {
            result.completeEnd = end;
            return result;
        }
        if (end != next)
            result.skipped.push_back({position, next - position});
        position = next;
    }
    result.completeEnd = size;
    return result;
}

} // namespace halvorn::daemon::api::NameIndexScan
