#pragma once

#include "SecureSettings.h"

#include <QString>

// One credential document per key, kept in two copies (main and alternative backend).
class IKeychainUtil
{
public:
    virtual ~IKeychainUtil() = default;

    // Sets the document's ts first when updateTimestamp; returns the alternative write's code.
    virtual int store(const QString &key, SecureSettings &document, bool updateTimestamp) = 0;
    // The reconciled document; throws KeychainException when no copy can be trusted.
    virtual SecureSettings load(const QString &key) = 0;
    virtual int remove(const QString &key) = 0;
    // How many stores of the key this process has begun: lets a caller see that another
    // operation stored the document while it waited in a nested event loop.
    virtual quint64 storeGeneration(const QString &key) const = 0;
};
