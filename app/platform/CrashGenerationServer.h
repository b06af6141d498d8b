#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// The crash server's end of the crash pipe. A client registers by connecting; it may then send the
// lines "dump <path>" (a dump it wrote) and "upload"; its disconnection counts as its exit. Each
// event calls its callback with the context given here.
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

    // Fails when another server answers on the pipe.
    bool start();
    QString socketPath() const { return m_socketPath; }

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    QString m_socketPath;
    Callbacks m_callbacks;
    QString m_dumpFolder;
    QLocalServer *m_server = nullptr;
};
