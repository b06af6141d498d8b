#pragma once

#include <QList>
#include <QObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "FakeService.h"
#include "LoopbackSession.h"
#include "Request.h"
#include "Result.h"

// A running fake service whose CA the process trusts, and a session pointed at it.
class ServiceFixture
{
public:
    ServiceFixture();

    bool isReady() const { return m_ready; }
    QString errorString() const { return m_service.errorString(); }
    FakeService &service() { return m_service; }
    LoopbackSession &session() { return *m_session; }
    // Logs the session in without the login steps, with the key as its transfer key: the service keeps
    // a logged-in session for it, and the session carries that session's cookie and XSRF token.
    FakeService::DirectLogin logInWithKey(const QByteArray &key = randomKey());
    // 32 random bytes, as a login's transfer key.
    static QByteArray randomKey();

private:
    QTemporaryDir m_folder;
    FakeService m_service;
    std::unique_ptr<LoopbackSession> m_session;
    bool m_ready = false;
};

// Collects the results a Callback delivers, so tests can count and inspect them.
template <typename T> class ResultRecorder : public QObject
{
public:
    void onResult(const Result<T> &result) { results.append(result); }
    bool waitForResult(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([this]() { return !results.isEmpty(); }, timeoutMs);
    }
    const Result<T> &last() const { return results.last(); }

    QList<Result<T>> results;
};

// Executes the request for T and waits for its one result; ERR_INTERNAL_ERROR when none arrives.
template <typename T> Result<T> deliver(Request *request, ISession &session)
{
    ResultRecorder<T> recorder;
    request->execute(&session, Callback<T>(&recorder, &ResultRecorder<T>::onResult));
    if (!recorder.waitForResult())
        return Result<T>(ERR_INTERNAL_ERROR, QStringLiteral("no result delivered"));
    return recorder.last();
}

// Starts an operation with a recording Callback and waits for its result; ERR_INTERNAL_ERROR when none
// arrives or a second one follows.
template <typename T, typename Start> Result<T> awaitOneResult(Start start, int timeoutMs = 10000)
{
    ResultRecorder<T> recorder;
    start(Callback<T>(&recorder, &ResultRecorder<T>::onResult));
    if (!recorder.waitForResult(timeoutMs))
        return Result<T>(ERR_INTERNAL_ERROR, QStringLiteral("no result delivered"));
    QTest::qWait(10);
    if (recorder.results.size() != 1)
        return Result<T>(ERR_INTERNAL_ERROR, QStringLiteral("more than one result"));
    return recorder.last();
}

// A loopback port nothing listens on, for refused connections and for services started on a port of their own.
quint16 unusedLoopbackPort();
