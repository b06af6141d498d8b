#include "DeletePasswordJob.h"

#include "AlternativeBackendJobs.h"
#include "MainBackendJobs.h"

namespace QKeychain {

// The private object receives this before Job is constructed, so its constructor may keep the
// pointer but not use the job.
DeletePasswordJob::DeletePasswordJob(const QString &service, bool alternative, QObject *parent)
    : Job(alternative ? static_cast<JobPrivate *>(new DeletePasswordJobPrivateAlt(service, this))
                      : new DeletePasswordJobPrivate(service, this),
          parent)
{
}

} // namespace QKeychain
