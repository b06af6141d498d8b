#pragma once

#include <QByteArray>

#include <openssl/evp.h>

// One OpenSSL cipher stream whose output collects in a growing buffer.
// Serves one stream: init, any number of updates, at most one final.
class CipherCalculator
{
public:
    CipherCalculator();
    virtual ~CipherCalculator();
    CipherCalculator(const CipherCalculator &) = delete;
    CipherCalculator &operator=(const CipherCalculator &) = delete;

    // Refuse a key or IV whose length differs from the cipher's, so OpenSSL never reads past them.
    bool encryptInit(const EVP_CIPHER *cipher, const QByteArray &key, const QByteArray &iv);
    bool encryptUpdate(const QByteArray &input);
    bool encryptFinal();

    bool decryptInit(const EVP_CIPHER *cipher, const QByteArray &key, const QByteArray &iv);
    bool decryptUpdate(const QByteArray &input);
    bool decryptFinal();

    // Hands over what the cipher produced so far; the stream itself goes on.
    QByteArray takeOutput();
    // What has been produced since the output was last taken or dropped, without handing the buffer
    // over: valid until the next update. dropOutput() then keeps the buffer's room for the next
    // piece, so a stream of large pieces does not allocate a fresh buffer for each.
    QByteArray peekOutput() const { return QByteArray::fromRawData(m_output.constData(), m_outputLength); }
    void dropOutput() { m_outputLength = 0; }

private:
    void reserveOutput(int count);
    static bool fitsCipher(const EVP_CIPHER *cipher, const QByteArray &key, const QByteArray &iv);

    EVP_CIPHER_CTX *m_context;
    QByteArray m_output;
    int m_outputLength = 0;
};
