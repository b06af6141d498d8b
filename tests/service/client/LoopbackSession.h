#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>

#include "ISession.h"

// The client side of tests against the fake service: an ISession with its own access manager and a
// TLS 1.2 configuration taken from the process default (where the tests add the fake's CA). It
// records what the requests tell it, in order.
class LoopbackSession : public ISession
{
    Q_OBJECT
public:
    struct Event
    {
        bool success;
        ErrorCode code; // ERR_NONE for successes

        bool operator==(const Event &other) const { return success == other.success && code == other.code; }
    };

    explicit LoopbackSession(const QString &baseUrl = QString(), QObject *parent = nullptr);
    ~LoopbackSession() override;

    void setBaseUrl(const QString &baseUrl) { m_baseUrl = baseUrl; }
    void setSslConfiguration(const QSslConfiguration &configuration) { m_sslConfiguration = configuration; }
    const QList<Event> &events() const { return m_events; }
    void clearEvents() { m_events.clear(); }

    QString baseUrl() override { return m_baseUrl; }
    QNetworkAccessManager *networkAccessManager() override { return m_manager; }
    QSslConfiguration sslConfiguration() override { return m_sslConfiguration; }
    void setXsrfToken(QByteArray token) override { m_xsrfToken = token; }
    QByteArray xsrfToken() override { return m_xsrfToken; }
    QByteArray sessionKey() override { return m_sessionKey; }
    void setSessionKey(QByteArray key) override { m_sessionKey = key; }
    QString serverPrefix() override { return QString(); }
    void setUser(const User &user) override { m_user = user; }
    void requestSuccessful() override;
    void requestFailed(ErrorCode code) override;
    void setServer(ServerEntry *server) override { m_server = server; }
    User user() override { return m_user; }
    QString userAccountName() override { return m_user.accountName(); }

    using ISession::resetSession;
    void resetSession(bool deleteCookies) override;

    // Takes a server session over as a login would leave it: its cookie in the jar, its XSRF token
    // and its transfer key.
    void adoptServerSession(const QByteArray &sessionId, const QByteArray &xsrfToken, const QByteArray &key);

    // Adds a CA to the process default TLS configuration; create sessions afterwards.
    static void trustCaCertificate(const QSslCertificate &certificate);

private:
    QString m_baseUrl;
    QPointer<QNetworkAccessManager> m_manager;
    QSslConfiguration m_sslConfiguration;
    QByteArray m_xsrfToken;
    QByteArray m_sessionKey;
    User m_user;
    ServerEntry *m_server = nullptr;
    QList<Event> m_events;
};
