#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

#include <sys/types.h>

class PrimaryLock;
class QLocalServer;
class QLocalSocket;

// The crash server's end of the crash pipe. A client registers with the line "register" and gets
// "registered" back; only then does it count. A registered client may send "dump <signal number>",
// upon which the server writes a dump of it into the dump folder under a name of its own and answers
// "written", and "upload"; its disconnection counts as its exit. Each event calls its callback with
// the context given here.
class CrashGenerationServer : public QObject
{
    Q_OBJECT
public:
    using ClientCallback = void (*)(void *context);
    using DumpCallback = void (*)(void *context, const QString *dumpPath);

    struct Callbacks
    {
        ClientCallback connected = nullptr;
        DumpCallback dumpRequested = nullptr;
        ClientCallback exited = nullptr;
        ClientCallback uploadRequested = nullptr;
        void *context = nullptr;
    };

    CrashGenerationServer(QString pipePath, Callbacks callbacks, QString dumpFolder, QObject *parent = nullptr);
    ~CrashGenerationServer() override;

    // Fails when another server holds the pipe.
    bool start();
    QString socketPath() const { return m_socketPath; }

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    void onDisconnected(QLocalSocket *socket);
    void registerClient(QLocalSocket *socket);
    void writeDump(QLocalSocket *socket, const QString &signalText);

    QString m_socketPath;
    Callbacks m_callbacks;
    QString m_dumpFolder;
    // Held while the server runs: a second server learns of the first without touching its socket.
    std::unique_ptr<PrimaryLock> m_lock;
    QLocalServer *m_server = nullptr;
    // The registered clients and their process ids, taken from the kernel at registration.
    QHash<QLocalSocket *, pid_t> m_registered;
};
