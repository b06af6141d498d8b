#pragma once

#include "Job.h"

namespace QKeychain {

// Deletes one entry; alternative selects the protected settings store.
class DeletePasswordJob : public Job
{
    Q_OBJECT
public:
    DeletePasswordJob(const QString &service, bool alternative, QObject *parent = nullptr);
};

} // namespace QKeychain
