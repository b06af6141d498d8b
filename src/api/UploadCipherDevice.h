#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>

class DigestThread;

// The body of an upload: the AES-256-CBC (PKCS#7) encryption of a local file, with its length known
// up front. A thread of its own reads and encrypts the file a block ahead, so the network layer,
// which asks for a small piece at a time, gets each piece at once instead of waiting for the file
// and the cipher. One pass over the file: no position but the present one can be sought. The
// SHA-256 of what it read is taken on the way, so the file need not be read again to check what the
// server stored. A small file is encrypted whole when opened, without a thread.
class UploadCipherDevice : public QIODevice
{
public:
    UploadCipherDevice(const QString &path, const QByteArray &key, const QByteArray &iv, QObject *parent = nullptr);
    ~UploadCipherDevice() override;

    // Opens the file and starts encrypting; only ReadOnly is taken. False when the file cannot be
    // opened or the key or IV do not fit the cipher.
    bool open(OpenMode mode) override;
    // After a failed open: whether the file itself opened (so the cipher refused the key or IV).
    bool sourceOpened() const { return m_sourceOpened; }
    void close() override;
    bool isSequential() const override { return false; }
    // The length of the padded cipher text of the file as it was when opened.
    qint64 size() const override { return m_size; }
    // Only where reading stands.
    bool seek(qint64 position) override;
    // Once the whole file was encrypted: the checksum of what was read ("sha256:" and the digest),
    // provided the file at the path is still the one opened, unchanged since. Empty otherwise.
    QString sentChecksum();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool startWorker();
    // For a small file: the whole cipher text and digest in open, without a worker.
    bool encryptAtOnce();
    void stopWorker();
    bool sourceUnchanged() const;

    QFile m_file;
    QByteArray m_key;
    QByteArray m_iv;
    qint64 m_size = 0;
    bool m_sourceOpened = false;
    // The file as it was opened: device, inode, size and times.
    struct stat m_openedAs = {};
    std::unique_ptr<DigestThread> m_plainDigest;
    // Written by the worker after its last block; read once it has ended.
    QByteArray m_sentDigest;
    std::thread m_worker;

    // Shared with the worker, under m_lock.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_blocks;
    // How much of the front block has been handed out.
    qsizetype m_frontTaken = 0;
    bool m_encryptedAll = false;
    bool m_failed = false;
    bool m_stopping = false;
};
