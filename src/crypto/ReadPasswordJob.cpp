#include "ReadPasswordJob.h"

#include "AlternativeBackendJobs.h"
#include "MainBackendJobs.h"

namespace QKeychain {

ReadPasswordJob::ReadPasswordJob(const QString &service, bool alternative, QObject *parent)
    : Job(alternative ? static_cast<JobPrivate *>(new ReadPasswordJobPrivateAlt(service, this))
                      : new ReadPasswordJobPrivate(service, this),
          parent)
{
}

KeychainData ReadPasswordJob::keychainData() const
{
    return d->data;
}

} // namespace QKeychain
