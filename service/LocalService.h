#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "ConnectionLimits.h"
#include "FakeAccountEndpoints.h"
#include "FakeFileSafes.h"
#include "FakeLogin.h"
#include "FakePasswords.h"
#include "FakeReply.h"
#include "ReceivedRequest.h"
#include "TestCertificates.h"

class QSslSocket;
class FakeUploadSink;
class ServiceStore;
class TlsListener;

// How a connection takes one request once its head has arrived: the sink that receives an upload's
// body as it arrives (none: the body is collected whole), and what a test double does in place of the
// service's own answer.
struct RequestRoute
{
    std::unique_ptr<FakeUploadSink> sink;
    // When set, answers the request instead of the service; its body then goes to no sink.
    std::function<FakeReply(const ReceivedRequest &)> answerInstead;
    // When not negative, the connection breaks off once this many body bytes have arrived.
    qint64 breakOffAt = -1;
    // Set by a test double whose scripted answer reads the body: it is collected whole, also an upload's.
    bool bodyWhole = false;
    // When set, the request gets this answer at once and its body is not read; the connection then closes.
    std::optional<FakeReply> refusal;
    // When set, an upload's body goes to a sink that keeps nothing, and the request gets this answer.
    std::optional<FakeReply> uploadRefusal;
    // The room a body collected whole takes in the service's memory; given back when the route goes.
    std::shared_ptr<void> heldBody;
    // When set, the request takes effect and its answer is worked out at once, but the writing of that
    // answer is handed to this function, to be run later (a test double holds replies back so).
    std::function<void(std::function<void()> writeAnswer)> holdAnswer;
};

// The online service's JSON interface over HTTPS (TLS 1.2 and HTTP/1.1 only) on 127.0.0.1, with a
// certificate of its own CA: the login steps with their server sessions, the file safes, both password
// interfaces and the small account services. Sessions are told apart by their "JSESSIONID" cookie, and
// the file-safe, password and account operations answer only a session that is logged in; a body is read
// only for such a session or for a login step, and the bodies held whole are capped all together. Given
// a store, the service keeps every change in it, one transaction per request: a change the store cannot
// keep is answered with a storage failure and undone, and the service goes on.
class LocalService : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 8443;
    static constexpr int apiVersion = 1;

    // A body the service collects whole (every request but an upload) may be this large, a login step's
    // or a statistics record's this large, and all bodies being collected at one time this large together.
    static constexpr qint64 maxWholeBody = 64 * 1024 * 1024;
    static constexpr qint64 maxSmallBody = 64 * 1024;
    static constexpr qint64 maxHeldBodies = 256 * 1024 * 1024;

    explicit LocalService(QObject *parent = nullptr);
    ~LocalService() override;

    // The time-outs and the connection counts; they take effect for connections accepted after.
    void setConnectionLimits(const ConnectionLimits &limits);
    const ConnectionLimits &connectionLimits() const { return m_limits; }
    // How long the login holds back its answers to an account name that failed too often (see FakeLogin).
    void setLoginFailureDelay(int firstDelayMs) { m_login.setFailureDelay(firstDelayMs); }

    // Makes the certificates in the folder and listens; port 0 picks a free port.
    bool start(const QString &certificateFolder, quint16 port = 0);
    // Listens with certificates made earlier.
    bool start(const TestCertificates &certificates, quint16 port = 0);
    quint16 port() const { return m_port; }
    QString baseUrl() const;
    const TestCertificates &certificates() const { return m_certificates; }
    // Connections from now on get the CA's certificate for another host in place of the service's own
    // (a hostile or misdirected server), or the service's own again; open connections keep theirs.
    void presentOtherHostCertificate(bool other);
    // How many bytes each head without end had sent when its connection ended, the client having
    // closed it (or the fake having given up).
    const QList<qint64> &endlessHeadsSent() const { return m_endlessHeadsSent; }
    void noteEndlessHead(qint64 bytes) { m_endlessHeadsSent.append(bytes); }
    const QString &errorString() const { return m_errorString; }
    // True when the last start failed because another program listens on the port.
    bool portInUse() const { return m_portInUse; }

    // The file safes, the account services and the password store behind both password interfaces.
    FakeFileSafes &fileSafes() { return m_fileSafes; }
    FakeAccountEndpoints &account() { return m_account; }
    FakePasswords &passwords() { return m_passwords; }
    // The login steps, the XSRF token and the logout; they need session cookies (switched on here).
    FakeLogin &login()
    {
        m_sessionCookies = true;
        return m_login;
    }

    // Keeps the state in the store and the contents in the folder from now on, starting from what they
    // hold; the store outlives the service. Switches sessions on. False (see errorString()) when what
    // they hold is not whole.
    bool persistTo(ServiceStore *store, const QString &contentFolder);

    static QString syncApiPath(const QString &suffix);

    // Server sessions: while on, a request that carries no cookie of a session this service opened
    // opens a new session, whose "JSESSIONID" cookie the reply sets; the other sessions stay as they are.
    void setSessionCookies(bool on) { m_sessionCookies = on; }
    // The id of the session opened last; empty before the first.
    const QByteArray &sessionId() const { return m_lastSessionId; }
    int sessionsOpened() const { return m_sessionsOpened; }
    // True when the request carries the cookie of a session this service opened and still keeps.
    bool carriesSessionCookie(const ReceivedRequest &request) const { return !knownSession(request).isEmpty(); }

    // For the connections: how to take the request whose head arrived, and the answer to a whole
    // request (with the sink that took its body, if any).
    RequestRoute routeFor(const ReceivedRequest &head);
    // An upload's answer is uploadRefusal when it is set (its sink kept nothing).
    FakeReply answer(const ReceivedRequest &request, FakeUploadSink *sink,
                     const std::optional<FakeReply> &uploadRefusal = std::nullopt);
    // Notes a request that never reaches an answer, like an upload broken off mid-body.
    void brokenOff(const ReceivedRequest &request) { noteRequest(request); }

signals:
    void requestReceived(const QString &path);
    // A change could not be kept and what the service holds could not be read back from its store: it is
    // ahead of its store, so it must stop.
    void storeFailed(const QString &message);
    // A change could not be kept: it was undone, the client was told of a storage failure, and the
    // service goes on with what its store holds.
    void changeUndone(const QString &reason);
    // The login issued a TAN for the account, as a text message or a letter would bring it to the user:
    // the method's name, the TAN and what the login window shows beside it (empty when nothing).
    void tanIssued(const QString &account, const QString &method, const QString &tan, const QString &challenge);

protected:
    // Hooks for a test double; the service itself leaves them as they are.
    // Called with the head of every request: a double may answer in its place or break it off.
    virtual void detour(const ReceivedRequest &head, RequestRoute &route);
    // An answer in place of the service's own, asked after the session's checks.
    virtual std::optional<FakeReply> scriptedReply(const ReceivedRequest &request);
    // Every request that reaches an answer, or breaks off, passes here once, before it is handled.
    virtual void noteRequest(const ReceivedRequest &request);

    // Opens a session as a request without cookie would; its id.
    QByteArray openSession();

private:
    FakeReply replyFor(const ReceivedRequest &request, const QByteArray &sessionId);
    FakeReply defaultReply(const QString &path) const;
    // The id of the request's session among those the service keeps; empty when it names none.
    QByteArray knownSession(const ReceivedRequest &request) const;
    // The session the request is handled in: none while sessions are off.
    QByteArray sessionOf(const ReceivedRequest &request) const;
    void forgetIdleSessions();
    void serve(QSslSocket *socket);
    // Room for a body of that size among the bodies held whole; null when there is none left.
    std::shared_ptr<void> holdBody(qint64 size);
    // After a change the store could not keep: reads what the store holds back into the service.
    bool readBackStore();

    TestCertificates m_certificates;
    ConnectionLimits m_limits;
    TlsListener *m_listener = nullptr;
    qint64 m_heldBodyBytes = 0;
    quint16 m_port = 0;
    QString m_errorString;
    bool m_portInUse = false;
    FakeFileSafes m_fileSafes;
    FakeAccountEndpoints m_account;
    FakePasswords m_passwords;
    FakeLogin m_login;
    ServiceStore *m_store = nullptr;
    bool m_sessionCookies = false;
    // The sessions kept, oldest first.
    QList<QByteArray> m_sessionOrder;
    QSet<QByteArray> m_sessions;
    QByteArray m_lastSessionId;
    int m_sessionsOpened = 0;
    QList<qint64> m_endlessHeadsSent;
};
