/*
 * Turns a file into cipher text on a worker thread and serves it as a read-only sequential device.
 * open starts the worker, encryptAhead fills the queue m_pieces, and readData empties it;
 * m_changed wakes whichever side waits. m_lock guards the queue and the flags, while file and
 * cipher belong to the worker once it runs.
 */
#include "FakeEncryptingReader.h"

#include <cstring>

namespace {
constexpr qint64 pieceSize = 1024 * 1024;
constexpr std::size_t piecesAhead = 2;
} // namespace

FakeEncryptingReader::FakeEncryptingReader(const QString &plainPath, const QByteArray &key, const QByteArray &iv)
    : m_plain(plainPath), m_key(key), m_iv(iv)
{
}

FakeEncryptingReader::~FakeEncryptingReader()
{
    if (m_worker.joinable()) {
        {
            // Set under the lock, or the worker could test the flag, miss the change and then
            // sleep through the wake-up. The join has to end before the members it uses go.
            std::lock_guard<std::mutex> lock(m_lock);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_worker.join();
    }
}

bool FakeEncryptingReader::open(OpenMode mode)
{
    if (mode != ReadOnly || !m_plain.open(QIODevice::ReadOnly) || !m_cipher.start(true, m_key, m_iv))
        return false;
    // Read before the worker starts, since the file is the worker's afterwards; cipherSize rests
    // on it.
    m_plainSize = m_plain.size();
    m_worker = std::thread(&FakeEncryptingReader::encryptAhead, this);
    return QIODevice::open(mode | Unbuffered);
}

void FakeEncryptingReader::encryptAhead()
{
    // From here on only this thread reads the file and runs the cipher.
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // Waiting at two queued pieces bounds the memory when the client reads slowly.
            m_changed.wait(lock, [this]() { return m_stopping || m_pieces.size() < piecesAhead; });
            if (m_stopping)
                return;
        }
        // Reading and encrypting run without the lock, so readData can hand out finished pieces
        // meanwhile.
        const QByteArray plain = m_plain.read(pieceSize);
        QByteArray cipherText;
        bool ok = true;
        bool last = false;
        if (!plain.isEmpty()) {
            cipherText = m_cipher.update(plain);
            ok = !cipherText.isNull();
        } else if (m_plain.atEnd()) {
            // The end of the file still yields the cipher's last bytes. An empty read before the
            // end counts as a failure.
            ok = m_cipher.finish(cipherText);
            last = true;
        } else {
            ok = false;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        m_failed = !ok;
        m_finished = last;
        if (ok && !cipherText.isEmpty())
            m_pieces.push_back(cipherText);
        m_changed.notify_all();
        if (m_failed || m_finished)
            return;
    }
}

qint64 FakeEncryptingReader::bytesAvailable() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    qint64 pending = -m_frontTaken;
    for (const QByteArray &piece : m_pieces)
        pending += piece.size();
    // While the worker runs, one more piece is counted, so an empty queue does not look like the
    // end.
    return pending + (m_finished ? 0 : pieceSize) + QIODevice::bytesAvailable();
}

bool FakeEncryptingReader::atEnd() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_finished && m_pieces.empty() && QIODevice::bytesAvailable() == 0;
}

qint64 FakeEncryptingReader::readData(char *data, qint64 maxSize)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this]() { return !m_pieces.empty() || m_finished || m_failed; });
    // A failure is reported at once, even when pieces are still queued.
    if (m_failed)
        return -1;
    qint64 delivered = 0;
    while (delivered < maxSize && !m_pieces.empty()) {
        const QByteArray &front = m_pieces.front();
        const qint64 count = qMin<qint64>(maxSize - delivered, front.size() - m_frontTaken);
        std::memcpy(data + delivered, front.constData() + m_frontTaken, size_t(count));
        delivered += count;
        m_frontTaken += count;
        // A used-up piece makes room in the queue, so the worker is woken.
        if (m_frontTaken == front.size()) {
            m_pieces.pop_front();
            m_frontTaken = 0;
            m_changed.notify_all();
        }
    }
    return delivered;
}
