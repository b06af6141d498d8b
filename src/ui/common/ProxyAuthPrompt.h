#pragma once

#include "IProxyCredentialsPrompt.h"

#include <functional>

class ProxyAuthDialog;

// Asks the user for proxy credentials with one modal ProxyAuthDialog per request.
class ProxyAuthPrompt : public IProxyCredentialsPrompt
{
public:
    // Runs the filled dialog and returns its dialog code; the default runs it modally with exec().
    using Runner = std::function<int(ProxyAuthDialog &)>;

    ProxyAuthPrompt();
    explicit ProxyAuthPrompt(Runner runner);

    bool askProxyCredentials(const QNetworkProxy &proxy, QString &user, QString &password) override;

private:
    Runner m_runner;
};
