#pragma once

#include "IDatabaseKeyStore.h"

// The database keys in the platform credential store; every call works on a fresh access object,
// so no credential handle outlives the operation.
class CredentialDatabaseKeyStore : public IDatabaseKeyStore
{
public:
    QByteArray getDatabaseKey(int userId) override;
    void setDatabaseKey(int userId, const QByteArray &key) override;

    static CredentialDatabaseKeyStore &instance();
};
