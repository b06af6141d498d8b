#include "Pbkdf2.h"

#include "HmacSha256.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <new>
#include <vector>

bool pbkdf2HmacSha256(const QByteArray &password, const unsigned char *salt, std::size_t saltLength,
                      std::uint32_t iterations, unsigned char *out)
{
    // Without an iteration the key would be 32 zero bytes whatever the password: no key at all.
    if (iterations == 0)
        return false;
    std::vector<unsigned char> message;
    try {
        message.resize(saltLength + 4);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (saltLength > 0)
        std::copy(salt, salt + saltLength, message.begin());
    // Block index 1, big-endian: the key is a single block.
    message[saltLength + 3] = 1;

    unsigned char block[Pbkdf2KeyLength] = {};
    unsigned char previous[Pbkdf2KeyLength] = {};
    unsigned char current[Pbkdf2KeyLength] = {};
    HmacSha256 hmac(password);
    bool ok = hmac.isReady() && hmac.compute(message.data(), message.size(), current);
    for (std::uint64_t j = 1; ok && j <= iterations; ++j) {
        if (j > 1) {
            std::copy(current, current + Pbkdf2KeyLength, previous);
            ok = hmac.compute(previous, Pbkdf2KeyLength, current);
        }
        for (int i = 0; i < Pbkdf2KeyLength; ++i)
            block[i] ^= current[i];
    }
    // A failed HMAC would give a wrong key silently; report it instead.
    if (ok)
        std::copy(block, block + Pbkdf2KeyLength, out);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(previous, sizeof previous);
    OPENSSL_cleanse(current, sizeof current);
    OPENSSL_cleanse(message.data(), message.size());
    return ok;
}

bool pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, std::uint32_t iterations, QByteArray &out)
{
    if (out.size() < Pbkdf2KeyLength)
        return false;
    return pbkdf2HmacSha256(password, reinterpret_cast<const unsigned char *>(salt.constData()),
                            std::size_t(salt.size()), iterations, reinterpret_cast<unsigned char *>(out.data()));
}
