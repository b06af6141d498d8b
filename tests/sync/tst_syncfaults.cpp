#include <QtTest>

#include <QProcess>

#include "SyncRunFixture.h"

using namespace StoreTestSupport;

Q_DECLARE_METATYPE(FakeRequestKind)
Q_DECLARE_METATYPE(FakeFault)

namespace {

const QString conflictCopy = QStringLiteral("k(PC7's conflicted copy 2026-12-17).txt");

// The content every synchronised file must have once the runs after a fault are through.
QMap<QString, QByteArray> expectedFiles()
{
    return {
        {"e.txt", "e, edited locally"},
        {"m2.txt", "m, renamed locally"},
        {"k.txt", "k, the server's edit"},
        {"r.txt", "r, edited on the server"},
        {"rm2.txt", "rm, moved on the server"},
        {"up1.txt", "new local 1"},
        {"up2.txt", "new local 2, a little longer"},
        {"up3.bin", QByteArray(300000, 'u')},
        {"dn1.txt", "new remote 1"},
        {"dn2.txt", "new remote 2, a little longer"},
        {"dn3.bin", QByteArray(300000, 'd')},
        {"nf/f.txt", "in a new local folder"},
        {"rf/g.txt", "in a new remote folder"},
    };
}

} // namespace

// Faults at several points of a series: after each, the next series completes, the three trees
// agree, no file's latest content is lost on either side, conflict copies stay and the server
// holds no duplicate.
class TestSyncFaults : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SyncRunFixture> fixture;

    QString remoteId(const SyncRunFixture::Pair &pair, const QString &relative)
    {
        const auto found = fixture->fake().objectAt(pair.safeId, pair.remotePath(relative));
        return found ? found->id : QString();
    }

    // Both settings synchronised once, then changed on both sides, so that every kind of request is due.
    void prepareWork()
    {
        for (const auto &pair : fixture->pairs) {
            SyncRunFixture::write(pair.localPath("e.txt"), "e");
            SyncRunFixture::write(pair.localPath("gone.txt"), "gone");
            SyncRunFixture::write(pair.localPath("m.txt"), "m, renamed locally");
            SyncRunFixture::write(pair.localPath("k.txt"), "k");
            fixture->fake().addFile(pair.safeId, pair.remotePath("r.txt"), "r");
            fixture->fake().addFile(pair.safeId, pair.remotePath("rgone.txt"), "rgone");
            fixture->fake().addFile(pair.safeId, pair.remotePath("rm.txt"), "rm, moved on the server");
        }
        const auto first = fixture->runSeries();
        QVERIFY(!first.stopped);
        QVERIFY2(fixture->disagreement().isEmpty(), qPrintable(fixture->disagreement()));
        for (const auto &pair : fixture->pairs) {
            SyncRunFixture::write(pair.localPath("e.txt"), "e, edited locally");
            QVERIFY(QFile::remove(pair.localPath("gone.txt")));
            QVERIFY(QFile::rename(pair.localPath("m.txt"), pair.localPath("m2.txt")));
            SyncRunFixture::write(pair.localPath("k.txt"), "k, the user's edit");
            fixture->fake().replaceContent(remoteId(pair, "k.txt"), "k, the server's edit");
            fixture->fake().replaceContent(remoteId(pair, "r.txt"), "r, edited on the server");
            fixture->fake().removeObject(remoteId(pair, "rgone.txt"));
            fixture->fake().moveObject(remoteId(pair, "rm.txt"), pair.remotePath("rm2.txt"));
            const auto expected = expectedFiles();
            for (const char *name : {"up1.txt", "up2.txt", "up3.bin", "nf/f.txt"})
                SyncRunFixture::write(pair.localPath(name), expected.value(name));
            for (const char *name : {"dn1.txt", "dn2.txt", "dn3.bin"})
                fixture->fake().addFile(pair.safeId, pair.remotePath(name), expected.value(name));
            fixture->fake().addFolder(pair.safeId, pair.remotePath("rf"));
            fixture->fake().addFile(pair.safeId, pair.remotePath("rf/g.txt"), expected.value("rf/g.txt"));
        }
    }

    // Series until one completes without a failed action; false when none does within a few.
    bool recover()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto series = fixture->runSeries();
            bool clean = !series.stopped;
            for (const auto &run : series.runs)
                clean = clean && run.analyzedOk && run.executedAll == 1 && run.nFailed == 0;
            if (clean)
                return true;
        }
        return false;
    }

    void checkNothingLost()
    {
        const auto expected = expectedFiles();
        for (const auto &pair : fixture->pairs) {
            const QString disagreement = fixture->disagreement(pair);
            QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
            QStringList files;
            const SyncRunFixture::Tree local = fixture->localTree(pair);
            for (auto it = local.cbegin(); it != local.cend(); ++it) {
                if (it->type == QLatin1String("f"))
                    files << it.key();
            }
            QCOMPARE(files, expected.keys());
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                QCOMPARE(SyncRunFixture::read(pair.localPath(it.key())), it.value());
                QCOMPARE(fixture->fake().content(remoteId(pair, it.key())), it.value());
            }
            // The user's version of the conflicting file stays beside it, and only locally.
            QCOMPARE(SyncRunFixture::read(pair.localPath(conflictCopy)), QByteArray("k, the user's edit"));
            for (const FakeObject &object : fixture->fake().objects(pair.safeId))
                QVERIFY2(!object.path.contains(QLatin1String("conflicted copy")), qPrintable(object.path));
            // Nothing is left half-way under a passing name either.
            for (const QString &entry : SyncRunFixture::allLocalEntries(pair))
                QVERIFY2(entry == conflictCopy || SyncRunFixture::isSynchronisedPath(entry), qPrintable(entry));
        }
    }

private slots:
    void initTestCase()
    {
        createClientConfig(QStringLiteral("kelvara-tst-syncfaults"));
        ISyncher::registerMetaTypes();
        SyncAction::setConflictCopySource([]() { return QStringLiteral("PC7"); }, []() { return QDate(2026, 12, 17); });
    }

    void init()
    {
        fixture = std::make_unique<SyncRunFixture>();
        QVERIFY(fixture->loggedIn);
        fixture->addPair(QStringLiteral("/"));
        fixture->addPair(QStringLiteral("/Docs"));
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
        const QList<std::tuple<const char *, FakeRequestKind, int>> points{
            {"list 2", FakeRequestKind::ObjectList, 2},  {"folder 1", FakeRequestKind::CreateFolder, 1},
            {"upload 1", FakeRequestKind::Upload, 1},    {"upload 5", FakeRequestKind::Upload, 5},
            {"download 1", FakeRequestKind::Download, 1}, {"download 6", FakeRequestKind::Download, 6},
            {"move 1", FakeRequestKind::Move, 1},        {"move 2", FakeRequestKind::Move, 2},
            {"delete 1", FakeRequestKind::Delete, 1},
        };
        for (const auto &[where, kind, n] : points) {
            for (const auto &[what, fault] : faults)
                QTest::addRow("%s at %s", what, where) << kind << n << fault;
        }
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
        prepareWork();
        if (QTest::currentTestFailed())
            return;
        fixture->service().faults().plan(kind, n, fault);
        fixture->runSeries();
        // The fault was met: the run it hit did not get through unharmed.
        QVERIFY(fixture->service().faults().isEmpty());
        fixture->service().faults().clear();
        QVERIFY(recover());
        checkNothingLost();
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
        if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("no tmpfs could be mounted: %1").arg(QString::fromLocal8Bit(mount.readAllStandardError()))));
        const auto unmount = qScopeGuard([&]() { QProcess::execute(QStringLiteral("umount"), {mountPoint.path()}); });

        fixture.reset();
        fixture = std::make_unique<SyncRunFixture>();
        QVERIFY(fixture->loggedIn);
        auto &pair = fixture->addPair(QStringLiteral("/"), QStringLiteral("TEAMSAFE"),
                                      std::make_shared<QTemporaryDir>(mountPoint.filePath(QStringLiteral("sync-XXXXXX"))));
        SyncRunFixture::write(pair.localPath("mine.txt"), "the user's file");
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
            filled = true;
            QFile file(filler);
            if (!file.open(QIODevice::WriteOnly))
                return;
            const QByteArray block(64 * 1024, 'f');
            while (file.write(block) == block.size() && file.flush()) {
            }
        };
        const auto full = fixture->runSeries();
        fixture->onProgress = nullptr;
        QVERIFY(filled);
        QVERIFY(full.runs.value(0).nFailed > 0);
        QCOMPARE(SyncRunFixture::read(pair.localPath("mine.txt")), QByteArray("the user's file"));
        QVERIFY(QFile::remove(filler));
        QVERIFY(recover());
        const QString disagreement = fixture->disagreement(pair);
        QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
        QCOMPARE(SyncRunFixture::read(pair.localPath("big3.bin")), big);
        QCOMPARE(SyncRunFixture::allLocalEntries(pair), (QStringList{"big1.bin", "big2.bin", "big3.bin", "mine.txt"}));
    }
};

QTEST_MAIN(TestSyncFaults)
#include "tst_syncfaults.moc"
