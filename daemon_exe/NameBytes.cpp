/*
 * Converts names between UTF-8 and CESU-8, which differ only for code points past 0xffff: UTF-8
 * uses one four-byte sequence, CESU-8 writes the two UTF-16 surrogates as three bytes each. Both
 * directions walk the text with readSequence, which advances the position, and write with
 * appendUtf8. Malformed input makes them throw std::range_error, which isValidUtf8 turns into a
 * yes or no.
 */
#include "NameBytes.h"

#include <stdexcept>
#include <vector>

namespace halvorn::daemon::NameBytes {
namespace {
const char *const conversionError = "Name is not valid Unicode text";

// Reads one UTF-8 sequence (of at most maxLength bytes, with no surrogate code point) at position.
char32_t readSequence(const std::string &text, std::size_t &position, std::size_t maxLength)
{
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byte(position);
    std::size_t length;
    char32_t value;
    // Bytes 0x80 to 0xbf only continue a sequence, 0xc0 and 0xc1 could only start overlong ones,
    // and 0xf5 upwards would exceed 0x10ffff; they all fall to the last branch.
    if (lead < 0x80) {
        ++position;
        return lead;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        value = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        value = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        value = lead & 0x07;
    } else {
        throw std::range_error(conversionError);
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (length > maxLength || position + length > text.size())
        throw std::range_error(conversionError);
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(position + i);
        if ((next & 0xc0) != 0x80)
            throw std::range_error(conversionError);
        value = (value << 6) | (next & 0x3f);
    }
    // Overlong forms and values past the Unicode range are not text.
    static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // The table is indexed by length: 0xe0 0x80 0x80 decodes to 0, below the 0x800 that three
    // bytes need. Surrogates pass here, since utf8FromCesu8 needs them; cesu8FromUtf8 refuses them
    // itself.
    if (value < smallest[length] || value > 0x10ffff)
        throw std::range_error(conversionError);
    position += length;
    return value;
}

void appendUtf8(std::string &out, char32_t value)
{
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (value >> 6)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3f)));
    } else if (value < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (value >> 12)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (value >> 18)));
        out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3f)));
    }
}

bool isSurrogate(char32_t value)
{
    return value >= 0xd800 && value <= 0xdfff;
}
} // namespace

std::string cesu8FromUtf8(const std::string &utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t position = 0; position < utf8.size();) {
        const char32_t value = readSequence(utf8, position, 4);
        if (isSurrogate(value))
            throw std::range_error(conversionError);
        if (value < 0x10000) {
            appendUtf8(out, value);
        } else {
            // 0x1f600 has the offset 0xf600: its upper ten bits, 0x3d, give 0xd83d and its lower
            // ten, 0x200, give 0xde00. Four bytes become six.
            const char32_t offset = value - 0x10000;
            appendUtf8(out, 0xd800 + (offset >> 10));
            appendUtf8(out, 0xdc00 + (offset & 0x3ff));
        }
    }
    return out;
}

std::string utf8FromCesu8(const std::string &cesu8)
{
    std::string out;
    out.reserve(cesu8.size());
    for (std::size_t position = 0; position < cesu8.size();) {
        // Each UTF-16 code unit is one sequence of up to three bytes.
        const char32_t unit = readSequence(cesu8, position, 3);
        // A low surrogate is only taken right after a high one, by the second read below; here it
        // stands alone.
        if (unit >= 0xdc00 && unit <= 0xdfff)
            throw std::range_error(conversionError);
        if (unit >= 0xd800 && unit <= 0xdbff) {
            if (position >= cesu8.size())
                throw std::range_error(conversionError);
            const char32_t low = readSequence(cesu8, position, 3);
            if (low < 0xdc00 || low > 0xdfff)
                throw std::range_error(conversionError);
            // Reverses the split: 0xd83d and 0xde00 give 0x10000 + 0xf400 + 0x200 = 0x1f600.
            appendUtf8(out, 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

bool isValidUtf8(const std::string &text)
{
    try {
        // The converted text is dropped; only whether the conversion threw matters. Empty text
        // counts as valid.
        cesu8FromUtf8(text);
        return true;
    } catch (const std::range_error &) {
        return false;
    }
}

} // namespace halvorn::daemon::NameBytes
