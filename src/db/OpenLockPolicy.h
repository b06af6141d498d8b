#pragma once

#include "ILockPolicy.h"

// The policy of every edition without a private-space lock: nothing is ever locked.
class OpenLockPolicy : public ILockPolicy
{
public:
    bool isSafeLocked(const SyncSetting &) const override { return false; }
    bool isPrivateSpaceLocked() const override { return false; }
};
