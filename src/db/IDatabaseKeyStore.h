#pragma once

#include <QByteArray>

// Where the per-user database keys are kept. Failures of the store are thrown as KeychainException.
class IDatabaseKeyStore
{
public:
    virtual ~IDatabaseKeyStore() = default;

    // The user's key as raw bytes; empty when none is stored.
    virtual QByteArray getDatabaseKey(int userId) = 0;
    // Stores the key for the user, replacing an earlier one.
    virtual void setDatabaseKey(int userId, const QByteArray &key) = 0;
};
