/*
 * Reads the system time afresh on each call through one shared object.
 */
#include "SystemClock.h"

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

IClock *SystemClock::instance()
{
    static SystemClock clock;
    return &clock;
}
