#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include "FakeSha256.h"
#include "FakeTransportCipher.h"

// Receives the cipher text of one upload piece by piece, decrypts it into a file beside the stored
// content and hashes the plain text, so no upload is ever held whole. The file is removed unless
// taken over.
class FakeUploadSink
{
public:
    FakeUploadSink(const QString &partPath, const QByteArray &key, const QByteArray &ivText);
    ~FakeUploadSink();
    FakeUploadSink(const FakeUploadSink &) = delete;
    FakeUploadSink &operator=(const FakeUploadSink &) = delete;

    void write(const QByteArray &cipherText);
    // Checks the padding; false when anything failed on the way.
    bool finish();
    // Moves the plain text to its place; true on success.
    bool moveTo(const QString &path);

    qint64 size() const { return m_size; }
    QByteArray sha256() { return m_hash.result(); }

private:
    QString m_partPath;
    QFile m_part;
    FakeTransportCipher m_cipher;
    FakeSha256 m_hash;
    qint64 m_size = 0;
    bool m_failed = false;
    bool m_taken = false;
};
