/*
 * Works out the server's side of an SRP login and the cryptography around it. verifier() turns
 * name, password and salt into v, answer() takes the client's A and v to B and the session key K,
 * and the two proof functions hash those values so that each side can show it holds the same K.
 * Salt, A, B, K and M1 are hashed without leading zero bytes, so both sides must shorten them
 * alike. Nothing is kept between calls; the caller carries the values from one step to the next.
 */
#include "FakeSrpServer.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace {
const char *const PrimeHex = "EEAF0AB9ADB38DD69C33F80AFA8FC5E86072618775FF3C0B9EA2314C9C256576D674DF7496EA81D3"
                             "383B4813D692C6E0E0D5D8E250B98BE48E495C1D6089DAD15DC7D7B46154D6B6CE8EF4AD69B15D49"
                             "82559B297BCF1885C529F566660E57EC68EDBC3C05726CC02FD4CBF4976EAA9AFD5138FE8376435B"
                             "9FC61D2FC0EB06E3";

struct BnFree
{
    // Wipes the number before freeing it, as private exponents and shared secrets pass through
    // here.
    void operator()(BIGNUM *n) const { BN_clear_free(n); }
    void operator()(BN_CTX *c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using BnContext = std::unique_ptr<BN_CTX, BnFree>;

Bn number(const QByteArray &bytes)
{
    return Bn(BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), nullptr));
}

Bn word(unsigned long value)
{
    Bn n(BN_new());
    BN_set_word(n.get(), value);
    return n;
}

Bn prime()
{
    BIGNUM *n = nullptr;
    BN_hex2bn(&n, PrimeHex);
    return Bn(n);
}

// Gives the shortest big-endian form, without leading zeros; the number zero becomes an empty
// array.
QByteArray bytes(const BIGNUM *n)
{
    QByteArray out(BN_num_bytes(n), '\0');
    BN_bn2bin(n, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

QByteArray sha256(const QByteArray &data)
{
    QByteArray out(32, '\0');
    unsigned int length = 0;
    EVP_Digest(data.constData(), std::size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), &length,
               EVP_sha256(), nullptr);
    return out;
}
} // namespace

namespace FakeSrpServer {
// Drops zero bytes at the front only: 00 00 2A 00 becomes 2A 00, and an all-zero value becomes
// empty.
QByteArray trimmed(const QByteArray &value)
{
    int first = 0;
    while (first < value.size() && value[first] == '\0')
        ++first;
    return value.mid(first);
}

// Computes v = g^x mod N with x = H(salt | H(name:password)). The name is lower-cased, so its case
// does not matter, while the password's does.
QByteArray verifier(const QString &userName, const QString &password, const QByteArray &salt)
{
    const QByteArray inner = sha256((userName.toLower() + QLatin1Char(':') + password).toUtf8());
    const Bn x = number(sha256(trimmed(salt) + inner));
    const Bn N = prime();
    const Bn g = word(2);
    Bn v(BN_new());
    BnContext context(BN_CTX_new());
    BN_mod_exp(v.get(), g.get(), x.get(), N.get(), context.get());
    return bytes(v.get());
}

bool answer(const QByteArray &A, const QByteArray &verifierBytes, Demand demand, Exchange &exchange)
{
    BnContext context(BN_CTX_new());
    const Bn N = prime();
    const Bn g = word(2);
    const Bn k = word(3);
    const Bn a = number(A);
    const Bn v = number(verifierBytes);
    // An A that is a multiple of N, zero and empty input included, would make S zero whatever the
    // verifier is. It is refused before exchange is touched.
    Bn rest(BN_new());
    BN_mod(rest.get(), a.get(), N.get(), context.get());
    if (BN_is_zero(rest.get()))
        return false;
    // Each round draws a fresh b until the result has the shape demanded. Without a demand the
    // first round returns.
    for (;;) {
        Bn b(BN_new());
        BN_rand(b.get(), 256, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
        Bn kv(BN_new()), gb(BN_new()), B(BN_new());
        BN_mod_mul(kv.get(), k.get(), v.get(), N.get(), context.get());
        BN_mod_exp(gb.get(), g.get(), b.get(), N.get(), context.get());
        // B = 3v + g^b mod N; the client has to take 3v off again, which needs the password.
        BN_mod_add(B.get(), kv.get(), gb.get(), N.get(), context.get());
        const QByteArray bBytes = bytes(B.get());
        // N is 128 bytes long, so a shorter B has a zero top byte, which happens about once in 240
        // rounds.
        if (demand == Demand::ShortB && bBytes.size() >= 128)
            continue;
        const Bn u = number(sha256(trimmed(A) + bBytes));
        Bn vu(BN_new()), base(BN_new()), S(BN_new());
        BN_mod_exp(vu.get(), v.get(), u.get(), N.get(), context.get());
        BN_mod_mul(base.get(), a.get(), vu.get(), N.get(), context.get());
        // S = (A * v^u)^b mod N, the same number the client reaches from its own secret exponent
        // and x.
        BN_mod_exp(S.get(), base.get(), b.get(), N.get(), context.get());
        const QByteArray K = trimmed(sha256(bytes(S.get())));
        // The hash has 32 bytes, so K is shorter only when trimming removed something, about once
        // in 256 rounds.
        if (demand == Demand::ShortKey && K.size() == 32)
            continue;
        exchange.b = bytes(b.get());
        exchange.B = bBytes;
        exchange.K = K;
        return true;
    }
}

// Hashes (H(N) xor H(g)) | H(name) | salt | A | B | K. The name is lower-cased as in verifier(),
// and the proof itself is trimmed, so it can be shorter than 32 bytes and must be compared in that
// form.
QByteArray clientProof(const QString &userName, const QByteArray &salt, const QByteArray &A, const QByteArray &B,
                       const QByteArray &K)
{
    const QByteArray hashN = sha256(bytes(prime().get()));
    // The single byte is g and must stay equal to the 2 used in verifier() and answer().
    const QByteArray hashG = sha256(QByteArray(1, '\x02'));
    QByteArray z(32, '\0');
    for (int i = 0; i < 32; ++i)
        z[i] = char(hashN[i] ^ hashG[i]);
    return trimmed(
        sha256(z + sha256(userName.toLower().toUtf8()) + trimmed(salt) + trimmed(A) + trimmed(B) + trimmed(K)));
}

// Covers the client's proof M1 as well, so it answers that one login.
QByteArray serverProof(const QByteArray &A, const QByteArray &M1, const QByteArray &K)
{
    return trimmed(sha256(trimmed(A) + trimmed(M1) + trimmed(K)));
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &message)
{
    QByteArray out(32, '\0');
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char *>(message.constData()),
         std::size_t(message.size()), reinterpret_cast<unsigned char *>(out.data()), &length);
    return out;
}

QByteArray pbkdf2(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray secret = password.toUtf8();
    // The salt is trimmed here too, so a salt with leading zeros derives the same key as its
    // shortened form.
    const QByteArray saltBytes = trimmed(salt);
    QByteArray out(32, '\0');
    PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                      reinterpret_cast<const unsigned char *>(saltBytes.constData()), int(saltBytes.size()), iterations,
                      EVP_sha256(), 32, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

// AES-256-CBC with OpenSSL's default padding. An empty result stands for a wrong IV length, empty
// input or failed padding, but also for a text that was empty itself.
QByteArray decrypt(const QByteArray &K, const QByteArray &iv, const QByteArray &cipherText)
{
    QByteArray key = K.left(32);
    // A trimmed K is filled up with zeros at its end, not at the front where they were lost: 31
    // bytes get one zero after them.
    key.append(QByteArray(32 - key.size(), '\0'));
    if (iv.size() != 16 || cipherText.isEmpty())
        return QByteArray();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // OpenSSL asks for up to one block of room beyond the input; the real length is known only
    // after the final step has removed the padding.
    QByteArray plain(cipherText.size() + 16, '\0');
    int written = 0, last = 0;
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) != 1 ||
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char *>(plain.data()), &written,
                          reinterpret_cast<const unsigned char *>(cipherText.constData()),
                          int(cipherText.size())) != 1 ||
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char *>(plain.data()) + written, &last) != 1)
        return QByteArray();
    plain.truncate(written + last);
    return plain;
}
} // namespace FakeSrpServer
