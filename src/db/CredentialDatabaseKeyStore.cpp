/*
 * Forwards each key request to a UserCredUtil that lives only for that call; the store has no
 * state of its own, so a single shared instance is enough.
 */
#include "CredentialDatabaseKeyStore.h"

#include "UserCredUtil.h"

QByteArray CredentialDatabaseKeyStore::getDatabaseKey(int userId)
{
    UserCredUtil credentials;
    return credentials.getDatabaseKey(userId);
}

void CredentialDatabaseKeyStore::setDatabaseKey(int userId, const QByteArray &key)
{
    UserCredUtil credentials;
    credentials.setDatabaseKey(userId, key);
}

CredentialDatabaseKeyStore &CredentialDatabaseKeyStore::instance()
{
    static CredentialDatabaseKeyStore store;
    return store;
}
