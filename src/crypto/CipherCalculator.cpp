/*
 * Runs one OpenSSL encryption or decryption and gathers its output in a single buffer. An init
 * checks the lengths and sets up the context, each update or final makes room and then writes
 * behind m_outputLength, and takeOutput hands the bytes over. The buffer is usually longer than
 * what has been produced, so m_outputLength alone says where valid output ends. A failed update or
 * final leaves that length unchanged.
 */
#include "CipherCalculator.h"

#include <limits>

namespace {
// Room for what one update or final may add beyond its input (a block plus padding).
constexpr int OutputReserve = 32;
} // namespace

CipherCalculator::CipherCalculator() : m_context(EVP_CIPHER_CTX_new()) {}

CipherCalculator::~CipherCalculator()
{
    EVP_CIPHER_CTX_free(m_context);
}

bool CipherCalculator::fitsCipher(const EVP_CIPHER *cipher, const QByteArray &key, const QByteArray &iv)
{
    return cipher && key.size() == EVP_CIPHER_get_key_length(cipher) && iv.size() == EVP_CIPHER_get_iv_length(cipher);
}

bool CipherCalculator::encryptInit(const EVP_CIPHER *cipher, const QByteArray &key, const QByteArray &iv)
{
    if (!m_context || !fitsCipher(cipher, key, iv))
        return false;
    return EVP_EncryptInit_ex(m_context, cipher, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(iv.constData())) == 1;
}

bool CipherCalculator::decryptInit(const EVP_CIPHER *cipher, const QByteArray &key, const QByteArray &iv)
{
    if (!m_context || !fitsCipher(cipher, key, iv))
        return false;
    return EVP_DecryptInit_ex(m_context, cipher, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(iv.constData())) == 1;
}

bool CipherCalculator::encryptUpdate(const QByteArray &input)
{
    // Subtracting from the maximum keeps the check itself from overflowing; passing it means that
    // produced length, input and reserve together still fit an int.
    if (!m_context || input.size() > std::numeric_limits<int>::max() - OutputReserve - m_outputLength)
        return false;
    reserveOutput(int(input.size()) + OutputReserve);
    int written = 0;
    if (EVP_EncryptUpdate(m_context, reinterpret_cast<unsigned char *>(m_output.data()) + m_outputLength, &written,
                          reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) != 1)
        return false;
    // The count can differ from the input size: with CBC, a first update of 20 bytes yields 16,
    // and the other 4 wait in the context for the next update or final.
    m_outputLength += written;
    return true;
}

bool CipherCalculator::decryptUpdate(const QByteArray &input)
{
    if (!m_context || input.size() > std::numeric_limits<int>::max() - OutputReserve - m_outputLength)
        return false;
    reserveOutput(int(input.size()) + OutputReserve);
    int written = 0;
    if (EVP_DecryptUpdate(m_context, reinterpret_cast<unsigned char *>(m_output.data()) + m_outputLength, &written,
                          reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) != 1)
        return false;
    m_outputLength += written;
    return true;
}

bool CipherCalculator::encryptFinal()
{
    if (!m_context)
        return false;
    reserveOutput(OutputReserve);
    int written = 0;
    if (EVP_EncryptFinal_ex(m_context, reinterpret_cast<unsigned char *>(m_output.data()) + m_outputLength, &written)
        != 1)
        return false;
    m_outputLength += written;
    return true;
}

// With a padded cipher such as CBC the padding is checked here, so output taken earlier does not
// yet show that the stream ended correctly.
bool CipherCalculator::decryptFinal()
{
    if (!m_context)
        return false;
    reserveOutput(OutputReserve);
    int written = 0;
    if (EVP_DecryptFinal_ex(m_context, reinterpret_cast<unsigned char *>(m_output.data()) + m_outputLength, &written)
        != 1)
        return false;
    m_outputLength += written;
    return true;
}

QByteArray CipherCalculator::takeOutput()
{
    // The unused reserve must go before the buffer is handed over. The swap leaves an empty buffer
    // behind, so the next update allocates anew.
    m_output.truncate(m_outputLength);
    QByteArray result;
    result.swap(m_output);
    m_outputLength = 0;
    return result;
}

// Grows the buffer but does not shrink it, which lets the room left by dropOutput() be reused.
void CipherCalculator::reserveOutput(int count)
{
    if (m_output.size() < m_outputLength + count)
        m_output.resize(m_outputLength + count);
}
