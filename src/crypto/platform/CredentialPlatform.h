#pragma once

#include "ICredentialManager.h"
#include "IDataProtection.h"

// The platform services behind the credential-store jobs, one of each per process.
namespace CredentialPlatform {
ICredentialManager &credentialManager();
IDataProtection &dataProtection();
} // namespace CredentialPlatform
