/*
 * Bridges the session's proxy signal and the credentials prompt. The slot logs the challenge,
 * asks, and returns the answer through the authenticator and the canceled flag.
 */
#include "ProxyAuthResponder.h"

#include <QAuthenticator>
#include <QtDebug>

#include "IProxyCredentialsPrompt.h"
#include "ISession.h"
#include "NetProxy.h"

ProxyAuthResponder::ProxyAuthResponder(ISession *session, IProxyCredentialsPrompt *prompt, QObject *parent)
    : QObject(parent), m_prompt(prompt)
{
    // The slot writes through pointers that belong to the emitter, so it has to run before the
    // emit returns.
    connect(session, &ISession::proxyAuthenticationRequired, this,
            &ProxyAuthResponder::on_proxyAuthenticationRequired, Qt::DirectConnection);
}

QString ProxyAuthResponder::questionText(const QNetworkProxy &proxy)
{
    return tr("The web proxy server '%1' (port: %2 type: %3) requires authentication.")
        .arg(proxy.hostName())
        .arg(proxy.port())
        .arg(NetProxy::proxyTypeName(proxy.type()));
}

void ProxyAuthResponder::on_proxyAuthenticationRequired(QNetworkProxy proxy, QAuthenticator *auth, bool *canceled)
{
    qInfo("ProxyAuthResponder::on_proxyAuthenticationRequired: Proxy authentication required, proxy: %s",
          qUtf8Printable(NetProxy::describeProxy(proxy)));
    qInfo("ProxyAuthResponder::on_proxyAuthenticationRequired: Proxy authentication required, auth: %s",
          qUtf8Printable(NetProxy::describeAuthenticator(auth)));
    QString user;
    QString password;
    // A missing prompt counts as cancelled. In both cancelled cases the authenticator keeps what
    // it had, and only canceled tells the session so.
    if (m_prompt && m_prompt->askProxyCredentials(proxy, user, password)) {
        auth->setUser(user);
        auth->setPassword(password);
        *canceled = false;
    } else {
        *canceled = true;
    }
}
