/*
 * The three job classes each create a FakePrivate that knows its operation and which of the two
 * stores it works on. When the job machinery calls execute, it works on the hashes in the single
 * FakeBackends instance and finishes the job with success or an error. Tests prepare contents,
 * failures and the hook through that same instance and read the counters from it afterwards. As it
 * is shared by the whole process, state stays from one test to the next until reset is called.
 */
#pragma once

#include "Job.h"
#include "JobPrivate.h"
#include "KeychainData.h"

#include <QHash>
#include <QTimer>

#include <functional>

// In-memory stand-ins for both credential-store backends, driven through the real Job and
// JobExecutor machinery, with failures and event-loop interleavings on request.
struct FakeBackends
{
    QHash<QString, KeychainData> main;
    QHash<QString, KeychainData> alt;
    // Non-zero: the next operations of that kind fail with this code.
    int mainReadFailure = 0;
    int altReadFailure = 0;
    int mainWriteFailure = 0;
    int altWriteFailure = 0;
    // Counts successful writes only; a refused write returns before the counter is raised.
    int mainWrites = 0;
    int altWrites = 0;
    // Run once from the event loop, right after the job with this number (counted from 1) executed.
    int hookAfterJob = 0;
    std::function<void()> hook;
    int jobsRun = 0;

    static FakeBackends &instance()
    {
        static FakeBackends backends;
        return backends;
    }
    void reset() { instance() = FakeBackends(); }

    // Called at the start of execute, before the store is touched. The count goes up before the
    // comparison, so hookAfterJob = 2 fires on the second job and the default 0 never matches.
    void jobRan()
    {
        ++jobsRun;
        if (hook && jobsRun == hookAfterJob) {
            // The hook is taken out and cleared first, so it cannot fire twice. The zero timer
            // delays it until control is back in the event loop, after execute has returned.
            auto once = std::move(hook);
            hook = nullptr;
            QTimer::singleShot(0, once);
        }
    }
};

class FakePrivate : public QKeychain::JobPrivate
{
public:
    enum Operation { Read, Write, Delete };
    FakePrivate(Operation operation, bool alternative, const QString &service, QKeychain::Job *q)
        : JobPrivate(service, q, !alternative), m_operation(operation), m_alternative(alternative)
    {
    }

    void execute() override
    {
        FakeBackends &backends = FakeBackends::instance();
        QHash<QString, KeychainData> &store = m_alternative ? backends.alt : backends.main;
        backends.jobRan();
        if (m_operation == Read) {
            // The failure code is not cleared by use, so reads keep failing until the test sets it
            // back to 0.
            const int failure = m_alternative ? backends.altReadFailure : backends.mainReadFailure;
            if (failure != 0)
                return emitFinishedWithError(failure, QStringLiteral("read refused"));
            if (!store.contains(key))
                return emitFinishedWithError(8, QStringLiteral("Entry not found"));
            // The alternative store holds no attributes: they are dropped here and also when
            // writing, so only the bytes survive a round trip.
            data = store.value(key);
            if (m_alternative)
                data.attributes.clear();
            return emitFinished();
        }
        if (m_operation == Write) {
            const int failure = m_alternative ? backends.altWriteFailure : backends.mainWriteFailure;
            if (failure != 0)
                return emitFinishedWithError(failure, QStringLiteral("write refused"));
            (m_alternative ? backends.altWrites : backends.mainWrites)++;
            store.insert(key, m_alternative ? KeychainData{data.bytes, {}} : data);
            return emitFinished();
        }
        // Deleting a missing key is an error in the main store but a success in the alternative
        // one. Deletes have no failure setting.
        if (store.remove(key) == 0 && !m_alternative)
            return emitFinishedWithError(8, QStringLiteral("Password entry not found"));
        emitFinished();
    }

private:
    Operation m_operation;
    bool m_alternative;
};

class FakeReadJob : public QKeychain::Job
{
public:
    FakeReadJob(const QString &service, bool alternative, QObject *parent = nullptr)
        : Job(new FakePrivate(FakePrivate::Read, alternative, service, this), parent)
    {
    }
    // Holds the stored entry only after the job has finished without error.
    KeychainData keychainData() const { return d->data; }
};

class FakeWriteJob : public QKeychain::Job
{
public:
    FakeWriteJob(const QString &service, bool alternative, QObject *parent = nullptr)
        : Job(new FakePrivate(FakePrivate::Write, alternative, service, this), parent)
    {
    }
    void setKeychainData(const KeychainData &data) { d->data = data; }
};

class FakeDeleteJob : public QKeychain::Job
{
public:
    FakeDeleteJob(const QString &service, bool alternative, QObject *parent = nullptr)
        : Job(new FakePrivate(FakePrivate::Delete, alternative, service, this), parent)
    {
    }
};
