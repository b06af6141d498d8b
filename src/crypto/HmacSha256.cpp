/*
 * Computes HMAC-SHA-256 through OpenSSL's EVP_MAC interface. The constructor fetches the algorithm
 * and sets the key once; each later compute reuses that context, and the QByteArray overload wraps
 * the raw one. If set-up fails at any step, m_ready stays false and every compute returns false.
 */
#include "HmacSha256.h"

#include <openssl/core_names.h>

HmacSha256::HmacSha256(const QByteArray &key)
{
    m_mac.reset(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (m_mac)
        m_context.reset(EVP_MAC_CTX_new(m_mac.get()));
    if (!m_context)
        return;
    // The parameter constructor takes a non-const char pointer, hence a local array; the length 0
    // makes OpenSSL measure the string itself.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    // A non-null key pointer also for the empty key, so the key is really set.
    static const unsigned char emptyKey = 0;
    const auto *keyBytes = key.isEmpty() ? &emptyKey : reinterpret_cast<const unsigned char *>(key.constData());
    m_ready = EVP_MAC_init(m_context.get(), keyBytes, std::size_t(key.size()), params) == 1;
    m_freshlyKeyed = m_ready;
}

bool HmacSha256::compute(const unsigned char *data, std::size_t length, unsigned char *out)
{
    if (!m_ready)
        return false;
    // Passing no key re-initialises with the key already set.
    if (!m_freshlyKeyed && EVP_MAC_init(m_context.get(), nullptr, 0, nullptr) != 1)
        return false;
    // Cleared before the update, so the next call starts from the key again even if this message
    // fails halfway.
    m_freshlyKeyed = false;
    std::size_t written = 0;
    return EVP_MAC_update(m_context.get(), data, length) == 1
           && EVP_MAC_final(m_context.get(), out, &written, Length) == 1 && written == std::size_t(Length);
}

QByteArray HmacSha256::compute(const QByteArray &message)
{
    QByteArray mac(Length, '\0');
    if (!compute(reinterpret_cast<const unsigned char *>(message.constData()), std::size_t(message.size()),
                 reinterpret_cast<unsigned char *>(mac.data())))
        return QByteArray();
    return mac;
}
