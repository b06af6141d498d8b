#pragma once

// The sync scheduler as the cleaner stops it, and starts it again after a reset that removed nothing.
class ISyncScheduler
{
public:
    virtual ~ISyncScheduler() = default;

    // Starts the sync timer, the first automatic run shortly after unless firstTime.
    virtual void loggedIn(bool firstTime) = 0;
    // Empties the queue, stops a running synchronisation and the sync timer.
    virtual void loggedOut() = 0;
};
