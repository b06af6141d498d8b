#pragma once

#include <QtPlugin>

// The key life cycle of a login, as the login controller drives it.
class ISensitiveValueFilter
{
public:
    virtual ~ISensitiveValueFilter() = default;

    // Loads the user's database key from the credential store and makes the user current.
    virtual bool loadKey(int userId) = 0;
    // Makes a new pending key, used until the user id is known.
    virtual void generateKey() = 0;
    // Makes the user current and stores a pending key as that user's key.
    virtual bool syncKey(int userId) = 0;
};

Q_DECLARE_INTERFACE(ISensitiveValueFilter, "ISensitiveValueFilter/1.0")
