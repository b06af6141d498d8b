/*
 * Implements read, delete and write jobs on the platform's credential manager. Each execute makes
 * one synchronous call, turns its outcome into a job code and a translated text, and ends with
 * exactly one finished signal. Read and delete share one error mapping, while write builds its own
 * texts.
 */
#include "MainBackendJobs.h"

#include "platform/CredentialPlatform.h"

#include <QCoreApplication>

#include <utility>

namespace QKeychain {

namespace {

// Read and delete failures: the job's code and text by the platform's reason.
std::pair<int, QString> accessError(const ICredentialManager::Outcome &outcome, const char *context)
{
    using Failure = ICredentialManager::Failure;
    // KeychainUtil::load decides by these codes: 8 in one store with 1 in the other gives an empty
    // document, but 8 with 2 or 14 throws. Moving a reason to another code therefore changes
    // whether a load fails.
    switch (outcome.failure) {
    case Failure::InvalidParameter:
    case Failure::TargetTooLong:
    case Failure::BlobTooLarge:
        return {2, QCoreApplication::translate(context, "Invalid parameter")};
    case Failure::NotFound:
        return {8, QCoreApplication::translate(context, "Password entry not found")};
    case Failure::NoSession:
        return {1, QCoreApplication::translate(context, "No such logon session")};
    // Every reason not named above ends here, so the text may not match the actual cause.
    default:
        return {14, QCoreApplication::translate(context, "Could not decrypt data")};
    }
}

} // namespace

// The true marks attribute support; KeychainUtil passes it on when it converts documents to and
// from bytes.
ReadPasswordJobPrivate::ReadPasswordJobPrivate(const QString &service, Job *q) : JobPrivate(service, q, true) {}

void ReadPasswordJobPrivate::execute()
{
    ICredentialManager::Credential credential;
    // The entry is looked up by key alone; service plays no part.
    const ICredentialManager::Outcome outcome = CredentialPlatform::credentialManager().read(key, credential);
    if (outcome.ok()) {
        // The payload must be in place before emitFinished, since a slot may read it at once.
        data.bytes = credential.blob;
        data.attributes = credential.attributes;
        emitFinished();
        return;
    }
    const auto [code, text] = accessError(outcome, "QKeychain::ReadPasswordJobPrivate");
    emitFinishedWithError(code, text);
}

DeletePasswordJobPrivate::DeletePasswordJobPrivate(const QString &service, Job *q) : JobPrivate(service, q, true) {}

void DeletePasswordJobPrivate::execute()
{
    const ICredentialManager::Outcome outcome = CredentialPlatform::credentialManager().remove(key);
    if (outcome.ok()) {
        emitFinished();
        return;
    }
    const auto [code, text] = accessError(outcome, "QKeychain::DeletePasswordJobPrivate");
    emitFinishedWithError(code, text);
}

WritePasswordJobPrivate::WritePasswordJobPrivate(const QString &service, Job *q) : JobPrivate(service, q, true) {}

void WritePasswordJobPrivate::execute()
{
    const char *context = "QKeychain::WritePasswordJobPrivate";
    const ICredentialManager::Outcome outcome =
        CredentialPlatform::credentialManager().write(key, {data.bytes, data.attributes});
    if (outcome.ok()) {
        emitFinished();
        return;
    }
    using Failure = ICredentialManager::Failure;
    // The size texts appear only when the bytes or the key really exceed the limit shown. A
    // BlobTooLarge outcome with bytes within the limit falls through to the general text with the
    // system code.
    QString text;
    if (outcome.failure == Failure::BlobTooLarge && data.bytes.size() > ICredentialManager::MaxBlobSize)
        text = QCoreApplication::translate(context, "Credential size exceeds maximum size of %1")
                   .arg(ICredentialManager::MaxBlobSize);
    else if (outcome.failure == Failure::TargetTooLong && key.size() > ICredentialManager::MaxTargetLength)
        text = QCoreApplication::translate(context, "Credential key exceeds maximum size of %1")
                   .arg(ICredentialManager::MaxTargetLength);
    else
        text = QCoreApplication::translate(context, "Writing credentials failed: error code %1").arg(outcome.systemCode);
    // Every write failure has code 14; only the text tells them apart.
    emitFinishedWithError(14, text);
}

} // namespace QKeychain
