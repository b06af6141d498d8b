/*
 * Converts between UTF-16 text and bytes in which each code unit is encoded separately. fromText
 * writes one to three bytes per unit and leaves surrogates unpaired; toText reads such bytes back,
 * and its surrogate halves form a pair again by standing next to each other in the QString.
 */
#include "Cesu8.h"

namespace Cesu8 {

QByteArray fromText(const QString &text)
{
    QByteArray bytes;
    // Three bytes per unit is the most the branches below append.
    bytes.reserve(text.size() * 3);
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit < 0x80) {
            bytes.append(char(unit));
        } else if (unit < 0x800) {
            bytes.append(char(0xC0 | (unit >> 6)));
            bytes.append(char(0x80 | (unit & 0x3F)));
        } else {
            // U+1F600 is the units D83D DE00 and comes out as ED A0 BD ED B8 80.
            bytes.append(char(0xE0 | (unit >> 12)));
            bytes.append(char(0x80 | ((unit >> 6) & 0x3F)));
            bytes.append(char(0x80 | (unit & 0x3F)));
        }
    }
    return bytes;
}

namespace {
// The number of continuation bytes a lead byte announces, or -1 for a byte that cannot lead.
int continuationCount(unsigned char lead)
{
    if (lead < 0x80)
        return 0;
    if ((lead & 0xE0) == 0xC0)
        return 1;
    if ((lead & 0xF0) == 0xE0)
        return 2;
    if ((lead & 0xF8) == 0xF0)
        return 3;
    return -1;
}

// Smallest value allowed for each continuation count. C1 81 decodes to 0x41, below 0x80, and is
// refused as overlong.
constexpr char32_t minimumOf[] = {0, 0x80, 0x800, 0x10000};
} // namespace

QString toText(const QByteArray &bytes, bool *ok)
{
    QString text;
    text.reserve(bytes.size());
    *ok = false;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes.at(i));
        const int more = continuationCount(lead);
        // A lead byte that cannot lead, or a sequence cut off by the end, makes the bytes malformed.
        if (more < 0 || i + more >= bytes.size())
            return {};
        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
        // continuation bytes.
        char32_t value = more == 0 ? lead : (lead & (0x3F >> more));
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(bytes.at(i + k));
            if ((next & 0xC0) != 0x80)
                return {};
            value = (value << 6) | (next & 0x3F);
        }
        if (value < minimumOf[more] || value > 0x10FFFF)
            return {};
        if (more == 3) {
            text.append(QChar::highSurrogate(value));
            text.append(QChar::lowSurrogate(value));
        } else {
            // Surrogate values are let through here on purpose: they are the halves fromText
            // writes.
            text.append(QChar(char16_t(value)));
        }
        i += more + 1;
    }
    *ok = true;
    return text;
}

} // namespace Cesu8
