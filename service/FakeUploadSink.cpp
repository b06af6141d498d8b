#include "FakeUploadSink.h"

#include <QRegularExpression>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {
// The connection brings a body in pieces of a few kilobytes; the worker is woken for a mebibyte at a
// time, and at most this much may wait for it before the service's thread waits in turn.
constexpr qsizetype handOverSize = 1024 * 1024;
constexpr qint64 maxQueued = 8 * 1024 * 1024;
// A durable sink asks the system to write the file out in steps of this size while it grows, so little
// is left to wait for at the end.
constexpr qint64 writeBackStep = 2 * 1024 * 1024;
} // namespace

FakeUploadSink::FakeUploadSink(const QString &partPath, const QByteArray &key, const QByteArray &ivText, bool durable)
    : m_partPath(partPath), m_part(partPath), m_durable(durable)
{
    static const QRegularExpression ivForm(QStringLiteral("^[0-9a-fA-F]{32}$"));
    m_failed = !ivForm.match(QString::fromLatin1(ivText)).hasMatch() ||
               !m_cipher.start(false, key, QByteArray::fromHex(ivText));
    if (!m_failed && !m_part.open(QIODevice::WriteOnly))
        m_failed = m_storageFailed = true;
    m_usable = !m_failed;
}

FakeUploadSink::~FakeUploadSink()
{
    stopWorker(true);
    if (!m_taken) {
        m_part.close();
        QFile::remove(m_partPath);
    }
}

void FakeUploadSink::write(const QByteArray &cipherText)
{
    if (!m_usable)
        return;
    // Room for a whole piece at once, so gathering does not copy it again and again as it grows.
    if (m_gathered.isEmpty())
        m_gathered.reserve(handOverSize + cipherText.size());
    m_gathered += cipherText;
    if (m_gathered.size() >= handOverSize)
        handOver();
}

void FakeUploadSink::handOver()
{
    if (m_gathered.isEmpty())
        return;
    // Started with the first full piece: a small upload is taken by finish() alone.
    if (!m_worker.joinable())
        m_worker = std::thread(&FakeUploadSink::takePieces, this);
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this]() { return m_queued < maxQueued; });
    m_queued += m_gathered.size();
    m_pieces.push_back(std::exchange(m_gathered, QByteArray()));
    m_changed.notify_all();
}

void FakeUploadSink::takePieces()
{
    for (;;) {
        QByteArray piece;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [this]() { return !m_pieces.empty() || m_closing; });
            if (m_pieces.empty() || m_discard)
                return;
            piece = m_pieces.front();
            m_pieces.pop_front();
            m_queued -= piece.size();
            m_changed.notify_all();
        }
        take(piece);
    }
}

void FakeUploadSink::take(const QByteArray &cipherText)
{
    if (m_failed)
        return;
    // One buffer for the plain text of every piece: no fresh mebibyte to fault in each time.
    if (!m_cipher.update(cipherText, m_plain)) {
        m_failed = true;
        return;
    }
    if (m_part.write(m_plain) != m_plain.size())
        m_failed = m_storageFailed = true;
    m_hash.addData(m_plain);
    m_size += m_plain.size();
    if (m_durable && m_size - m_writeBackStart >= writeBackStep)
        startWriteBack();
}

void FakeUploadSink::startWriteBack()
{
    // Only a request to start writing; what it has not done by the end, finish() waits for.
    if (!m_part.flush())
        m_failed = m_storageFailed = true;
    ::sync_file_range(m_part.handle(), m_writeBackStart, m_size - m_writeBackStart, SYNC_FILE_RANGE_WRITE);
    m_writeBackStart = m_size;
}

void FakeUploadSink::stopWorker(bool discard)
{
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_closing = true;
        m_discard = discard;
    }
    m_changed.notify_all();
    m_worker.join();
}

bool FakeUploadSink::finish()
{
    if (m_worker.joinable()) {
        handOver();
        stopWorker(false);
    }
    take(std::exchange(m_gathered, QByteArray()));
    QByteArray last;
    if (!m_failed && !m_cipher.finish(last))
        m_failed = true;
    if (!m_failed && (m_part.write(last) != last.size() || !m_part.flush()))
        m_failed = m_storageFailed = true;
    m_hash.addData(last);
    m_size += last.size();
    // The file holds every byte the digest took, or the upload failed.
    if (!m_failed && (m_part.size() != m_size || (m_durable && ::fdatasync(m_part.handle()) != 0)))
        m_failed = m_storageFailed = true;
    m_part.close();
    return !m_failed;
}

bool FakeUploadSink::moveTo(const QString &path)
{
    m_taken = ::rename(QFile::encodeName(m_partPath).constData(), QFile::encodeName(path).constData()) == 0;
    return m_taken;
}
