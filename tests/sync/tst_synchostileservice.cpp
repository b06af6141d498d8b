#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "SyncRunFixture.h"

using namespace StoreTestSupport;

Q_DECLARE_METATYPE(FakeRequestKind)
Q_DECLARE_METATYPE(FakeFault)

namespace {

QByteArray envelope(const QByteArray &data)
{
    return "{\"status\":200,\"message\":\"\",\"data\":" + data + "}";
}

FakeReply jsonAnswer(const QByteArray &body)
{
    return FakeReply::raw(body, 200, "application/json");
}

QByteArray object(const QByteArray &id, const QByteArray &path, const QByteArray &size = "5")
{
    return "{\"object_id\":\"" + id + "\",\"path\":\"" + path + "\",\"size\":" + size +
           ",\"mtime\":\"2026-12-01 10:00:00\",\"access\":\"rw\",\"type\":\"file\",\"checksum\":\"sha256:00\"}";
}

// The service's own listing with the records put in front of its own.
FakeFault withObjects(const QByteArray &records)
{
    return FakeFault::hostileRewrite([records](const QByteArray &body) {
        const QByteArray list = "\"filesafe_objects\":[";
        const qsizetype at = body.indexOf(list);
        if (at < 0)
            return body;
        const qsizetype after = at + list.size();
        return body.left(after) + records + (body.mid(after).startsWith(']') ? "" : ",") + body.mid(after);
    });
}

// A reply head as the service frames it, with the length it claims.
QByteArray head(const QByteArray &framing, const QByteArray &contentType = "application/json")
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\n" + framing + "\r\n\r\n";
}

// The whole bytes of a reply whose Content-Length lies by that many bytes (negative: claims fewer).
QByteArray lyingLength(const QByteArray &body, qint64 by, const QByteArray &contentType = "application/json")
{
    return head("Content-Length: " + QByteArray::number(body.size() + by), contentType) + body;
}

// The whole bytes of a chunked reply whose one chunk claims that size.
QByteArray lyingChunk(const QByteArray &body, const QByteArray &hexSize, const QByteArray &contentType = "application/json")
{
    return head("Transfer-Encoding: chunked", contentType) + hexSize + "\r\n" + body + "\r\n0\r\n\r\n";
}

// A listing of the service's own kind, for the replies that lie about its framing.
const QByteArray smallListing = envelope("{\"filesafe_objects\":[]}");
// A whole forged reply, sent after a reply that claims to be shorter than it is: a client that took
// what follows a reply's end for the next reply would take it for the answer to its next request.
const QByteArray forgedReply = lyingLength(envelope("{\"filesafes\":[]}"), 0);

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

// A hostile service: one answer of the series, chosen by request kind and number, comes from a table
// of malformed, oversized and misleading replies. The series ends in bounded time and memory, writes
// nothing outside the sync folder, takes nothing for a file's content that is not, and the next series
// with the service's own answers completes with the trees in agreement and every file whole.
// A hostile service: one answer of the series, chosen by request kind and number, comes from a table
// of malformed, oversized and misleading replies, of replies whose framing lies, that never end or
// that trickle. The series runs in a client process of its own, so that its peak memory is the
// client's alone: it ends in bounded time and memory with its event loop running, shows the error
// the client gives that failure, writes nothing outside the sync folder, takes nothing for a file's
// content that is not, and the next series with the service's own answers completes with the trees in
// agreement and every file whole.
class TestSyncHostileService : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SyncRunFixture> fixture;
    std::unique_ptr<QTemporaryDir> outer;
    const QString internalName = QStringLiteral("kelvara-tst-synchostileservice");

    // What the client may take for a series over one hostile answer: memory beyond what it held
    // before (the largest answer it takes whole is 64 MiB), and the longest pause of its event loop.
    static constexpr qint64 peakGrowthBoundMiB = 128;
    static constexpr qint64 pauseBoundMs = 10000;
    QStringList m_rows;

    // KELVARA_HOSTILE_SHARD="k/m" keeps the rows whose index is k modulo m.
    bool inShard() const
    {
        const QString shard = qEnvironmentVariable("KELVARA_HOSTILE_SHARD", QStringLiteral("0/1"));
        const int count = qMax(1, shard.section('/', 1, 1).toInt());
        return m_rows.indexOf(QString::fromUtf8(QTest::currentDataTag())) % count == shard.section('/', 0, 0).toInt();
    }

private slots:
    void initTestCase()
    {
        SyncRunFixture::prepareProcess(internalName);
        QVERIFY(QFileInfo(QStringLiteral(KELVARA_SYNC_CLIENT)).isExecutable());
    }

    void init()
    {
        if (!inShard())
            QSKIP("in another shard");
        fixture = std::make_unique<SyncRunFixture>();
        QVERIFY(fixture->loggedIn);
        outer = std::make_unique<QTemporaryDir>();
        QVERIFY(outer->isValid());
        fixture->addPair(QStringLiteral("/"), QStringLiteral("TEAMSAFE"),
                         std::make_shared<QTemporaryDir>(outer->filePath(QStringLiteral("sync-XXXXXX"))));
    }

    void cleanup()
    {
        if (fixture)
            fixture->service().presentOtherHostCertificate(false);
        fixture.reset();
        outer.reset();
    }

    void hostileAnswer_data()
    {
        QTest::addColumn<FakeRequestKind>("kind");
        QTest::addColumn<FakeFault>("fault");
        // The file the series downloads is large enough to come on a connection of its own.
        QTest::addColumn<bool>("largeDownload");
        // When positive, the user stops the series this long after it started.
        QTest::addColumn<int>("stopAfterMs");
        // What the client shows, in the words of the client process's report.
        QTest::addColumn<QStringList>("shown");
        const auto list = [](const QByteArray &objects) {
            return FakeFault::hostileAnswer(jsonAnswer(envelope("{\"filesafe_objects\":" + objects + "}")));
        };
        const auto answer = [](const FakeReply &reply) { return FakeFault::hostileAnswer(reply); };
        const auto wire = [](const QByteArray &bytes, bool thenClose) {
            return FakeFault::hostileAnswer(FakeReply::onTheWire(bytes, thenClose));
        };
        const QByteArray fileBytes(4096, 'x');
        const QByteArray largeBytes(2 * 1024 * 1024, 'x');
        const FakeRequestKind ObjectList = FakeRequestKind::ObjectList;
        const FakeRequestKind SafeList = FakeRequestKind::SafeList;
        const FakeRequestKind Download = FakeRequestKind::Download;
        const auto row = [this](const char *name) -> QTestData & {
            m_rows << QString::fromUtf8(name);
            return QTest::newRow(name);
        };

        row("listing: wrong JSON types") << ObjectList << list("\"not a list\"") << false << 0 << QStringList{"analysis: Response data: json object: key 'filesafe_objects': value is not a json array", "action 0 : 910 Response data: json object: key 'filesafe_objects': value is not a json array"};
        row("listing: members of wrong types")
            << ObjectList
            << list("[{\"object_id\":5,\"path\":[],\"size\":\"big\",\"mtime\":null,\"access\":{},\"type\":1,"
                    "\"checksum\":true}]")
            << false << 0 << QStringList{"analysis: Response data: json object: key 'object_id': value is not a string", "action 0 : 910 Response data: json object: key 'object_id': value is not a string"};
        row("listing: a size beyond 2^53") << ObjectList
                                           << withObjects(object("o-big", "big.txt", "18446744073709551617")) << false
                                           << 0 << QStringList{};
        row("listing: a 100 MB string") << ObjectList
                                        << list("[" + object("o-long", QByteArray(100 * 1024 * 1024, 'a')) + "]")
                                        << false << 0 << QStringList{"analysis: Bad response: reply larger than 67108864 bytes", "action 0 : 910 Bad response: reply larger than 67108864 bytes"};
        row("listing: nesting 10,000 deep") << ObjectList << list(QByteArray(10000, '[') + QByteArray(10000, ']'))
                                            << false << 0 << QStringList{"analysis: Response data: json object: missing key: 'filesafe_objects'", "action 0 : 910 Response data: json object: missing key: 'filesafe_objects'"};
        QByteArray million = "[0";
        for (int i = 1; i < 1000000; ++i)
            million += ",0";
        row("listing: a million entries") << ObjectList << list(million + "]") << false << 0 << QStringList{"analysis: Response data: json value: is not a json object", "action 0 : 910 Response data: json value: is not a json object"};
        row("listing: paths that climb out or are absolute")
            << ObjectList
            << withObjects(object("o1", "../outside.txt") + "," + object("o2", "/../../outside2.txt") + "," +
                           object("o3", "a/../../outside3.txt") + "," + object("o4", "/tmp/absolute.txt"))
            << false << 0 << QStringList{"analysis: Object path '../outside.txt' is not below base path '/'", "action 0 outside.txt: 140 Object path '../outside.txt' is not below base path '/'"};
        row("listing: ids with ../, / and NUL")
            << ObjectList
            << withObjects(object("../../id", "id1.txt") + "," + object("a/b", "id2.txt") + "," +
                           object("nul\\u0000id", "id3.txt"))
            << false << 0 << QStringList{};
        row("listing: invalid UTF-8") << ObjectList << withObjects(object("o-utf8", "bad\xff\xfe name.txt")) << false
                                      << 0 << QStringList{"analysis: Response data: json object: missing key: 'filesafe_objects'", "action 0 : 910 Response data: json object: missing key: 'filesafe_objects'"};
        row("safe list: wrong JSON types") << SafeList << answer(jsonAnswer(envelope("{\"filesafes\":{\"a\":1}}")))
                                           << false << 0 << QStringList{"safe list: 28 Response data: json object: key 'filesafes': value is not a json array"};
        row("safe list: not JSON") << SafeList << answer(FakeReply::raw("<html>", 200)) << false << 0 << QStringList{"safe list: 28 Response data: json object: missing key: 'filesafes'"};
        row("download: a lying length") << Download << answer(FakeReply::raw(fileBytes, 200).droppedAfter(100))
                                        << false << 0 << QStringList{"action 6 new.txt: 302 Failed to download file"};
        row("download: bytes that are not the file's") << Download << answer(FakeReply::raw(fileBytes, 200)) << false
                                                       << 0 << QStringList{"action 6 new.txt: 302 Failed to download file"};
        row("download: a redirect to another origin")
            << Download << answer(FakeReply::raw("", 302).withHeader("Location", "https://other.invalid/stolen"))
            << false << 0 << QStringList{"run failed: 4"};
        row("listing: a redirect to another origin")
            << ObjectList << answer(FakeReply::raw("", 307).withHeader("Location", "https://other.invalid/stolen"))
            << false << 0 << QStringList{"run failed: 4"};

        // Framing that lies: a length or chunk size larger than what comes (the connection then ends),
        // or smaller (what follows waits on the connection as if it were the next reply).
        row("listing: a length larger than the body") << ObjectList << wire(lyingLength(smallListing, 4000), true)
                                                      << false << 0 << QStringList{"run failed: 4"};
        row("listing: a length smaller than the body")
            << ObjectList << wire(lyingLength(smallListing, -10) + forgedReply, false) << false << 0 << QStringList{"analysis: Response data: json object: missing key: 'filesafe_objects'", "action 0 : 910 Response data: json object: missing key: 'filesafe_objects'"};
        row("listing: a chunk size larger than its chunk") << ObjectList << wire(lyingChunk(smallListing, "4000"), true)
                                                           << false << 0 << QStringList{"run failed: 4"};
        row("listing: a chunk size smaller than its chunk")
            << ObjectList << wire(lyingChunk(smallListing, "a") + forgedReply, false) << false << 0 << QStringList{"analysis: Response data: json object: missing key: 'filesafe_objects'", "action 0 : 910 Response data: json object: missing key: 'filesafe_objects'"};
        row("listing: a chunk size beyond 2^64") << ObjectList
                                                 << wire(lyingChunk(smallListing, "1ffffffffffffffff0"), true) << false
                                                 << 0 << QStringList{"analysis: Received empty response", "action 0 : 910 Received empty response"};
        row("safe list: a length smaller than the body")
            << SafeList << wire(lyingLength(envelope("{\"filesafes\":[]}"), -3) + forgedReply, false) << false << 0
            << QStringList{"safe list: 28 Response data: json object: missing key: 'filesafes'"};
        row("download: a length larger than the body")
            << Download << wire(lyingLength(fileBytes, 1000, "application/octet-stream"), true) << false << 0
            << QStringList{"action 6 new.txt: 302 Failed to download file"};
        row("download: a length smaller than the body")
            << Download << wire(lyingLength(fileBytes, -1000, "application/octet-stream") + forgedReply, false)
            << false << 0 << QStringList{"action 6 new.txt: 302 Failed to download file"};
        row("download: a chunk size larger than its chunk")
            << Download << wire(lyingChunk(fileBytes, "2000", "application/octet-stream"), true) << false << 0
            << QStringList{"action 6 new.txt: 302 Failed to download file"};
        row("download: a chunk size smaller than its chunk")
            << Download << wire(lyingChunk(fileBytes, "100", "application/octet-stream"), false) << false << 0
            << QStringList{"action 6 new.txt: 302 Failed to download file"};
        row("large download: a length larger than the body")
            << Download << wire(lyingLength(largeBytes, 1000, "application/octet-stream"), true) << true << 0
            << QStringList{"action 6 new.txt: 302 Failed to download file"};
        row("large download: a length smaller than the body")
            << Download << wire(lyingLength(largeBytes, -1000, "application/octet-stream") + forgedReply, false)
            << true << 0 << QStringList{"action 6 new.txt: 302 Failed to download file"};
        row("large download: a chunk size larger than its chunk")
            << Download << wire(lyingChunk(largeBytes, "300000", "application/octet-stream"), true) << true << 0
            << QStringList{"action 6 new.txt: 302 Failed to download file"};
        row("large download: a chunk size smaller than its chunk")
            << Download << wire(lyingChunk(largeBytes, "100000", "application/octet-stream"), false) << true << 0
            << QStringList{"action 6 new.txt: 302 Failed to download file"};
        row("large download: a chunk size beyond 2^64")
            << Download << wire(lyingChunk(largeBytes, "1ffffffffffffffff0", "application/octet-stream"), true)
            << true << 0 << QStringList{"run failed: 4"};

        // A head that never ends: header lines as fast as the client takes them.
        row("safe list: an endless head") << SafeList << answer(FakeReply::withEndlessHead()) << false << 0
                                          << QStringList{};
        row("listing: an endless head") << ObjectList << answer(FakeReply::withEndlessHead()) << false << 0
                                        << QStringList{};
        row("download: an endless head") << Download << answer(FakeReply::withEndlessHead()) << false << 0
                                         << QStringList{};
        row("large download: an endless head") << Download << answer(FakeReply::withEndlessHead()) << true << 0
                                               << QStringList{"run failed: 4"};

        // A reply that trickles, a byte a second: the user stops the series, which ends at once.
        row("listing: a byte a second") << ObjectList << answer(jsonAnswer(smallListing).trickled(1000)) << false
                                        << 2500 << QStringList{};
        row("download: a byte a second") << Download << answer(FakeReply::raw(fileBytes, 200).trickled(1000)) << false
                                         << 2500 << QStringList{};
        row("large download: a byte a second") << Download << answer(FakeReply::raw(largeBytes, 200).trickled(1000))
                                               << true << 2500 << QStringList{};

        row("large download: a redirect to another origin")
            << Download << answer(FakeReply::raw("", 302).withHeader("Location", "https://other.invalid/stolen"))
            << true << 0 << QStringList{"action 6 new.txt: 302 Failed to download file"};
        row("safe list: a redirect to another origin")
            << SafeList << answer(FakeReply::raw("", 302).withHeader("Location", "https://other.invalid/stolen"))
            << false << 0 << QStringList{"safe list: 4 Redirect to another server refused"};

        // The connection breaks off, and the next one meets a certificate for another host: refused.
        row("safe list: a certificate for another host") << SafeList << FakeFault::otherHostCertificate() << false
                                                         << 0 << QStringList{"safe list: 14 network reply ssl errors: [#1]{ (HostNameMismatch:22)}"};
        row("listing: a certificate for another host") << ObjectList << FakeFault::otherHostCertificate() << false
                                                       << 0 << QStringList{"analysis: network reply ssl errors: [#1]{ (HostNameMismatch:22)}", "action 0 : 910 network reply ssl errors: [#1]{ (HostNameMismatch:22)}"};
        row("download: a certificate for another host") << Download << FakeFault::otherHostCertificate() << false
                                                        << 0 << QStringList{"action 6 new.txt: 302 Failed to download file", "action 9 mine.txt: 300 Failed to upload file"};

        // The answer to the upload of the user's edit, which the service has not taken: whatever it claims, the
        // edit stays to be uploaded and nothing else is recorded.
        const FakeRequestKind Upload = FakeRequestKind::Upload;
        row("upload: wrong JSON types") << Upload << answer(jsonAnswer(envelope("{\"filesafe_objects\":\"x\"}")))
                                        << false << 0 << QStringList{"action 9 mine.txt: 300 Failed to upload file"};
        row("upload: the record of another file")
            << Upload << list("[" + object("999999", "/theirs.txt", "17") + "]") << false << 0 << QStringList{"action 9 mine.txt: 300 Failed to upload file"};
        row("upload: its own path under another id")
            << Upload << list("[" + object("999999", "/mine.txt", "23") + "]") << false << 0 << QStringList{"action 9 mine.txt: 300 Failed to upload file"};
        row("upload: no record") << Upload << list("[]") << false << 0 << QStringList{"action 9 mine.txt: 300 Failed to upload file"};
        row("upload: a lying length") << Upload << wire(lyingLength(smallListing, 10), true) << false << 0
                                      << QStringList{"run failed: 4"};
        row("upload: a redirect to another server")
            << Upload << answer(FakeReply::raw("", 307).withHeader("Location", "https://elsewhere.invalid/upload"))
            << false << 0 << QStringList{"run failed: 4"};
        row("upload: an empty answer") << Upload << answer(FakeReply::raw("", 200)) << false << 0
                                       << QStringList{"action 9 mine.txt: 300 Failed to upload file"};
    }

    void hostileAnswer()
    {
        QFETCH(FakeRequestKind, kind);
        QFETCH(FakeFault, fault);
        QFETCH(bool, largeDownload);
        QFETCH(int, stopAfterMs);
        QFETCH(QStringList, shown);
        const SyncRunFixture::Pair &pair = fixture->pairs.first();
        const QByteArray newContent =
            largeDownload ? QByteArray(2 * 1024 * 1024 + 17, 'n') : QByteArray("a new file of the server");
        SyncRunFixture::write(pair.localPath("mine.txt"), "the user's file");
        fixture->fake().addFile(pair.safeId, pair.remotePath("theirs.txt"), "the server's file");
        const auto first = fixture->runSeries();
        QVERIFY(!first.stopped);
        QVERIFY2(fixture->disagreement().isEmpty(), qPrintable(fixture->disagreement()));
        // Something to do on both sides, so that every kind of request is due.
        SyncRunFixture::write(pair.localPath("mine.txt"), "the user's file, edited");
        fixture->fake().addFile(pair.safeId, pair.remotePath("new.txt"), newContent);
        const QStringList outside = entriesOf(outer->path());

        // The hostile series, in a client process of its own.
        fixture->service().faults().plan(kind, 1, fault);
        QTemporaryDir reports;
        QVERIFY(reports.isValid());
        const QString reportFile = reports.filePath(QStringLiteral("report.json"));
        QStringList arguments{internalName, fixture->service().baseUrl(),
                              fixture->service().certificates().caCertificatePath(),
                              QStringLiteral("report=") + reportFile};
        if (stopAfterMs > 0)
            arguments << QStringLiteral("stop=%1").arg(stopAfterMs);
        QProcess client;
        // Its log is shown only when it fails.
        client.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Freed memory the sanitizer holds back would count as the client's.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                                               QStringLiteral(":quarantine_size_mb=8"));
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral(KELVARA_SYNC_CLIENT), arguments);
        QVERIFY(client.waitForStarted());
        // The fake answers from this process's event loop, which runs meanwhile.
        const bool ended = QTest::qWaitFor([&]() { return client.state() == QProcess::NotRunning; }, 300000);
        if (!ended) {
            client.kill();
            client.waitForFinished(10000);
        }
        const QByteArray clientLog = client.readAll();
        const bool exitedWell = ended && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
        if (!exitedWell)
            qWarning("the client's log:\n%s", clientLog.constData());
        QVERIFY2(ended, "the client did not end its series");
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        QVERIFY2(fixture->service().faults().isEmpty(), "the hostile answer was never asked for");
        fixture->service().faults().clear();
        fixture->service().presentOtherHostCertificate(false);

        QFile reportIn(reportFile);
        QVERIFY(reportIn.open(QIODevice::ReadOnly));
        const QJsonObject report = QJsonDocument::fromJson(reportIn.readAll()).object();
        QStringList actual;
        for (const QJsonValue &entry : report.value(QStringLiteral("shown")).toArray())
            actual << entry.toString();
        const qint64 growthKiB = report.value(QStringLiteral("peakGrowthKiB")).toInteger(-1);
        const qint64 pauseMs = report.value(QStringLiteral("longestPauseMs")).toInteger(-1);
        qInfo("hostile answer: series over after %lld ms, client's peak memory growth %lld KiB, longest pause %lld ms",
              report.value(QStringLiteral("elapsedMs")).toInteger(-1), growthKiB, pauseMs);
        qInfo("shown: {\"%s\"}", qPrintable(actual.join(QStringLiteral("\", \""))));
        QCOMPARE(actual, shown);
        // Through Qt's HTTP layer a head without end is taken in without bound, for as long as the
        // request's own time-out (150 s, a listing's 30 min); the client's own connection for large
        // transfers gives up at 64 KiB. The series then ends when the driver's wait gives up or when
        // the fake does (after 48 MiB, well past the 16 MiB a bounded client may have read), whichever
        // comes first, and shows nothing.
        const bool endlessHeadThroughQt =
            !largeDownload && QByteArray(QTest::currentDataTag()).endsWith("an endless head");
        if (!endlessHeadThroughQt) {
            QVERIFY2(!report.value(QStringLiteral("waitedInVain")).toBool(), "the client did not end a step itself");
            QVERIFY2(growthKiB >= 0 && growthKiB < peakGrowthBoundMiB * 1024, qPrintable(QString::number(growthKiB)));
        }
        if (QByteArray(QTest::currentDataTag()).endsWith("an endless head")) {
            // What the head had sent when the client closed the connection, beyond the 64 KiB a
            // client may take: the buffers of the socket and the system. (Taken in without bound, the
            // memory it takes grows with the time the series runs, which the machine's speed sets.)
            const QList<qint64> &sent = fixture->service().endlessHeadsSent();
            QVERIFY(QTest::qWaitFor([&]() { return !sent.isEmpty(); }, 20000));
            qInfo("the head without end had sent %lld KiB", sent.first() / 1024);
            if (endlessHeadThroughQt)
                QEXPECT_FAIL("", "Qt's HTTP layer takes in an endless head without bound", Continue);
            QVERIFY2(sent.first() < 16 * 1024 * 1024, qPrintable(QString::number(sent.first())));
        }
        QVERIFY2(pauseMs >= 0 && pauseMs < pauseBoundMs, qPrintable(QString::number(pauseMs)));
        if (stopAfterMs > 0) {
            // Stopped by the user, the trickling request ended as aborted, at once.
            QVERIFY(report.value(QStringLiteral("requestFailures")).toArray().contains(int(ERR_ABORTED)));
            QVERIFY2(report.value(QStringLiteral("elapsedMs")).toInteger() < stopAfterMs + 20000,
                     qPrintable(QString::number(report.value(QStringLiteral("elapsedMs")).toInteger())));
        }

        QCOMPARE(entriesOf(outer->path()), outside);
        QCOMPARE(SyncRunFixture::read(pair.localPath("mine.txt")), QByteArray("the user's file, edited"));
        QCOMPARE(SyncRunFixture::read(pair.localPath("theirs.txt")), QByteArray("the server's file"));
        for (const QString &entry : SyncRunFixture::allLocalEntries(pair))
            QVERIFY2(QStringList({"mine.txt", "theirs.txt", "new.txt"}).contains(entry) ||
                         QFileInfo(entry).fileName().startsWith(QLatin1String("~$$")),
                     qPrintable(entry));
        if (SyncRunFixture::read(pair.localPath("new.txt")) != QByteArray())
            QCOMPARE(SyncRunFixture::read(pair.localPath("new.txt")), newContent);
        // What the client recorded as in step is so on both sides: no failure was taken for a success,
        // and no answer for another request's.
        const SyncRunFixture::Tree stored = fixture->storedTree(pair);
        const SyncRunFixture::Tree remote = fixture->remoteTree(pair);
        const SyncRunFixture::Tree local = fixture->localTree(pair);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            QVERIFY2(remote.value(it.key()) == *it, qPrintable(QStringLiteral("remote: ") + it.key()));
            // The user's edit stays to be uploaded when the series failed before it.
            if (it.key() != QLatin1String("mine.txt") || SyncRunFixture::sha256(SyncRunFixture::read(pair.localPath(
                                                              "mine.txt"))) == it->checksum)
                QVERIFY2(local.value(it.key()) == *it, qPrintable(QStringLiteral("local: ") + it.key()));
        }

        // The client process's login took the server's transfer key: this process logs in anew. With
        // the service's own answers again the next series completes and nothing is lost.
        QVERIFY(fixture->login.logIn(*fixture->loginRI).isSuccess());
        bool clean = false;
        for (int attempt = 0; attempt < 3 && !clean; ++attempt) {
            const auto series = fixture->runSeries();
            clean = !series.stopped;
            for (const auto &run : series.runs)
                clean = clean && run.analyzedOk && run.executedAll == 1 && run.nFailed == 0;
        }
        QVERIFY(clean);
        QVERIFY2(fixture->disagreement().isEmpty(), qPrintable(fixture->disagreement()));
        QCOMPARE(SyncRunFixture::read(pair.localPath("new.txt")), newContent);
        QCOMPARE(fixture->fake().content(fixture->fake().objectAt(pair.safeId, pair.remotePath("mine.txt"))->id),
                 QByteArray("the user's file, edited"));
        QCOMPARE(entriesOf(outer->path()), outside);
    }
};

QTEST_MAIN(TestSyncHostileService)
#include "tst_synchostileservice.moc"
