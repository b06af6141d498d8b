/*
 * Encrypts and decrypts whole buffers in CBC mode, with a fresh CipherCalculator for each call, so
 * no cipher state passes from one call to the next.
 */
#include "AESCBCCalculator.h"

#include "CipherCalculator.h"
#include "EncryptionKinds.h"

AESCBCCalculator::AESCBCCalculator(const QByteArray &key) : AESCalculator(key, EVP_aes_256_cbc()) {}

bool AESCBCCalculator::encrypt(const QByteArray &input, QByteArray &output, const QByteArray &iv)
{
    if (iv.size() != ivSizeByKind.value(EncryptionKind::AesCbc256, 0) || !keyFitsCipher())
        return false;
    CipherCalculator calculator;
    // The final step adds the padding, so 16 bytes of input become 32 and empty input becomes 16.
    if (!calculator.encryptInit(m_cipher, m_key, iv) || !calculator.encryptUpdate(input) || !calculator.encryptFinal())
        return false;
    output = calculator.takeOutput();
    return true;
}

bool AESCBCCalculator::decrypt(const QByteArray &input, QByteArray &output, const QByteArray &iv)
{
    if (iv.size() != ivSizeByKind.value(EncryptionKind::AesCbc256, 0) || !keyFitsCipher())
        return false;
    CipherCalculator calculator;
    // The final step checks the padding; when that fails, output keeps its former value.
    if (!calculator.decryptInit(m_cipher, m_key, iv) || !calculator.decryptUpdate(input) || !calculator.decryptFinal())
        return false;
    output = calculator.takeOutput();
    return true;
}
