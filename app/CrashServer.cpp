/*
 * Wraps the crash generation server in an object whose lifetime follows its client. startServer
 * builds the Server and starts it; events then arrive through the free callback functions, which
 * get the Server back as their context. When a client exits, the Server schedules its own
 * deletion, and code that watches its destroyed signal can end the process.
 */
#include "CrashServer.h"

#include "CrashDumpFolder.h"
#include "CrashGenerationServer.h"
#include "CrashPipeNames.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace halvorn::crash {

Server::Server(const QString &pipePath, const QString &dumpFolder, QObject *parent) : QObject(parent)
{
    // Without a usable folder m_generationServer stays null, and start() reports the failure,
    // since a constructor has no return value.
    if (!ensurePathExists(dumpFolder))
        return;
    CrashGenerationServer::Callbacks callbacks;
    callbacks.connected = clientConnected;
    callbacks.dumpRequested = clientDumpRequested;
    callbacks.exited = clientExited;
    callbacks.uploadRequested = clientUploadRequested;
    // Passed as a Server pointer because clientExited casts it back to exactly that type; with two
    // base classes, a base pointer could hold a different address.
    callbacks.context = this;
    m_generationServer = new CrashGenerationServer(pipePath, callbacks, dumpFolder, this);
}

Server::~Server() = default;

bool Server::start()
{
    if (!m_generationServer)
        return false;
    const bool started = m_generationServer->start();
    if (started)
        qInfo("halvorn::crash::Server::start: Server started");
    else
        qWarning("halvorn::crash::Server::start: Failed to start server");
    return started;
}

IServer *IServer::startServer(const QString &pipeName)
{
    auto *server = new Server(CrashPipeNames::pipePrefix + pipeName, dumpFolder());
    if (server->start()) {
        std::fputs("Breakpad process started.\n", stdout);
        // Output to a pipe or file is buffered, so without the flush the line could stay unseen
        // while the server runs.
        std::fflush(stdout);
        qInfo("halvorn::crash::IServer::startServer: Breakpad process started.");
        return server;
    }
    delete server;
    qCritical("halvorn::crash::IServer::startServer: Could not start server");
    // exit() has no effect before an event loop runs, so a caller at that stage must act on the
    // null result.
    QCoreApplication::exit(startFailureExitCode);
    return nullptr;
}

void clientConnected(void *)
{
    qInfo("halvorn::crash::clientConnected: Client connected");
}

void clientDumpRequested(void *, const QString *dumpPath)
{
    qWarning("halvorn::crash::clientDumpRequested: Client dump requested to %s",
             dumpPath ? qUtf8Printable(*dumpPath) : "(unknown)");
}

void clientExited(void *context)
{
    qInfo("halvorn::crash::clientExited: Client exited, exiting too");
    // Deferred to the event loop, so the Server and the generation server it owns are not
    // destroyed while this callback is still running.
    static_cast<Server *>(context)->deleteLater();
}

void clientUploadRequested(void *)
{
    qInfo("halvorn::crash::clientUploadRequested: Client upload requested");
}

} // namespace halvorn::crash
