#pragma once

#include "IForcedLogout.h"
#include "LoginController.h"

#include <QPointer>

// The local data cleaner ends a login through the login controller, which brings the login screen back.
class LoginForcedLogout : public IForcedLogout
{
public:
    explicit LoginForcedLogout(LoginController *login) : m_login(login) {}

    void forceLogout() override
    {
        if (m_login)
            m_login->forceLogout();
    }

private:
    QPointer<LoginController> m_login;
};
