#pragma once

#include "ICredentialManager.h"

// Generic credentials in the desktop's Secret Service (through libsecret), one item per target
// name in the default collection. Blob and attributes travel together in the item's secret,
// so nothing of them is visible as a lookup attribute.
// Every call is bounded in time: a Secret Service that does not answer fails the call with
// NoSession instead of blocking the caller.
class SecretServiceCredentialManager : public ICredentialManager
{
public:
    static constexpr int DefaultTimeoutMs = 5000;

    explicit SecretServiceCredentialManager(int timeoutMs = DefaultTimeoutMs);

    Outcome read(const QString &target, Credential &credential) override;
    Outcome write(const QString &target, const Credential &credential) override;
    Outcome remove(const QString &target) override;

    // The item's secret: blob and attributes in one versioned byte string.
    static QByteArray encode(const Credential &credential);
    static bool decode(const QByteArray &secret, Credential &credential);

private:
    int m_timeoutMs;
};
