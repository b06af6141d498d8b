#pragma once

#include "Job.h"
#include "KeychainData.h"

namespace QKeychain {

// Reads one entry; alternative selects the protected settings store instead of the credential manager.
class ReadPasswordJob : public Job
{
    Q_OBJECT
public:
    ReadPasswordJob(const QString &service, bool alternative, QObject *parent = nullptr);

    KeychainData keychainData() const;
};

} // namespace QKeychain
