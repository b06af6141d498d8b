#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

#include "ErrorCode.h"
#include "User.h"

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;
class ServerEntry;

// The process-wide network session as every request, server interface and the login see it.
// Everything here runs on the main thread; signals reach their listeners directly.
class ISession : public QObject
{
    Q_OBJECT
public:
    enum SessionState {
        SESSION_OK = 0,
        SESSION_RESET = 1,
        SERVER_SESSION_TIMEOUT = 2,
        CLIENT_SESSION_TIMEOUT = 3,
    };
    Q_ENUM(SessionState)

    using QObject::QObject;
    ~ISession() override = default;

    // Url of the selected server entry; empty when none is selected.
    virtual QString baseUrl() = 0;
    // The current manager; replaced by resetSession, so fetch it for every request.
    virtual QNetworkAccessManager *networkAccessManager() = 0;
    virtual QSslConfiguration sslConfiguration() = 0;
    virtual void setXsrfToken(QByteArray token) = 0;
    virtual QByteArray xsrfToken() = 0;
    virtual QByteArray sessionKey() = 0;
    virtual void setSessionKey(QByteArray key) = 0;
    virtual QString serverPrefix() = 0;
    virtual void setUser(const User &user) = 0;
    // Called once by every request whose reply arrived without a network error.
    virtual void requestSuccessful() = 0;
    // Called once by every request that ends with an error (after requestSuccessful when the
    // reply arrived but was then rejected).
    virtual void requestFailed(ErrorCode code) = 0;
    // Must not be null.
    virtual void setServer(ServerEntry *server) = 0;
    virtual User user() = 0;
    virtual QString userAccountName() = 0;

public slots:
    virtual void resetSession(bool deleteCookies) = 0;
    void resetSession() { resetSession(false); }

signals:
    void abort();
    void pause();
    void resume();
    void sessionError(ISession::SessionState errCode, ErrorCode netErrCode);
    void serverAuthenticationRequired(QNetworkReply *reply, QAuthenticator *auth);
    void proxyAuthenticationRequired(QNetworkProxy proxy, QAuthenticator *auth, bool *canceled);
    void sslErrors(QNetworkReply *reply, QList<QSslError> errors);
    void serverUnavailable();
    void serverAvailable();
    void serverConnectionConfirmed();
};
