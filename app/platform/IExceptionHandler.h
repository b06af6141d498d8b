#pragma once

#include <QString>

// Writes a dump file when the process fails fatally.
class IExceptionHandler
{
public:
    virtual ~IExceptionHandler() = default;
    virtual bool install(const QString &dumpFolder) = 0;
    virtual bool isInstalled() const = 0;
    // From now on the crash server on this connection (a socket the handler then owns) writes the dump;
    // the handler writes its own only when the server does not answer.
    virtual void attachServer(int socketDescriptor) = 0;
};
