#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "FakeFaults.h"
#include "LocalService.h"

// The local service as tests drive it in their own process: answers scripted per path, faults on
// demand and a record of every request received. Paths without a script get the service's own
// answers, or a 404 error envelope.
class FakeService : public LocalService
{
    Q_OBJECT
public:
    // Its logins answer at once however often they fail: the client's tests try wrong passwords and TANs
    // in a row, and the delays would only slow them down.
    explicit FakeService(QObject *parent = nullptr);

    // The answer to every later request on the path (without query), until scripted again.
    void script(const QString &path, const FakeReply &reply);
    // The answer to the next request on the path only; queued in front of a standing script.
    void scriptOnce(const QString &path, const FakeReply &reply);
    void clearScripts();

    // Faults on demand: plan(kind, n, fault) makes the n-th request of that kind from now fail.
    FakeFaults &faults() { return m_faults; }
    // Answers the requests held by a Hold fault, in the order they arrived.
    void releaseHeldReplies();
    int heldReplyCount() const { return int(m_held.size()); }

    const QList<ReceivedRequest> &receivedRequests() const { return m_received; }
    void clearReceivedRequests() { m_received.clear(); }

    // A new session logged in without the login steps, for a client side that only sets its transfer
    // key: the client sends the session's cookie and XSRF token with every request.
    struct DirectLogin
    {
        QByteArray sessionId;
        QByteArray xsrfToken;
    };
    DirectLogin logInDirectly(const QByteArray &key, const QString &account = QString());

signals:
    // A Hold fault has held an answer back.
    void replyHeld();

protected:
    void detour(const ReceivedRequest &head, RequestRoute &route) override;
    std::optional<FakeReply> scriptedReply(const ReceivedRequest &request) override;
    void noteRequest(const ReceivedRequest &request) override;

private:
    // The answer in place of the service's own to a request that met a fault (a dropped reply body
    // comes from the service's own answer, so the request takes effect but its answer breaks off).
    FakeReply faultAnswer(const ReceivedRequest &request, const FakeFault &fault);
    bool hasScript(const QString &path) const;

    QHash<QString, FakeReply> m_scripts;
    QHash<QString, QList<FakeReply>> m_onceScripts;
    QList<ReceivedRequest> m_received;
    FakeFaults m_faults;
    QList<std::function<void()>> m_held;
};
