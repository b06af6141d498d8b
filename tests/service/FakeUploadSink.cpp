/*
 * Passes cipher text from the calling thread through a bounded queue to one worker thread, which
 * decrypts, writes and hashes it in arrival order. One mutex guards the queue, and one condition
 * variable wakes both sides. Call finish() after the last write() and before moveTo(); size and
 * hash are complete only then.
 */
#include "FakeUploadSink.h"

#include <QRegularExpression>

namespace {
// What may wait for the worker before the service's thread waits in turn.
constexpr qint64 maxQueued = 8 * 1024 * 1024;
} // namespace

FakeUploadSink::FakeUploadSink(const QString &partPath, const QByteArray &key, const QByteArray &ivText)
    : m_partPath(partPath), m_part(partPath)
{
    static const QRegularExpression ivForm(QStringLiteral("^[0-9a-fA-F]{32}$"));
    m_failed = !ivForm.match(QString::fromLatin1(ivText)).hasMatch() ||
               !m_cipher.start(false, key, QByteArray::fromHex(ivText)) || !m_part.open(QIODevice::WriteOnly);
    if (!m_failed)
        m_worker = std::thread(&FakeUploadSink::takePieces, this);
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
    if (!m_worker.joinable() || cipherText.isEmpty())
        return;
    std::unique_lock<std::mutex> lock(m_lock);
    // The limit is tested before adding, so one piece can take the queue past 8 MiB.
    m_changed.wait(lock, [this]() { return m_queued < maxQueued; });
    m_pieces.push_back(cipherText);
    m_queued += cipherText.size();
    m_changed.notify_all();
}

void FakeUploadSink::takePieces()
{
    for (;;) {
        QByteArray piece;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [this]() { return !m_pieces.empty() || m_closing; });
            // Closing alone lets the queue drain first; discarding leaves the rest unprocessed.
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
    // Pieces are still taken off the queue after a failure, so a writer waiting for room is woken.
    if (m_failed)
        return;
    const QByteArray plain = m_cipher.update(cipherText);
    m_failed = plain.isNull() || m_part.write(plain) != plain.size();
    m_hash.addData(plain);
    m_size += plain.size();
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
    // Joining first leaves the cipher, file and hash to this thread, so they need no lock.
    stopWorker(false);
    QByteArray last;
    m_failed = m_failed || !m_cipher.finish(last) || m_part.write(last) != last.size();
    m_hash.addData(last);
    m_size += last.size();
    m_part.close();
    return !m_failed;
}

bool FakeUploadSink::moveTo(const QString &path)
{
    // QFile::rename does not overwrite an existing file.
    QFile::remove(path);
    m_taken = QFile::rename(m_partPath, path);
    return m_taken;
}
