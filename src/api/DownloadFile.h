#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTemporaryFile>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include "CipherCalculator.h"
#include "DigestCalculator.h"

// The receiving end of one download: decrypts the pieces of the reply as they arrive into a
// temporary file of its own beside the target, and puts it in place only when asked. Unless that
// succeeded, the temporary file is removed with this object. From the first mebibyte on, a thread of
// its own decrypts, writes and hashes, so the thread that receives the reply only hands the pieces
// over; a few mebibytes may wait for it, and a piece that failed there fails the next update() or
// finish(). A smaller download is taken in one go by finish().
class DownloadFile : public QObject
{
public:
    // nameTemplate: the temporary file's path, whose last "XXXXXX" becomes a unique part.
    DownloadFile(const QString &nameTemplate, const QByteArray &key);
    ~DownloadFile() override;

    // Starts decryption with the IV of the reply (32 hexadecimal digits) and creates the file.
    bool initialize(const QString &ivText);
    bool isInitialized() const { return m_initialized; }
    // The most cipher text this download may bring: that of the plain size the caller expects.
    // update() fails on the first piece beyond it, so a server cannot fill the disk.
    void setExpectedPlainSize(qint64 plainSize);
    qint64 maximumCipherSize() const { return m_maximumCipherSize; }
    bool isOverSize(qint64 cipherBytes) const { return cipherBytes > m_maximumCipherSize; }
    bool hasTooMuch() const { return isOverSize(m_cipherReceived); }
    bool update(const QByteArray &bytes);
    // Checks the padding of the last block, writes it and closes the file.
    bool finish();
    // Whether a piece before the last block could not be decrypted or written. A large download
    // takes its pieces on its own thread and a small one in finish(), so this may first show there.
    bool pieceFailed() const { return m_workerFailed; }
    qint64 fileSize() const;
    // "sha256:" and the digest of the plain text written, in the form FileUtil gives; empty until
    // finish() succeeded. Worked out while writing, so the file need not be read once more.
    QString checksum() const { return m_checksum; }
    // Moves the file over the target in one step; a failed move leaves the target as it was.
    bool rename(const QString &target);
    // The temporary file; empty before initialize.
    QString path() const { return m_path; }

private:
    bool writePlain(const char *where);
    void handOver();
    void takePieces();
    void take(const QByteArray &piece);
    void stopWorker(bool discard);

    QString m_path;
    QByteArray m_key;
    CipherCalculator m_cipher;
    DigestCalculator m_digest{EVP_sha256()};
    QString m_checksum;
    bool m_initialized = false;
    bool m_failed = false;
    qint64 m_maximumCipherSize = std::numeric_limits<qint64>::max();
    qint64 m_cipherReceived = 0;
    QTemporaryFile m_file;
    bool m_renameSucceeded = false;
    // What the receiving thread has gathered for the worker's next piece.
    QByteArray m_gathered;

    // While the worker runs, only it touches the cipher, the digest and the file; it reports a
    // failed piece here.
    std::atomic<bool> m_workerFailed{false};
    std::thread m_worker;
    // Shared with the worker, under m_lock.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_pieces;
    qint64 m_queued = 0;
    bool m_closing = false;
    bool m_discard = false;
};
