#pragma once

#include "ICrashServer.h"

#include <QObject>
#include <QString>

class CrashGenerationServer;

namespace halvorn::crash {

// Serves the crash pipe for the processes that register with it. Deletes itself, later, once the
// first client has exited.
class Server : public QObject, public IServer
{
    Q_OBJECT
    Q_INTERFACES(halvorn::crash::IServer)
public:
    Server(const QString &pipePath, const QString &dumpFolder, QObject *parent = nullptr);
    ~Server() override;

    bool start() override;

private:
    CrashGenerationServer *m_generationServer = nullptr;
};

// The server's callbacks; the context is the Server.
void clientConnected(void *context);
void clientDumpRequested(void *context, const QString *dumpPath);
void clientExited(void *context);
void clientUploadRequested(void *context);

} // namespace halvorn::crash
