#pragma once

#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>

#include "Callback.h"
#include "ClientVersionTO.h"
#include "ISession.h"
#include "Nothing.h"
#include "Result.h"
#include "SessionContext.h"

class NetProxy;
class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;
class Request;
class ServerEntry;
class TrackingCookieJar;

// The one process-wide session: it owns the network access manager with its cookie jar and
// TLS configuration, remembers server, user, XSRF token and session key, turns request
// failures into session events (confirmed by a session check) and answers proxy challenges.
class DravoSession : public ISession, public ISessionContext
{
    Q_OBJECT
public:
    enum ProxyAuthState {
        PROXYAUTH_NONE = 0,
        PROXYAUTH_REQUESTED = 1,
        PROXYAUTH_PENDING_SAVED = 2,
        PROXYAUTH_PENDING_NEW = 3,
        PROXYAUTH_SUCCESS = 4,
        PROXYAUTH_FAILED = 5,
    };
    Q_ENUM(ProxyAuthState)

    static DravoSession *instance();

    // Ends every request still open and stops the network managers' threads. The application's end calls it
    // for the process-wide session, while Qt's TLS backend and the rest of what those threads use still exist;
    // a request sent later fails at once.
    void endNetwork();

    DravoSession();
    ~DravoSession() override;

    QString baseUrl() override;
    QNetworkAccessManager *networkAccessManager() override;
    QSslConfiguration sslConfiguration() override;
    void setXsrfToken(QByteArray token) override;
    QByteArray xsrfToken() override;
    QByteArray sessionKey() override;
    void setSessionKey(QByteArray key) override;
    QString serverPrefix() override;
    void setUser(const User &user) override;
    void requestSuccessful() override;
    void requestFailed(ErrorCode code) override;
    void setServer(ServerEntry *server) override;
    User user() override;
    QString userAccountName() override;

    // ISessionContext, for the per-user settings keys.
    QString serverPrefix() const override;
    QString userServerId() const override;
    ServerEntry *server() const override;

    qint64 userId() const;
    void getClientVersion(Callback<ClientVersionTO> callback, bool suppressSessionCheck);
    void checkSessionStatus();
    static QString clientValidationPath();
    static QString versionPath();

    // Time-out of the session check and the version check; 15000 ms unless changed.
    void setCheckTimeout(int milliseconds) { m_checkTimeoutMs = milliseconds; }

    ProxyAuthState proxyAuthState() const { return m_proxyAuthState; }
    static QString proxyAuthStateName(int state);
    static int sessionNumber();

public:
    using ISession::resetSession;

public slots:
    void resetSession(bool deleteCookies) override;

    void on_finishedCheckSessionStatus(const EmptyResult &result);
    void on_serverAuthenticationRequired(QNetworkReply *reply, QAuthenticator *auth);
    void on_proxyAuthenticationRequired(QNetworkProxy proxy, QAuthenticator *auth);
    void on_networkAccessManagerSslErrors(QNetworkReply *reply, QList<QSslError> errors);
    void on_setCookieJsessionidReceived(QNetworkCookie cookie, QUrl url);

signals:
    // Emitted first thing in every reset; the application closes its add-sync-folder view on it.
    void resetStarting();

private:
    void createNetworkAccessManager(TrackingCookieJar *jar);
    bool askForProxyCredentials(const QNetworkProxy &proxy, QAuthenticator *auth);
    void replacePendingProxyCredentials(NetProxy *credentials);

    ServerEntry *m_server = nullptr;
    QNetworkAccessManager *m_networkAccessManager = nullptr;
    // Managers a reset replaced; each deletes itself once the event loop gets to it.
    QList<QPointer<QNetworkAccessManager>> m_retiredManagers;
    QSslConfiguration m_sslConfiguration;
    ProxyAuthState m_proxyAuthState = PROXYAUTH_NONE;
    int m_proxyAuthCalls = 0;
    NetProxy *m_pendingProxyCredentials = nullptr;
    User m_user;
    QByteArray m_sessionKey;
    QByteArray m_xsrfToken;
    bool m_lastRequestFailed = false;
    int m_checkTimeoutMs = 15000;
    bool isRunningCheck(const Request *request);

    // The session checks still under way: their own failures must not start further checks.
    QList<QPointer<Request>> m_runningChecks;
};
