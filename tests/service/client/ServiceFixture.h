#pragma once

#include <QList>
#include <QObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "FakeService.h"
#include "LoopbackSession.h"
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

private:
    QTemporaryDir m_folder;
    FakeService m_service;
    std::unique_ptr<LoopbackSession> m_session;
    bool m_ready = false;
};

// Collects the results a Callback delivers, so tests can count and inspect them.
template<typename T>
class ResultRecorder : public QObject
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
