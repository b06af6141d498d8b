/*
 * Encrypts and decrypts byte ranges at a given offset with OpenSSL, and encrypts and hashes short
 * inputs on reusable contexts. encrypt() and decrypt() meet in doWork(), which carries on the
 * running cipher when a call starts where the last one ended, and otherwise goes through
 * restart(). There the subclasses step in: init() checks the offset or derives the IV from it, and
 * prepare() moves the cipher to a position inside a block. Each object changes its own OpenSSL
 * context on every call, so calls on one object must not overlap.
 */
#include "AESEncryptor.h"

#include "Log.h"
#include "platform/WindowsSysCall.h"

#include <openssl/evp.h>

#include <climits>
#include <stdexcept>

namespace halvorn::daemon {
namespace {
constexpr std::size_t blockSize = 16;

// Fetched from the provider once: a cipher given by its built-in constant is looked up again at every
// initialisation, which costs more than encrypting a few kilobytes. The built-in one stays the
// fallback where no provider answers.
const EVP_CIPHER *fetchedCipher(const char *name, const EVP_CIPHER *builtIn)
{
    const EVP_CIPHER *fetched = EVP_CIPHER_fetch(nullptr, name, nullptr);
    return fetched ? fetched : builtIn;
}

// The static is initialised once, even when several threads arrive together, and the fetched
// cipher is kept until the process ends. The functions below follow the same pattern.
const EVP_CIPHER *aes128Ctr()
{
    static const EVP_CIPHER *const cipher = fetchedCipher("AES-128-CTR", EVP_aes_128_ctr());
    return cipher;
}

const EVP_CIPHER *aes256Ctr()
{
    static const EVP_CIPHER *const cipher = fetchedCipher("AES-256-CTR", EVP_aes_256_ctr());
    return cipher;
}

const EVP_CIPHER *aes256Gcm()
{
    static const EVP_CIPHER *const cipher = fetchedCipher("AES-256-GCM", EVP_aes_256_gcm());
    return cipher;
}

const EVP_MD *sha256()
{
    static const EVP_MD *const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched ? fetched : EVP_sha256();
}

const char *updateName(AESEncryptor::Direction direction)
{
    return direction == AESEncryptor::Direction::Encrypt ? "EVP_EncryptUpdate" : "EVP_DecryptUpdate";
}
} // namespace

// m_cipherIv is what the cipher is started with. It begins as a copy of m_iv and stays so unless a
// subclass's init() rebuilds it.
AESEncryptor::AESEncryptor(const EVP_CIPHER *cipher, const Bytes &key, Bytes iv)
    : m_cipher(cipher), m_context(EVP_CIPHER_CTX_new()), m_key(key), m_iv(std::move(iv)), m_cipherIv(m_iv)
{
    if (!m_context)
        throw std::runtime_error("EVP_CIPHER_CTX_new failed");
}

AESEncryptor::~AESEncryptor()
{
    EVP_CIPHER_CTX_free(m_context);
}

bool AESEncryptor::init(std::uint64_t)
{
    return true;
}

bool AESEncryptor::prepare(std::uint64_t, Direction)
{
    return true;
}

bool AESEncryptor::encrypt(unsigned char *output, const unsigned char *input, std::size_t length, std::uint64_t offset)
{
    return doWork(output, input, length, offset, Direction::Encrypt);
}

bool AESEncryptor::decrypt(unsigned char *output, const unsigned char *input, std::size_t length, std::uint64_t offset)
{
    return doWork(output, input, length, offset, Direction::Decrypt);
}

// OpenSSL takes lengths as int, so longer input is refused instead of being cut. These modes give
// one byte out for each byte in, so any other count is a failure.
bool AESEncryptor::update(unsigned char *output, const unsigned char *input, std::size_t length, Direction direction)
{
    if (length > INT_MAX)
        return false;
    int produced = 0;
    const int result = direction == Direction::Encrypt
                           ? EVP_EncryptUpdate(m_context, output, &produced, input, static_cast<int>(length))
                           : EVP_DecryptUpdate(m_context, output, &produced, input, static_cast<int>(length));
    return result == 1 && static_cast<std::size_t>(produced) == length;
}

// After encrypting 4096 bytes at offset 0, the continuation stands at 4096. Encrypting at 4096
// then needs only update(), while decrypting there, or encrypting at 0 again, sets the cipher up
// anew.
bool AESEncryptor::doWork(unsigned char *output, const unsigned char *input, std::size_t length, std::uint64_t offset,
                          Direction direction)
{
    if (m_continuation && m_continuation->direction == direction && m_continuation->offset == offset) {
        if (!update(output, input, length, direction)) {
            LOG_WARNING("{} failed", updateName(direction));
            // After a failure the cipher's position is unknown, so the next call has to restart.
            m_continuation.reset();
            return false;
        }
        m_continuation->offset = offset + length;
        return true;
    }
    // restart() reuses the same context, so the old position is void from here on, even if the
    // restart fails.
    m_continuation.reset();
    if (!restart(output, input, length, offset, direction))
        return false;
    m_continuation = Continuation{offset + length, direction};
    return true;
}

// The order is fixed: init() settles m_cipherIv before the cipher reads it, and prepare() needs
// the cipher already started and must run before the first real byte.
bool AESEncryptor::restart(unsigned char *output, const unsigned char *input, std::size_t length, std::uint64_t offset,
                           Direction direction)
{
    const bool encrypting = direction == Direction::Encrypt;
    if (!init(offset)) {
        LOG_WARNING("AESEncryptor::init() failed");
        return false;
    }
    const int started = encrypting ? EVP_EncryptInit(m_context, m_cipher, m_key.data(), m_cipherIv.data())
                                   : EVP_DecryptInit(m_context, m_cipher, m_key.data(), m_cipherIv.data());
    if (started != 1) {
        LOG_WARNING(encrypting ? "EVP_EncryptInit failed" : "EVP_DecryptInit failed");
        return false;
    }
    if (!prepare(offset, direction)) {
        LOG_WARNING("AESEncryptor::prepare() failed");
        return false;
    }
    if (!update(output, input, length, direction)) {
        LOG_WARNING("{} failed", updateName(direction));
        return false;
    }
    // Counter mode has nothing left to give; the final step only closes the operation.
    unsigned char rest[blockSize];
    int restLength = 0;
    const int finished = encrypting ? EVP_EncryptFinal(m_context, rest, &restLength)
                                    : EVP_DecryptFinal(m_context, rest, &restLength);
    // The output has been written by this point, so a caller must not use it when the result is
    // false.
    if (finished != 1 || restLength != 0) {
        LOG_WARNING(encrypting ? "EVP_EncryptFinal failed" : "EVP_DecryptFinal failed");
        return false;
    }
    return true;
}

CTREncryptor::CTREncryptor(const Bytes &key, Bytes iv, EncryptionMode mode)
    : AESEncryptor(mode == EncryptionMode::AesCtr128 ? aes128Ctr() : aes256Ctr(), key, std::move(iv)),
      m_mode(mode)
{
    // The lengths are checked here because OpenSSL gets bare pointers and would read past a short
    // key or IV. Throwing still frees the context, since the base class is complete and its
    // destructor runs.
    if (m_key.size() != keyLength(m_mode))
        throw std::runtime_error("CTREncryptor: invalid key length");
    if (m_iv.size() != ivLength(m_mode))
        throw std::runtime_error("CTREncryptor: invalid iv length");
}

bool CTREncryptor::init(std::uint64_t offset)
{
    // Starts from the plain IV each time, otherwise every restart would append another eight
    // bytes.
    m_cipherIv = m_iv;
    // The block number follows the IV with its highest byte first, as the cipher counts. Offset
    // 4100 lies in block 256, so the eight bytes end in 01 00.
    const std::uint64_t block = offset / blockSize;
    for (int shift = 56; shift >= 0; shift -= 8)
        m_cipherIv.push_back(static_cast<unsigned char>(block >> shift));
    return true;
}

bool CTREncryptor::prepare(std::uint64_t offset, Direction direction)
{
    // Offset 4100 is 4 bytes into its block, so 4 bytes of keystream are dropped. The rest is at
    // most 15, which is why one-block buffers are enough.
    const std::size_t skip = offset % blockSize;
    if (skip == 0)
        return true;
    // Running the cipher over the bytes before the offset uses up their keystream and leaves the
    // cipher's position inside the block at the offset.
    unsigned char scratch[blockSize] = {};
    unsigned char discarded[blockSize];
    if (!update(discarded, scratch, skip, direction)) {
        LOG_WARNING("{} failed", updateName(direction));
        return false;
    }
    return true;
}

GCMEncryptor::GCMEncryptor(const Bytes &key, Bytes iv) : AESEncryptor(aes256Gcm(), key, std::move(iv))
{
    if (m_key.size() != keyLength(EncryptionMode::AesGcm256))
        throw std::runtime_error("GCMEncryptor: invalid key length");
    if (m_iv.size() != ivLength(EncryptionMode::AesGcm256))
        throw std::runtime_error("GCMEncryptor: invalid iv length");
}

// Refuses offsets inside a block before the cipher is touched: 32 passes, 40 leaves a remainder of
// 8 and makes restart() fail. Calls that continue the previous one do not come through here.
bool GCMEncryptor::init(std::uint64_t offset)
{
    return offset % blockSize == 0;
}

// Can be built without a usable cipher, because init() throws before restart() reaches the null
// pointer. No continuation is ever recorded, so each encrypt() or decrypt() call ends in that
// exception, which carries the stored reason.
NullEncryptor::NullEncryptor(const Bytes &key, Bytes iv, int reason)
    : AESEncryptor(nullptr, key, std::move(iv)), m_reason(reason)
{
}

bool NullEncryptor::init(std::uint64_t)
{
    throw WindowsSysCall("Unable to encrypt data - encryptor not set up", m_reason);
}

// Sets up the key once, without an IV, so that each apply() only has to supply a new IV.
NameCipher::NameCipher(const Bytes &key) : m_context(EVP_CIPHER_CTX_new())
{
    if (!m_context)
        throw std::runtime_error("EVP_CIPHER_CTX_new failed");
    if (key.size() != keyLength(EncryptionMode::AesGcm256) ||
        EVP_EncryptInit_ex(m_context, aes256Gcm(), nullptr, key.data(), nullptr) != 1) {
        // A constructor that throws does not get its destructor run, so the context is freed by
        // hand.
        EVP_CIPHER_CTX_free(m_context);
        throw std::runtime_error("NameCipher: the name key cannot be set up");
    }
}

NameCipher::~NameCipher()
{
    EVP_CIPHER_CTX_free(m_context);
}

// Checks the IV's length, which the pointer overload cannot do.
bool NameCipher::apply(const Bytes &iv, const unsigned char *input, std::size_t length, unsigned char *output)
{
    return iv.size() == ivLength(EncryptionMode::AesGcm256) && apply(iv.data(), input, length, output);
}

// iv must point to a full IV for AES-256-GCM and output must have room for length bytes. The data
// is combined with a keystream by XOR, so applying the same key and IV to the result gives the
// input back.
bool NameCipher::apply(const unsigned char *iv, const unsigned char *input, std::size_t length, unsigned char *output)
{
    if (length > std::size_t(INT_MAX))
        return false;
    // A new IV starts a new operation on the key already set up.
    if (EVP_EncryptInit_ex(m_context, nullptr, nullptr, nullptr, iv) != 1)
        return false;
    int produced = 0;
    // Empty input succeeds without writing to output.
    return length == 0 || (EVP_EncryptUpdate(m_context, output, &produced, input, static_cast<int>(length)) == 1 &&
                           static_cast<std::size_t>(produced) == length);
}

NameDigest::NameDigest() : m_context(EVP_MD_CTX_new())
{
    if (!m_context)
        throw std::runtime_error("EVP_MD_CTX_new failed");
}

NameDigest::~NameDigest()
{
    EVP_MD_CTX_free(m_context);
}

// digest must have room for 32 bytes. Initialising the context again discards whatever an earlier
// call left in it, so one object can serve many inputs in turn.
bool NameDigest::compute(const unsigned char *input, std::size_t length, unsigned char *digest)
{
    unsigned int written = 0;
    return EVP_DigestInit_ex(m_context, sha256(), nullptr) == 1 && EVP_DigestUpdate(m_context, input, length) == 1 &&
           EVP_DigestFinal_ex(m_context, digest, &written) == 1 && written == 32;
}

} // namespace halvorn::daemon
