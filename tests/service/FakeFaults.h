#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "FakeReply.h"
#include "FakeRequestKind.h"

// A failure the fake answers with in place of the service's own answer; the request then changes nothing.
struct FakeFault
{
    enum class Type {
        Status,          // an HTTP status without envelope (500, 503, ...)
        TooManyRequests, // HTTP 429 with "X-SYNC-DELAY"
        Stall,           // the request is read whole and never answered
        DropMidBody,     // the connection breaks off half-way through the upload or the reply body
        Hold,            // the request takes effect; its answer waits until FakeService::releaseHeldReplies()
        Answer,          // a hostile service: the request changes nothing and gets the given answer
        Rewrite,         // a hostile service: the request takes effect and its answer's body is rewritten
        OtherHost,       // a hostile service: the connection breaks off unanswered, and from then on new
                         // connections get a certificate for another host (FakeService::presentOtherHostCertificate)
    };

    Type type = Type::Status;
    int status = 500;
    QByteArray syncDelay;
    FakeReply answer;
    std::function<QByteArray(const QByteArray &)> rewrite;

    static FakeFault httpStatus(int status);
    static FakeFault tooManyRequests(const QByteArray &delaySeconds);
    static FakeFault stall();
    static FakeFault dropMidBody();
    static FakeFault hold();
    static FakeFault hostileAnswer(const FakeReply &answer);
    static FakeFault hostileRewrite(std::function<QByteArray(const QByteArray &)> rewrite);
    static FakeFault otherHostCertificate();
};

// Faults planned for coming requests: the n-th request of a kind from the time of planning meets one.
class FakeFaults
{
public:
    // n = 1 is the next request of the kind.
    void plan(FakeRequestKind kind, int n, const FakeFault &fault);
    // The same for the n-th request on the path (without query), whatever its kind.
    void planOnPath(const QString &path, int n, const FakeFault &fault);
    void clear() { m_planned.clear(); }
    bool isEmpty() const { return m_planned.isEmpty(); }

    // Counts one request of the kind against every plan; the fault of the first plan it completes.
    std::optional<FakeFault> take(FakeRequestKind kind, const QString &path = QString());

private:
    struct Planned
    {
        FakeRequestKind kind;
        // When set, the plan counts the requests on this path instead of those of its kind.
        QString path;
        int remaining;
        FakeFault fault;
    };
    QList<Planned> m_planned;
};
