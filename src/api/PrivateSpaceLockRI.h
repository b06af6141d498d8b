#pragma once

#include "ApiDravoRI.h"
#include "Callback.h"
#include "PrivateSpaceLockedTO.h"

// Asks the service whether the user's private space is locked.
class PrivateSpaceLockRI : public ApiDravoRI
{
public:
    PrivateSpaceLockRI(ISession *session, QObject *parent);

    void getPrivateSpaceLocked(Callback<PrivateSpaceLockedTO> callback);
};
