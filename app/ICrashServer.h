#pragma once

#include <QObject>
#include <QString>

namespace halvorn::crash {

// A running crash server, as the crash-server start sees it.
class IServer
{
public:
    virtual ~IServer() = default;
    virtual bool start() = 0;

    // Starts the server on "\\.\pipe\<name>" with the dump folder. When it cannot start, the
    // application is told to exit with 201 and none is returned.
    static IServer *startServer(const QString &pipeName);
    static constexpr int startFailureExitCode = 201;
};

} // namespace halvorn::crash

Q_DECLARE_INTERFACE(halvorn::crash::IServer, "IServer")
