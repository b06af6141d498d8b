#pragma once

#include "ICredentialManager.h"

#include <atomic>

// Generic credentials in the desktop's Secret Service (through libsecret), one item per target
// name in the default collection. Blob and attributes travel together in the item's secret,
// so nothing of them is visible as a lookup attribute.
// Every call is bounded in time: a Secret Service that does not answer fails the call with
// NoSession instead of blocking the caller. It is asked once: after a call found no service, got no
// answer in time or met a collection that stays locked, every later call fails with NoSession at
// once, without waiting or prompting the user again.
class SecretServiceCredentialManager : public ICredentialManager
{
public:
    static constexpr int DefaultTimeoutMs = 5000;

    explicit SecretServiceCredentialManager(int timeoutMs = DefaultTimeoutMs);

    // False once a call has found the Secret Service unusable in this session.
    bool isAnswering() const { return !m_unusable; }

    Outcome read(const QString &target, Credential &credential) override;
    Outcome write(const QString &target, const Credential &credential) override;
    Outcome remove(const QString &target) override;

    // The item's secret: blob and attributes in one versioned byte string.
    static QByteArray encode(const Credential &credential);
    static bool decode(const QByteArray &secret, Credential &credential);

private:
    // Notes a failure that makes the service unusable for the rest of the session; returns it unchanged.
    Outcome noted(const Outcome &outcome);
    Outcome refusedAfterEarlierFailure() const;

    int m_timeoutMs;
    // Set from any thread that calls (the key-credential tasks run on the thread pool).
    std::atomic<bool> m_unusable{false};
};
