#pragma once

#include "IClock.h"

// The machine's local time.
class SystemClock : public IClock
{
public:
    QDateTime now() const override;
    // One process-wide instance for the classes that do not get another clock.
    static IClock *instance();
};
