#pragma once

#include <QIODevice>

#include <cstring>

// A read-only, random-access device of the given size whose bytes are computed from their
// offset, so large inputs need neither disk nor memory.
class GeneratedSource : public QIODevice
{
public:
    explicit GeneratedSource(qint64 length, QObject *parent = nullptr) : QIODevice(parent), m_length(length) {}

    // Fills count bytes of the stream starting at offset, one 64-bit word at a time.
    static void fill(char *out, qint64 from, qint64 count)
    {
        qint64 i = 0;
        while (i < count) {
            const qint64 offset = from + i;
            const quint64 word = wordAt(offset / 8);
            const int first = int(offset % 8);
            const int take = int(qMin<qint64>(8 - first, count - i));
            for (int k = 0; k < take; ++k)
                out[i + k] = char(word >> (8 * (first + k)));
            i += take;
        }
    }

    static QByteArray bytes(qint64 from, qint64 count)
    {
        QByteArray result(count, '\0');
        fill(result.data(), from, count);
        return result;
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, m_length - pos());
        if (count <= 0)
            return 0;
        fill(data, pos(), count);
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    static quint64 wordAt(qint64 index)
    {
        quint64 x = quint64(index) * 0x9E3779B97F4A7C15ull;
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 32;
        return x;
    }

    qint64 m_length;
};
