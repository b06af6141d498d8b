/*
 * Encrypts and decrypts whole buffers with GCM's key stream, using a new CipherCalculator for each
 * call. Output is as long as the input.
 */
#include "AESGCMCalculator.h"

#include "CipherCalculator.h"
#include "EncryptionKinds.h"

AESGCMCalculator::AESGCMCalculator(const QByteArray &key) : AESCalculator(key, EVP_aes_256_gcm()) {}

bool AESGCMCalculator::encrypt(const QByteArray &input, QByteArray &output, const QByteArray &iv)
{
    if (iv.size() != ivSizeByKind.value(EncryptionKind::AesGcm256, 0) || !keyFitsCipher())
        return false;
    CipherCalculator calculator;
    // No final step is needed for the data: counter mode holds no partial block back.
    if (!calculator.encryptInit(m_cipher, m_key, iv) || !calculator.encryptUpdate(input))
        return false;
    output = calculator.takeOutput();
    return true;
}

bool AESGCMCalculator::decrypt(const QByteArray &input, QByteArray &output, const QByteArray &iv)
{
    if (iv.size() != ivSizeByKind.value(EncryptionKind::AesGcm256, 0) || !keyFitsCipher())
        return false;
    CipherCalculator calculator;
    // A final step here would check a tag, and none was supplied, so success says nothing about
    // whether the key or data were right.
    if (!calculator.decryptInit(m_cipher, m_key, iv) || !calculator.decryptUpdate(input))
        return false;
    output = calculator.takeOutput();
    return true;
}
