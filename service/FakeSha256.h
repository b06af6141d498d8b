#pragma once

#include <QByteArray>

#include <openssl/evp.h>

// SHA-256 through OpenSSL's EVP interface, fed piece by piece: the checksum the fake keeps of every file.
class FakeSha256
{
public:
    FakeSha256();
    ~FakeSha256();
    FakeSha256(const FakeSha256 &) = delete;
    FakeSha256 &operator=(const FakeSha256 &) = delete;

    void addData(const char *data, qsizetype size);
    void addData(const QByteArray &bytes) { addData(bytes.constData(), bytes.size()); }
    // The digest of everything added; the digest cannot take more data afterwards.
    QByteArray result();

    static QByteArray hash(const QByteArray &bytes);
    // "sha256:" and the lower-case hexadecimal digest, as the service lists it.
    static QString checksumText(const QByteArray &digest);

private:
    EVP_MD_CTX *m_context;
    QByteArray m_result;
};
