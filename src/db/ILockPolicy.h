#pragma once

class SyncSetting;

// Decides whether the safe of a sync setting, and the user's private space, are locked. One policy is
// current for the whole process; records hold it without owning it.
class ILockPolicy
{
public:
    virtual ~ILockPolicy() = default;
    virtual bool isSafeLocked(const SyncSetting &setting) const = 0;
    virtual bool isPrivateSpaceLocked() const = 0;
};
