#pragma once

#include <QByteArray>

#include <openssl/evp.h>

// The service's side of transport encryption: one AES-256-CBC (PKCS#7) stream over OpenSSL,
// written apart from the client's cipher classes so the two check each other.
class FakeTransportCipher
{
public:
    static constexpr int keyLength = 32;
    static constexpr int ivLength = 16;

    FakeTransportCipher();
    ~FakeTransportCipher();
    FakeTransportCipher(const FakeTransportCipher &) = delete;
    FakeTransportCipher &operator=(const FakeTransportCipher &) = delete;

    bool start(bool encrypt, const QByteArray &key, const QByteArray &iv);
    // Null array on failure.
    QByteArray update(const QByteArray &input);
    // The same into output, whose room is kept from call to call; false on failure.
    bool update(const QByteArray &input, QByteArray &output);
    bool finish(QByteArray &lastOutput);

    // The length of the cipher text of plainLength bytes.
    static qint64 cipherLength(qint64 plainLength) { return 16 * (plainLength / 16 + 1); }

private:
    EVP_CIPHER_CTX *m_context;
    bool m_started = false;
};
