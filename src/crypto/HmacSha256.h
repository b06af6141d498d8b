#pragma once

#include <QByteArray>

#include <openssl/evp.h>

#include <cstddef>
#include <memory>

// HMAC-SHA-256 keyed once and re-initialised per message: PBKDF2 runs up to 150000 rounds
// under the same key, and fetching the algorithm per round would dominate.
class HmacSha256
{
public:
    static constexpr int Length = 32;

    explicit HmacSha256(const QByteArray &key);

    bool isReady() const { return m_ready; }
    // Writes the 32-byte MAC of one message to out.
    bool compute(const unsigned char *data, std::size_t length, unsigned char *out);
    QByteArray compute(const QByteArray &message);

private:
    struct Deleter {
        void operator()(EVP_MAC *mac) const { EVP_MAC_free(mac); }
        void operator()(EVP_MAC_CTX *context) const { EVP_MAC_CTX_free(context); }
    };

    std::unique_ptr<EVP_MAC, Deleter> m_mac;
    std::unique_ptr<EVP_MAC_CTX, Deleter> m_context;
    bool m_ready = false;
    bool m_freshlyKeyed = false;
};
