/*
 * Derives a PBKDF2 hash of a password with a random salt and checks later entries by repeating the
 * derivation with the same salt and iteration count.
 */
#include "PasswordHasher.h"

#include "Pbkdf2.h"
#include "RandomBytes.h"

#include <openssl/crypto.h>

PasswordHasher &PasswordHasher::instance()
{
    static PasswordHasher hasher;
    return hasher;
}

bool PasswordHasher::hash(const QString &password)
{
    m_salt = randomBytes(m_saltLength);
    m_hash = QByteArray(Pbkdf2KeyLength, '\0');
    return pbkdf2HmacSha256(password.toUtf8(), m_salt, std::uint32_t(m_iterations), m_hash);
}

bool PasswordHasher::verify(const QString &password) const
{
    // Before the first hash call m_hash is empty, so no password matches.
    if (m_hash.size() != Pbkdf2KeyLength)
        return false;
    QByteArray candidate(Pbkdf2KeyLength, '\0');
    if (!pbkdf2HmacSha256(password.toUtf8(), m_salt, std::uint32_t(m_iterations), candidate))
        return false;
    // Compares in constant time, so timing does not reveal how many leading bytes agree.
    return CRYPTO_memcmp(candidate.constData(), m_hash.constData(), Pbkdf2KeyLength) == 0;
}
