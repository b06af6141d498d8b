#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>

class ClientConnection;
class FileSystemDriverManager;

// The client's end of the daemon pipe: listens under one name and wraps every accepted daemon
// connection of the same user in a ClientConnection.
class LocalServer : public QObject
{
    Q_OBJECT

public:
    LocalServer(FileSystemDriverManager *manager, QObject *parent);

    // name: the full pipe name. Throws multipleInstanceRunningException when it cannot listen.
    void start(const QString &name);
    // The socket file the server listens on; empty before start.
    QString socketPath() const { return m_server->fullServerName(); }

signals:
    void newClient(ClientConnection *client);

public slots:
    void newConnection();
    void on_error(QLocalSocket::LocalSocketError error);

private:
    QLocalServer *m_server;
    FileSystemDriverManager *m_manager;
};
