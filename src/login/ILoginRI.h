#pragma once

#include <QObject>
#include <QString>

#include "Callback.h"
#include "LoginTransferObjects.h"
#include "Nothing.h"
#include "User.h"

// What the login process needs of the login server interface.
class ILoginRI
{
public:
    // The progress of a login; listeners only log the numbers.
    enum Step {
        SESSION_CREATED = 0,
        USER_IDENTIFICATION = 1,
        PROOF = 2,
        CONCLUDE_WITHOUT_TAN = 8,
        CONCLUDE_WITH_TAN = 11,
        CONCLUDE_WITH_TANDREL = 12,
        SESSION_KEY_SET = 14,
        CALCULATE_K_FAILED = 21,
        CALCULATE_M1_FAILED = 22,
        CALCULATE_A_FAILED = 23,
        USER_KEY_FAILED = 24,
        TAN_REFUSED = 26,
        TANDREL_REFUSED = 27,
    };

    virtual ~ILoginRI() = default;
    virtual void doLogin(const User &user, QString password, Callback<Nothing> callback) = 0;
    virtual void logout(Callback<LogoutTO> callback) = 0;
};

#define ILoginRI_iid "ILoginRI"
Q_DECLARE_INTERFACE(ILoginRI, ILoginRI_iid)
Q_DECLARE_METATYPE(ILoginRI::Step)
