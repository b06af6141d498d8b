#pragma once

#include <QString>

// The account that signs in with the platform's biometric unlock, as the credential document names it.
struct BiometricUser
{
    QString name;
    QString server;
    bool active = false;
};
