/*
 * Picks the backend once, at construction, and setKeychainData puts the entry into that private
 * job.
 */
#include "WritePasswordJob.h"

#include "AlternativeBackendJobs.h"
#include "MainBackendJobs.h"

namespace QKeychain {

// The cast gives both branches of the conditional one common pointer type.
WritePasswordJob::WritePasswordJob(const QString &service, bool alternative, QObject *parent)
    : Job(alternative ? static_cast<JobPrivate *>(new WritePasswordJobPrivateAlt(service, this))
                      : new WritePasswordJobPrivate(service, this),
          parent)
{
}

void WritePasswordJob::setKeychainData(const KeychainData &data)
{
    d->data = data;
}

} // namespace QKeychain
