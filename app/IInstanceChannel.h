#pragma once

#include <QByteArray>

// What the command line needs of the single-instance guard: whether this process is a secondary
// and the way to the primary.
class IInstanceChannel
{
public:
    virtual ~IInstanceChannel() = default;
    virtual bool isSecondaryInstance() const = 0;
    virtual bool sendToPrimary(const QByteArray &message, int timeoutMs) = 0;
};
