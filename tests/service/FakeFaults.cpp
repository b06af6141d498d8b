/*
 * Describes faults and decides which request meets one. Each factory sets the type and the fields
 * that go with it, leaving the others at their defaults. Plans are kept in the order they were
 * made; take() counts a request against every matching plan and drops a plan once its count runs
 * out, so a plan fires at most once.
 */
#include "FakeFaults.h"

FakeFault FakeFault::httpStatus(int status)
{
    FakeFault fault;
    fault.type = Type::Status;
    fault.status = status;
    return fault;
}

FakeFault FakeFault::tooManyRequests(const QByteArray &delaySeconds)
{
    FakeFault fault;
    fault.type = Type::TooManyRequests;
    fault.status = 429;
    fault.syncDelay = delaySeconds;
    return fault;
}

FakeFault FakeFault::stall()
{
    FakeFault fault;
    fault.type = Type::Stall;
    return fault;
}

FakeFault FakeFault::dropMidBody()
{
    FakeFault fault;
    fault.type = Type::DropMidBody;
    return fault;
}

FakeFault FakeFault::hold()
{
    FakeFault fault;
    fault.type = Type::Hold;
    return fault;
}

FakeFault FakeFault::hostileAnswer(const FakeReply &answer)
{
    FakeFault fault;
    fault.type = Type::Answer;
    fault.answer = answer;
    return fault;
}

FakeFault FakeFault::hostileRewrite(std::function<QByteArray(const QByteArray &)> rewrite)
{
    FakeFault fault;
    fault.type = Type::Rewrite;
    fault.rewrite = std::move(rewrite);
    return fault;
}

FakeFault FakeFault::otherHostCertificate()
{
    FakeFault fault;
    fault.type = Type::OtherHost;
    return fault;
}

void FakeFaults::plan(FakeRequestKind kind, int n, const FakeFault &fault)
{
    // The empty path marks a plan that counts by kind. An n below 1 is raised to 1 and so means
    // the next matching request.
    m_planned.append({kind, QString(), qMax(1, n), fault});
}

void FakeFaults::planOnPath(const QString &path, int n, const FakeFault &fault)
{
    m_planned.append({FakeRequestKind::Any, path, qMax(1, n), fault});
}

std::optional<FakeFault> FakeFaults::take(FakeRequestKind kind, const QString &path)
{
    std::optional<FakeFault> met;
    for (auto it = m_planned.begin(); it != m_planned.end();) {
        const bool matches =
            it->path.isEmpty() ? it->kind == FakeRequestKind::Any || it->kind == kind : it->path == path;
        if (!matches) {
            ++it;
            continue;
        }
        // A plan made with n = 3 goes to 2 and then 1 on the first two matching requests; the
        // third brings it to 0 and completes it.
        if (--it->remaining > 0) {
            ++it;
            continue;
        }
        // Two plans that end on one request: the earlier one wins, the later one is used up all the same.
        if (!met)
            met = it->fault;
        it = m_planned.erase(it);
    }
    return met;
}
