/*
 * Serialises jobs: enqueue appends, one job executes, and its finished or destroyed signal
 * releases the slot and starts the next.
 */
#include "JobExecutor.h"

#include "Job.h"
#include "JobPrivate.h"

namespace QKeychain {

JobExecutor *JobExecutor::instance()
{
    static JobExecutor *executor = new JobExecutor;
    return executor;
}

void JobExecutor::enqueue(Job *job)
{
    m_queue.append(job);
    startNextIfNoneRunning();
}

void JobExecutor::startNextIfNoneRunning()
{
    if (m_queue.isEmpty() || m_running)
        return;
    QPointer<Job> next;
    // A job deleted while queued leaves a null QPointer, which is dropped here.
    while (!next && !m_queue.isEmpty())
        next = m_queue.takeFirst();
    if (!next)
        return;
    connect(next, SIGNAL(finished(QKeychain::Job *)), this, SLOT(jobFinished(QKeychain::Job *)));
    connect(next, SIGNAL(destroyed(QObject *)), this, SLOT(jobDestroyed(QObject *)));
    // Set before execute, which may emit finished synchronously; set afterwards, it would undo
    // release and block the queue.
    m_running = true;
    next->d->execute();
}

void JobExecutor::release(QObject *object)
{
    // Otherwise destroying an already finished job would release the slot while another job runs.
    object->disconnect(this);
    m_running = false;
    startNextIfNoneRunning();
}

void JobExecutor::jobFinished(QKeychain::Job *job)
{
    release(job);
}

void JobExecutor::jobDestroyed(QObject *object)
{
    release(object);
}

} // namespace QKeychain
