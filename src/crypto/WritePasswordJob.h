#pragma once

#include "Job.h"
#include "KeychainData.h"

namespace QKeychain {

// Writes one entry; alternative selects the protected settings store, which keeps no attributes.
class WritePasswordJob : public Job
{
    Q_OBJECT
public:
    WritePasswordJob(const QString &service, bool alternative, QObject *parent = nullptr);

    void setKeychainData(const KeychainData &data);
};

} // namespace QKeychain
