#pragma once

// Ends the login and brings the login screen back.
class IForcedLogout
{
public:
    virtual ~IForcedLogout() = default;

    virtual void forceLogout() = 0;
};
