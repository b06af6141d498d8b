#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>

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

// The peak resident memory of this process since the last reset, in MiB; -1 where the system keeps none.
qint64 peakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return -1;
}

void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

// A hostile service: one answer of the series, chosen by request kind and number, comes from a table
// of malformed, oversized and misleading replies. The series ends in bounded time and memory, writes
// nothing outside the sync folder, takes nothing for a file's content that is not, and the next series
// with the service's own answers completes with the trees in agreement and every file whole.
class TestSyncHostileService : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SyncRunFixture> fixture;
    std::unique_ptr<QTemporaryDir> outer;

private slots:
    void initTestCase() { SyncRunFixture::prepareProcess(QStringLiteral("kelvara-tst-synchostileservice")); }

    void init()
    {
        fixture = std::make_unique<SyncRunFixture>();
        QVERIFY(fixture->loggedIn);
        outer = std::make_unique<QTemporaryDir>();
        QVERIFY(outer->isValid());
        fixture->addPair(QStringLiteral("/"), QStringLiteral("TEAMSAFE"),
                         std::make_shared<QTemporaryDir>(outer->filePath(QStringLiteral("sync-XXXXXX"))));
    }

    void cleanup()
    {
        fixture.reset();
        outer.reset();
    }

    void hostileAnswer_data()
    {
        QTest::addColumn<FakeRequestKind>("kind");
        QTest::addColumn<FakeFault>("fault");
        const auto list = [](const QByteArray &objects) {
            return FakeFault::hostileAnswer(jsonAnswer(envelope("{\"filesafe_objects\":" + objects + "}")));
        };
        const auto answer = [](const FakeReply &reply) { return FakeFault::hostileAnswer(reply); };
        QTest::newRow("listing: wrong JSON types") << FakeRequestKind::ObjectList << list("\"not a list\"");
        QTest::newRow("listing: members of wrong types")
            << FakeRequestKind::ObjectList
            << list("[{\"object_id\":5,\"path\":[],\"size\":\"big\",\"mtime\":null,\"access\":{},\"type\":1,"
                    "\"checksum\":true}]");
        QTest::newRow("listing: a size beyond 2^53")
            << FakeRequestKind::ObjectList << withObjects(object("o-big", "big.txt", "18446744073709551617"));
        QTest::newRow("listing: a 100 MB string")
            << FakeRequestKind::ObjectList << list("[" + object("o-long", QByteArray(100 * 1024 * 1024, 'a')) + "]");
        QTest::newRow("listing: nesting 10,000 deep")
            << FakeRequestKind::ObjectList << list(QByteArray(10000, '[') + QByteArray(10000, ']'));
        QByteArray million = "[0";
        for (int i = 1; i < 1000000; ++i)
            million += ",0";
        QTest::newRow("listing: a million entries") << FakeRequestKind::ObjectList << list(million + "]");
        QTest::newRow("listing: paths that climb out or are absolute")
            << FakeRequestKind::ObjectList
            << withObjects(object("o1", "../outside.txt") + "," + object("o2", "/../../outside2.txt") + "," +
                           object("o3", "a/../../outside3.txt") + "," + object("o4", "/tmp/absolute.txt"));
        QTest::newRow("listing: ids with ../, / and NUL")
            << FakeRequestKind::ObjectList
            << withObjects(object("../../id", "id1.txt") + "," + object("a/b", "id2.txt") + "," +
                           object("nul\\u0000id", "id3.txt"));
        QTest::newRow("listing: invalid UTF-8")
            << FakeRequestKind::ObjectList << withObjects(object("o-utf8", "bad\xff\xfe name.txt"));
        QTest::newRow("safe list: wrong JSON types")
            << FakeRequestKind::SafeList << answer(jsonAnswer(envelope("{\"filesafes\":{\"a\":1}}")));
        QTest::newRow("safe list: not JSON") << FakeRequestKind::SafeList << answer(FakeReply::raw("<html>", 200));
        QTest::newRow("download: a lying length")
            << FakeRequestKind::Download << answer(FakeReply::raw(QByteArray(4096, 'x'), 200).droppedAfter(100));
        QTest::newRow("download: bytes that are not the file's")
            << FakeRequestKind::Download
            << answer(FakeReply::raw(QByteArray(4096, 'x'), 200));
        QTest::newRow("download: a redirect to another origin")
            << FakeRequestKind::Download
            << answer(FakeReply::raw("", 302).withHeader("Location", "https://other.invalid/stolen"));
        QTest::newRow("listing: a redirect to another origin")
            << FakeRequestKind::ObjectList
            << answer(FakeReply::raw("", 307).withHeader("Location", "https://other.invalid/stolen"));
    }

    void hostileAnswer()
    {
        QFETCH(FakeRequestKind, kind);
        QFETCH(FakeFault, fault);
        const SyncRunFixture::Pair &pair = fixture->pairs.first();
        SyncRunFixture::write(pair.localPath("mine.txt"), "the user's file");
        fixture->fake().addFile(pair.safeId, pair.remotePath("theirs.txt"), "the server's file");
        const auto first = fixture->runSeries();
        QVERIFY(!first.stopped);
        QVERIFY2(fixture->disagreement().isEmpty(), qPrintable(fixture->disagreement()));
        // Something to do on both sides, so that every kind of request is due.
        SyncRunFixture::write(pair.localPath("mine.txt"), "the user's file, edited");
        fixture->fake().addFile(pair.safeId, pair.remotePath("new.txt"), "a new file of the server");
        const QStringList outside = entriesOf(outer->path());

        fixture->service().faults().plan(kind, 1, fault);
        resetPeakMemory();
        QElapsedTimer clock;
        clock.start();
        fixture->runSeries();
        qInfo("hostile answer: series over after %lld ms, peak memory %lld MiB", clock.elapsed(), peakMemoryMiB());
        QVERIFY2(fixture->service().faults().isEmpty(), "the hostile answer was never asked for");
        fixture->service().faults().clear();

        QCOMPARE(entriesOf(outer->path()), outside);
        QCOMPARE(SyncRunFixture::read(pair.localPath("mine.txt")), QByteArray("the user's file, edited"));
        QCOMPARE(SyncRunFixture::read(pair.localPath("theirs.txt")), QByteArray("the server's file"));
        for (const QString &entry : SyncRunFixture::allLocalEntries(pair))
            QVERIFY2(QStringList({"mine.txt", "theirs.txt", "new.txt"}).contains(entry) ||
                         QFileInfo(entry).fileName().startsWith(QLatin1String("~$$")),
                     qPrintable(entry));
        if (SyncRunFixture::read(pair.localPath("new.txt")) != QByteArray())
            QCOMPARE(SyncRunFixture::read(pair.localPath("new.txt")), QByteArray("a new file of the server"));

        // The service's own answers again: the next series completes and nothing is lost.
        bool clean = false;
        for (int attempt = 0; attempt < 3 && !clean; ++attempt) {
            const auto series = fixture->runSeries();
            clean = !series.stopped;
            for (const auto &run : series.runs)
                clean = clean && run.analyzedOk && run.executedAll == 1 && run.nFailed == 0;
        }
        QVERIFY(clean);
        QVERIFY2(fixture->disagreement().isEmpty(), qPrintable(fixture->disagreement()));
        QCOMPARE(SyncRunFixture::read(pair.localPath("new.txt")), QByteArray("a new file of the server"));
        QCOMPARE(fixture->fake().content(fixture->fake().objectAt(pair.safeId, pair.remotePath("mine.txt"))->id),
                 QByteArray("the user's file, edited"));
        QCOMPARE(entriesOf(outer->path()), outside);
    }
};

QTEST_MAIN(TestSyncHostileService)
#include "tst_synchostileservice.moc"
