/*
 * Checks how the program's arguments become a request and what then happens to it, with a
 * recording channel in place of the link between instances. A primary instance gets the request
 * back from the parser, and a dl path is also kept as the pending deep link; a secondary instance
 * sends the request as JSON and marks the process as terminating. The pending path and the
 * terminating mark are static state, so init() clears both before each test. The last tests cover
 * the JSON form of the request, in both directions.
 */
#include <QtTest>

#include "CommandLine.h"
#include "DeepLinks.h"
#include "IInstanceChannel.h"
#include "JsonUtil.h"
#include "OptionalCommandLineParametersTO.h"

namespace {
class RecordingChannel : public IInstanceChannel
{
public:
    explicit RecordingChannel(bool secondary) : m_secondary(secondary) {}
    bool isSecondaryInstance() const override { return m_secondary; }
    // Records the call even when deliver is false, so a test of a failed delivery can still check
    // the message and the timeout.
    bool sendToPrimary(const QByteArray &message, int timeoutMs) override
    {
        sent.append(message);
        lastTimeout = timeoutMs;
        return deliver;
    }
    QList<QByteArray> sent;
    int lastTimeout = 0;
    bool deliver = true;

private:
    bool m_secondary;
};

// Puts a program name in front, as in argv, so the options start at index 1.
QStringList args(const QStringList &options)
{
    return QStringList{QStringLiteral("Kelvara")} + options;
}
} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        CommandLine::setTerminating(0);
        DeepLinks::setPendingDeepLinkPath(QString());
    }

    void optionsGiveTheRequest_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("deepLinks");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("pending");
        QTest::newRow("none") << QStringList{} << true << ""
                              << ""
                              << "";
        // A relative path is resolved against the start folder: "/start" and "docs/a.txt" give
        // "/start/docs/a.txt". Only dl also leaves its path as the pending deep link.
        QTest::newRow("dl relative") << QStringList{"-dl", "docs/a.txt"} << true << "dl"
                                     << "/start/docs/a.txt"
                                     << "/start/docs/a.txt";
        QTest::newRow("dl absolute") << QStringList{"-dl", "/data/b.txt"} << true << "dl"
                                     << "/data/b.txt"
                                     << "/data/b.txt";
        // With deep links off, -dl is accepted but gives neither a request nor a pending path.
        QTest::newRow("dl switched off") << QStringList{"-dl", "a.txt"} << false << ""
                                         << ""
                                         << "";
        // ss wins although dl comes first, and dl leaves no pending path behind. "/start/../b.txt"
        // is cleaned to "/b.txt".
        QTest::newRow("ss wins over dl") << QStringList{"-dl", "a.txt", "-ss", "../b.txt"} << true << "ss"
                                         << "/b.txt"
                                         << "";
        QTest::newRow("ss alone") << QStringList{"-ss", "c.txt"} << true << "ss"
                                  << "/start/c.txt"
                                  << "";
        // One unknown option voids the whole line, including the valid -dl before it.
        QTest::newRow("unknown option") << QStringList{"-dl", "a.txt", "-x"} << true << ""
                                        << ""
                                        << "";
        // -oop counts only when it stands alone; combined with others it voids the request too.
        QTest::newRow("oop with more") << QStringList{"-oop", "-dl", "a.txt"} << true << ""
                                       << ""
                                       << "";
        QTest::newRow("value missing") << QStringList{"-dl"} << true << ""
                                       << ""
                                       << "";
    }
    void optionsGiveTheRequest()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, deepLinks);
        QFETCH(QString, op);
        QFETCH(QString, path);
        QFETCH(QString, pending);
        RecordingChannel primary(false);
        const OptionalCommandLineParametersTO request =
            CommandLine::parseCommandLine(args(options), &primary, deepLinks, QStringLiteral("/start"));
        QCOMPARE(request.op(), op);
        QCOMPARE(request.fullPathName(), path);
        QCOMPARE(DeepLinks::pendingDeepLinkPath(), pending);
        // A primary instance handles the request itself: nothing goes over the channel and the
        // process carries on.
        QVERIFY(primary.sent.isEmpty());
        QVERIFY(!CommandLine::isTerminating());
    }

    void secondaryForwardsTheRequestAndEnds_data()
    {
        QTest::addColumn<bool>("delivered");
        QTest::newRow("delivered") << true;
        QTest::newRow("not delivered") << false;
    }
    void secondaryForwardsTheRequestAndEnds()
    {
        QFETCH(bool, delivered);
        RecordingChannel secondary(true);
        secondary.deliver = delivered;
        // Expected only in the failing row, since ignoreMessage() fails a test whose message never
        // appears.
        if (!delivered)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Failed to send the command line")));
        CommandLine::parseCommandLine(args({"-dl", "x/y.pdf"}), &secondary, true, QStringLiteral("/home/u"));
        // The path is made absolute against the sender's own folder before it is sent, as the
        // primary may have been started in another one. The comparison is byte for byte, so key
        // order and spacing count.
        QCOMPARE(secondary.sent,
                 QList<QByteArray>{QByteArrayLiteral("{\"fullPathName\":\"/home/u/x/y.pdf\",\"op\":\"dl\"}")});
        QCOMPARE(secondary.lastTimeout, 5000);
        // Holds in both rows: a secondary instance ends even if the primary never got the request.
        QVERIFY(CommandLine::isTerminating());
    }

    // With deep links off there is no request, and without one the parser neither sends nor marks
    // the process as terminating, even on a secondary instance.
    void secondaryWithoutRequestSendsNothingHere()
    {
        RecordingChannel secondary(true);
        CommandLine::parseCommandLine(args({"-dl", "a"}), &secondary, false, QStringLiteral("/s"));
        QVERIFY(secondary.sent.isEmpty());
        QVERIFY(!CommandLine::isTerminating());
    }

    // An exception from the channel must not escape or skip the terminating mark, or a second
    // instance would keep running beside the primary.
    void secondaryThatThrowsStillEnds()
    {
        class ThrowingChannel : public RecordingChannel
        {
        public:
            ThrowingChannel() : RecordingChannel(true) {}
            bool sendToPrimary(const QByteArray &, int) override { throw std::runtime_error("socket gone"); }
        } channel;
        QTest::ignoreMessage(QtWarningMsg, "CommandLine::processCommandLineOption: Exception caught: socket gone");
        // Calls the step behind the parser directly, with an option and path already resolved.
        CommandLine::processCommandLineOption(QStringLiteral("ss"), QStringLiteral("/f"), &channel);
        QVERIFY(CommandLine::isTerminating());
    }

    void messagesAreReadBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("path");
        QTest::newRow("request") << "{\"fullPathName\":\"/a b\",\"op\":\"dl\"}" << true << "dl"
                                 << "/a b";
        // Without a path the message is incomplete, yet its op is still filled in, so a caller can
        // recognise a wake-up although fromJson() returned false.
        QTest::newRow("wake-up") << "{\"op\":\"wakeUp\"}" << false << "wakeUp"
                                 << "";
        // A wrong type for op also leaves the path empty, although the message holds a valid "/x".
        QTest::newRow("op not a string") << "{\"op\":3,\"fullPathName\":\"/x\"}" << false << ""
                                         << "";
    }
    void messagesAreReadBack()
    {
        QFETCH(QString, text);
        QFETCH(bool, complete);
        QFETCH(QString, op);
        QFETCH(QString, path);
        bool ok = false;
        QString error;
        const QJsonObject object = JsonUtil::parseObjectFromString(text, ok, error);
        // ok only says that the text is valid JSON, which holds for every row; whether the request
        // is complete is for fromJson() to tell.
        QVERIFY(ok);
        OptionalCommandLineParametersTO parameters;
        QCOMPARE(parameters.fromJson(object), complete);
        QCOMPARE(parameters.op(), op);
        QCOMPARE(parameters.fullPathName(), path);
        // An error text is present exactly when fromJson() returned false.
        QCOMPARE(parameters.errorText().isEmpty(), complete);
    }

    void requestIsWrittenCompactInNameOrder()
    {
        QCOMPARE(OptionalCommandLineParametersTO(QStringLiteral("ss"), QStringLiteral("/f")).toJsonString(),
                 QStringLiteral("{\"fullPathName\":\"/f\",\"op\":\"ss\"}"));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
