/*
 * Builds each platform service on its first call and returns that same object afterwards, so state
 * such as the credential manager's unusable mark holds for the whole process.
 */
#include "CredentialPlatform.h"

#include "KeyFileDataProtection.h"
#include "SecretServiceCredentialManager.h"

namespace CredentialPlatform {

ICredentialManager &credentialManager()
{
    static SecretServiceCredentialManager manager;
    return manager;
}

IDataProtection &dataProtection()
{
    static KeyFileDataProtection protection;
    return protection;
}

} // namespace CredentialPlatform
