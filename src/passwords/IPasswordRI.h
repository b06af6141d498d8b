#pragma once

#include <QString>

#include "Callback.h"
#include "EmptyPasswordTO.h"
#include "EmptyPasswordsTO.h"
#include "Nothing.h"

// The sync API's password operations on the private safe, as the password controller uses them.
// The object behind it is owned and destroyed as its concrete type.
class IPasswordRI
{
public:
    virtual void getPasswords(Callback<EmptyPasswordsTO> callback) = 0;
    virtual void getPassword(qint32 id, Callback<SinglePasswordTO> callback) = 0;
    virtual void sendSaveNewPassword(DravoPasswordTO to, Callback<EmptyPasswordTO> callback) = 0;
    virtual void deletePassword(QString id, Callback<Nothing> callback) = 0;
    virtual void sendEditPassword(DravoPasswordTO to, Callback<EmptyPasswordTO> callback) = 0;

protected:
    ~IPasswordRI() = default;
};
