/*
 * Holds the caller's side of a credential-store job and forwards its state to the JobPrivate it
 * owns. start only posts doStart, which queues the job in JobExecutor; the backend later reports
 * back through the emitFinished functions.
 */
#include "Job.h"

#include "JobExecutor.h"
#include "JobPrivate.h"

namespace QKeychain {

namespace {
const int jobPointerType = qRegisterMetaType<QKeychain::Job *>("QKeychain::Job*");
}

Job::Job(JobPrivate *d, QObject *parent) : QObject(parent), d(d)
{
    Q_UNUSED(jobPointerType);
}

Job::~Job()
{
    delete d;
}

QString Job::key() const
{
    return d->key;
}

void Job::setKey(const QString &key)
{
    d->key = key;
}

QSettings *Job::settings() const
{
    return d->settings;
}

void Job::setSettings(QSettings *settings)
{
    d->settings = settings;
}

QString Job::service() const
{
    return d->service;
}

int Job::error() const
{
    return d->error;
}

QString Job::errorString() const
{
    return d->errorString;
}

bool Job::supportsAttributes() const
{
    return d->supportsAttributes;
}

void Job::start()
{
    // Backends execute synchronously, so a direct call could emit finished before the caller has
    // entered its event loop, and the quit would be lost.
    QMetaObject::invokeMethod(this, "doStart", Qt::QueuedConnection);
}

void Job::doStart()
{
    JobExecutor::instance()->enqueue(this);
}

void Job::emitFinished()
{
    emit finished(this);
}

void Job::emitFinishedWithError(int error, const QString &errorString)
{
    // Both fields are set before the signal, because slots read them from the job.
    d->error = error;
    d->errorString = errorString;
    emitFinished();
}

} // namespace QKeychain
