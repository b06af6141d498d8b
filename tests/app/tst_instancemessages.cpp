/*
 * Messages travel from a sender to the primary's server over a local socket, and these tests check
 * both ends. The server runs on the test's own event loop, so the other side is either the real
 * blocking sender on a second thread or a raw socket that plays the protocol step by step. A
 * length frame is sent and acknowledged before its body, and the body is acknowledged in turn; the
 * first body introduces the sender, and its index goes with the messages that follow. Bad input
 * must end the connection without a signal.
 */
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <future>

#include "InstanceMessageFrames.h"
#include "InstanceMessageSender.h"
#include "InstanceMessageServer.h"

namespace {
// It has 44 characters, the length of a real block name, and the fixed sizes and offsets in the
// introduction test depend on that.
const QString blockName = QStringLiteral("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWY=");

// Runs the blocking sender on its own thread while this thread's event loop serves the primary.
template <typename Work> auto onSenderThread(Work work)
{
    auto future = std::async(std::launch::async, work);
    // The zero wait only polls, so events are served between the checks. Waiting in get() right
    // away would stall the server, and the sender would get no acknowledgement until its time out.
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // get() returns only after the work is done, so lambdas may capture the caller's locals by
    // reference.
    return future.get();
}

// Reads exactly n bytes from a raw socket, serving the primary meanwhile.
QByteArray readBytes(QLocalSocket &socket, int n)
{
    // The wait runs the event loop, which lets the server on this same thread answer. After 5
    // seconds without enough bytes the result is empty, and the caller's comparison fails.
    if (!QTest::qWaitFor([&]() { return socket.bytesAvailable() >= n; }, 5000))
        return QByteArray();
    return socket.read(n);
}
} // namespace

class TestInstanceMessages : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_folder;
    // Tests use socket names of their own, so one can't connect to the server of another.
    QString socketPath(const char *name) const { return m_folder.filePath(QString::fromLatin1(name)); }

private slots:
    void introductionHasItsFixedForm()
    {
        const QByteArray body = InstanceMessageFrames::introduction(blockName, InstanceConnectionKind::Reconnect, 7);
        // The 55 bytes are 4 for the name's length, 44 for the name, 1 for the kind, 4 for the
        // index and 2 for the checksum. The length 44 is 0x2c in the first field.
        QCOMPARE(body.size(), 55);
        QCOMPARE(body.left(4), QByteArray::fromHex("0000002c"));
        // After 4 + 44 = 48 bytes come the kind, 3 for a reconnect, and the index 7 in four bytes,
        // highest first.
        QCOMPARE(body.mid(48, 5), QByteArray::fromHex("0300000007"));
        // The checksum covers the 53 bytes before it and is also stored high byte first.
        QCOMPARE(quint16((quint8(body[53]) << 8) | quint8(body[54])),
                 qChecksum(QByteArrayView(body.constData(), 53), Qt::ChecksumIso3309));
        const auto parsed = InstanceMessageFrames::parseIntroduction(body, blockName);
        QVERIFY(parsed.valid);
        QCOMPARE(parsed.index, 7u);
        // A length frame is 8 bytes wide, highest byte first: 55 is 0x37.
        QCOMPARE(InstanceMessageFrames::lengthFrame(55), QByteArray::fromHex("0000000000000037"));
    }

    void messageArrivesWithTheSendersIndex()
    {
        InstanceMessageServer server(blockName, false);
        QVERIFY(server.listen(socketPath("deliver")));
        QSignalSpy received(&server, &InstanceMessageServer::receivedMessage);
        InstanceMessageSender sender(blockName, socketPath("deliver"), 3);
        // No introduction is asked for here, so send has to connect and introduce itself before
        // the message goes out. It must run on the other thread, since it blocks while the server
        // answers.
        QVERIFY(onSenderThread([&]() { return sender.send(QByteArrayLiteral("{\"op\":\"wakeUp\"}"), 5000); }));
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toUInt(), 3u);
        QCOMPARE(received.at(0).at(1).toByteArray(), QByteArrayLiteral("{\"op\":\"wakeUp\"}"));
        // A second message on the open connection needs no new introduction.
        QVERIFY(onSenderThread([&]() { return sender.send(QByteArrayLiteral("second"), 5000); }));
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received.at(1).at(1).toByteArray(), QByteArrayLiteral("second"));
    }

    void everyFrameIsAcknowledgedOnTheWire()
    {
        InstanceMessageServer server(blockName, false);
        QVERIFY(server.listen(socketPath("wire")));
        QSignalSpy received(&server, &InstanceMessageServer::receivedMessage);
        QLocalSocket raw;
        raw.connectToServer(socketPath("wire"));
        QVERIFY(raw.waitForConnected(5000));
        const QByteArray body = InstanceMessageFrames::introduction(blockName, InstanceConnectionKind::Reconnect, 2);
        // Each write waits for its newline before the next one, as the protocol demands, and an
        // exact comparison with one byte catches a missing or different answer.
        raw.write(InstanceMessageFrames::lengthFrame(quint64(body.size())));
        QCOMPARE(readBytes(raw, 1), QByteArray("\n"));
        raw.write(body);
        QCOMPARE(readBytes(raw, 1), QByteArray("\n"));
        raw.write(InstanceMessageFrames::lengthFrame(5));
        QCOMPARE(readBytes(raw, 1), QByteArray("\n"));
        raw.write("hel");
        // The wait gives the server time to read the three bytes. Without it the count of 0 would
        // prove nothing.
        QTest::qWait(50);
        QCOMPARE(received.count(), 0); // an incomplete body waits
        raw.write("lo");
        QCOMPARE(readBytes(raw, 1), QByteArray("\n"));
        // The count is compared without waiting, so the signal has to be out by the time the
        // acknowledgement of the body can be read.
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toUInt(), 2u);
        QCOMPARE(received.at(0).at(1).toByteArray(), QByteArrayLiteral("hello"));
    }

    void invalidIntroductionClosesTheConnection_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The name keeps its length and the checksum is computed over the changed name, so the
        // name itself is the only thing wrong.
        QTest::newRow("other block name") << InstanceMessageFrames::introduction(QString(blockName).replace(0, 1, "Z"),
                                                                                 InstanceConnectionKind::Reconnect, 1);
        QByteArray badChecksum = InstanceMessageFrames::introduction(blockName, InstanceConnectionKind::Reconnect, 1);
        // Byte 54 is the last one, the low half of the checksum. Flipping one bit there leaves the
        // name, kind and index intact.
        badChecksum[54] = char(badChecksum[54] ^ 0x01);
        QTest::newRow("wrong checksum") << badChecksum;
        // The body claims a name of 44 bytes but only 3 follow, so a parser that trusted the inner
        // length would read past the end. The literal is split because "A", "B" and "C" would
        // otherwise be taken as further hex digits of \x2c.
        QTest::newRow("truncated") << QByteArrayLiteral("\x00\x00\x00\x2c"
                                                        "ABC");
    }
    void invalidIntroductionClosesTheConnection()
    {
        QFETCH(QByteArray, body);
        InstanceMessageServer server(blockName, false);
        QVERIFY(server.listen(socketPath("invalid")));
        QSignalSpy received(&server, &InstanceMessageServer::receivedMessage);
        QSignalSpy started(&server, &InstanceMessageServer::instanceStarted);
        QLocalSocket raw;
        raw.connectToServer(socketPath("invalid"));
        QVERIFY(raw.waitForConnected(5000));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("invalid introduction")));
        // The frame states the true size of the body, so it is acknowledged; the refusal can only
        // come from the content.
        raw.write(InstanceMessageFrames::lengthFrame(quint64(body.size())));
        QCOMPARE(readBytes(raw, 1), QByteArray("\n"));
        raw.write(body);
        QTRY_COMPARE(raw.state(), QLocalSocket::UnconnectedState);
        // No newline may be left to read: a refused body isn't acknowledged before the connection
        // closes.
        QCOMPARE(raw.bytesAvailable(), 0);
        QCOMPARE(received.count(), 0);
        QCOMPARE(started.count(), 0);
    }

    void oversizedFrameClosesTheConnection_data()
    {
        QTest::addColumn<bool>("introduced");
        // The limit has to hold both for the first frame of a connection and for frames after a
        // valid introduction.
        QTest::newRow("introduction") << false;
        QTest::newRow("message") << true;
    }
    void oversizedFrameClosesTheConnection()
    {
        QFETCH(bool, introduced);
        InstanceMessageServer server(blockName, false);
        QVERIFY(server.listen(socketPath("oversized")));
        QSignalSpy received(&server, &InstanceMessageServer::receivedMessage);
        QLocalSocket raw;
        raw.connectToServer(socketPath("oversized"));
        QVERIFY(raw.waitForConnected(5000));
        if (introduced) {
            const QByteArray body =
                InstanceMessageFrames::introduction(blockName, InstanceConnectionKind::Reconnect, 1);
            raw.write(InstanceMessageFrames::lengthFrame(quint64(body.size())));
            QCOMPARE(readBytes(raw, 1), QByteArray("\n"));
            raw.write(body);
            QCOMPARE(readBytes(raw, 1), QByteArray("\n"));
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("a frame of \\d+ bytes")));
        // Only the length is sent, never a body, so the server must refuse on the announced size
        // alone, before it collects any data. One byte above the maximum is the smallest size to
        // be refused.
        raw.write(InstanceMessageFrames::lengthFrame(InstanceMessageFrames::maximumBodyLength + 1));
        QTRY_COMPARE(raw.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(raw.bytesAvailable(), 0);
        QCOMPARE(received.count(), 0);
    }

    void messageOfTheLargestSizeArrives()
    {
        InstanceMessageServer server(blockName, false);
        QVERIFY(server.listen(socketPath("largest")));
        QSignalSpy received(&server, &InstanceMessageServer::receivedMessage);
        InstanceMessageSender sender(blockName, socketPath("largest"), 4);
        // Exactly the maximum must still pass. Together with the oversized test this fixes the
        // limit as inclusive.
        const QByteArray message(qsizetype(InstanceMessageFrames::maximumBodyLength), 'x');
        QVERIFY(onSenderThread([&]() { return sender.send(message, 10000); }));
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(1).toByteArray().size(), message.size());
    }

    void sendWithoutPrimaryFailsWithinItsTimeOut()
    {
        InstanceMessageSender sender(blockName, socketPath("nobody"), 1);
        QElapsedTimer timer;
        timer.start();
        // This runs on the test's own thread, since there is no server to serve.
        QVERIFY(!sender.send(QByteArrayLiteral("x"), 300));
        // The bound is ten times the time out of 300 ms, to allow for a slow machine. Failing
        // earlier is fine too.
        QVERIFY(timer.elapsed() < 3000);
    }

    void newInstanceIntroductionIsSignalled()
    {
        InstanceMessageServer server(blockName, false);
        QVERIFY(server.listen(socketPath("started")));
        QSignalSpy started(&server, &InstanceMessageServer::instanceStarted);
        InstanceMessageSender sender(blockName, socketPath("started"), 1);
        // Introducing alone must raise the signal; no message is sent.
        QVERIFY(onSenderThread([&]() { return sender.introduce(5000, InstanceConnectionKind::NewInstance); }));
        QTRY_COMPARE(started.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestInstanceMessages)
#include "tst_instancemessages.moc"
