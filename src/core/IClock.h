#pragma once

#include <QDateTime>

// The current local time, injectable so that time-driven code can be tested without waiting.
class IClock
{
public:
    virtual ~IClock() = default;
    virtual QDateTime now() const = 0;
};
