#include "CrashGenerationServer.h"

#include "LocalSocketFile.h"
#include "PipeSocketPath.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace {
// A registered client sends short command lines; anything longer is no command of ours.
constexpr qint64 maximumLineLength = 8192;
} // namespace

CrashGenerationServer::CrashGenerationServer(QString pipePath, Callbacks callbacks, QString dumpFolder, QObject *parent)
    : QObject(parent), m_socketPath(PipeSocketPath::localPath(pipePath)), m_callbacks(callbacks),
      m_dumpFolder(std::move(dumpFolder))
{
}

CrashGenerationServer::~CrashGenerationServer()
{
    if (m_server)
        m_server->close();
}

bool CrashGenerationServer::start()
{
    if (!LocalSocketFile::removeStale(m_socketPath))
        return false;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &CrashGenerationServer::onNewConnection);
    return m_server->listen(m_socketPath);
}

void CrashGenerationServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket]() {
            socket->deleteLater();
            if (m_callbacks.exited)
                m_callbacks.exited(m_callbacks.context);
        });
        if (m_callbacks.connected)
            m_callbacks.connected(m_callbacks.context);
    }
}

void CrashGenerationServer::onReadyRead(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const QString line = QString::fromUtf8(socket->readLine(maximumLineLength)).trimmed();
        if (line == QLatin1String("upload")) {
            if (m_callbacks.uploadRequested)
                m_callbacks.uploadRequested(m_callbacks.context);
        } else if (line == QLatin1String("dump")) {
            if (m_callbacks.dumpRequested)
                m_callbacks.dumpRequested(m_callbacks.context, nullptr);
        } else if (line.startsWith(QLatin1String("dump "))) {
            const QString path = line.mid(5);
            if (m_callbacks.dumpRequested)
                m_callbacks.dumpRequested(m_callbacks.context, &path);
        }
    }
    if (socket->bytesAvailable() > maximumLineLength)
        socket->abort();
}
