/*
 * Creates a P-256 key pair, keeps its private half as PEM in the credential store and checks that
 * the stored copy works. requestCreate drives the helpers in turn: generate, write, read back,
 * sign, verify. Helpers report failure by a null pointer, an empty array or false, which
 * requestCreate turns into a status, while store failures go through statusOf.
 */
#include "KeyCredentialManager.h"

#include <QDebug>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <memory>

#include "IAppConfig.h"
#include "platform/ICredentialManager.h"

namespace KeyCredentialManager {

const char *const EnabledSettingKey = "login/keyCredentialsEnabled";

namespace {
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Null when generation fails; the smart pointer then has nothing to free.
KeyPtr generateKey()
{
    return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
}

QByteArray privateKeyPem(EVP_PKEY *key)
{
    BioPtr bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return QByteArray();
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The memory behind data belongs to the BIO and goes with it on return, so the bytes are
    // copied out here.
    return QByteArray(data, int(size));
}

KeyPtr readPrivateKey(const QByteArray &pem)
{
    // The BIO reads straight from the array without copying it, so pem has to outlive it, as it
    // does within this function.
    BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()), &BIO_free);
    return KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
}

QByteArray sign(EVP_PKEY *key, const QByteArray &challenge)
{
    MdCtxPtr ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    size_t length = 0;
    // The first EVP_DigestSign call has no output buffer and only reports the largest possible
    // length; the second one signs.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char *>(challenge.constData()),
                       size_t(challenge.size())) != 1)
        return QByteArray();
    QByteArray signature(int(length), Qt::Uninitialized);
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(challenge.constData()), size_t(challenge.size())) != 1)
        return QByteArray();
    // An ECDSA signature in DER form varies in length. For P-256 the bound is 72 bytes and a
    // signature often takes 70 or 71, so the unused tail is cut off.
    signature.resize(int(length));
    return signature;
}

bool verify(EVP_PKEY *key, const QByteArray &challenge, const QByteArray &signature)
{
    MdCtxPtr ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // EVP_DigestVerify gives 1 for a match, 0 for a mismatch and possibly a negative value for an
    // error, so only the comparison with 1 accepts a signature.
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(challenge.constData()),
                            size_t(challenge.size())) == 1;
}

bool storeIsLocked(const ICredentialManager::Outcome &outcome)
{
    // Besides the missing session, the store's message decides: any text containing "lock" in
    // either case counts, such as "Collection is locked" or "Cannot unlock".
    return outcome.failure == ICredentialManager::Failure::NoSession ||
           outcome.systemText.contains(QLatin1String("lock"), Qt::CaseInsensitive);
}

// Meant for failed outcomes only, since it logs a warning and has no result for success.
KeyCredentialStatus statusOf(const ICredentialManager::Outcome &outcome)
{
    qWarning("KeyCredentialManager: credential store failed: %d %s", outcome.systemCode,
             qUtf8Printable(outcome.systemText));
    return storeIsLocked(outcome) ? KeyCredentialStatus::SecurityDeviceLocked : KeyCredentialStatus::UnknownError;
}
} // namespace

bool isSupported(IAppConfig &settings)
{
    return settings.value(QString::fromLatin1(EnabledSettingKey), true).toBool();
}

QString targetName(const QString &name)
{
    // The name "test" becomes "keycredential/test". Writing and reading both go through here, so
    // they address the same entry.
    return QStringLiteral("keycredential/") + name;
}

KeyCredentialStatus requestCreate(ICredentialManager &store, const QString &name)
{
    KeyPtr key = generateKey();
    const QByteArray pem = key ? privateKeyPem(key.get()) : QByteArray();
    if (pem.isEmpty())
        return KeyCredentialStatus::UnknownError;
    ICredentialManager::Credential credential;
    credential.blob = pem;
    const ICredentialManager::Outcome written = store.write(targetName(name), credential);
    if (!written.ok())
        return statusOf(written);

    // Prove the stored key: what comes back from the store signs a fresh challenge that the
    // generated key's public half verifies.
    ICredentialManager::Credential stored;
    const ICredentialManager::Outcome read = store.read(targetName(name), stored);
    if (!read.ok())
        return statusOf(read);
    // Null when the store returned something that is not a readable PEM key.
    KeyPtr storedKey = readPrivateKey(stored.blob);
    QByteArray challenge(32, Qt::Uninitialized);
    if (!storedKey || RAND_bytes(reinterpret_cast<unsigned char *>(challenge.data()), challenge.size()) != 1)
        return KeyCredentialStatus::UnknownError;
    const QByteArray signature = sign(storedKey.get(), challenge);
    // Verification uses the generated key, not storedKey: a different key returned by the store
    // would verify its own signature and pass unnoticed.
    if (signature.isEmpty() || !verify(key.get(), challenge, signature))
        return KeyCredentialStatus::UnknownError;
    return KeyCredentialStatus::Success;
}

} // namespace KeyCredentialManager
