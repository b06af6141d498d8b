/*
 * Runs the read, write and delete jobs of a keychain backend that protects values with entropy
 * derived from device parameters before they go into a PlainTextStore. Writing derives the
 * entropy, protects the bytes and stores them; reading fetches, derives and unprotects. Each path
 * through a job ends in one emitFinished() or emitFinishedWithError() call, and the return after
 * an error keeps a second one from following.
 */
#include "AlternativeBackendJobs.h"

#include "AlternativeEntropy.h"
#include "PlainTextStore.h"
#include "platform/CredentialPlatform.h"

#include <QCoreApplication>
#include <QtDebug>

#include <openssl/crypto.h>

namespace QKeychain {

namespace {
// Without device parameters there is no entropy: the backend is not available yet (code 1,
// like a credential system without a session), which the two-copy store tells apart from
// a copy that cannot be read.
constexpr int UnavailableCode = 1;
// Only marked for translation here; the lookup happens at each use, with the same context, so the
// language set by then applies.
const char *const UnavailableText = QT_TRANSLATE_NOOP("QKeychain::PlainTextStore", "Device parameters are not loaded");

void wipe(QByteArray &bytes)
{
    // OPENSSL_cleanse is not dropped by the optimiser, as a memset on a dying buffer may be.
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}
} // namespace

ReadPasswordJobPrivateAlt::ReadPasswordJobPrivateAlt(const QString &service, Job *q) : JobPrivate(service, q, false) {}

void ReadPasswordJobPrivateAlt::execute()
{
    PlainTextStore store(service, settings);
    // The store is asked first, so its own error, such as for a key it cannot deliver, is reported
    // even while the device parameters are absent.
    const QByteArray stored = store.readData(key);
    if (store.error() != 0) {
        emitFinishedWithError(store.error(), store.errorString());
        return;
    }
    QByteArray entropy;
    if (!AlternativeEntropy::derive(entropy)) {
        qWarning() << "ReadPasswordJobPrivateAlt::execute: no device parameters, cannot read" << key;
        emitFinishedWithError(UnavailableCode, QCoreApplication::translate("QKeychain::PlainTextStore", UnavailableText));
        return;
    }
    QByteArray plain;
    if (!CredentialPlatform::dataProtection().unprotect(stored, entropy, plain)) {
        // This code must differ from UnavailableCode, or an unreadable copy would look like a
        // backend that is not ready yet.
        emitFinishedWithError(14, QCoreApplication::translate("QKeychain::ReadPasswordJobPrivateAlt",
                                                              "Could not decrypt data"));
        return;
    }
    data.bytes = plain;
    wipe(plain);
    emitFinished();
}

WritePasswordJobPrivateAlt::WritePasswordJobPrivateAlt(const QString &service, Job *q) : JobPrivate(service, q, false)
{
}

void WritePasswordJobPrivateAlt::execute()
{
    // Entropy and protection come before the store is touched, so a failure in either leaves an
    // earlier value under this key as it was.
    QByteArray entropy;
    if (!AlternativeEntropy::derive(entropy)) {
        qWarning() << "WritePasswordJobPrivateAlt::execute: no device parameters, cannot write" << key;
        emitFinishedWithError(UnavailableCode, QCoreApplication::translate("QKeychain::PlainTextStore", UnavailableText));
        return;
    }
    QByteArray protectedBytes;
    if (!CredentialPlatform::dataProtection().protect(data.bytes, entropy, protectedBytes)) {
        emitFinishedWithError(14, QCoreApplication::translate("QKeychain::WritePasswordJobPrivateAlt",
                                                              "Encryption failed"));
        return;
    }
    PlainTextStore store(service, settings);
    // write() reports through error(), which has to be checked before success is announced.
    store.write(key, protectedBytes);
    if (store.error() != 0) {
        emitFinishedWithError(store.error(), store.errorString());
        return;
    }
    emitFinished();
}

DeletePasswordJobPrivateAlt::DeletePasswordJobPrivateAlt(const QString &service, Job *q)
    : JobPrivate(service, q, false)
{
}

void DeletePasswordJobPrivateAlt::execute()
{
    // Removing needs no entropy, so a value can be deleted even before the device parameters are
    // loaded.
    PlainTextStore store(service, settings);
    store.remove(key);
    if (store.error() != 0) {
        emitFinishedWithError(store.error(), store.errorString());
        return;
    }
    emitFinished();
}

} // namespace QKeychain
