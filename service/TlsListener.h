#pragma once

#include <QHash>
#include <QSslConfiguration>
#include <QTcpServer>

#include "ConnectionLimits.h"

class QSslSocket;

// Accepts TCP connections and runs their TLS handshake, each against a deadline: a client that connects
// and never finishes its handshake, or fails it, is dropped and frees its place, and accepting goes on
// whatever number of them came before. Connections are counted per local user and in all, the total
// kept below the process's descriptor limit: one over either count is closed at once.
class TlsListener : public QTcpServer
{
    Q_OBJECT
public:
    explicit TlsListener(QObject *parent = nullptr);

    void setConfiguration(const QSslConfiguration &configuration) { m_configuration = configuration; }
    const QSslConfiguration &configuration() const { return m_configuration; }
    void setLimits(const ConnectionLimits &limits) { m_limits = limits; }
    // How many connections are open, handshakes under way included.
    int openConnections() const { return m_open; }
    // The most connections all peers together may hold.
    int maxConnections() const { return m_maxConnections; }

    // Most bytes a connection's socket reads ahead of the service; beyond, the client waits.
    static constexpr qint64 readAheadLimit = 1024 * 1024;

signals:
    // The handshake of the socket has finished; it is the listener's child and goes when it disconnects.
    void connectionReady(QSslSocket *socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void release(const QString &peer);

    QSslConfiguration m_configuration;
    ConnectionLimits m_limits;
    QHash<QString, int> m_byPeer;
    int m_open = 0;
    int m_maxConnections = 0;
};
