#include "CrashGenerationServer.h"

#include "ClientDumpWriter.h"
#include "platform/LocalSocketFile.h"
#include "platform/PipeSocketPath.h"
#include "PrimaryLock.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace {
// A registered client sends short command lines; anything longer is no command of ours.
constexpr qint64 maximumLineLength = 8192;

// The process on the other end of the socket, as the kernel reports it; false when it is not this
// user's, since only our own processes may register.
bool peerOf(const QLocalSocket *socket, pid_t &pid)
{
    struct ucred credentials = {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    pid = credentials.pid;
    return credentials.uid == ::getuid();
}
} // namespace

CrashGenerationServer::CrashGenerationServer(QString pipePath, Callbacks callbacks, QString dumpFolder, QObject *parent)
    : QObject(parent), m_socketPath(PipeSocketPath::localPath(pipePath)), m_callbacks(callbacks),
      m_dumpFolder(std::move(dumpFolder)), m_lock(std::make_unique<PrimaryLock>(m_socketPath + QStringLiteral(".lock")))
{
}

CrashGenerationServer::~CrashGenerationServer()
{
    if (m_server)
        m_server->close();
}

bool CrashGenerationServer::start()
{
    // Probing the socket would look like a client to the running server; the lock tells without that.
    if (!m_lock->tryAcquire())
        return false;
    const bool leftOver = QFileInfo::exists(m_socketPath) || QFileInfo(m_socketPath).isSymLink();
    if (leftOver && !LocalSocketFile::isOwnedByCurrentUser(m_socketPath)) {
        qWarning("CrashGenerationServer::start: %s belongs to another user, left alone", qUtf8Printable(m_socketPath));
        m_lock->release();
        return false;
    }
    // Whoever held the lock before has ended: its socket file is stale.
    if (leftOver)
        QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &CrashGenerationServer::onNewConnection);
    if (m_server->listen(m_socketPath))
        return true;
    m_lock->release();
    return false;
}

void CrashGenerationServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket]() { onDisconnected(socket); });
    }
}

void CrashGenerationServer::onReadyRead(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const QString line = QString::fromUtf8(socket->readLine(maximumLineLength)).trimmed();
        if (line == QLatin1String("register")) {
            registerClient(socket);
        } else if (!m_registered.contains(socket)) {
            continue;
        } else if (line == QLatin1String("upload")) {
            if (m_callbacks.uploadRequested)
                m_callbacks.uploadRequested(m_callbacks.context);
        } else if (line == QLatin1String("dump") || line.startsWith(QLatin1String("dump "))) {
            writeDump(socket, line.mid(5));
        }
    }
    if (socket->bytesAvailable() > maximumLineLength)
        socket->abort();
}

void CrashGenerationServer::onDisconnected(QLocalSocket *socket)
{
    // A crashing client's last request may still wait in the buffer.
    onReadyRead(socket);
    socket->deleteLater();
    if (m_registered.remove(socket) && m_callbacks.exited)
        m_callbacks.exited(m_callbacks.context);
}

void CrashGenerationServer::registerClient(QLocalSocket *socket)
{
    pid_t pid = 0;
    if (m_registered.contains(socket) || !peerOf(socket, pid))
        return;
    m_registered.insert(socket, pid);
    socket->write("registered\n");
    socket->flush();
    if (m_callbacks.connected)
        m_callbacks.connected(m_callbacks.context);
}

void CrashGenerationServer::writeDump(QLocalSocket *socket, const QString &signalText)
{
    bool isNumber = false;
    const int signalNumber = signalText.toInt(&isNumber);
    // The name and place of the dump are the server's: nothing the client sends becomes a path.
    const QString path = ClientDumpWriter::write(m_dumpFolder, m_registered.value(socket), isNumber ? signalNumber : 0);
    if (socket->state() == QLocalSocket::ConnectedState) {
        socket->write(path.isEmpty() ? "failed\n" : "written\n");
        socket->flush();
    }
    if (m_callbacks.dumpRequested)
        m_callbacks.dumpRequested(m_callbacks.context, path.isEmpty() ? nullptr : &path);
}
