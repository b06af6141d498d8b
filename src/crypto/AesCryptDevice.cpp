/*
 * Encrypts a source device on demand as it is read. Each read first hands out cipher text left in
 * m_pending, then pulls and encrypts more of the source, and adds the padding block once the
 * source ends. The cipher state runs on from read to read, so the bytes come out in order and only
 * once.
 */
#include "AesCryptDevice.h"

#include "EncryptionKinds.h"

#include <cstring>

namespace {
// Largest chunk handed to one cipher update (its counts are 32-bit).
constexpr qint64 MaxChunk = 1 << 24;
} // namespace

AesCryptDevice::AesCryptDevice(const QByteArray &key, const QByteArray &iv, QIODevice *source, QObject *parent)
    : QIODevice(parent), m_source(source), m_key(key)
{
    // A constructor cannot return failure, so the result is kept and readData() refuses to deliver
    // without it.
    m_cipherReady = m_cipher.encryptInit(EVP_aes_256_cbc(), m_key, iv);
}

AesCryptDevice::~AesCryptDevice()
{
    close();
}

bool AesCryptDevice::isSequential() const
{
    return false;
}

bool AesCryptDevice::open(OpenMode mode)
{
    if (isOpen() || (mode & ReadWrite) == ReadWrite || !m_source)
        return false;
    // A source that is already open is accepted only in exactly the same mode.
    if (m_source->isOpen()) {
        if (m_source->openMode() != mode)
            return false;
    } else if (!m_source->open(mode)) {
        return false;
    }
    setOpenMode(mode);
    return true;
}

void AesCryptDevice::close()
{
    if (!isOpen())
        return;
    // The source is closed too, even if the caller had opened it.
    if (m_source)
        m_source->close();
    setOpenMode(NotOpen);
}

qint64 AesCryptDevice::size() const
{
    const qint64 block = ivSizeByKind.value(EncryptionKind::AesCbc256, 16);
    const qint64 sourceSize = m_source ? m_source->size() : 0;
    // Padding adds 1 to 16 bytes: a 32-byte source gives 48, and so does one of 33.
    return block * (sourceSize / block + 1);
}

qint64 AesCryptDevice::deliverPending(char *data, qint64 room)
{
    // With 48 bytes pending and room for 20, 20 are copied and 28 wait for the next read.
    const qint64 count = qMin<qint64>(m_pending.size(), room);
    if (count > 0) {
        std::memcpy(data, m_pending.constData(), size_t(count));
        m_pending.remove(0, count);
    }
    return count;
}

qint64 AesCryptDevice::readData(char *data, qint64 maxSize)
{
    if (!m_cipherReady || !m_source)
        return -1;
    qint64 delivered = deliverPending(data, maxSize);
    // A chunk that completes no block yields no output, so the loop reads on instead of returning
    // 0, which could pass for the end.
    while (m_pending.isEmpty() && delivered < maxSize && !m_source->atEnd()) {
        const QByteArray chunk = m_source->read(qMin(maxSize, MaxChunk));
        // A source that neither delivers nor reaches its end is a read error, not a reason to spin.
        if (chunk.isEmpty())
            return -1;
        if (!m_cipher.encryptUpdate(chunk))
            return -1;
        m_pending = m_cipher.takeOutput();
        delivered += deliverPending(data + delivered, maxSize - delivered);
    }
    // The final step may run only once. Padding that does not fit now stays in m_pending, and
    // later reads deliver it through the first call above.
    if (!m_source->atEnd() || m_finished)
        return delivered;
    if (!m_cipher.encryptFinal())
        return -1;
    m_pending.append(m_cipher.takeOutput());
    m_finished = true;
    delivered += deliverPending(data + delivered, maxSize - delivered);
    return delivered;
}

qint64 AesCryptDevice::writeData(const char *, qint64)
{
    return -1;
}
