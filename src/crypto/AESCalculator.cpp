/*
 * Wraps the byte-level encrypt() and decrypt() of the derived classes for text. Hexadecimal input
 * is turned into bytes and then takes the same path as raw cipher text.
 */
#include "AESCalculator.h"

AESCalculator::AESCalculator(const QByteArray &key, const EVP_CIPHER *cipher) : m_key(key), m_cipher(cipher) {}

bool AESCalculator::keyFitsCipher() const
{
    // The null test must come first, as the length is read from the cipher.
    return m_cipher && m_key.size() == EVP_CIPHER_get_key_length(m_cipher);
}

bool AESCalculator::encryptString(const QString &text, QString &hexOut, const QByteArray &iv)
{
    QByteArray cipherText;
    if (!encrypt(text.toUtf8(), cipherText, iv))
        return false;
    hexOut = QString::fromLatin1(cipherText.toHex());
    return true;
}

bool AESCalculator::decryptHexString(const QString &hexText, QString &textOut, const QByteArray &iv)
{
    // fromHex() skips characters that are not hexadecimal digits instead of reporting them.
    return decryptToString(QByteArray::fromHex(hexText.toLatin1()), textOut, iv);
}

bool AESCalculator::decryptToString(const QByteArray &input, QString &textOut, const QByteArray &iv)
{
    QByteArray plain;
    if (!decrypt(input, plain, iv))
        return false;
    textOut = QString::fromUtf8(plain);
    return true;
}
