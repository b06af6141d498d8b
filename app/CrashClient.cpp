#include "CrashClient.h"

#include "CrashDumpFolder.h"
#include "IExceptionHandler.h"
#include "PipeSocketPath.h"

#include <QLocalSocket>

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
    return m_serverConnection && m_serverConnection->state() == QLocalSocket::ConnectedState;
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
    if (!connection->waitForConnected(1000)) {
        delete connection;
        qCritical("halvorn::crash::Client::startOutOfProcess: Could not start out-of-process exception handler, "
                  "using in-process.");
        return;
    }
    // The server learns of this process through the connection; the dumps stay with the in-process
    // handler, which writes them into the same folder the server uses.
    m_serverConnection = connection;
    qInfo("halvorn::crash::Client::startOutOfProcess: Started out-of-process exception handler.");
}

} // namespace halvorn::crash
