#pragma once

// Held by the primary instance for its whole life. The operating system drops it when the process
// ends in any way, so a primary that was killed can be told from one that still runs.
class IPrimaryLock
{
public:
    virtual ~IPrimaryLock() = default;
    // True when this process holds the lock now (also when it already held it).
    virtual bool tryAcquire() = 0;
    virtual void release() = 0;
    virtual bool isHeld() const = 0;
};
