/*
 * Sets up crash dumps in two stages that share one exception handler. startInProcess prepares the
 * dump folder and installs the handler; startOutOfProcess then connects to the crash server,
 * registers and attaches that connection to the same handler. The second stage does nothing unless
 * the first succeeded, and when it fails the installed handler stays as it was.
 */
#include "CrashClient.h"

#include "CrashDumpFolder.h"
#include "IExceptionHandler.h"
#include "platform/PipeSocketPath.h"

#include <QLocalSocket>

#include <fcntl.h>

namespace halvorn::crash {

Client::Client(QString pipePath, QString dumpFolder, std::unique_ptr<IExceptionHandler> handler)
    : m_pipePath(std::move(pipePath)), m_dumpFolder(std::move(dumpFolder)), m_handler(std::move(handler))
{
}

Client::~Client() = default;

bool Client::hasHandler() const
{
    return m_handler && m_handler->isInstalled();
}

bool Client::isRegisteredWithServer() const
{
    // Looks at the live socket state, so after the server has gone startOutOfProcess may register
    // again.
    return m_serverConnection && m_serverConnection->state() == QLocalSocket::ConnectedState;
}

bool Client::registerWith(QLocalSocket *connection)
{
    connection->write("register\n");
    if (!connection->waitForBytesWritten(1000))
        return false;
    // The reply can arrive in pieces, so this reads until a full line is there. Each wait has its
    // own 1000 ms limit, not the exchange as a whole.
    while (!connection->canReadLine()) {
        if (!connection->waitForReadyRead(1000))
            return false;
    }
    return connection->readLine().trimmed() == "registered";
}

void Client::startInProcess()
{
    if (!ensurePathExists(m_dumpFolder))
        return;
    if (!m_handler || !m_handler->install(m_dumpFolder))
        return;
    qInfo("halvorn::crash::Client::startInProcess: Started in-process exception handler.");
}

void Client::startOutOfProcess()
{
    if (!hasHandler() || isRegisteredWithServer())
        return;
    auto *connection = new QLocalSocket(this);
    connection->connectToServer(PipeSocketPath::localPath(m_pipePath));
    // Every failure ends up as -1: no connection, no confirmation or no duplicate. The duplicate
    // is closed on exec, so programs started later do not inherit it.
    const int handlerSocket = connection->waitForConnected(1000) && registerWith(connection)
                                  ? ::fcntl(int(connection->socketDescriptor()), F_DUPFD_CLOEXEC, 0)
                                  : -1;
    if (handlerSocket < 0) {
        delete connection;
        qCritical("halvorn::crash::Client::startOutOfProcess: Could not start out-of-process exception handler, "
                  "using in-process.");
        return;
    }
    // The handler gets its own descriptor of the connection: Qt closes this one when the server goes,
    // and the number could then name another file by the time of a crash.
    m_handler->attachServer(handlerSocket);
    m_serverConnection = connection;
    qInfo("halvorn::crash::Client::startOutOfProcess: Started out-of-process exception handler.");
}

} // namespace halvorn::crash
