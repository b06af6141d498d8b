/*
 * Drives whole synchronisation series against a fake service and makes them fail at chosen points.
 * Each test function, and each data row of it, gets its own fixture from init(). The table-driven
 * test prepares a workload, plans one fault, runs a series that meets it, then lets the workload
 * recover and checks the outcome. The disk test swaps the fixture for one whose folder lies on a
 * small tmpfs, fills that from a progress callback and frees it again before recovery.
 */
#include <QtTest>

#include <QProcess>

#include "SyncFaultWorkload.h"

using namespace StoreTestSupport;

// QTest carries column values in QVariant, so both types need a metatype before addColumn() and
// QFETCH can use them.
Q_DECLARE_METATYPE(FakeRequestKind)
Q_DECLARE_METATYPE(FakeFault)

// Faults at several points of a series: after each, the next series completes, the three trees
// agree, no file's latest content is lost on either side, conflict copies stay and the server
// holds no duplicate.
class TestSyncFaults : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SyncRunFixture> fixture;

private slots:
    void initTestCase()
    {
        SyncRunFixture::prepareProcess(QStringLiteral("kelvara-tst-syncfaults"));
    }

    // Runs before every data row, so no row sees files or planned faults of an earlier one; a
    // failed check here keeps the test function from running.
    void init()
    {
        fixture = std::make_unique<SyncRunFixture>();
        QVERIFY(fixture->loggedIn);
        fixture->addTwoPairs();
    }

    void cleanup() { fixture.reset(); }

    void faultAtSomePointOfARun_data()
    {
        QTest::addColumn<FakeRequestKind>("kind");
        QTest::addColumn<int>("n");
        QTest::addColumn<FakeFault>("fault");
        const QList<QPair<const char *, FakeFault>> faults{{"500", FakeFault::httpStatus(500)},
                                                           {"503", FakeFault::httpStatus(503)},
                                                           {"429", FakeFault::tooManyRequests("1")}};
        // The number counts requests of the given kind: "upload 5" means the fifth upload, not the
        // fifth request.
        const QList<std::tuple<const char *, FakeRequestKind, int>> points{
            {"list 2", FakeRequestKind::ObjectList, 2},  {"folder 1", FakeRequestKind::CreateFolder, 1},
            {"upload 1", FakeRequestKind::Upload, 1},    {"upload 5", FakeRequestKind::Upload, 5},
            {"download 1", FakeRequestKind::Download, 1}, {"download 6", FakeRequestKind::Download, 6},
            {"move 1", FakeRequestKind::Move, 1},        {"move 2", FakeRequestKind::Move, 2},
            {"delete 1", FakeRequestKind::Delete, 1},
        };
        // Nine points times three answers give 27 rows, the first named "500 at list 2"; the loop
        // after this one adds four more.
        for (const auto &[where, kind, n] : points) {
            for (const auto &[what, fault] : faults)
                QTest::addRow("%s at %s", what, where) << kind << n << fault;
        }
        // Cut connections are tried only on uploads and downloads, the requests that move file
        // content.
        for (const auto &[where, kind, n] :
             QList<std::tuple<const char *, FakeRequestKind, int>>{{"upload 4", FakeRequestKind::Upload, 4},
                                                                   {"download 1", FakeRequestKind::Download, 1},
                                                                   {"download 5", FakeRequestKind::Download, 5},
                                                                   {"download 6", FakeRequestKind::Download, 6}})
            QTest::addRow("dropped mid-body at %s", where) << kind << n << FakeFault::dropMidBody();
    }

    void faultAtSomePointOfARun()
    {
        QFETCH(FakeRequestKind, kind);
        QFETCH(int, n);
        QFETCH(FakeFault, fault);
        SyncFaultWorkload work(*fixture);
        work.prepare();
        // A failed QVERIFY in a helper returns only from that helper, so the failure has to be
        // asked for here.
        if (QTest::currentTestFailed())
            return;
        // Planned after prepare(), so that the requests of the preparation cannot use the fault
        // up.
        fixture->service().faults().plan(kind, n, fault);
        fixture->runSeries();
        // The fault was met: the run it hit did not get through unharmed.
        QVERIFY(fixture->service().faults().isEmpty());
        fixture->service().faults().clear();
        QVERIFY(work.recover());
        work.checkNothingLost();
    }

    // The local disk fills up while the server's files arrive: the downloads fail, nothing is lost.
    void diskFullDuringDownloads()
    {
        if (::getuid() != 0)
            QSKIP("mounting a small file system needs root");
        QTemporaryDir mountPoint;
        // Just above the reserve the disk check keeps free, so the run starts and then runs out.
        const qint64 size = 100000000 + 4 * 1024 * 1024;
        QProcess mount;
        mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(size), "tmpfs",
                                               mountPoint.path()});
        // The exit code counts only once the process has finished; a mount that cannot start or
        // takes over ten seconds also skips the test.
        if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("no tmpfs could be mounted: %1").arg(QString::fromLocal8Bit(mount.readAllStandardError()))));
        // Declared after mountPoint and so destroyed before it: the unmount comes before the
        // directory's removal, also when a later check returns early.
        const auto unmount = qScopeGuard([&]() { QProcess::execute(QStringLiteral("umount"), {mountPoint.path()}); });

        // Reset first, because plain assignment would build the new fixture while the old one
        // still exists.
        fixture.reset();
        fixture = std::make_unique<SyncRunFixture>();
        QVERIFY(fixture->loggedIn);
        auto &pair = fixture->addPair(QStringLiteral("/"), QStringLiteral("TEAMSAFE"),
                                      std::make_shared<QTemporaryDir>(mountPoint.filePath(QStringLiteral("sync-XXXXXX"))));
        SyncRunFixture::write(pair.localPath("mine.txt"), "the user's file");
        // Three files of 2 MiB need 6 MiB, more than the 4 MiB the mount has beyond 100000000
        // bytes.
        const QByteArray big(2 * 1024 * 1024, 'b');
        fixture->fake().addFile(pair.safeId, QStringLiteral("/big1.bin"), big);
        fixture->fake().addFile(pair.safeId, QStringLiteral("/big2.bin"), big);
        fixture->fake().addFile(pair.safeId, QStringLiteral("/big3.bin"), big);
        // Someone else fills the disk once the first download is under way.
        const QString filler = mountPoint.filePath(QStringLiteral("filler"));
        bool filled = false;
        fixture->onProgress = [&](const ProgressInfo &info) {
            if (filled || info.message != QLatin1String("Downloading ..."))
                return;
            // Set before writing, so that later progress reports do not start filling again.
            filled = true;
            QFile file(filler);
            if (!file.open(QIODevice::WriteOnly))
                return;
            const QByteArray block(64 * 1024, 'f');
            // QFile buffers its writes, so the flush after each block is what brings a full disk
            // to light and ends the loop.
            while (file.write(block) == block.size() && file.flush()) {
            }
        };
        const auto full = fixture->runSeries();
        // The callback holds references to locals of this function and must not outlive them.
        fixture->onProgress = nullptr;
        QVERIFY(filled);
        QVERIFY(full.runs.value(0).nFailed > 0);
        QCOMPARE(SyncRunFixture::read(pair.localPath("mine.txt")), QByteArray("the user's file"));
        // The space has to be free again before recover() can bring the files down.
        QVERIFY(QFile::remove(filler));
        QVERIFY(SyncFaultWorkload(*fixture).recover());
        const QString disagreement = fixture->disagreement(pair);
        QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
        QCOMPARE(SyncRunFixture::read(pair.localPath("big3.bin")), big);
        // Comparing the whole list also catches an extra entry, such as a conflict copy.
        QCOMPARE(SyncRunFixture::allLocalEntries(pair), (QStringList{"big1.bin", "big2.bin", "big3.bin", "mine.txt"}));
    }
};

QTEST_MAIN(TestSyncFaults)
#include "tst_syncfaults.moc"
