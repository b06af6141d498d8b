#pragma once

#include <QString>

// The stored form of a secret text: lower-case hex of its AES-256-CBC cipher text under the
// installation's stored-string key and IV. The empty text is stored as the empty text.
// Throw std::runtime_error "Unable to encrypt" / "Unable to decrypt" (CryptographyFailure
// when the installation's key file is unusable).
QString encryptStoredString(const QString &text);
QString decryptStoredString(const QString &storedText);
