/*
 * Holds the process-wide policy pointer, which install replaces without deleting the policy set
 * before.
 */
#include "LockPolicy.h"

#include "OpenLockPolicy.h"

namespace {
OpenLockPolicy openPolicy;
ILockPolicy *currentPolicy = &openPolicy;
} // namespace

namespace LockPolicy {

ILockPolicy *current()
{
    return currentPolicy;
}

void install(ILockPolicy *policy)
{
    currentPolicy = policy;
}

} // namespace LockPolicy
