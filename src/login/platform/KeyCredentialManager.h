#pragma once

#include <QString>

class ICredentialManager;
class IAppConfig;

// The key credentials that stand in for the platform's biometric unlock: a key pair kept in the
// credential store, proven by signing and verifying a fresh challenge.
namespace KeyCredentialManager {

enum class KeyCredentialStatus {
    Success = 0,
    UnknownError = 1,
    NotFound = 2,
    UserCanceled = 3,
    UserPrefersPassword = 4,
    CredentialAlreadyExists = 5,
    SecurityDeviceLocked = 6,
};

// The application-wide switch; off unless a setting turns it on.
extern const char *const EnabledSettingKey;

bool isSupported(IAppConfig &settings);
// Replaces the key pair of that name in the store and proves it. A locked or unreachable store
// reports SecurityDeviceLocked, every other failure UnknownError.
KeyCredentialStatus requestCreate(ICredentialManager &store, const QString &name);
// The store's entry name of a key credential.
QString targetName(const QString &name);

} // namespace KeyCredentialManager
