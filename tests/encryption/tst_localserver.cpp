/*
 * Runs a LocalServer on a real unix socket and compares the exact bytes its clients receive. A
 * fresh server is started before each test, and its newClient signal fills a list from which the
 * helper hands out the server's side of a new connection. The tests then write JSON lines through
 * a raw peer, post events on that connection and read what comes back. Events travel as answers to
 * poll requests, so the order of polls and posted events decides which id an event carries.
 * Silence is checked with short timed reads, and refusals are checked through the captured log.
 */
#include <QtTest>

#include "ClientConnection.h"
#include "DatabaseTestSupport.h"
#include "LocalServer.h"
#include "LogCapture.h"
#include "RawPeer.h"
#include "multipleInstanceRunningException.h"

#include <QFileInfo>
#include <QPointer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Written in the Windows pipe form. The last part becomes the file name of the socket, as
// socketLivesInTheRuntimeFolderForTheOwnerOnly checks.
const QString pipeName = QStringLiteral("\\\\.\\pipe\\kelvara-tst-localserver");

// The raw peer lives in the test process, so this is the pid that a truthful 'ready' request must
// carry.
QByteArray pidText()
{
    return QByteArray::number(qint64(::getpid()));
}
} // namespace

class TestLocalServer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalServer> m_server;
    // A QPointer turns null when its connection is deleted but keeps its place in the list, so the
    // size still counts the connections announced since init().
    QList<QPointer<ClientConnection>> m_clients;

    // A connected peer and the connection the server made for it.
    ClientConnection *connectPeer(std::unique_ptr<RawPeer> &peer)
    {
        // Taken before connecting, so the wait looks for growth and not for a first entry. That
        // also works in a test that already has clients.
        const int before = m_clients.size();
        peer = std::make_unique<RawPeer>(m_server->socketPath());
        // The wait runs the event loop, which the server needs to accept the peer and emit
        // newClient. On a failed connection or after five seconds the result is null, which
        // callers must check before using the connection.
        if (!peer->isConnected() || !QTest::qWaitFor([&]() { return m_clients.size() > before; }, 5000))
            return nullptr;
        return m_clients.last();
    }

private slots:
    void initTestCase()
    {
        DatabaseTestSupport::createClientConfig(QStringLiteral("kelvara-tst-localserver"));
        // Lets QSignalSpy keep the connection pointer as a QVariant, from which
        // readyRegistersWithTheOwnPid reads it back.
        qRegisterMetaType<ClientConnection *>();
    }

    void init()
    {
        m_clients.clear();
        m_server = std::make_unique<LocalServer>(nullptr, nullptr);
        // Connected before start(), so no client can be announced while nobody listens.
        connect(m_server.get(), &LocalServer::newClient, this,
                [this](ClientConnection *client) { m_clients << client; });
        m_server->start(pipeName);
    }

    void cleanup() { m_server.reset(); }

    void socketLivesInTheRuntimeFolderForTheOwnerOnly()
    {
        const QString path = m_server->socketPath();
        QCOMPARE(QFileInfo(path).path(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("kelvara-tst-localserver"));
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        // The mask covers the set-id and sticky bits as well as the nine permission bits, so a
        // match means read and write for the owner and nothing else.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
    }

    void anEventBeforeTheFirstPollAnswersThatPoll()
    {
        std::unique_ptr<RawPeer> peer;
        ClientConnection *client = connectPeer(peer);
        QVERIFY(client);
        client->postCloseEvent(false);
        // With no request to answer, the event must be held back: the peer sees nothing until its
        // poll with id 5 arrives.
        QCOMPARE(peer->receiveFor(200), QByteArray());
        peer->send("{\"id\":5,\"request\":\"poll\"}\n");
        QCOMPARE(peer->receiveLine(), QByteArray("{\"body\":{\"event\":\"exit\"},\"id\":5}\n"));
    }

    void twoEventsOnOnePollWaitForTheNextPoll()
    {
        std::unique_ptr<RawPeer> peer;
        ClientConnection *client = connectPeer(peer);
        QVERIFY(client);
        peer->send("{\"id\":1,\"request\":\"poll\",\"body\":{}}\n");
        QCOMPARE(peer->receiveFor(100), QByteArray());
        client->postLogLevelChangeEvent(ApplicationLog::WARN);
        client->postSizeEvent(1234567890123LL);
        // Read for a fixed time and not just up to the first line, so a second answer to id 1
        // would show. The log event uses the poll up, and the size event has to wait for id 2.
        QCOMPARE(peer->receiveFor(200), QByteArray("{\"body\":{\"event\":\"log\",\"level\":\"WARN\"},\"id\":1}\n"));
        peer->send("{\"id\":2,\"request\":\"poll\"}\n");
        // The size is sent as a string. The number needs more than 32 bits, so a truncated value
        // would be noticed.
        QCOMPARE(peer->receiveLine(),
                 QByteArray("{\"body\":{\"event\":\"size_info\",\"size\":\"1234567890123\"},\"id\":2}\n"));
    }

    void onlyTheLatestOfThreePollsStaysOpen()
    {
        std::unique_ptr<RawPeer> peer;
        ClientConnection *client = connectPeer(peer);
        QVERIFY(client);
        peer->send("{\"id\":1,\"request\":\"poll\"}\n{\"id\":2,\"request\":\"poll\"}\n{\"id\":3,\"request\":\"poll\"}\n");
        // A newer poll replaces the open one silently: ids 1 and 2 get no answer, not even an
        // empty one.
        QCOMPARE(peer->receiveFor(100), QByteArray());
        client->postCloseEvent(true);
        client->postEvent(QStringLiteral("exit"));
        // The first event takes the poll with id 3 and the second finds none open. If an older
        // poll had stayed open, "exit" would follow here under id 1 or 2.
        QCOMPARE(peer->receiveFor(200), QByteArray("{\"body\":{\"event\":\"exit_clean\"},\"id\":3}\n"));
    }

    void malformedRequests_data()
    {
        // The lines carry no line feed, since the test adds it. The reason is the text expected in
        // the log after the client's id.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty object") << QByteArray("{}") << "json document is an empty object";
        QTest::newRow("string id") << QByteArray("{\"id\":\"1\",\"request\":\"poll\"}")
                                   << "json object: key 'id': value is not a number";
        QTest::newRow("no id") << QByteArray("{\"request\":\"poll\"}") << "json object: missing key: 'id'";
        QTest::newRow("no request") << QByteArray("{\"id\":1}") << "json object: missing key: 'request'";
        QTest::newRow("numeric request") << QByteArray("{\"id\":1,\"request\":5}")
                                         << "json object: key 'request': value is not a string";
        QTest::newRow("body not an object") << QByteArray("{\"id\":1,\"request\":\"poll\",\"body\":5}")
                                            << "json object: key 'body': value is not a json object";
        QTest::newRow("array") << QByteArray("[1]") << "json document is not an object";
        QTest::newRow("not json") << QByteArray("poll") << "json document parse error";
    }

    void malformedRequests()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, reason);
        std::unique_ptr<RawPeer> peer;
        ClientConnection *client = connectPeer(peer);
        QVERIFY(client);
        LogCapture log;
        peer->send(line + "\n");
        // A malformed request gets no error reply. The log entry is the sole sign of it.
        QCOMPARE(peer->receiveFor(150), QByteArray());
        QVERIFY(log.contains(QStringLiteral("Client %1: Malformed request: %2").arg(client->clientId()).arg(reason)));
        // The line is dropped: an event goes to the next well-formed poll.
        client->postCloseEvent(false);
        // A null body is accepted like a missing one, whereas the number 5 in the table above is
        // refused.
        peer->send("{\"id\":9,\"request\":\"poll\",\"body\":null}\n");
        QCOMPARE(peer->receiveLine(), QByteArray("{\"body\":{\"event\":\"exit\"},\"id\":9}\n"));
    }

    void unknownRequestsAreNotAnswered()
    {
        std::unique_ptr<RawPeer> peer;
        ClientConnection *client = connectPeer(peer);
        QVERIFY(client);
        LogCapture log;
        peer->send("{\"id\":4,\"request\":\"stat\"}\n");
        QCOMPARE(peer->receiveFor(150), QByteArray());
        QVERIFY(log.contains(QStringLiteral("Client %1: Unknown request type: stat").arg(client->clientId())));
    }

    void readyRegistersWithTheOwnPid()
    {
        std::unique_ptr<RawPeer> peer;
        ClientConnection *client = connectPeer(peer);
        QVERIFY(client);
        // The spy must exist before the request is sent, as it records nothing emitted earlier.
        QSignalSpy connected(client, &ClientConnection::clientConnected);
        peer->send("{\"id\":2,\"request\":\"ready\",\"body\":{\"pid\":" + pidText() + "}}\n");
        QCOMPARE(peer->receiveLine(), QByteArray("{\"body\":{},\"id\":2}\n"));
        QCOMPARE(connected.size(), 1);
        QCOMPARE(connected.at(0).at(0).value<ClientConnection *>(), client);
        QCOMPARE(connected.at(0).at(1).toInt(), int(::getpid()));
        QCOMPARE(client->pid(), int(::getpid()));
    }

    void readyWithoutAUsablePidGetsExit_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("string pid") << "{\"pid\":\"" + pidText() + "\"}";
        QTest::newRow("no pid") << QByteArray("{}");
        // A well-formed number that differs from the peer's real process id: with pid 4000 the
        // body says 4001.
        QTest::newRow("pid of another process") << "{\"pid\":" + QByteArray::number(qint64(::getpid()) + 1) + "}";
    }

    void readyWithoutAUsablePidGetsExit()
    {
        QFETCH(QByteArray, body);
        std::unique_ptr<RawPeer> peer;
        ClientConnection *client = connectPeer(peer);
        QVERIFY(client);
        QSignalSpy connected(client, &ClientConnection::clientConnected);
        LogCapture log;
        peer->send("{\"id\":2,\"request\":\"ready\",\"body\":" + body + "}\n");
        QCOMPARE(peer->receiveFor(150), QByteArray());
        // The same log text is expected for all three rows, so also where a pid is present but
        // belongs to another process.
        QVERIFY(log.contains(QStringLiteral("Request 'ready' does not contain attribute 'pid'")));
        QCOMPARE(connected.size(), 0);
        QCOMPARE(client->pid(), -1);
        // The refused 'ready' is not answered itself. It leaves an exit event behind, which the
        // next poll picks up without the test posting one.
        peer->send("{\"id\":3,\"request\":\"poll\"}\n");
        QCOMPARE(peer->receiveLine(), QByteArray("{\"body\":{\"event\":\"exit\"},\"id\":3}\n"));
    }

    void aSplitLineWaitsForItsLineFeed()
    {
        std::unique_ptr<RawPeer> peer;
        ClientConnection *client = connectPeer(peer);
        QVERIFY(client);
        QSignalSpy connected(client, &ClientConnection::clientConnected);
        // Cut in the middle of the key "request", so the fragment could not be parsed by itself.
        peer->send("{\"id\":7,\"requ");
        QCOMPARE(peer->receiveFor(150), QByteArray());
        QCOMPARE(connected.size(), 0);
        // The rest of the first request and a whole second one in one write.
        peer->send("est\":\"ready\",\"body\":{\"pid\":" + pidText() + "}}\n{\"id\":8,\"request\":\"poll\"}\n");
        QCOMPARE(peer->receiveLine(), QByteArray("{\"body\":{},\"id\":7}\n"));
        QCOMPARE(connected.size(), 1);
        client->postSizeEvent(0);
        // The second request of the same write was taken too and stayed open as a poll until the
        // event. A size of zero is sent as "0" and not left out.
        QCOMPARE(peer->receiveLine(), QByteArray("{\"body\":{\"event\":\"size_info\",\"size\":\"0\"},\"id\":8}\n"));
    }

    void aPeerThatNeverRegisteredDisconnectsWithoutPid()
    {
        std::unique_ptr<RawPeer> peer;
        ClientConnection *client = connectPeer(peer);
        QVERIFY(client);
        QSignalSpy disconnected(client, &ClientConnection::clientDisconnected);
        // Leaves an event that no poll will fetch, so the disconnect is seen with something still
        // pending.
        client->postCloseEvent(false);
        peer->close();
        QVERIFY(disconnected.wait(5000));
        QCOMPARE(disconnected.at(0).at(0).toInt(), -1);
    }

    void aPeerOfAnotherUserIsClosedAndNeverRegistered()
    {
        // Only for this test the socket and the folders above it are opened to everybody.
        const QString socketPath = m_server->socketPath();
        const QString runtime = QFileInfo(socketPath).path();
        const QString sandbox = QFileInfo(runtime).path();
        // Mode 0711 lets others pass through a folder without listing it. Connecting to a unix
        // socket on Linux also needs write permission on its file, hence 0666 below.
        QVERIFY(::chmod(QFile::encodeName(sandbox).constData(), 0711) == 0);
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0711) == 0);
        QVERIFY(::chmod(QFile::encodeName(socketPath).constData(), 0666) == 0);
        QTemporaryDir records;
        ::chmod(QFile::encodeName(records.path()).constData(), 0777);
        const QString record = records.filePath(QStringLiteral("stub.log"));

        LogCapture log;
        QProcess stub;
        // Starts empty, so the stub sees these variables and nothing inherited from the test's own
        // environment.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("STUB_MODE"), QStringLiteral("connect"));
        environment.insert(QStringLiteral("STUB_LINES"), QStringLiteral("{\"id\":1,\"request\":\"ready\",\"body\":{\"pid\":%PID%}}|"));
        environment.insert(QStringLiteral("STUB_RECORD"), record);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("KELVARA_NAME_INT"), QFileInfo(socketPath).fileName());
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        stub.setProcessEnvironment(environment);
        // Changing to uid 65534 needs privileges, so this test depends on being run as root or
        // with equal rights.
        stub.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                               QStringLiteral("--clear-groups"),
                                               QStringLiteral(KELVARA_DAEMON_STUB_DIR "/encrypted")});
        // Waits with the event loop running: the server sits in this process and could not handle
        // the stub's connection during a blocking wait.
        QVERIFY(QTest::qWaitFor([&]() { return stub.state() == QProcess::NotRunning; }, 20000));
        ::chmod(QFile::encodeName(socketPath).constData(), 0600);
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        ::chmod(QFile::encodeName(sandbox).constData(), 0700);

        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString happened = QString::fromUtf8(file.readAll());
        QVERIFY2(happened.contains(QStringLiteral("closed")), qPrintable(happened));
        QVERIFY2(!happened.contains(QStringLiteral("reply")), qPrintable(happened));
        // The foreign peer was turned away before newClient, so no connection object was ever
        // announced for it.
        QVERIFY(m_clients.isEmpty());
        QVERIFY(log.contains(QStringLiteral("peer of another user (uid 65534")));
    }

    void aSecondServerOnTheSameNameCannotListen()
    {
        LocalServer second(nullptr, nullptr);
        LogCapture log;
        try {
            second.start(pipeName);
            QFAIL("no exception");
        } catch (const multipleInstanceRunningException &exception) {
            const QString message = QString::fromUtf8(exception.what());
            // Just the beginning is compared, because the text after the last colon gives the
            // reason of the failure and is not fixed here.
            QVERIFY2(message.startsWith(QStringLiteral("LocalServer::start: Unable to start listening on local socket ") +
                                        pipeName + QStringLiteral(": ")),
                     qPrintable(message));
            QVERIFY(log.contains(message));
        }
        // The first server still serves.
        std::unique_ptr<RawPeer> peer;
        // The failed attempt must not have removed or taken over the socket file, or a new peer
        // could no longer reach the first server.
        QVERIFY(connectPeer(peer));
    }

    void aSocketFileLeftByACrashIsReplaced()
    {
        m_server.reset();
        const QString path = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/kelvara-tst-localserver");
        // Shows that destroying a server removes its socket file, so the file found further down
        // can come from nowhere but the bind() below.
        QVERIFY(!QFileInfo::exists(path));
        // Bound and closed without removal, as a crashed instance leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure starts zeroed and the copy stops one byte before the end, so the path
        // stays terminated.
        std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path) - 1);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(path));
        // Called by hand to start a second server on the same name within this test. start() would
        // throw if the leftover file still blocked the address.
        init();
        std::unique_ptr<RawPeer> peer;
        QVERIFY(connectPeer(peer));
    }
};

QTEST_GUILESS_MAIN(TestLocalServer)
#include "tst_localserver.moc"
