/*
 * Scans a folder on Qt's global thread pool and hands the result to a waiter that keeps its events
 * running. run() stores the result and sets m_done under the mutex; take() moves the result out,
 * so a job can give it only once.
 */
#include "LocalScanJob.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutexLocker>
#include <QThreadPool>

std::shared_ptr<LocalScanJob> LocalScanJob::start(const QString &basePath)
{
    auto job = std::make_shared<LocalScanJob>(basePath);
    // The captured pointer keeps the job alive until run() returns, even if the caller drops its
    // own.
    QThreadPool::globalInstance()->start([job] { job->run(); });
    return job;
}

void LocalScanJob::run()
{
    SyncState::ScanResult result = SyncState::scan(m_basePath, m_log);
    {
        QMutexLocker locker(&m_mutex);
        m_result = std::move(result);
        m_done = true;
    }
    // Wakes a waiter blocked in the event loop.
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, [] {}, Qt::QueuedConnection);
}

bool LocalScanJob::isDone()
{
    QMutexLocker locker(&m_mutex);
    return m_done;
}

// Call this on the application object's thread, since run() posts its wake-up there.
bool LocalScanJob::take(const QPointer<QObject> &waiter, SyncState::ScanResult &result)
{
    while (!isDone()) {
        // Events handled here may destroy the waiter, so it is checked before anything else
        // happens.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!waiter)
            return false;
    }
    m_log.writeHeld();
    result = std::move(m_result);
    return true;
}
