/*
 * Stores a job's backend state and passes its completion calls on to the owning Job, which emits
 * the signal.
 */
#include "JobPrivate.h"

#include "Job.h"

namespace QKeychain {

JobPrivate::JobPrivate(const QString &service, Job *q, bool supportsAttributes)
    : q(q), supportsAttributes(supportsAttributes), service(service)
{
}

void JobPrivate::emitFinished()
{
    q->emitFinished();
}

void JobPrivate::emitFinishedWithError(int code, const QString &text)
{
    q->emitFinishedWithError(code, text);
}

} // namespace QKeychain
