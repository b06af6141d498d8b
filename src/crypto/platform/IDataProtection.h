#pragma once

#include <QByteArray>

// Protects bytes for the current user, bound to an extra entropy value: only the same user
// with the same entropy can unprotect them.
class IDataProtection
{
public:
    virtual ~IDataProtection() = default;

    virtual bool protect(const QByteArray &plain, const QByteArray &entropy, QByteArray &protectedBytes) = 0;
    virtual bool unprotect(const QByteArray &protectedBytes, const QByteArray &entropy, QByteArray &plain) = 0;
};
