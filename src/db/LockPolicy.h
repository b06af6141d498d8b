#pragma once

class ILockPolicy;

// The process-wide lock policy. An open policy is current from static initialisation on; an
// edition with a private-space lock installs its own during start-up.
namespace LockPolicy {

ILockPolicy *current();
// Not owned; the policy must outlive every record that took it. Null leaves records without a policy.
void install(ILockPolicy *policy);

} // namespace LockPolicy
