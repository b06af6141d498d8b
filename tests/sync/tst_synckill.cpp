#include <QtTest>

#include <QProcess>

#include <csignal>

#include "SyncFaultWorkload.h"

Q_DECLARE_METATYPE(FakeRequestKind)

using namespace StoreTestSupport;

namespace {

const QString internalName = QStringLiteral("kelvara-tst-synckill");

// Whether a download is under way in the folder: its temporary file is there.
bool downloadUnderWay(const QString &folder)
{
    QDirIterator it(folder, {QStringLiteral("~$$*")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().size() > 0)
            return true;
    }
    return false;
}

} // namespace

// The client killed with SIGKILL at several points of a series (another process, on the same
// database and folders); the next series, in this process, must leave nothing lost.
class TestSyncKill : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SyncRunFixture> fixture;

    // The series client: another process, on this test's database and folders.
    bool startClient(QProcess &client) const
    {
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(QStringLiteral(KELVARA_SYNC_CLIENT),
                     {internalName, fixture->service().baseUrl(), fixture->service().certificates().caCertificatePath()});
        return client.waitForStarted();
    }

    // Kills the running client as a crash would; false when it had ended by itself.
    static bool killClient(QProcess &client)
    {
        if (client.state() != QProcess::Running)
            return false;
        ::kill(static_cast<pid_t>(client.processId()), SIGKILL);
        return client.waitForFinished(10000) && client.exitStatus() == QProcess::CrashExit;
    }

    // The next series, in this process, after the client was killed: it must leave nothing lost or doubled.
    void recoverAndCheckNothingLost(SyncFaultWorkload &work)
    {
        // The killed client's login took the server's transfer key: this process logs in anew.
        QVERIFY(fixture->login.logIn(*fixture->loginRI).isSuccess());
        QVERIFY(work.recover());
        work.checkNothingLost(true);
    }

    // A row "n" for each request of the workload's series (as tst_syncfaultsweep counts them) that belongs to
    // this test's shard of KELVARA_KILL_SHARD ("k/m": the rows whose index is k modulo m).
    static void addRowsOfShard(const char *rowName)
    {
        QTest::addColumn<int>("n");
        constexpr int seriesRequests = 31;
        const QStringList shard = qEnvironmentVariable("KELVARA_KILL_SHARD", QStringLiteral("0/1")).split('/');
        const int shardIndex = shard.value(0).toInt();
        const int shardCount = qMax(1, shard.value(1).toInt());
        for (int n = 1; n <= seriesRequests; ++n) {
            if ((n - 1) % shardCount == shardIndex)
                QTest::addRow(rowName, n) << n;
        }
    }

private slots:
    void initTestCase()
    {
        SyncRunFixture::prepareProcess(internalName);
        QVERIFY(QFileInfo(QStringLiteral(KELVARA_SYNC_CLIENT)).isExecutable());
    }

    void init()
    {
        fixture = std::make_unique<SyncRunFixture>();
        QVERIFY(fixture->loggedIn);
        fixture->addTwoPairs();
    }

    void cleanup() { fixture.reset(); }

    void killedMidSeries_data()
    {
        QTest::addColumn<FakeRequestKind>("kind");
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("midDownload");
        QTest::newRow("at list 2") << FakeRequestKind::ObjectList << 2 << false;
        QTest::newRow("at folder 1") << FakeRequestKind::CreateFolder << 1 << false;
        QTest::newRow("at upload 1") << FakeRequestKind::Upload << 1 << false;
        QTest::newRow("at upload 5") << FakeRequestKind::Upload << 5 << false;
        QTest::newRow("at download 1") << FakeRequestKind::Download << 1 << false;
        QTest::newRow("at download 7") << FakeRequestKind::Download << 7 << false;
        QTest::newRow("at move 1") << FakeRequestKind::Move << 1 << false;
        QTest::newRow("at delete 2") << FakeRequestKind::Delete << 2 << false;
        QTest::newRow("mid-download") << FakeRequestKind::Any << 0 << true;
    }

    void killedMidSeries()
    {
        QFETCH(FakeRequestKind, kind);
        QFETCH(int, n);
        QFETCH(bool, midDownload);
        SyncFaultWorkload work(*fixture);
        work.prepare();
        if (QTest::currentTestFailed())
            return;
        if (midDownload) {
            // Large enough that the download is still arriving when its first bytes are written.
            for (const auto &pair : fixture->pairs)
                fixture->fake().addFile(pair.safeId, pair.remotePath("huge.bin"), QByteArray(64 * 1024 * 1024, 'h'));
        } else {
            // The request is held unanswered, so the client is caught exactly there.
            fixture->service().faults().plan(kind, n, FakeFault::stall());
        }

        QProcess client;
        QVERIFY(startClient(client));
        const bool caught = QTest::qWaitFor(
            [&]() {
                if (client.state() == QProcess::NotRunning)
                    return true;
                if (midDownload) {
                    for (const auto &pair : fixture->pairs) {
                        if (downloadUnderWay(pair.local->path()))
                            return true;
                    }
                    return false;
                }
                return fixture->service().faults().isEmpty();
            },
            120000);
        QVERIFY(caught);
        QVERIFY(killClient(client));
        fixture->service().faults().clear();

        // The killed client's login took the server's transfer key: this process logs in anew.
        QVERIFY(fixture->login.logIn(*fixture->loginRI).isSuccess());
        QVERIFY(work.recover());
        if (midDownload) {
            for (const auto &pair : fixture->pairs) {
                QCOMPARE(SyncRunFixture::read(pair.localPath("huge.bin")).size(), 64 * 1024 * 1024);
                QVERIFY(QFile::remove(pair.localPath("huge.bin")));
                fixture->fake().removeObject(work.remoteId(pair, "huge.bin"));
            }
            QVERIFY(work.recover());
        }
        // What a killed download had written stays under its passing name, never synchronised.
        work.checkNothingLost(true);
    }

    // The n-th request of the series, for every n, is held unanswered before the service acts on it, and the
    // client is killed there: between any two requests of the series, whatever the client had written of its state
    // must bring the next series to the end without losing or doubling a file. Both sweeps run in shards side by
    // side (addRowsOfShard, CMakeLists.txt).
    void killedBeforeTheServiceActs_data() { addRowsOfShard("before request %d"); }

    void killedBeforeTheServiceActs()
    {
        QFETCH(int, n);
        SyncFaultWorkload work(*fixture);
        work.prepare();
        if (QTest::currentTestFailed())
            return;
        fixture->service().faults().plan(FakeRequestKind::Any, n, FakeFault::stall());
        QProcess client;
        QVERIFY(startClient(client));
        const bool caught = QTest::qWaitFor(
            [&]() { return client.state() == QProcess::NotRunning || fixture->service().faults().isEmpty(); }, 120000);
        QVERIFY(caught);
        QVERIFY2(killClient(client), "the series ended before its request was held");
        fixture->service().faults().clear();
        recoverAndCheckNothingLost(work);
    }

    // The n-th request of the series, for every n, takes effect on the service, and the client is killed before
    // its answer arrives: what the service did is not in the client's state, and the next series must learn it
    // from the service without losing or doubling a file.
    void killedOnceTheServiceActed_data() { addRowsOfShard("after request %d"); }

    void killedOnceTheServiceActed()
    {
        QFETCH(int, n);
        SyncFaultWorkload work(*fixture);
        work.prepare();
        if (QTest::currentTestFailed())
            return;
        fixture->service().faults().plan(FakeRequestKind::Any, n, FakeFault::hold());
        QProcess client;
        QVERIFY(startClient(client));
        const bool held = QTest::qWaitFor(
            [&]() { return client.state() == QProcess::NotRunning || fixture->service().heldReplyCount() == 1; },
            120000);
        QVERIFY(held);
        QVERIFY(killClient(client));
        // The answer goes nowhere: its connection is gone with the client.
        fixture->service().releaseHeldReplies();
        fixture->service().faults().clear();
        recoverAndCheckNothingLost(work);
    }

    // A disk that takes no more download data: every download fails, and nothing the user had is touched.
    void noSpaceForDownloads()
    {
        SyncFaultWorkload work(*fixture);
        work.prepare();
        if (QTest::currentTestFailed())
            return;
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KELVARA_NO_SPACE_FOR_DOWNLOADS));
        QStringList folders;
        for (const auto &pair : fixture->pairs)
            folders << QDir(pair.local->path()).canonicalPath();
        environment.insert(QStringLiteral("KELVARA_NO_SPACE_IN"), folders.join(QLatin1Char(':')));
        // The sanitizer's runtime then no longer comes first: it still checks memory, but its leak
        // report can no longer tell the crypto library's own allocations apart.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) +
                               QStringLiteral(":verify_asan_link_order=0:detect_leaks=0"));
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral(KELVARA_SYNC_CLIENT),
                     {internalName, fixture->service().baseUrl(), fixture->service().certificates().caCertificatePath()});
        // The fake answers from this process's event loop, which must keep running meanwhile.
        QVERIFY(QTest::qWaitFor([&]() { return client.state() == QProcess::NotRunning; }, 120000));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from sync_history_object where state = %1")
                           .arg(int(SyncAction::ERR_FILE_DOWNLOAD))),
                 12);
        for (const auto &pair : fixture->pairs) {
            QVERIFY(!QFileInfo::exists(pair.localPath("dn1.txt")));
            QCOMPARE(SyncRunFixture::read(pair.localPath("k.txt")), QByteArray("k, the user's edit"));
            QCOMPARE(SyncRunFixture::read(pair.localPath("r.txt")), QByteArray("r"));
        }
        QVERIFY(fixture->login.logIn(*fixture->loginRI).isSuccess());
        QVERIFY(work.recover());
        work.checkNothingLost();
    }
};

QTEST_MAIN(TestSyncKill)
#include "tst_synckill.moc"
