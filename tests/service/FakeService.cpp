#include "FakeService.h"

#include <utility>

FakeService::FakeService(QObject *parent) : LocalService(parent)
{
    setLoginFailureDelay(0);
}

void FakeService::script(const QString &path, const FakeReply &reply)
{
    m_scripts.insert(path, reply);
}

void FakeService::scriptOnce(const QString &path, const FakeReply &reply)
{
    m_onceScripts[path].append(reply);
}

void FakeService::clearScripts()
{
    m_scripts.clear();
    m_onceScripts.clear();
}

bool FakeService::hasScript(const QString &path) const
{
    return m_scripts.contains(path) || !m_onceScripts.value(path).isEmpty();
}

FakeService::DirectLogin FakeService::logInDirectly(const QByteArray &key, const QString &account)
{
    DirectLogin login;
    login.sessionId = openSession();
    login.xsrfToken = this->login().logInDirectly(login.sessionId, key, account);
    return login;
}

void FakeService::noteRequest(const ReceivedRequest &request)
{
    ReceivedRequest kept = request;
    kept.body.truncate(1024 * 1024);
    m_received.append(kept);
    LocalService::noteRequest(request);
}

void FakeService::detour(const ReceivedRequest &head, RequestRoute &route)
{
    // A scripted answer gets the body whole, like any other request.
    route.bodyWhole = hasScript(head.path);
    if (m_faults.isEmpty())
        return;
    const std::optional<FakeFault> fault = m_faults.take(FakeFileSafes::requestKind(head), head.path);
    if (!fault)
        return;
    if (fault->type == FakeFault::Type::Hold) {
        // The request takes effect as usual; only its answer waits for the test.
        route.holdAnswer = [this](std::function<void()> writeAnswer) {
            m_held.append(std::move(writeAnswer));
            emit replyHeld();
        };
        return;
    }
    // A request that meets a fault changes nothing, so its body goes to no sink.
    route.answerInstead = [this, fault = *fault](const ReceivedRequest &request) {
        return faultAnswer(request, fault);
    };
    const qint64 bodyLength = head.header("Content-Length").toLongLong();
    if (fault->type == FakeFault::Type::DropMidBody && bodyLength > 0)
        route.breakOffAt = bodyLength / 2;
}

void FakeService::releaseHeldReplies()
{
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto &writeAnswer : held)
        writeAnswer();
}

FakeReply FakeService::faultAnswer(const ReceivedRequest &request, const FakeFault &fault)
{
    switch (fault.type) {
    case FakeFault::Type::Status:
        noteRequest(request);
        return FakeReply::raw("", fault.status);
    case FakeFault::Type::TooManyRequests:
        noteRequest(request);
        return FakeReply::raw("", 429).withHeader("X-SYNC-DELAY", fault.syncDelay);
    case FakeFault::Type::Stall:
        noteRequest(request);
        return FakeReply::stall();
    case FakeFault::Type::Answer:
        noteRequest(request);
        return fault.answer;
    case FakeFault::Type::OtherHost:
        noteRequest(request);
        // The client has to connect again, and meets the other certificate.
        presentOtherHostCertificate(true);
        return FakeReply::drop();
    case FakeFault::Type::Rewrite: {
        FakeReply reply = answer(request, nullptr);
        reply.body = fault.rewrite(reply.body);
        return reply;
    }
    case FakeFault::Type::Hold: // held in detour(), never answered in place of the service
    case FakeFault::Type::DropMidBody:
        break;
    }
    // A request without a body of its own: it takes effect, and its answer breaks off half-way.
    FakeReply reply = answer(request, nullptr);
    const qint64 length = reply.bodyStream ? reply.bodyLength : reply.body.size();
    return reply.droppedAfter(length / 2);
}

std::optional<FakeReply> FakeService::scriptedReply(const ReceivedRequest &request)
{
    const QString &path = request.path;
    auto once = m_onceScripts.find(path);
    if (once != m_onceScripts.end() && !once->isEmpty()) {
        const FakeReply reply = once->takeFirst();
        if (once->isEmpty())
            m_onceScripts.erase(once);
        return reply;
    }
    const auto standing = m_scripts.constFind(path);
    if (standing != m_scripts.cend())
        return *standing;
    return std::nullopt;
}
