#pragma once

#include <QNetworkProxy>
#include <QObject>

class ISession;
class IProxyCredentialsPrompt;
class QAuthenticator;

// Answers the session's request for proxy credentials by asking the user through a prompt.
// It must be connected directly: the session waits for the answer before it goes on.
class ProxyAuthResponder : public QObject
{
    Q_OBJECT
public:
    ProxyAuthResponder(ISession *session, IProxyCredentialsPrompt *prompt, QObject *parent = nullptr);

    // The question shown to the user for this proxy.
    static QString questionText(const QNetworkProxy &proxy);

public slots:
    void on_proxyAuthenticationRequired(QNetworkProxy proxy, QAuthenticator *auth, bool *canceled);

private:
    IProxyCredentialsPrompt *m_prompt;
};
