#pragma once

#include <QString>

// Writes a dump file when the process fails fatally.
class IExceptionHandler
{
public:
    virtual ~IExceptionHandler() = default;
    virtual bool install(const QString &dumpFolder) = 0;
    virtual bool isInstalled() const = 0;
};
