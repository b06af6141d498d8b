#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>

#include "FakeAccountEndpoints.h"
#include "FakeFaults.h"
#include "FakeFileSafes.h"
#include "FakeLogin.h"
#include "FakePasswords.h"
#include "FakeReply.h"
#include "TestCertificates.h"

// What the fake saw of one request, as it arrived on the wire.
struct ReceivedRequest
{
    QByteArray method;
    QString path;
    // The path as it came on the wire, still percent-encoded: it shows where one segment ends.
    QByteArray rawPath;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The body as the handlers see it; the record kept in receivedRequests() holds only its first
    // mebibyte, so large uploads are not kept twice.
    QByteArray body;
    qint64 bodySize = 0;

    // The value of the first header of that name (compared without case), or an empty array.
    QByteArray header(const QByteArray &name) const;
    // The segments of the raw path after the given prefix, each decoded on its own, as a server
    // reads them; nothing when the path does not start with the prefix.
    QStringList segmentsAfter(const QString &prefix) const;
    bool hasHeader(const QByteArray &name) const;
};

// A stand-in for the online service: HTTPS with TLS 1.2 and HTTP/1.1 only, on 127.0.0.1, with a
// certificate from its own test CA. Tests script the answer per path; paths without a script get
// the service's default answers, or a 404 error envelope.
class QSslServer;
class FakeUploadSink;

class FakeService : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 8443;
    static constexpr int apiVersion = 1;

    explicit FakeService(QObject *parent = nullptr);
    ~FakeService() override;

    // Makes the certificates in the folder and listens; port 0 picks a free port.
    bool start(const QString &certificateFolder, quint16 port = 0);
    // Listens with certificates made earlier.
    bool start(const TestCertificates &certificates, quint16 port = 0);
    quint16 port() const { return m_port; }
    QString baseUrl() const;
    const TestCertificates &certificates() const { return m_certificates; }
    const QString &errorString() const { return m_errorString; }

    // The answer to every later request on the path (without query), until scripted again.
    void script(const QString &path, const FakeReply &reply);
    // The answer to the next request on the path only; queued in front of a standing script.
    void scriptOnce(const QString &path, const FakeReply &reply);
    void clearScripts();

    // The file safes and account services that answer where no script does.
    FakeFileSafes &fileSafes() { return m_fileSafes; }
    FakeAccountEndpoints &account() { return m_account; }
    // The password store behind the sync API's and the gateway's password operations.
    FakePasswords &passwords() { return m_passwords; }
    // The login steps, the XSRF token and the logout; they need session cookies (switched on here).
    FakeLogin &login()
    {
        m_sessionCookies = true;
        return m_login;
    }

    // Faults on demand: plan(kind, n, fault) makes the n-th request of that kind from now fail.
    FakeFaults &faults() { return m_faults; }
    // Answers the requests held by a Hold fault, in the order they arrived.
    void releaseHeldReplies();
    int heldReplyCount() const { return int(m_held.size()); }
    // For the connections: writes the answer once the test releases it.
    void holdReply(std::function<void()> writeAnswer);

    const QList<ReceivedRequest> &receivedRequests() const { return m_received; }
    void clearReceivedRequests() { m_received.clear(); }

    static QString syncApiPath(const QString &suffix);

    // Server sessions, as the service keeps them: while on, every reply to a request that does not
    // carry the current session cookie opens a new session and sets its "JSESSIONID" cookie.
    void setSessionCookies(bool on) { m_sessionCookies = on; }
    // The id of the session opened last; empty before the first.
    const QByteArray &sessionId() const { return m_sessionId; }
    int sessionsOpened() const { return m_sessionsOpened; }
    bool carriesSessionCookie(const ReceivedRequest &request) const;

    // For the connections: a sink for a body that is to be taken as it arrives (an upload without a
    // script), and the answer to a whole request (with the sink that took its body, if any).
    std::unique_ptr<FakeUploadSink> uploadSinkFor(const ReceivedRequest &head);
    FakeReply answer(const ReceivedRequest &request, FakeUploadSink *sink);
    // Counts the request that just began against the planned faults; the fault it meets, if any.
    std::optional<FakeFault> faultFor(const ReceivedRequest &head);
    // The answer in place of the service's own to a request that met a fault (a dropped reply body
    // comes from the service's own answer, so the request takes effect but its answer breaks off).
    FakeReply faultAnswer(const ReceivedRequest &request, const FakeFault &fault);
    // Keeps a request that never reaches an answer, like an upload broken off mid-body.
    void recordBrokenOff(const ReceivedRequest &request);

signals:
    void requestReceived(const QString &path);
    void replyHeld();

private:
    void record(const ReceivedRequest &request);
    FakeReply replyFor(const ReceivedRequest &request, const QByteArray &sessionId);
    FakeReply defaultReply(const QString &path) const;
    bool hasScript(const QString &path) const;
    void acceptConnections();

    TestCertificates m_certificates;
    QSslServer *m_server = nullptr;
    quint16 m_port = 0;
    QString m_errorString;
    QHash<QString, FakeReply> m_scripts;
    QHash<QString, QList<FakeReply>> m_onceScripts;
    QList<ReceivedRequest> m_received;
    FakeFileSafes m_fileSafes;
    FakeAccountEndpoints m_account;
    FakePasswords m_passwords;
    FakeLogin m_login;
    FakeFaults m_faults;
    QList<std::function<void()>> m_held;
    bool m_sessionCookies = false;
    QByteArray m_sessionId;
    int m_sessionsOpened = 0;
};
