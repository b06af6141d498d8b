#pragma once

#include <QByteArray>
#include <QString>

// Who sends a request, as the session it comes in tells: whether the session is logged in, its
// account (empty for a session a test logged in directly) and its transfer key.
struct FakeCaller
{
    bool loggedIn = false;
    QString account;
    QByteArray key;
};
