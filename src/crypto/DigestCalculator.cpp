/*
 * Feeds values into an OpenSSL digest that opens lazily: start() acts once, until result() closes
 * the digest and the next add opens a new one. Nothing marks the border between two adds, so
 * adding "ab" and then "c" gives the same digest as adding "abc".
 */
#include "DigestCalculator.h"

#include "BigNum.h"

namespace {
constexpr int ResultLength = 32;
}

DigestCalculator::DigestCalculator(const EVP_MD *digest) : m_context(EVP_MD_CTX_new()), m_digest(digest) {}

DigestCalculator::~DigestCalculator()
{
    EVP_MD_CTX_free(m_context);
}

void DigestCalculator::start()
{
    if (m_started)
        return;
    EVP_DigestInit_ex(m_context, m_digest, nullptr);
    m_started = true;
}

DigestCalculator &DigestCalculator::addBigNum(const BigNum &value)
{
    start();
    QByteArray bytes(BN_num_bytes(value.get()), '\0');
    if (!bytes.isEmpty()) {
        BN_bn2bin(value.get(), reinterpret_cast<unsigned char *>(bytes.data()));
        EVP_DigestUpdate(m_context, bytes.constData(), std::size_t(bytes.size()));
    }
    return *this;
}

DigestCalculator &DigestCalculator::addString(const QString &text)
{
    return addBytes(text.toUtf8());
}

DigestCalculator &DigestCalculator::addBytes(const QByteArray &bytes)
{
    start();
    EVP_DigestUpdate(m_context, bytes.constData(), std::size_t(bytes.size()));
    return *this;
}

QByteArray DigestCalculator::result()
{
    // A result with nothing added is the digest of the empty message.
    start();
    // OpenSSL writes the digest's full length, so the buffer has room for the largest one before
    // it is cut to 32 bytes.
    QByteArray digest(qMax(ResultLength, EVP_MAX_MD_SIZE), '\0');
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context, reinterpret_cast<unsigned char *>(digest.data()), &length);
    m_started = false;
    digest.truncate(ResultLength);
    return digest;
}

// Reads the digest as a big-endian number, which loses leading zero bytes: a digest with one such
// byte goes back through addBigNum as 31 bytes, not 32.
BigNum DigestCalculator::resultAsBigNum()
{
    const QByteArray digest = result();
    BigNum value;
    BN_bin2bn(reinterpret_cast<const unsigned char *>(digest.constData()), int(digest.size()), value.get());
    return value;
}
