// The program kelvara-local-service against clients that hold on to it: connections that never finish (or
// fail) their TLS handshake, idle connections, a head sent a byte at a time, one local user holding more
// connections than the service gives a peer, and bodies sent to fill its memory; meanwhile and afterwards
// a real client logs in and uploads.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ConnectionLimits.h"
#include "LocalService.h"
#include "LocalServiceClient.h"
#include "LocalServiceProcess.h"
#include "LocalServiceState.h"
#include "RawServiceClient.h"

namespace {
constexpr int handshakeTimeoutMs = 1500;
constexpr int idleTimeoutMs = 3000;
// How much higher the service's peak resident memory may go while it is flooded with bodies.
constexpr qint64 memoryRiseBoundKiB = 64 * 1024;
const QByteArray passwordsPath = LocalService::syncApiPath(QStringLiteral("/passwords")).toUtf8();
const QByteArray statisticsPath = LocalService::syncApiPath(QStringLiteral("/statistics/receive")).toUtf8();

QString account()
{
    return LocalServiceState::defaultAccountName();
}

// Plain TCP connections to the port that send nothing (or what they are told), watched by the system's
// own calls: a connection counts as closed once the service has ended it.
class TcpConnections
{
public:
    TcpConnections(quint16 port, int count)
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0)
                m_open.push_back(fd);
            else if (fd >= 0)
                ::close(fd);
        }
        m_connected = int(m_open.size());
    }
    ~TcpConnections() { closeAll(); }
    TcpConnections(const TcpConnections &) = delete;
    TcpConnections &operator=(const TcpConnections &) = delete;

    int connected() const { return m_connected; }
    void sendEach(const QByteArray &bytes)
    {
        for (const int fd : m_open)
            (void)::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }
    // How many the service has not closed yet.
    int stillOpen()
    {
        for (auto it = m_open.begin(); it != m_open.end();) {
            // What the service sends before it closes (a TLS alert) is read and let go.
            char bytes[512];
            ssize_t got = 0;
            while ((got = ::recv(*it, bytes, sizeof(bytes), MSG_DONTWAIT)) > 0) {
            }
            const bool ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            if (ended) {
                ::close(*it);
                it = m_open.erase(it);
            } else {
                ++it;
            }
        }
        return int(m_open.size());
    }
    void closeAll()
    {
        for (const int fd : m_open)
            ::close(fd);
        m_open.clear();
    }

private:
    std::vector<int> m_open;
    int m_connected = 0;
};
} // namespace

class TestLocalServiceConnections : public QObject
{
    Q_OBJECT
private:
    DataFolders folders;

    static QStringList timeouts(int handshakeMs, int idleMs)
    {
        return {QStringLiteral("--handshake-timeout"), QString::number(handshakeMs), QStringLiteral("--idle-timeout"),
                QString::number(idleMs)};
    }

    // Logs a new client in and uploads a file to the private safe; the failure, or an empty text.
    static QString logInAndUpload(LocalServiceProcess &service, const QString &name)
    {
        LoopbackSession session;
        const EmptyResult login = service.logIn(session, account(), service.password());
        if (!login.isSuccess())
            return QStringLiteral("login: ") + login.message();
        const FilesafeTO safe = LocalServiceClient::privateSafe(session);
        if (safe.rootFolderId.isEmpty())
            return QStringLiteral("no private safe listed");
        const auto uploaded = LocalServiceClient::upload(session, safe.rootFolderId, name, "uploaded meanwhile\n");
        if (!uploaded.isSuccess())
            return QStringLiteral("upload: ") + uploaded.message();
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folders.isValid());
        LocalServiceProcess::prepareClientProcess();
    }

    // Connections that close before their handshake and that send no TLS at all, then 200 that stay silent:
    // each goes by the handshake time-out at the latest (or at once, beyond what one user may hold), and a
    // client right after is served as if none had come.
    void unfinishedHandshakesAreDroppedAndServiceGoesOn()
    {
        LocalServiceProcess service(folders.next());
        service.setServeArguments(timeouts(handshakeTimeoutMs, 60000));
        QVERIFY2(service.start(), qPrintable(service.output()));

        TcpConnections leaving(service.port(), 50);
        TcpConnections garbling(service.port(), 50);
        QCOMPARE(leaving.connected() + garbling.connected(), 100);
        garbling.sendEach("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QTest::qWait(1000);
        leaving.closeAll();
        QTRY_COMPARE_WITH_TIMEOUT(garbling.stillOpen(), 0, handshakeTimeoutMs + 20000);

        TcpConnections silent(service.port(), 200);
        QCOMPARE(silent.connected(), 200);
        QTRY_COMPARE_WITH_TIMEOUT(silent.stillOpen(), 0, handshakeTimeoutMs + 20000);
        const QString failure = logInAndUpload(service, QStringLiteral("after the handshakes.txt"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure + QStringLiteral("\n") + service.output()));
        QVERIFY(service.isRunning());
    }

    // Idle connections and a head that comes a byte at a time are closed after the idle time-out, while
    // another client logs in and uploads.
    void idleConnectionsAndSlowHeadsAreClosed()
    {
        LocalServiceProcess service(folders.next());
        service.setServeArguments(timeouts(30000, idleTimeoutMs));
        QVERIFY2(service.start(), qPrintable(service.output()));
        const QSslCertificate ca = service.caCertificate();

        std::vector<std::unique_ptr<RawServiceClient>> idle;
        for (int i = 0; i < 100; ++i) {
            idle.push_back(std::make_unique<RawServiceClient>());
            QVERIFY2(idle.back()->connectTo(service.port(), ca), qPrintable(QString::number(i)));
        }
        RawServiceClient slow;
        QVERIFY(slow.connectTo(service.port(), ca));
        const QByteArray head = RawServiceClient::head("GET", "/api/sync/1/files/info", 0) + QByteArray(20000, 'x');
        qint64 sent = 0;
        QTimer trickle;
        QObject::connect(&trickle, &QTimer::timeout, [&]() {
            if (slow.isOpen() && sent < head.size())
                slow.send(head.mid(sent++, 1));
        });
        trickle.start(50);

        const QString failure = logInAndUpload(service, QStringLiteral("beside the idle ones.txt"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure + QStringLiteral("\n") + service.output()));

        const auto openIdle = [&]() {
            int open = 0;
            for (const auto &client : idle)
                open += client->isOpen() ? 1 : 0;
            return open;
        };
        QTRY_COMPARE_WITH_TIMEOUT(openIdle(), 0, idleTimeoutMs + 30000);
        QVERIFY2(slow.waitForClose(idleTimeoutMs + 30000), qPrintable(QString::number(sent)));
        // Closed while it was still sending, long before its head could end.
        QVERIFY2(sent < head.size(), qPrintable(QString::number(sent)));
        trickle.stop();
        QVERIFY(service.isRunning());
    }

    // One local user holding more connections than a peer may have: those beyond are closed at once, and
    // a client of another user logs in and uploads while the first holds the rest.
    void connectionsOfOneUserAreCapped()
    {
        LocalServiceProcess service(folders.next());
        // Long time-outs: only the count closes anything here.
        service.setServeArguments(timeouts(120000, 120000));
        QVERIFY2(service.start(), qPrintable(service.output()));
        const int cap = ConnectionLimits().connectionsPerPeer;
        const int beyond = 10;
        // The other user opens cap + beyond connections and counts those the service closes.
        const QString hog = QStringLiteral(KELVARA_TEST_DATA_DIR "/connection_hog.py");
        QProcess other;
        other.setProcessChannelMode(QProcess::MergedChannels);
        other.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                     QStringLiteral("/usr/bin/python3"), hog, QString::number(service.port()),
                     QString::number(cap + beyond), QString::number(beyond)});
        QVERIFY(other.waitForStarted());
        QByteArray report;
        QVERIFY(QTest::qWaitFor(
            [&]() {
                report += other.readAll();
                return report.contains('\n') || other.state() == QProcess::NotRunning;
            },
            60000));
        QCOMPARE(report.trimmed(), QByteArray("closed %1 open %2")
                                       .replace("%1", QByteArray::number(beyond))
                                       .replace("%2", QByteArray::number(cap)));

        const QString failure = logInAndUpload(service, QStringLiteral("while another user holds many.txt"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure + QStringLiteral("\n") + service.output()));
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(30000));
        QVERIFY(service.isRunning());
    }

    // Ten statistics records of 32 MiB from a logged-in client, then twelve bodies of 64 MiB at once
    // without a login: the service's peak resident memory stays within the bound above what it had.
    void floodingBodiesLeavesMemoryBounded()
    {
        LocalServiceProcess service(folders.next());
        // Under AddressSanitizer freed memory stays resident in its quarantine for a while; kept small, the
        // resident memory shows what the service holds (the variable means nothing to other builds).
        service.setEnvironmentValue(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("quarantine_size_mb=8"));
        QVERIFY2(service.start(), qPrintable(service.output()));
        const QSslCertificate ca = service.caCertificate();
        LoopbackSession session;
        const EmptyResult login = service.logIn(session, account(), service.password());
        QVERIFY2(login.isSuccess(), qPrintable(login.message()));
        const RawServiceClient::Login credentials = RawServiceClient::loginOf(session);

        // A record as the client sends it is taken.
        RawServiceClient small;
        QVERIFY(small.connectTo(service.port(), ca));
        const RawServiceClient::Reply taken =
            small.request("POST", statisticsPath, "{\"statisticsData\":\"os='linux'\"}",
                          {{"Content-Type", "application/json"}}, &credentials);
        QCOMPARE(taken.status, 200);

        const qint64 before = service.peakResidentKiB();
        QVERIFY(before > 0);
        QList<int> statisticsAnswers;
        const QByteArray filler(1024 * 1024, 'x');
        for (int i = 0; i < 10; ++i) {
            RawServiceClient client;
            QVERIFY(client.connectTo(service.port(), ca));
            const QByteArray prefix = "{\"statisticsData\":\"";
            const QByteArray suffix = "\"}";
            const qint64 text = 32 * 1024 * 1024;
            client.send(RawServiceClient::head("POST", statisticsPath, prefix.size() + text + suffix.size(),
                                               {{"Content-Type", "application/json"}}, &credentials) +
                        prefix);
            if (client.sendWhileOpen(filler, text) == text)
                client.send(suffix);
            statisticsAnswers << client.readReply(60000).status;
        }
        const qint64 afterStatistics = service.peakResidentKiB();

        std::vector<std::unique_ptr<RawServiceClient>> anonymous;
        for (int i = 0; i < 12; ++i) {
            anonymous.push_back(std::make_unique<RawServiceClient>());
            QVERIFY(anonymous.back()->connectTo(service.port(), ca));
            anonymous.back()->send(RawServiceClient::head("POST", passwordsPath, 64 * 1024 * 1024,
                                                          {{"Content-Type", "application/json"}}));
        }
        // All twelve at once, a mebibyte each in turn, for as long as the service takes them.
        std::vector<qint64> written(anonymous.size(), 0);
        QElapsedTimer clock;
        clock.start();
        for (bool any = true; any && clock.elapsed() < 120000;) {
            any = false;
            for (size_t i = 0; i < anonymous.size(); ++i) {
                RawServiceClient &client = *anonymous[i];
                if (!client.isOpen() || written[i] >= 64 * 1024 * 1024)
                    continue;
                any = true;
                if (client.socket().bytesToWrite() + client.socket().encryptedBytesToWrite() < 4 * filler.size()) {
                    client.socket().write(filler);
                    written[i] += filler.size();
                }
            }
            QCoreApplication::processEvents();
        }
        QList<int> anonymousAnswers;
        for (auto &client : anonymous)
            anonymousAnswers << client->readReply(10000).status;
        const qint64 afterAnonymous = service.peakResidentKiB();
        qInfo("peak resident memory of the service: %lld MiB after the login, %lld MiB after 10 statistics of 32 MiB, "
              "%lld MiB after 12 bodies of 64 MiB without login; bound: %lld MiB above the first",
              before / 1024, afterStatistics / 1024, afterAnonymous / 1024, memoryRiseBoundKiB / 1024);
        QVERIFY2(afterStatistics - before < memoryRiseBoundKiB, qPrintable(QString::number(afterStatistics)));
        QVERIFY2(afterAnonymous - before < memoryRiseBoundKiB, qPrintable(QString::number(afterAnonymous)));
        // Refused (or cut off unread), never taken.
        QVERIFY2(!statisticsAnswers.contains(200), qPrintable(QDebug::toString(statisticsAnswers)));
        for (const int status : std::as_const(anonymousAnswers))
            QVERIFY2(status == 0 || status == 401, qPrintable(QDebug::toString(anonymousAnswers)));

        // Served as before.
        RawServiceClient after;
        QVERIFY(after.connectTo(service.port(), ca));
        QCOMPARE(after.request("GET", "/api/sync/1/files/info", QByteArray(), {}, &credentials).status, 200);
    }
};

QTEST_GUILESS_MAIN(TestLocalServiceConnections)
#include "tst_localserviceconnections.moc"
