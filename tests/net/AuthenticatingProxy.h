/*
 * Runs tinyproxy as a child process for tests that need a proxy with a login. start() picks a
 * port, writes the configuration around it, launches the program and polls until a connection
 * succeeds; an empty string means success. port() and hostPort() give a usable address only after
 * start() has chosen the port.
 */
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// A real HTTP proxy (tinyproxy) on a free loopback port that demands Basic credentials.
// Its configuration is generated into a temporary folder; the process ends with the object.
class AuthenticatingProxy
{
public:
    AuthenticatingProxy(const QString &user, const QString &password) : m_user(user), m_password(password) {}

    ~AuthenticatingProxy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            // terminate() only asks; a process still running after 5 seconds is killed, and the
            // last wait lets it end before its folder is removed.
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("tinyproxy")); }

    // Starts the proxy and waits until it accepts connections; the reason on failure.
    QString start()
    {
        if (program().isEmpty())
            return QStringLiteral("tinyproxy is not installed (package tinyproxy-bin)");
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        m_port = freeLoopbackPort();
        QFile config(m_dir.filePath(QStringLiteral("tinyproxy.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the proxy configuration");
        // The port goes in first; the other three values are filled in one pass, so a "%4" inside
        // the user name stays as it is.
        config.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nLogLevel Info\n"
                                    "LogFile \"%2\"\nBasicAuth %3 %4\n")
                         .arg(m_port)
                         .arg(m_dir.filePath(QStringLiteral("tinyproxy.log")), m_user, m_password)
                         .toUtf8());
        config.close();

        m_process.setProgram(program());
        // -d keeps tinyproxy in the foreground, so m_process stays the real proxy for the state
        // checks and the destructor.
        m_process.setArguments({QStringLiteral("-d"), QStringLiteral("-c"), config.fileName()});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("tinyproxy did not start: ") + m_process.errorString();
        for (int attempt = 0; attempt < 100; ++attempt) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
            if (probe.waitForConnected(100))
                return QString();
            // A proxy that has already exited will not listen later, so its output is returned at
            // once.
            if (m_process.state() == QProcess::NotRunning)
                break;
            QTest::qWait(20);
        }
        return QStringLiteral("tinyproxy is not listening: ") + QString::fromLocal8Bit(m_process.readAll());
    }

    quint16 port() const { return m_port; }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    static quint16 freeLoopbackPort()
    {
        QTcpServer probe;
        // Port 0 lets the system choose; the probe closes on return, which leaves the number for
        // the proxy to bind.
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    QString m_user;
    QString m_password;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
