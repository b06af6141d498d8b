/*
 * Runs one AES-256-CBC stream, in either direction, through a single OpenSSL context that lives as
 * long as the object. start() fixes the direction, key and IV, update() passes data through piece
 * by piece, and finish() settles the padding and ends the stream. After that, update() and
 * finish() fail until start() succeeds again.
 */
#include "FakeTransportCipher.h"

#include <climits>

FakeTransportCipher::FakeTransportCipher() : m_context(EVP_CIPHER_CTX_new()) {}

FakeTransportCipher::~FakeTransportCipher()
{
    EVP_CIPHER_CTX_free(m_context);
}

bool FakeTransportCipher::start(bool encrypt, const QByteArray &key, const QByteArray &iv)
{
    if (key.size() != keyLength || iv.size() != ivLength)
        return false;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.constData());
    m_started = encrypt ? EVP_EncryptInit_ex(m_context, EVP_aes_256_cbc(), nullptr, keyBytes, ivBytes) == 1
                        : EVP_DecryptInit_ex(m_context, EVP_aes_256_cbc(), nullptr, keyBytes, ivBytes) == 1;
    return m_started;
}

QByteArray FakeTransportCipher::update(const QByteArray &input)
{
    QByteArray output;
    if (!update(input, output))
        return QByteArray();
    // An empty but valid result must not read as a failure.
    if (output.isNull())
        output = QByteArray("");
    return output;
}

bool FakeTransportCipher::update(const QByteArray &input, QByteArray &output)
{
    if (!m_started || input.size() > INT_MAX - 32)
        return false;
    // Output can exceed the input by bytes held back earlier: encrypting 10 bytes after a first 10
    // completes a block and writes 16. The spare 32 cover this, and the limit above keeps the sum
    // within an int.
    output.resize(input.size() + 32);
    int written = 0;
    const int ok = EVP_CipherUpdate(m_context, reinterpret_cast<unsigned char *>(output.data()), &written,
                                    reinterpret_cast<const unsigned char *>(input.constData()), int(input.size()));
    output.resize(ok == 1 ? written : 0);
    return ok == 1;
}

bool FakeTransportCipher::finish(QByteArray &lastOutput)
{
    if (!m_started)
        return false;
    QByteArray output(32, Qt::Uninitialized);
    int written = 0;
    if (EVP_CipherFinal_ex(m_context, reinterpret_cast<unsigned char *>(output.data()), &written) != 1)
        return false;
    output.resize(written);
    // Bad padding returns before this, leaving lastOutput untouched.
    lastOutput = output;
    m_started = false;
    return true;
}
