#pragma once

// The sync scheduler as the cleaner stops it.
class ISyncScheduler
{
public:
    virtual ~ISyncScheduler() = default;

    // Empties the queue, stops a running synchronisation and the sync timer.
    virtual void loggedOut() = 0;
};
