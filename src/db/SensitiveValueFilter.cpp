/*
 * Encrypts single text values, such as paths, with a per-user key and turns them back into text,
 * and manages those keys. Protecting derives the IV from the value itself, encrypts, and returns
 * base64url text; releasing decodes both texts, checks the sizes and decrypts. The key is the
 * pending one while it exists, otherwise the table entry of the current user. A login therefore
 * needs loadKey, or generateKey followed by syncKey, before values can be protected under that
 * user's key. ValueReleaser does the decryption with one fixed key for long runs of values.
 */
#include "SensitiveValueFilter.h"

#include "Base64Url.h"
#include "CipherCalculator.h"
#include "CredentialDatabaseKeyStore.h"
#include "CryptographyFailure.h"
#include "EncryptionKeySizes.h"
#include "KeychainException.h"
#include "RandomBytes.h"

#include <QCryptographicHash>
#include <QMap>

namespace {

// Process-wide key state; the main thread is the only user.
QMap<int, QByteArray> keyTable;
// While this is not empty, getKey prefers it to every key in the table.
QByteArray pendingKey;
int currentUserId = 0;

// Looked up on use: the size tables are filled during static initialisation of another file.
int keyLength()
{
    return EncryptionSizes::keySize(EncryptionKind::AesGcm256);
}

int ivLength()
{
    return EncryptionSizes::ivSize(EncryptionKind::AesGcm256);
}

// Only the alphabet differs from plain base64; the padding stays, so five bytes become eight
// characters ending in one "=". Stored texts are matched in this form, so other options would no
// longer match existing rows.
constexpr QByteArray::Base64Options base64Url = QByteArray::Base64UrlEncoding;

// AES-256-GCM without tag over one value. The context is kept per thread and re-keyed for each
// value: setting a context up costs more than protecting a path, and stores run through
// tens of thousands of paths at a time.
// Fetched once: a cipher taken from EVP_aes_256_gcm() is looked up in the providers on every init.
EVP_CIPHER *gcmCipher()
{
    // Initialised once even when several threads arrive together, and kept for the life of the
    // process. A failed fetch leaves null here and is not tried again.
    static EVP_CIPHER *const gcm = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return gcm;
}

bool runCipher(bool encrypting, const QByteArray &key, const QByteArray &iv, const QByteArray &input,
               QByteArray &output)
{
    EVP_CIPHER *const gcm = gcmCipher();
    thread_local CipherCalculator calculator;
    // The update runs only after a successful init. The output counts only when true is returned;
    // callers throw before using it otherwise.
    const bool ok = encrypting ? calculator.encryptInit(gcm, key, iv) && calculator.encryptUpdate(input)
                               : calculator.decryptInit(gcm, key, iv) && calculator.decryptUpdate(input);
    output = calculator.takeOutput();
    return ok;
}

// The checks and log texts of releaseValue around one decryption.
template <typename Decrypt>
QString releaseWith(const QByteArray &protectedUtf8, const QByteArray &key, const QByteArray &ivText, Decrypt decrypt)
{
    // A user without a key arrives here with an empty array, so a missing key ends in an exception
    // and not in a cipher call.
    if (key.size() != keyLength()) {
        qCritical("SensitiveValueFilter::releaseValue: Missing key");
        throw CryptographyFailure("sensitive value");
    }
    const QByteArray cipher = Base64Url::decode(protectedUtf8);
    const QByteArray iv = Base64Url::decode(ivText);
    // An empty or damaged IV text is caught here by its decoded size; the log gives lengths only,
    // never the value.
    if (iv.size() != ivLength()) {
        qCritical("SensitiveValueFilter::releaseValue: Expecting IV length: %d, was: %lld (original base64 encoded "
                  "length was: %lld)",
                  ivLength(), static_cast<long long>(iv.size()), static_cast<long long>(ivText.size()));
        throw CryptographyFailure("sensitive value");
    }
    QByteArray plain;
    if (!decrypt(iv, cipher, plain)) {
        qCritical("SensitiveValueFilter::releaseValue: Failed to decrypt the value");
        throw CryptographyFailure("sensitive value");
    }
    return QString::fromUtf8(plain);
}

void wipe(QByteArray &bytes)
{
    // The zeros go in first, because clear only gives the buffer up and does not overwrite it.
    bytes.fill('\0');
    bytes.clear();
}

// Reads the user's key; a failing store is logged as "<method> failed" and gives false.
bool readStoredKey(IDatabaseKeyStore &store, int userId, const char *method, QByteArray &key)
{
    // No exception leaves this function, and key keeps its earlier content when the store throws.
    try {
        key = store.getDatabaseKey(userId);
        return true;
    } catch (const KeychainException &e) {
        qCritical("%s failed: %d %s", method, e.code, e.what());
    } catch (...) {
        qCritical("%s failed", method);
    }
    return false;
}

} // namespace

SensitiveValueFilter::SensitiveValueFilter(QObject *parent, IDatabaseKeyStore *keyStore)
    : QObject(parent), m_keyStore(keyStore)
{
}

IDatabaseKeyStore &SensitiveValueFilter::keyStore()
{
    return m_keyStore ? *m_keyStore : CredentialDatabaseKeyStore::instance();
}

// The IV is the start of the SHA-256 hash of the UTF-8 text, so it depends on nothing but the
// value. Protecting the same path twice with one key gives the same text both times, which is what
// lets protectForLookup find a stored value.
QByteArray SensitiveValueFilter::getIV(const QString &value)
{
    return QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256).left(ivLength());
}

QPair<QString, QByteArray> SensitiveValueFilter::protectValueWithIv(const QString &value, const QByteArray &key)
{
    if (key.size() != keyLength()) {
        qCritical("SensitiveValueFilter::protectValueWithIv: Missing key");
        throw CryptographyFailure("sensitive value");
    }
    const QByteArray iv = getIV(value);
    // The hash has 32 bytes, so the IV comes out short only if the cipher's IV size were ever
    // larger than that.
    if (iv.size() != ivLength()) {
        qCritical("SensitiveValueFilter::protectValueWithIv: Expecting IV length: %d, was: %lld", ivLength(),
                  static_cast<long long>(iv.size()));
        throw CryptographyFailure("sensitive value");
    }
    const QByteArray ivText = iv.toBase64(base64Url);
    const QByteArray plain = value.toUtf8();
    QByteArray cipher;
    if (!runCipher(true, key, iv, plain, cipher)) {
        qCritical("SensitiveValueFilter::protectValueWithIv: Failed to encrypt the value");
        throw CryptographyFailure("sensitive value");
    }
    // The IV text has to be kept beside the protected text: it comes from the plain value and
    // cannot be worked out from the result.
    return qMakePair(QString::fromLatin1(cipher.toBase64(base64Url)), ivText);
}

// Takes the IV as raw bytes, whereas releaseValue expects it as base64url text; mixing the two
// forms fails the size check.
QString SensitiveValueFilter::protectValue(const QString &value, const QByteArray &key, const QByteArray &iv)
{
    if (key.size() != keyLength()) {
        qCritical("SensitiveValueFilter::protectValue: Missing key");
        throw CryptographyFailure("sensitive value");
    }
    if (iv.size() != ivLength()) {
        qCritical("SensitiveValueFilter::protectValue: Expecting IV length: %d, was: %lld", ivLength(),
                  static_cast<long long>(iv.size()));
        throw CryptographyFailure("sensitive value");
    }
    QByteArray cipher;
    if (!runCipher(true, key, iv, value.toUtf8(), cipher)) {
        qCritical("SensitiveValueFilter::protectValue: Failed to encrypt the value");
        throw CryptographyFailure("sensitive value");
    }
    return QString::fromLatin1(cipher.toBase64(base64Url));
}

QString SensitiveValueFilter::releaseValue(const QString &protectedText, const QByteArray &key,
                                           const QByteArray &ivText)
{
    return releaseWith(protectedText.toUtf8(), key, ivText,
                       [&key](const QByteArray &iv, const QByteArray &cipher, QByteArray &plain) {
                           return runCipher(false, key, iv, cipher, plain);
                       });
}

// The context may be null when allocation fails; decrypt then returns false and release throws.
// Freeing a null context is harmless.
ValueReleaser::ValueReleaser(const QByteArray &key) : m_key(key), m_context(EVP_CIPHER_CTX_new()) {}

ValueReleaser::~ValueReleaser()
{
    EVP_CIPHER_CTX_free(m_context);
}

QString ValueReleaser::release(const QByteArray &protectedUtf8, const QByteArray &ivText)
{
    return releaseWith(protectedUtf8, m_key, ivText,
                       [this](const QByteArray &iv, const QByteArray &cipher, QByteArray &plain) {
                           return decrypt(iv, cipher, plain);
                       });
}

// Without a tag GCM is a counter mode, so a new IV alone starts a new value.
bool ValueReleaser::decrypt(const QByteArray &iv, const QByteArray &input, QByteArray &output)
{
    if (!m_context) {
        return false;
    }
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.constData());
    // The first call passes cipher and key; later calls pass null for both, which makes OpenSSL
    // keep them and take only the new IV. This saves the key setup for each further value.
    const auto *key = m_keyed ? nullptr : reinterpret_cast<const unsigned char *>(m_key.constData());
    if (EVP_DecryptInit_ex(m_context, m_keyed ? nullptr : gcmCipher(), nullptr, key, ivBytes) != 1) {
        return false;
    }
    // Set only after a successful init, so a failed first call is followed by another full one.
    m_keyed = true;
    // Counter mode adds no padding: 20 bytes in give 20 bytes out, so the input size is enough
    // room.
    output = QByteArray(input.size(), Qt::Uninitialized);
    int written = 0;
    if (EVP_DecryptUpdate(m_context, reinterpret_cast<unsigned char *>(output.data()), &written,
                          reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) != 1) {
        return false;
    }
    output.truncate(written);
    return true;
}

QPair<QString, QByteArray> SensitiveValueFilter::protect(const QString &value)
{
    return protectValueWithIv(value, getKey());
}

QString SensitiveValueFilter::protectForLookup(const QString &value)
{
    // Gives the same text as the first part of protect for the same value and key, without the IV,
    // so it can be compared with stored texts.
    return protectValue(value, getKey(), getIV(value));
}

QString SensitiveValueFilter::protectWithIv(const QString &value, const QByteArray &iv)
{
    return protectValue(value, getKey(), iv);
}

QString SensitiveValueFilter::release(const QString &protectedText, const QByteArray &ivText)
{
    return releaseValue(protectedText, getKey(), ivText);
}

// Gives an empty array when there is neither a pending key nor an entry for the current user; the
// size checks of the protect and release methods then throw.
QByteArray SensitiveValueFilter::getKey()
{
    if (!pendingKey.isEmpty()) {
        qWarning("SensitiveValueFilter::getKey: Using a dummy key!");
        return pendingKey;
    }
    return keyTable.value(currentUserId);
}

// Goes by the given user id alone and ignores the pending key and the current user, so keys of
// several users can be read in turn.
QByteArray SensitiveValueFilter::getKey_migration(int userId)
{
    const auto entry = keyTable.constFind(userId);
    if (entry == keyTable.constEnd()) {
        qCritical("SensitiveValueFilter::getKey_migration: No key for user id %d", userId);
        return QByteArray();
    }
    return entry.value();
}

// A second call discards a pending key that was never synced, and values protected with it stay
// readable only if a copy was kept.
void SensitiveValueFilter::generateKey()
{
    wipe(pendingKey);
    pendingKey = randomBytes(keyLength());
}

bool SensitiveValueFilter::pullKeyFromKeychain(int userId, IDatabaseKeyStore &store, QByteArray &key)
{
    QByteArray read;
    if (!readStoredKey(store, userId, "SensitiveValueFilter::pullKeyFromKeychain", read)) {
        return false;
    }
    // The interface gives an empty array for a user without a key, so this is logged as
    // information; key is left unchanged.
    if (read.size() != keyLength()) {
        qInfo("SensitiveValueFilter::pullKeyFromKeychain: key.length: %lld expected %d - No key for user id: %d!",
              static_cast<long long>(read.size()), keyLength(), userId);
        return false;
    }
    key = read;
    return true;
}

// Nothing changes until the key has been read and has the right size, so after false the previous
// user, table and pending key still apply.
bool SensitiveValueFilter::loadKey(int userId)
{
    QByteArray key;
    if (!pullKeyFromKeychain(userId, keyStore(), key)) {
        return false;
    }
    keyTable.insert(userId, key);
    // A pending key left over would still win in getKey over the key just loaded.
    wipe(pendingKey);
    currentUserId = userId;
    qInfo("SensitiveValueFilter::loadKey: Loaded the key from keychain for UID: %d", userId);
    return true;
}

// Without a pending key this only switches the user and returns true; it does not check that the
// table holds a key for that user.
bool SensitiveValueFilter::syncKey(int userId)
{
    currentUserId = userId;
    if (pendingKey.isEmpty()) {
        return true;
    }
    try {
        // When the store throws, the pending key stays in place, so getKey goes on returning it
        // and a later call can try to store it again.
        keyStore().setDatabaseKey(userId, pendingKey);
    } catch (const KeychainException &e) {
        qCritical("SensitiveValueFilter::syncKey failed for UID: %d error: %d %s", userId, e.code, e.what());
        return false;
    } catch (...) {
        qCritical("SensitiveValueFilter::syncKey failed for UID: %d", userId);
        return false;
    }
    // A deep copy, so wiping the pending buffer cannot touch the table's key.
    keyTable.insert(userId, QByteArray(pendingKey.constData(), pendingKey.size()));
    wipe(pendingKey);
    qInfo("SensitiveValueFilter::syncKey: Dummy key synced to keychain for UID: %d", userId);
    // Reads the key back from the store and compares it with the table's copy. A failed test
    // returns false but leaves the key in the table, so values can still be read in this process.
    if (!testKeyRetrieval(userId)) {
        qCritical("SensitiveValueFilter::syncKey: Failed a key retrieval test for UID: %d", userId);
        return false;
    }
    return true;
}

// The stored key must read back whole: a short or empty read-back would leave the user's data
// unreadable after the next start, so it fails the test just like a differing byte.
bool SensitiveValueFilter::testKeyRetrieval(int userId)
{
    QByteArray read;
    if (!readStoredKey(keyStore(), userId, "SensitiveValueFilter::testKeyRetrieval", read)) {
        return false;
    }
    const QByteArray expected = keyTable.value(userId);
    // The check for an empty expected key keeps a user without a table entry from passing when the
    // store returns nothing either.
    return !expected.isEmpty() && read.size() == expected.size() && read == expected;
}

// Gives each user a key of their own, using the pending key as scratch space, and tests them only
// after all are stored. It does not roll back: with ids 3, 5 and 8 and a store failing at 5, user
// 3 already has the new key and 8 has none. The current user is not changed.
bool SensitiveValueFilter::generateKeys_migration(const QList<int> &userIds)
{
    IDatabaseKeyStore &store = keyStore();
    for (int userId : userIds) {
        generateKey();
        keyTable.insert(userId, QByteArray(pendingKey.constData(), pendingKey.size()));
        try {
            store.setDatabaseKey(userId, pendingKey);
        } catch (const KeychainException &e) {
            qCritical("SensitiveValueFilter::generateKeys_migration failed: %d %s", e.code, e.what());
            return false;
        } catch (...) {
            qCritical("SensitiveValueFilter::generateKeys_migration failed");
            return false;
        }
    }
    // From here on getKey goes by the current user again; a key that was pending before the call
    // is gone too.
    wipe(pendingKey);
    for (int userId : userIds) {
        if (!testKeyRetrieval(userId)) {
            qCritical("SensitiveValueFilter::generateKeys_migration: Failed a key retrieval test");
            return false;
        }
    }
    return true;
}

void SensitiveValueFilter::clearKeys()
{
    for (auto it = keyTable.begin(); it != keyTable.end(); ++it) {
        it.value().fill('\0');
    }
}
