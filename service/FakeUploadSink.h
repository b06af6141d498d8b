#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "FakeSha256.h"
#include "FakeTransportCipher.h"

// Receives the cipher text of one upload piece by piece, decrypts it into a file beside the stored
// content and hashes the plain text, so no upload is ever held whole. From the first mebibyte on, a
// thread of its own decrypts, writes and hashes while the service's thread reads the next pieces off
// the connection; a few mebibytes may wait for it. The file is removed unless taken over. A durable
// sink has the system write the file out as it grows and waits for the rest once the upload is whole,
// so a content that has been taken over survives a crash of the system too.
class FakeUploadSink
{
public:
    FakeUploadSink(const QString &partPath, const QByteArray &key, const QByteArray &ivText, bool durable = false);
    ~FakeUploadSink();
    FakeUploadSink(const FakeUploadSink &) = delete;
    FakeUploadSink &operator=(const FakeUploadSink &) = delete;

    void write(const QByteArray &cipherText);
    // Waits for what was written, then checks the padding (and, when durable, has the file written
    // out); false when anything failed on the way.
    bool finish();
    // True when it failed because the file could not take the plain text (a full disk, say), not
    // because the cipher text was bad.
    bool storageFailed() const { return m_storageFailed; }
    // Moves the plain text to its place, a name no other file has; true on success.
    bool moveTo(const QString &path);

    qint64 size() const { return m_size; }
    QByteArray sha256() { return m_hash.result(); }

private:
    void handOver();
    void takePieces();
    void take(const QByteArray &cipherText);
    void startWriteBack();
    void stopWorker(bool discard);

    QString m_partPath;
    QFile m_part;
    FakeTransportCipher m_cipher;
    FakeSha256 m_hash;
    // The worker alone touches the file, the cipher, the hash and these three until it is stopped.
    QByteArray m_plain;
    qint64 m_size = 0;
    bool m_failed = false;
    bool m_storageFailed = false;
    bool m_taken = false;
    // Whether the cipher and the file were set up; fixed once constructed.
    bool m_usable = false;
    bool m_durable = false;
    // How much of the file the system was asked to write out so far (durable sinks only).
    qint64 m_writeBackStart = 0;
    // What the service's thread has gathered for the worker's next piece.
    QByteArray m_gathered;
    std::thread m_worker;

    // Shared with the worker, under m_lock.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_pieces;
    qint64 m_queued = 0;
    bool m_closing = false;
    bool m_discard = false;
};
