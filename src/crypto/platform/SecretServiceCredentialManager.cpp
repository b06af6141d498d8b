// libsecret (through gio) uses "signals" as a member name, which Qt defines as a keyword.
#include <libsecret/secret.h>

#include "SecretServiceCredentialManager.h"

#include <QDataStream>
#include <QIODevice>

#include <openssl/crypto.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Serves both as the attribute name in the schema and as the key in each lookup table; items are
// found by it, so changing it would make stored items unreachable.
const char *const TargetAttribute = "target";
constexpr quint8 SecretFormatVersion = 1;

// The schema is static because libsecret gets a pointer to it on each call. The entry with the
// null name ends the attribute list.
const SecretSchema *credentialSchema()
{
    static const SecretSchema schema = {
        "org.kelvara.GenericCredential",
        SECRET_SCHEMA_NONE,
        {{TargetAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// Cancels the call's GCancellable when the call takes longer than its time limit.
class Deadline
{
public:
    explicit Deadline(int timeoutMs) : m_cancellable(g_cancellable_new())
    {
        // The libsecret calls block the calling thread, so a second thread has to do the waiting.
        // It starts in the constructor body, when the mutex, condition and flags it uses are
        // already initialised.
        m_watcher = std::thread([this, timeoutMs] {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The predicate covers spurious wake-ups and a call that finishes before the watcher
            // begins to wait; false means the time ran out with the call still unfinished.
            if (!m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_finished; })) {
                m_expired = true;
                g_cancellable_cancel(m_cancellable);
            }
        });
    }
    // Ends the watcher early, so a quick call does not wait out the time limit. The join must come
    // before the unref, because the watcher may still be cancelling the object.
    ~Deadline()
    {
        {
            // Setting the flag under the mutex keeps the notification from falling between the
            // watcher's test of the flag and its wait, where it would be lost.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_watcher.join();
        g_object_unref(m_cancellable);
    }
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

    GCancellable *cancellable() const { return m_cancellable; }
    bool expired()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_expired;
    }

private:
    GCancellable *m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    bool m_expired = false;
    std::thread m_watcher;
};

// Owns the attribute table that a libsecret call takes. The table stores plain pointers and copies
// neither key nor value, so targetUtf8 must stay alive and unchanged as long as the table is used;
// for the same reason the struct cannot be copied.
struct AttributeTable
{
    explicit AttributeTable(const QString &target)
        : targetUtf8(target.toUtf8()), table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        g_hash_table_insert(table, const_cast<char *>(TargetAttribute), targetUtf8.data());
    }
    ~AttributeTable() { g_hash_table_unref(table); }
    AttributeTable(const AttributeTable &) = delete;
    AttributeTable &operator=(const AttributeTable &) = delete;

    QByteArray targetUtf8;
    GHashTable *table;
};

// Errors of the bus itself (none there, nobody owns the name, no reply, cancelled at the
// deadline) mean no Secret Service answers, and so does a collection that stays locked (its unlock
// prompt could not be shown or was dismissed); the service's other errors are other failures.
ICredentialManager::Outcome failureFrom(GError *error, bool expired)
{
    ICredentialManager::Outcome outcome;
    outcome.systemCode = error ? error->code : 0;
    outcome.systemText = error ? QString::fromUtf8(error->message) : QString();
    const bool locked = error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED;
    const bool busFailure = error && (error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR || locked);
    // Expiry is tested first, because a cancelled call reports an ordinary error whose text would
    // not tell that the time limit was the cause.
    if (expired) {
        outcome.failure = ICredentialManager::Failure::NoSession;
        outcome.systemText = QStringLiteral("the Secret Service did not answer in time");
    } else {
        outcome.failure = busFailure ? ICredentialManager::Failure::NoSession : ICredentialManager::Failure::Other;
    }
    if (error)
        g_error_free(error);
    return outcome;
}

bool targetUsable(const QString &target)
{
    return !target.isEmpty() && target.size() <= ICredentialManager::MaxTargetLength;
}

// The serialised credential holds the secret in clear; it must not stay behind in freed memory.
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

ICredentialManager::Outcome timedOut()
{
    return failureFrom(nullptr, true);
}

} // namespace

SecretServiceCredentialManager::SecretServiceCredentialManager(int timeoutMs) : m_timeoutMs(timeoutMs) {}

// Only NoSession sets the mark; a missing entry or another service error leaves later calls free
// to ask again. The atomic exchange returns the earlier value, so the message is logged once even
// when several threads fail together.
ICredentialManager::Outcome SecretServiceCredentialManager::noted(const Outcome &outcome)
{
    if (outcome.failure == Failure::NoSession && !m_unusable.exchange(true))
        qInfo("SecretServiceCredentialManager: the Secret Service is not usable in this session (%s); it is not "
              "asked again until the program starts anew",
              qUtf8Printable(outcome.systemText));
    return outcome;
}

ICredentialManager::Outcome SecretServiceCredentialManager::refusedAfterEarlierFailure() const
{
    return {Failure::NoSession, 0, QStringLiteral("the Secret Service was not usable earlier in this session")};
}

// Writes the version byte, the blob and the attributes in the order in which decode() reads them.
QByteArray SecretServiceCredentialManager::encode(const Credential &credential)
{
    QByteArray secret;
    // Room for everything up front: a buffer that grows leaves copies of the secret in freed memory.
    qsizetype size = 16 + credential.blob.size();
    // Each attribute takes two 4-byte lengths, two bytes per key character and its value. A
    // 100-byte blob with one 3-character key and a 10-byte value reserves 16 + 100 + 8 + 6 + 10 =
    // 140 bytes, and 133 are written.
    for (auto it = credential.attributes.cbegin(); it != credential.attributes.cend(); ++it)
        size += 8 + 2 * it.key().size() + it.value().size();
    secret.reserve(size);
    QDataStream stream(&secret, QIODevice::WriteOnly);
    // The stream version is pinned on both sides so that stored items stay readable when the
    // program runs with a newer Qt.
    stream.setVersion(QDataStream::Qt_6_0);
    stream << SecretFormatVersion << credential.blob << credential.attributes;
    return secret;
}

bool SecretServiceCredentialManager::decode(const QByteArray &secret, Credential &credential)
{
    QDataStream stream(secret);
    stream.setVersion(QDataStream::Qt_6_0);
    quint8 version = 0;
    // Decoding goes into a local object, so damaged input leaves the caller's credential
    // unchanged.
    Credential decoded;
    stream >> version >> decoded.blob >> decoded.attributes;
    // Bytes left over after the attributes count as damage, just like a short read or a different
    // version byte.
    if (stream.status() != QDataStream::Ok || version != SecretFormatVersion || !stream.atEnd())
        return false;
    credential = decoded;
    return true;
}

ICredentialManager::Outcome SecretServiceCredentialManager::read(const QString &target, Credential &credential)
{
    if (!targetUsable(target))
        return {Failure::InvalidParameter, 0, QStringLiteral("unusable target name")};
    if (m_unusable)
        return refusedAfterEarlierFailure();
    AttributeTable attributes(target);
    Deadline deadline(m_timeoutMs);
    GError *error = nullptr;
    SecretValue *value =
        secret_password_lookupv_binary_sync(credentialSchema(), attributes.table, deadline.cancellable(), &error);
    // An answer that came in after the deadline is still the answer.
    if (error) {
        if (value)
            secret_value_unref(value);
        return noted(failureFrom(error, deadline.expired()));
    }
    // A lookup without a match yields neither a value nor an error, so the deadline decides
    // between a missing entry and a service that did not answer.
    if (!value)
        return deadline.expired() ? noted(timedOut()) : Outcome{Failure::NotFound, 0, QString()};
    gsize length = 0;
    const gchar *secret = secret_value_get(value, &length);
    // This is a copy of the secret apart from the libsecret value, so it is wiped whether or not
    // decoding succeeded.
    QByteArray serialised(secret, qsizetype(length));
    const bool decoded = decode(serialised, credential);
    wipe(serialised);
    secret_value_unref(value);
    if (!decoded)
        return {Failure::Other, 0, QStringLiteral("the stored credential is damaged")};
    return {};
}

// The limits are tested before the unusable mark, so an oversized name or blob is reported as such
// even when the service is no longer asked. Storing under a target that already has an item
// updates that item.
ICredentialManager::Outcome SecretServiceCredentialManager::write(const QString &target, const Credential &credential)
{
    if (target.size() > MaxTargetLength)
        return {Failure::TargetTooLong, 0, QStringLiteral("target name too long")};
    if (credential.blob.size() > MaxBlobSize)
        return {Failure::BlobTooLarge, 0, QStringLiteral("credential too large")};
    if (target.isEmpty())
        return {Failure::InvalidParameter, 0, QStringLiteral("empty target name")};
    if (m_unusable)
        return refusedAfterEarlierFailure();
    QByteArray secret = encode(credential);
    SecretValue *value = secret_value_new(secret.constData(), gssize(secret.size()), "application/octet-stream");
    // The libsecret value holds its own copy by now, so the serialised bytes can be wiped before
    // the call that may block.
    wipe(secret);
    AttributeTable attributes(target);
    Deadline deadline(m_timeoutMs);
    GError *error = nullptr;
    const gboolean stored =
        secret_password_storev_binary_sync(credentialSchema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                           attributes.targetUtf8.constData(), value, deadline.cancellable(), &error);
    secret_value_unref(value);
    // The service's result decides: a store that succeeded just after the deadline has succeeded.
    if (!stored)
        return noted(failureFrom(error, deadline.expired()));
    if (error)
        g_error_free(error);
    return {};
}

ICredentialManager::Outcome SecretServiceCredentialManager::remove(const QString &target)
{
    if (!targetUsable(target))
        return {Failure::InvalidParameter, 0, QStringLiteral("unusable target name")};
    if (m_unusable)
        return refusedAfterEarlierFailure();
    AttributeTable attributes(target);
    Deadline deadline(m_timeoutMs);
    GError *error = nullptr;
    // With no error set, a false result means that nothing matched the target.
    const gboolean removed =
        secret_password_clearv_sync(credentialSchema(), attributes.table, deadline.cancellable(), &error);
    if (error)
        return noted(failureFrom(error, deadline.expired()));
    if (!removed)
        return deadline.expired() ? noted(timedOut()) : Outcome{Failure::NotFound, 0, QString()};
    return {};
}
