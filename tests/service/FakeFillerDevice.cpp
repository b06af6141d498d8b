/*
 * Computes each read from the current position, keeping only the prefix in memory.
 */
#include "FakeFillerDevice.h"

#include <cstring>

FakeFillerDevice::FakeFillerDevice(qint64 length, const QByteArray &prefix, char filler)
    : m_length(length), m_prefix(prefix), m_filler(filler)
{
    open(QIODevice::ReadOnly);
}

qint64 FakeFillerDevice::bytesAvailable() const
{
    return m_length - m_position + QIODevice::bytesAvailable();
}

qint64 FakeFillerDevice::readData(char *data, qint64 maxSize)
{
    const qint64 count = qMin(maxSize, m_length - m_position);
    if (count <= 0)
        return -1;
    // Past the prefix the difference is negative and becomes 0; with a 10-byte prefix at position
    // 8, a 16-byte read copies 2 and fills 14.
    const qint64 fromPrefix = qBound<qint64>(0, m_prefix.size() - m_position, count);
    if (fromPrefix > 0)
        std::memcpy(data, m_prefix.constData() + m_position, size_t(fromPrefix));
    std::memset(data + fromPrefix, m_filler, size_t(count - fromPrefix));
    m_position += count;
    return count;
}
