#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

namespace QKeychain {

class Job;

// Runs every credential-store job of the process strictly one at a time, in start order.
// A queued job that is destroyed before its turn is skipped.
class JobExecutor : public QObject
{
    Q_OBJECT
public:
    static JobExecutor *instance();

    void enqueue(Job *job);

private slots:
    void jobFinished(QKeychain::Job *job);
    void jobDestroyed(QObject *object);

private:
    JobExecutor() = default;
    void startNextIfNoneRunning();
    void release(QObject *object);

    QList<QPointer<Job>> m_queue;
    bool m_running = false;
};

} // namespace QKeychain
