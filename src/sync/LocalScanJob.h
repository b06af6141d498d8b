#pragma once

#include "SyncState.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

// A scan of a local folder on a pool thread, so that it runs while the stored state loads. Its log
// lines are held back and written on the waiting thread when the result is taken, where a scan in
// place would have written them. A job that is never taken finishes and is dropped.
class LocalScanJob
{
public:
    explicit LocalScanJob(const QString &basePath) : m_basePath(basePath) {}

    static std::shared_ptr<LocalScanJob> start(const QString &basePath);

    const QString &basePath() const { return m_basePath; }
    // Runs the event loop until the scan is done, writes its log lines and gives its result. False,
    // with nothing written, when the waiter went away meanwhile.
    bool take(const QPointer<QObject> &waiter, SyncState::ScanResult &result);

private:
    void run();
    bool isDone();

    const QString m_basePath;
    QMutex m_mutex;
    bool m_done = false;
    // Touched by the pool thread until m_done, then by the waiting thread only.
    ScanLog m_log{true};
    SyncState::ScanResult m_result;
};
