#pragma once

#include "EncryptionMode.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

typedef struct evp_cipher_st EVP_CIPHER;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace halvorn::daemon {

using Bytes = std::vector<unsigned char>;

// Encrypts and decrypts one file's content (or one name) at any byte offset. Sequential calls
// continue the running keystream without a new cipher set-up.
class AESEncryptor
{
public:
    enum class Direction { Encrypt, Decrypt };

    // The key is the factory's and must outlive the encryptor.
    AESEncryptor(const EVP_CIPHER *cipher, const Bytes &key, Bytes iv);
    virtual ~AESEncryptor();
    AESEncryptor(const AESEncryptor &) = delete;
    AESEncryptor &operator=(const AESEncryptor &) = delete;

    // Sets up the cipher's IV for a start at offset.
    virtual bool init(std::uint64_t offset);
    // Positions the cipher inside the first block of offset.
    virtual bool prepare(std::uint64_t offset, Direction direction);

    // True when all length bytes went from input to output (output holds length bytes).
    bool encrypt(unsigned char *output, const unsigned char *input, std::size_t length, std::uint64_t offset);
    bool decrypt(unsigned char *output, const unsigned char *input, std::size_t length, std::uint64_t offset);

    const Bytes &iv() const { return m_iv; }

protected:
    bool update(unsigned char *output, const unsigned char *input, std::size_t length, Direction direction);

    const EVP_CIPHER *m_cipher;
    EVP_CIPHER_CTX *m_context;
    const Bytes &m_key;
    Bytes m_iv;        // as stored
    Bytes m_cipherIv;  // as the cipher starts from, set by init

private:
    struct Continuation
    {
        std::uint64_t offset;
        Direction direction;
    };

    bool doWork(unsigned char *output, const unsigned char *input, std::size_t length, std::uint64_t offset,
                Direction direction);
    bool restart(unsigned char *output, const unsigned char *input, std::size_t length, std::uint64_t offset,
                 Direction direction);

    std::optional<Continuation> m_continuation;
};

// AES-128-CTR or AES-256-CTR; the counter block is the 8-byte IV followed by the block number.
class CTREncryptor : public AESEncryptor
{
public:
    CTREncryptor(const Bytes &key, Bytes iv, EncryptionMode mode);
    bool init(std::uint64_t offset) override;
    bool prepare(std::uint64_t offset, Direction direction) override;

private:
    EncryptionMode m_mode;
};

// AES-256-GCM without tag, for names: only offsets on a block boundary.
class GCMEncryptor : public AESEncryptor
{
public:
    GCMEncryptor(const Bytes &key, Bytes iv);
    bool init(std::uint64_t offset) override;
};

// Stands in when a file's IV could not be read or written: every operation fails.
// Stands for a file that has no usable IV; every use fails with the reason it has none (an errno value), so that a
// new file whose IV found no room on a full disk fails its writes as the disk does.
class NullEncryptor : public AESEncryptor
{
public:
    NullEncryptor(const Bytes &key, Bytes iv, int reason);
    bool init(std::uint64_t offset) override;

private:
    int m_reason;
};

// The AES-256-GCM keystream of one key over one name at a time, as GCMEncryptor gives it from offset
// 0. The key is set up once; each name brings only its IV, so a listing that decodes thousands of
// names pays for one key schedule.
class NameCipher
{
public:
    // Throws std::runtime_error for a key that is not 32 bytes or a cipher that cannot be set up.
    explicit NameCipher(const Bytes &key);
    ~NameCipher();
    NameCipher(const NameCipher &) = delete;
    NameCipher &operator=(const NameCipher &) = delete;

    // Runs the keystream of iv (12 bytes) over length bytes of input: encrypts a clear name and
    // decrypts a stored one. False when the cipher fails.
    bool apply(const Bytes &iv, const unsigned char *input, std::size_t length, unsigned char *output);
    // The same with the 12 iv bytes at iv.
    bool apply(const unsigned char *iv, const unsigned char *input, std::size_t length, unsigned char *output);

private:
    EVP_CIPHER_CTX *m_context;
};

// SHA-256 of names, with one digest context and the digest fetched once: the one-shot call looks the
// digest up again each time, which costs more than hashing a name.
class NameDigest
{
public:
    NameDigest();
    ~NameDigest();
    NameDigest(const NameDigest &) = delete;
    NameDigest &operator=(const NameDigest &) = delete;

    // Writes the 32-byte digest of length bytes; false when the digest fails.
    bool compute(const unsigned char *input, std::size_t length, unsigned char *digest);

private:
    EVP_MD_CTX *m_context;
};

} // namespace halvorn::daemon
