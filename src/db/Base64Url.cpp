/*
 * Decodes base64url through a 256-entry lookup table, six bits per character. Input whose length
 * is not a multiple of four, or that has a character outside the alphabet before its trailing
 * padding, is handed whole to Qt's decoder, so both routes give the same bytes.
 */
#include "Base64Url.h"

#include <array>

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

const std::array<qint8, 256> &digitValues()
{
    static const std::array<qint8, 256> values = [] {
        std::array<qint8, 256> table;
        table.fill(-1);
        for (int i = 0; i < 64; ++i) {
            table[static_cast<unsigned char>(alphabet[i])] = qint8(i);
        }
        return table;
    }();
    return values;
}

} // namespace

QByteArray Base64Url::decode(const QByteArray &text)
{
    const qsizetype size = text.size();
    if (size % 4 != 0) {
        return QByteArray::fromBase64(text, QByteArray::Base64UrlEncoding);
    }
    qsizetype digits = size;
    // At most two padding characters are dropped; a further one has no table value and leads to
    // the Qt route.
    while (digits > size - 2 && digits > 0 && text.at(digits - 1) == '=') {
        --digits;
    }
    const std::array<qint8, 256> &values = digitValues();
    QByteArray bytes(digits * 3 / 4, Qt::Uninitialized);
    char *out = bytes.data();
    quint32 bits = 0;
    int pending = 0;
    for (qsizetype i = 0; i < digits; ++i) {
        const qint8 value = values[static_cast<unsigned char>(text.at(i))];
        if (value < 0) {
            return QByteArray::fromBase64(text, QByteArray::Base64UrlEncoding);
        }
        bits = (bits << 6) | quint32(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            *out++ = char(bits >> pending);
        }
    }
    return bytes;
}
