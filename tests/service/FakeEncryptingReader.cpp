/*
 * Turns a plain file into cipher text on demand. readData() encrypts one piece at a time into a
 * pending buffer and hands that out over as many reads as the caller needs. open() has to come
 * first, as it opens the file and starts the cipher.
 */
#include "FakeEncryptingReader.h"

#include <cstring>

namespace {
constexpr qint64 pieceSize = 256 * 1024;
}

FakeEncryptingReader::FakeEncryptingReader(const QString &plainPath, const QByteArray &key, const QByteArray &iv)
    : m_plain(plainPath), m_key(key), m_iv(iv)
{
}

bool FakeEncryptingReader::open(OpenMode mode)
{
    if (mode != ReadOnly || !m_plain.open(QIODevice::ReadOnly) || !m_cipher.start(true, m_key, m_iv))
        return false;
    return QIODevice::open(mode);
}

qint64 FakeEncryptingReader::cipherSize() const
{
    return FakeTransportCipher::cipherLength(m_plain.size());
}

qint64 FakeEncryptingReader::bytesAvailable() const
{
    // Until the cipher is finished, a whole piece is added as an estimate, which keeps the value
    // above zero while more may come.
    return pendingSize() + (m_finished ? 0 : pieceSize) + QIODevice::bytesAvailable();
}

bool FakeEncryptingReader::atEnd() const
{
    return m_finished && pendingSize() == 0 && QIODevice::bytesAvailable() == 0;
}

qint64 FakeEncryptingReader::readData(char *data, qint64 maxSize)
{
    while (pendingSize() == 0 && !m_finished) {
        m_pendingTaken = 0;
        const QByteArray plain = m_plain.read(pieceSize);
        if (!plain.isEmpty()) {
            // Only a null result is a failure; an empty one sends the loop on to the next piece.
            m_pending = m_cipher.update(plain);
            if (m_pending.isNull())
                return -1;
        } else if (m_plain.atEnd()) {
            if (!m_cipher.finish(m_pending))
                return -1;
            m_finished = true;
        } else {
            return -1;
        }
    }
    const qint64 count = qMin<qint64>(maxSize, pendingSize());
    std::memcpy(data, m_pending.constData() + m_pendingTaken, size_t(count));
    m_pendingTaken += count;
    return count;
}
