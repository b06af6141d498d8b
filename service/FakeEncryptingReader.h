#pragma once

#include <QFile>
#include <QIODevice>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "FakeTransportCipher.h"

// Reads a stored file as transport cipher text for a streamed download. A thread of its own reads and
// encrypts the file a piece ahead, so the service's thread only hands the cipher text to the socket.
class FakeEncryptingReader : public QIODevice
{
public:
    FakeEncryptingReader(const QString &plainPath, const QByteArray &key, const QByteArray &iv);
    ~FakeEncryptingReader() override;

    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;
    qint64 cipherSize() const { return FakeTransportCipher::cipherLength(m_plainSize); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    void encryptAhead();

    QFile m_plain;
    QByteArray m_key;
    QByteArray m_iv;
    qint64 m_plainSize = 0;
    FakeTransportCipher m_cipher;
    std::thread m_worker;

    // Shared with the worker, under m_lock.
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_pieces;
    // How much of the front piece has been handed out.
    qsizetype m_frontTaken = 0;
    bool m_finished = false;
    bool m_failed = false;
    bool m_stopping = false;
};
