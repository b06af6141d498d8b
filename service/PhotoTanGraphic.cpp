/*
 * Draws a string of digits into a grey pixel buffer and wraps it as a PNG. png() fills the buffer
 * from the glyph table, then chunk() frames each part with its length and checksum.
 */
#include "PhotoTanGraphic.h"

#include <QtEndian>

#include <array>

namespace {
// Each digit as five rows of three pixels, the highest bit the leftmost.
constexpr std::array<std::array<quint8, 5>, 10> glyphs{{
    {0b111, 0b101, 0b101, 0b101, 0b111},
    {0b010, 0b110, 0b010, 0b010, 0b111},
    {0b111, 0b001, 0b111, 0b100, 0b111},
    {0b111, 0b001, 0b111, 0b001, 0b111},
    {0b101, 0b101, 0b111, 0b001, 0b001},
    {0b111, 0b100, 0b111, 0b001, 0b111},
    {0b111, 0b100, 0b111, 0b101, 0b111},
    {0b111, 0b001, 0b010, 0b010, 0b010},
    {0b111, 0b101, 0b111, 0b101, 0b111},
    {0b111, 0b101, 0b111, 0b001, 0b111},
}};
// A glyph pixel becomes a 5 by 5 square, so a digit is 15 by 25 and the next one starts 20 further
// right.
constexpr int scale = 5;
constexpr int glyphWidth = 3 * scale;
constexpr int glyphGap = scale;
constexpr int glyphHeight = 5 * scale;
constexpr quint8 paper = 0xff;
constexpr quint8 ink = 0x20;

quint32 crc32(const QByteArray &bytes)
{
    // Built once, on the first call: entry n is the checksum step for the byte n, which spares the
    // eight shifts per input byte later.
    static const std::array<quint32, 256> table = []() {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320U ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xffffffffU;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffU;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    // The length counts the data alone, while the checksum covers the type as well; IEND thus has
    // length 0 but a checksum over its four letters.
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}
} // namespace

namespace PhotoTanGraphic {

QByteArray png(const QString &digits)
{
    using namespace PhotoTanGraphic;
    // One filter byte ("none") before each row of grey values.
    const int stride = side + 1;
    QByteArray rows(stride * side, char(paper));
    for (int y = 0; y < side; ++y)
        rows[y * stride] = '\0';
    // The 1 skips the row's filter byte: with a stride of 176, set(3, 2) writes index 356.
    const auto set = [&rows, stride](int x, int y) { rows[y * stride + 1 + x] = char(ink); };
    // A frame, and the digits in one line through the middle.
    for (int i = 0; i < side; ++i) {
        set(i, 0);
        set(i, side - 1);
        set(0, i);
        set(side - 1, i);
    }
    const int width = int(digits.size()) * (glyphWidth + glyphGap) - glyphGap;
    // Six digits are 115 wide and start at 30. Nine would fill all 175, so they start at 5 and are
    // cut at the right.
    const int left = qMax(scale, (side - width) / 2);
    const int top = (side - glyphHeight) / 2;
    for (int index = 0; index < digits.size(); ++index) {
        const int digit = digits.at(index).digitValue();
        // The index still advances, so the character leaves a gap of one digit's width.
        if (digit < 0)
            continue;
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 3; ++column) {
                if (!(glyphs[digit][row] & (0b100 >> column)))
                    continue;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        const int x = left + index * (glyphWidth + glyphGap) + column * scale + dx;
                        // Keeps the right frame line whole. An x of 175 would land on the next
                        // row's filter byte and spoil that row.
                        if (x < side - 1)
                            set(x, top + row * scale + dy);
                    }
                }
            }
        }
    }
    // Width, height, 8 bits of grey, compression 0, filter 0, no interlace.
    const QByteArray header = bigEndian(side) + bigEndian(side) + QByteArray("\x08\x00\x00\x00\x00", 5);
    // qCompress puts the length in front of the zlib stream the PNG wants.
    const QByteArray image = qCompress(rows).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", image) +
           chunk("IEND", QByteArray());
}

} // namespace PhotoTanGraphic
