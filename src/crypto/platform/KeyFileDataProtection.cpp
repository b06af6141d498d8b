/*
 * Encrypts and decrypts byte strings with AES-256-GCM under a key that is read from the key file
 * anew for each call. protect() lays out version, IV, cipher text and tag in one array, and
 * unprotect() takes the same layout apart by fixed offsets, so both must change together. Failures
 * come back as false, and the caller's output array is assigned only after every step has
 * succeeded.
 */
#include "KeyFileDataProtection.h"

#include "CryptographyFailure.h"
#include "RandomBytes.h"
#include "SecretFile.h"

#include <QtDebug>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace {
constexpr char FormatVersion = 1;
constexpr int KeyLength = 32;
constexpr int IvLength = 12;
constexpr int TagLength = 16;

struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

const unsigned char *bytes(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}
unsigned char *bytes(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}
} // namespace

KeyFileDataProtection::KeyFileDataProtection(const QString &keyFilePath) : m_keyFilePath(keyFilePath) {}

QString KeyFileDataProtection::defaultKeyFilePath()
{
    return SecretFile::userDataLocation() + QStringLiteral("/credential-protection.key");
}

// Both a wrong-sized file and a CryptographyFailure end in an empty array, which the callers test
// before using the key. A file of the wrong length is left as it is, since a new key could not
// decrypt what the old one protected.
QByteArray KeyFileDataProtection::key()
{
    try {
        const QByteArray content = SecretFile::readOrCreate(m_keyFilePath, [] { return randomBytes(KeyLength); });
        if (content.size() == KeyLength)
            return content;
        qWarning() << "KeyFileDataProtection::key: the key file has a wrong length:" << m_keyFilePath;
    } catch (const CryptographyFailure &failure) {
        qWarning() << "KeyFileDataProtection::key:" << failure.what();
    }
    return QByteArray();
}

bool KeyFileDataProtection::protect(const QByteArray &plain, const QByteArray &entropy, QByteArray &protectedBytes)
{
    const QByteArray userKey = key();
    if (userKey.isEmpty())
        return false;
    QByteArray iv;
    try {
        // GCM must not use an IV twice under the same key, so each call draws a fresh one and
        // stores it with the result.
        iv = randomBytes(IvLength);
    } catch (const CryptographyFailure &failure) {
        qWarning() << "KeyFileDataProtection::protect:" << failure.what();
        return false;
    }
    CipherContext context(EVP_CIPHER_CTX_new());
    // GCM cipher text is as long as the plain text: 100 plain bytes give 1 + 12 + 100 + 16 = 129
    // bytes.
    QByteArray result(1 + IvLength + plain.size() + TagLength, '\0');
    result[0] = FormatVersion;
    std::copy(iv.cbegin(), iv.cend(), result.begin() + 1);
    unsigned char *cipherText = bytes(result) + 1 + IvLength;
    int length = 0;
    int finalLength = 0;
    // The update with a null output pointer feeds the entropy in as authenticated data and has to
    // come before the plain text. The tag exists only after the final step, and is then written
    // right behind the cipher text.
    const bool ok = context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(userKey), bytes(iv)) == 1
                    && EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(entropy), int(entropy.size())) == 1
                    && EVP_EncryptUpdate(context.get(), cipherText, &length, bytes(plain), int(plain.size())) == 1
                    && EVP_EncryptFinal_ex(context.get(), cipherText + length, &finalLength) == 1
                    && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, TagLength,
                                           cipherText + length + finalLength)
                           == 1;
    if (!ok)
        return false;
    protectedBytes = result;
    return true;
}

bool KeyFileDataProtection::unprotect(const QByteArray &protectedBytes, const QByteArray &entropy, QByteArray &plain)
{
    // The shortest valid input is 29 bytes, which stands for an empty plain text; this check also
    // keeps the length computed below from going negative.
    if (protectedBytes.size() < 1 + IvLength + TagLength || protectedBytes[0] != FormatVersion)
        return false;
    const QByteArray userKey = key();
    if (userKey.isEmpty())
        return false;
    const int cipherLength = int(protectedBytes.size()) - 1 - IvLength - TagLength;
    const unsigned char *iv = bytes(protectedBytes) + 1;
    const unsigned char *cipherText = iv + IvLength;
    QByteArray tag = protectedBytes.right(TagLength);
    QByteArray result(cipherLength, '\0');
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    // The expected tag has to be set before the final step, because that is where it is compared.
    const bool ok = context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(userKey), iv) == 1
                    && EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(entropy), int(entropy.size())) == 1
                    && EVP_DecryptUpdate(context.get(), bytes(result), &length, cipherText, cipherLength) == 1
                    && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, TagLength, bytes(tag)) == 1
                    && EVP_DecryptFinal_ex(context.get(), bytes(result) + length, &finalLength) == 1;
    // Decryption writes plain text into the buffer before the tag is checked, so after a failure
    // the unverified bytes are wiped and not handed out.
    if (!ok) {
        OPENSSL_cleanse(result.data(), size_t(result.size()));
        return false;
    }
    plain = result;
    return true;
}
