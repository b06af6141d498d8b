#pragma once

#include <QString>

class QNetworkProxy;

// Asks the user for the credentials of a proxy. Implemented by the proxy credentials dialog;
// a prompt that cannot ask anyone simply returns false.
class IProxyCredentialsPrompt
{
public:
    virtual ~IProxyCredentialsPrompt() = default;

    // Fills user and password and returns true when the user accepted; false when cancelled.
    virtual bool askProxyCredentials(const QNetworkProxy &proxy, QString &user, QString &password) = 0;
};
