#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

// Whole-buffer AES under a key the object holds and an IV each call supplies.
// Outputs are assigned only on success. Owned and destroyed through the concrete type.
class AESCalculator
{
public:
    virtual bool encrypt(const QByteArray &input, QByteArray &output, const QByteArray &iv) = 0;
    virtual bool decrypt(const QByteArray &input, QByteArray &output, const QByteArray &iv) = 0;

    // Text to lower-case hexadecimal cipher text of its UTF-8 bytes, and back.
    bool encryptString(const QString &text, QString &hexOut, const QByteArray &iv);
    bool decryptHexString(const QString &hexText, QString &textOut, const QByteArray &iv);
    bool decryptToString(const QByteArray &input, QString &textOut, const QByteArray &iv);

protected:
    AESCalculator(const QByteArray &key, const EVP_CIPHER *cipher);
    AESCalculator(const AESCalculator &) = default;
    AESCalculator &operator=(const AESCalculator &) = default;
    ~AESCalculator() = default;

    // A key of another length than the cipher's is refused before any cipher work.
    bool keyFitsCipher() const;

    QByteArray m_key;
    const EVP_CIPHER *m_cipher;
};
