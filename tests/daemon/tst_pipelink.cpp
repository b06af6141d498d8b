// The daemon's end of the pipe against a test server: connecting, framing lines, request ids and the
// routing of every reply.
#include "CommunicationSocket.h"
#include "DaemonProcess.h"
#include "DaemonStatus.h"
#include "LogCapture.h"
#include "TestPipeServer.h"
#include "platform/LocalConnection.h"
#include "platform/Platform.h"
#include "platform/WindowsSocket.h"

#include <QtTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>

using namespace halvorn::daemon;
using nlohmann::json;

namespace {
// Both ends use this name, the server and createSocket(), so each Link meets the server it has
// just opened.
const std::string pipeName = "kelvara-pipe-test";

// The member order matters: members are built as declared, so the server exists before
// createSocket() connects to it. They are destroyed in reverse, so communication goes before the
// socket it refers to.
struct Link
{
    TestPipeServer server{pipeName};
    std::unique_ptr<WindowsSocket> socket = Platform::createSocket(pipeName);
    CommunicationSocket communication{*socket};

    Link()
    {
        // The client connected while the members were built and waits in the server's queue, so
        // accepting afterwards works without a second thread.
        if (!server.accept())
            throw std::runtime_error("no connection");
    }
};

// Lines a socket hands over, by length and first byte.
struct Lines
{
    QList<QByteArray> lines;
    LineHandler handler()
    {
        // The range is half open, last points behind the final byte. The bytes are copied, so a
        // stored line stays valid whatever the socket does with its buffer. The handler keeps
        // this, so the Lines object has to outlive it.
        return [this](const char *first, const char *last) { lines.append(QByteArray(first, last - first)); };
    }
};
} // namespace

class TestPipeLink : public QObject
{
    Q_OBJECT

private slots:
    void requestsCountFromOne()
    {
        Link link;
        QCOMPARE(link.communication.request("poll", nullptr, nullptr), std::int64_t(1));
        QCOMPARE(link.communication.request("ready", json{{"pid", 4711}}, nullptr), std::int64_t(2));
        // nlohmann::json sorts object keys, which fixes the order body, id, request. A null body
        // is still written out as "body":null.
        QCOMPARE(link.server.readLine(), QByteArray(R"({"body":null,"id":1,"request":"poll"})"));
        QCOMPARE(link.server.readLine(), QByteArray(R"({"body":{"pid":4711},"id":2,"request":"ready"})"));
    }

    // The replies come in the opposite order to the requests, so only routing by id can bring
    // "size" to the poll handler and the empty object to the ready handler.
    void twoRepliesInOneReadAreBothRouted()
    {
        Link link;
        QList<json> polls;
        QList<json> readies;
        link.communication.request("poll", nullptr, [&](const json &body) {
            polls.append(body);
            // A handler may send the next request.
            link.communication.request("poll", nullptr, nullptr);
        });
        link.communication.request("ready", json{{"pid", 1}}, [&](const json &body) { readies.append(body); });
        // One send carries both lines; the single processOne() below has to route both without
        // reading again.
        link.server.send(R"({"body":{},"id":2})" "\n" R"({"body":{"event":"size_info","size":"12"},"id":1})" "\n");
        QVERIFY(link.communication.processOne());
        QCOMPARE(readies.size(), 1);
        QCOMPARE(readies.first(), json::object());
        QCOMPARE(polls.size(), 1);
        QCOMPARE(polls.first()["size"], json("12"));
        // Requests 1 and 2 are read away first; the third line is the one the handler sent while
        // its own reply was being routed, and it gets the next free id, 3.
        link.server.readLine();
        link.server.readLine();
        QCOMPARE(link.server.readLine(), QByteArray(R"({"body":null,"id":3,"request":"poll"})"));
    }

    // The main loop looks at what a reply asked for (an "exit") before it reads on: a reply that is already
    // there when the one before has been handled waits for the next call, the daemon's end for none.
    void aCallReturnsOnceItHandedOverWhatOneReadBrought()
    {
        Link link;
        int handled = 0;
        link.communication.request("poll", nullptr, [&](const json &) {
            ++handled;
            // Reply 2 is in the pipe before the first processOne() returns. A call that went on
            // reading until nothing was left would end with handled at 2 instead of 1.
            link.server.send(R"({"body":{"event":"log","level":"INFO"},"id":2})" "\n");
        });
        link.communication.request("poll", nullptr, [&](const json &) { ++handled; });
        link.server.send(R"({"body":{"event":"exit"},"id":1})" "\n");
        QVERIFY(link.communication.processOne());
        QCOMPARE(handled, 1);
        QVERIFY(link.communication.processOne());
        QCOMPARE(handled, 2);
    }

    void replyReachesMemberFunction()
    {
        struct Receiver
        {
            QList<json> bodies;
            void onPoll(const json &body) { bodies.append(body); }
        } receiver;
        // Declared after receiver and so destroyed first: the handler registered below keeps a
        // plain pointer to receiver.
        Link link;
        link.communication.request("poll", nullptr, &receiver, &Receiver::onPoll);
        link.server.send(R"({"body":{"event":"exit"},"id":1})" "\n");
        QVERIFY(link.communication.processOne());
        // The outer parentheses keep the macro from splitting the list at its comma; braces alone
        // do not protect it.
        QCOMPARE(receiver.bodies, (QList<json>{json{{"event", "exit"}}}));
    }

    void emptyHandlerIsConsumed()
    {
        Link link;
        link.communication.request("ready", json{{"pid", 1}}, nullptr);
        // Two tolerances in one line: a carriage return before the newline, and a reply with no
        // "body" at all.
        link.server.send("{\"id\":1}\r\n");
        QVERIFY(link.communication.processOne());
        // The reply was taken: the same id again is unknown.
        link.server.send("{\"body\":{},\"id\":1}\n");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, link.communication.processOne());
    }

    // Each message is only a fragment, looked for inside the exception's text. Id 5 is unknown
    // because badRepliesThrow() has just request 1 open.
    void badRepliesThrow_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown id") << QByteArray(R"({"body":{},"id":5})") << "Unknown command id";
        QTest::newRow("not json") << QByteArray("{\"body\":") << "parse error";
        QTest::newRow("not an object") << QByteArray("[1,2]") << "cannot use at() with array";
        QTest::newRow("no id") << QByteArray(R"({"body":{}})") << "key 'id' not found";
        // Ids are not converted: "1" read as a number, or 1.5 cut down to 1, would match the open
        // request 1 and call its handler.
        QTest::newRow("id as text") << QByteArray(R"({"body":{},"id":"1"})") << "\"id\" is not an integer";
        QTest::newRow("id as fraction") << QByteArray(R"({"body":{},"id":1.5})") << "\"id\" is not an integer";
    }

    void badRepliesThrow()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, message);
        LogCapture log;
        Link link;
        int called = 0;
        // This takes id 1 and stays open, so a reply wrongly matched to it shows up in called.
        link.communication.request("poll", nullptr, [&](const json &) { ++called; });
        link.server.send(line + "\n");
        try {
            link.communication.processOne();
            QFAIL("the reply was taken");
        } catch (const std::exception &error) {
            QVERIFY2(QString(error.what()).contains(message), error.what());
        }
        QCOMPARE(called, 0);
        if (message == "Unknown command id")
            QVERIFY(log.contains("Unknown command id: '5'"));
    }

    void longestLineIsHandedOverLongerOneSkipped()
    {
        LogCapture log;
        Link link;
        Lines lines;
        // The limit of 65536 includes the newline: 65535 bytes plus newline just fit, 65536 plus
        // newline are one too many.
        const QByteArray longest(65535, 'a');
        const QByteArray tooLong(65536, 'b');
        // About 196 KB go out in one send, which can block until the other side reads, so it runs
        // beside the reading loop. "after" and "last" show that framing finds the next line again
        // after a skipped one.
        std::thread writer([&] { link.server.send(longest + "\n" + tooLong + "\nafter\n" + tooLong + "c" + "\nlast\n"); });
        // A pass may hand over no line, for instance while an overlong one is being skipped, so
        // passes are counted as well as lines. The bound turns missing lines into a failed
        // comparison below.
        for (int pass = 0; pass < 200 && lines.lines.size() < 3; ++pass)
            link.socket->readLine(lines.handler());
        // Joined before the first check: a failing QCOMPARE leaves the function, and destroying a
        // thread that is still joinable ends the process.
        writer.join();
        QCOMPARE(lines.lines.size(), 3);
        QCOMPARE(lines.lines[0], longest);
        QCOMPARE(lines.lines[1], QByteArray("after"));
        QCOMPARE(lines.lines[2], QByteArray("last"));
        QCOMPARE(log.text().count("Received message larger than 65536, skipping."), 2);
    }

    void splitRepliesAcrossCompactionArriveOnce()
    {
        LogCapture log;
        Link link;
        constexpr int count = 1200;
        // Indexed by id, which starts at 1, so slot 0 stays unused.
        QList<int> calls(count + 1, 0);
        QByteArray replies;
        for (int id = 1; id <= count; ++id) {
            link.communication.request("poll", nullptr, [&calls, id](const json &body) {
                // The pad length ties the content to the id: reply 151 carries one 'p', reply 300
                // none. A body cut wrongly or given to another handler is mostly not counted.
                if (body["pad"].get<std::string>().size() == std::size_t(id % 150))
                    ++calls[id];
            });
            // Taken at once, so the daemon's writes never fill the socket.
            link.server.readLine();
            replies += QByteArray(R"({"body":{"event":"log","level":"INFO","pad":")") +
                       QByteArray(id % 150, 'p') + "\"},\"id\":" + QByteArray::number(id) + "}\n";
        }
        // Each reply has 55 fixed bytes, the digits of its id and up to 149 bytes of padding,
        // 159093 bytes in all. That is more than two buffers of 65536, so the buffer cannot take
        // them without making room.
        QVERIFY(replies.size() > 2 * 65536);
        // Odd chunk sizes cut replies apart at changing places; the buffer fills and is compacted.
        for (qsizetype sent = 0; sent < replies.size(); sent += 7001) {
            // One send per processOne() means there is something to read at each call; 159093
            // bytes make 23 chunks, the last one shorter.
            link.server.send(replies.mid(sent, 7001));
            QVERIFY(link.communication.processOne());
        }
        for (int id = 1; id <= count; ++id)
            QVERIFY2(calls[id] == 1, qPrintable(QString("id %1 routed %2 times").arg(id).arg(calls[id])));
        // Without this line in the log the replies would have arrived without the compaction being
        // exercised.
        QVERIFY(log.contains("Buffer full, moving contents"));
    }

    void closedClientEndsTheLink()
    {
        LogCapture log;
        Link link;
        QVERIFY(link.socket->isConnected());
        link.server.closeClient();
        // The end of the pipe is reported by the return value, not by an exception; only a later
        // request() throws.
        QVERIFY(!link.communication.processOne());
        QVERIFY(!link.socket->isConnected());
        QVERIFY(log.contains("Windows pipe failure"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, link.communication.request("poll", nullptr, nullptr));
    }

    // Unlike closedClientEndsTheLink(), nothing is read after the close, so the failure has to
    // surface in the write itself.
    void writeToClosedPipeFails()
    {
        Link link;
        link.server.closeClient();
        // No signal ends the process; the sender gets the error.
        try {
            // The test does not depend on which write first meets the closed end; one of the
            // hundred has to.
            for (int i = 0; i < 100; ++i)
                link.communication.request("poll", nullptr, nullptr);
            QFAIL("writing to a closed pipe went on");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString(error.what()), QString("Unable to write data"));
        }
    }

    void blockingRequestWaitsForItsReply()
    {
        Link link;
        std::atomic<bool> running{true};
        // blockingRequest() waits in the test's thread, so another thread has to run processOne()
        // to route the reply to it.
        std::thread loop([&] {
            while (running)
                link.communication.processOne();
        });
        std::thread client([&] {
            const QByteArray request = link.server.readLine();
            if (request.contains("\"id\":1"))
                link.server.send(R"({"body":{"answer":42},"id":1})" "\n");
        });
        const json reply = link.communication.blockingRequest("poll", nullptr);
        // The flag is looked at only between two calls, so the join below lasts until the current
        // processOne() has returned.
        running = false;
        client.join();
        loop.join();
        QCOMPARE(reply["answer"], json(42));
    }

    void noServerFailsWithFileNotFound()
    {
        try {
            Platform::createSocket("kelvara-nobody-here");
            QFAIL("connected without a server");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString(error.what()), QString("Unable to connect to pipe '\\\\.\\pipe\\kelvara-nobody-here': 2"));
        }
    }

    void fullBacklogIsBusy()
    {
        // Nothing here accepts, so connections pile up in the queue. How many fit is up to the
        // system, hence a loop with a generous bound of 64 instead of a fixed count.
        TestPipeServer server("kelvara-busy-test", 0);
        QList<int> waiting;
        Platform::LocalConnection connection;
        for (int i = 0; i < 64; ++i) {
            connection = Platform::connectLocal(server.path());
            if (connection.outcome != Platform::LocalConnection::Outcome::Connected)
                break;
            waiting.append(connection.fd);
        }
        QCOMPARE(connection.outcome, Platform::LocalConnection::Outcome::Busy);
        // connectLocal() returned bare descriptors, so the test has to close them itself.
        for (const int fd : waiting)
            ::close(fd);
    }

    void serverOfAnotherUserIsRefused()
    {
        if (::getuid() != 0)
            QSKIP("needs root to start a server as another user");
        QTemporaryDir shared;
        ::chmod(QFile::encodeName(shared.path()).constData(), 0777);
        // The socket's file name equals the pipe name passed to createSocket(), which looks for it
        // in XDG_RUNTIME_DIR, set to this folder below.
        const QString socketPath = shared.filePath("kelvara-other-user");
        QProcess other;
        other.setWorkingDirectory(shared.path());
        // The word "listening" is printed after listen() and flushed, since Python buffers output
        // to a pipe; waiting for it rules out connecting too early.
        other.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c",
                                "import socket,sys,time\n"
                                "s=socket.socket(socket.AF_UNIX)\n"
                                "s.bind(sys.argv[1]); s.listen(5)\n"
                                "print('listening', flush=True)\n"
                                "time.sleep(20)\n",
                                socketPath});
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("listening"));
        const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared.path()));
        QString message;
        try {
            Platform::createSocket("kelvara-other-user");
        } catch (const std::runtime_error &error) {
            // If the connection were accepted, message would stay empty and the comparison at the
            // end would fail.
            message = error.what();
        }
        // Restored and the process ended before the comparison, which may leave the function.
        qputenv("XDG_RUNTIME_DIR", previous);
        other.kill();
        other.waitForFinished();
        QCOMPARE(message, QString("Unable to connect to pipe '\\\\.\\pipe\\kelvara-other-user': served by another user"));
    }

    void daemonConnectsToListeningClient()
    {
        // The client closes the pipe right after the first poll: the daemon ends on its own.
        TestPipeServer server("kelvara-daemon-test");
        QTemporaryDir folders;
        QProcessEnvironment environment = DaemonRun::validEnvironment();
        environment.insert("KELVARA_NAME_INT", "kelvara-daemon-test");
        environment.insert("KELVARA_STORAGE", folders.filePath("storage"));
        environment.insert("KELVARA_MOUNT", folders.filePath("mount"));
        QByteArray firstLine;
        // DaemonRun::start() hands back the finished run with its exit code, so the client side
        // has to be served from another thread meanwhile. firstLine is read only after the join.
        std::thread client([&] {
            if (server.accept(10000)) {
                firstLine = server.readLine();
                server.closeClient();
            }
        });
        const DaemonRun run = DaemonRun::start(environment);
        client.join();
        QCOMPARE(firstLine, QByteArray(R"({"body":null,"id":1,"request":"poll"})"));
        QVERIFY2(run.output.contains("Windows pipe is connected"), qPrintable(run.output));
        QVERIFY2(run.output.contains("main: quit loop, socketAlive:0"), qPrintable(run.output));
        // Either code is accepted; that the closed pipe ended the loop is shown by socketAlive:0
        // above.
        QVERIFY(run.exitCode == int(halvorn::daemon::api::NotMounted) ||
                run.exitCode == int(halvorn::daemon::api::Unmounted));
    }
};

// The class with Q_OBJECT lives in a .cpp file, so the generated .moc has to be included after it.
QTEST_GUILESS_MAIN(TestPipeLink)
#include "tst_pipelink.moc"
