#pragma once

#include <QFile>
#include <QIODevice>

#include "FakeTransportCipher.h"

// Reads a stored file as transport cipher text, a piece at a time, for a streamed download.
class FakeEncryptingReader : public QIODevice
{
public:
    FakeEncryptingReader(const QString &plainPath, const QByteArray &key, const QByteArray &iv);

    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;
    qint64 cipherSize() const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qsizetype pendingSize() const { return m_pending.size() - m_pendingTaken; }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile m_plain;
    QByteArray m_key;
    QByteArray m_iv;
    FakeTransportCipher m_cipher;
    QByteArray m_pending;
    // How much of m_pending has been handed out: moving the rest to the front on every read would copy
    // a piece over and over.
    qsizetype m_pendingTaken = 0;
    bool m_finished = false;
};
