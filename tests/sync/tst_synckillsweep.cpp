#include <QtTest>

#include <QProcess>

#include "../KillSweepPoints.h"
#include "PreloadedClient.h"
#include "SyncFaultWorkload.h"

using namespace StoreTestSupport;

namespace {
const QString internalName = QStringLiteral("kelvara-tst-synckillsweep");
// The points of each kind of call that the sweep kills the client at, spread over the calls of a series.
constexpr int pointsPerKind = 6;
} // namespace

// The client (another process, on the same database and folders) killed with SIGKILL at the n-th rename,
// unlink, write or sync of a file in the sync folders or the database folder, swept over n: downloads
// landing, conflict copies, local moves and deletes, database commits. The next series, in this process,
// must leave nothing lost. Each kind is a test function of its own; KELVARA_KILL_SWEEP_KIND runs one
// alone, so that the kinds run as tests of their own (see CMakeLists.txt).
class TestSyncKillSweep : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SyncRunFixture> fixture;

    void freshFixture()
    {
        fixture.reset();
        fixture = std::make_unique<SyncRunFixture>();
        QVERIFY(fixture->loggedIn);
        fixture->addTwoPairs();
    }

    QString watchedFolders() const
    {
        QStringList folders;
        for (const auto &pair : fixture->pairs)
            folders << QDir(pair.local->path()).canonicalPath();
        folders << QFileInfo(DatabaseTestSupport::databasePath()).canonicalPath();
        return folders.join(QLatin1Char(':'));
    }

    // Runs the client's series under the preloaded counter; false when it did not end within the time.
    bool runClient(const QString &killAt, const QString &countsFile, QProcess &client)
    {
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QProcessEnvironment environment =
            PreloadedClient::killAtCall(QStringLiteral(KELVARA_KILL_AT_CALL), watchedFolders(), killAt, countsFile);
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral(KELVARA_SYNC_CLIENT), {internalName, fixture->service().baseUrl(),
                                                           fixture->service().certificates().caCertificatePath()});
        // The fake answers from this process's event loop, which must keep running meanwhile.
        return client.waitForStarted() &&
               QTest::qWaitFor([&]() { return client.state() == QProcess::NotRunning; }, 120000);
    }

    // How many calls of the kind the client's series makes, run once without a kill.
    long callsOfASeries(const QString &kind)
    {
        freshFixture();
        SyncFaultWorkload work(*fixture);
        work.prepare();
        QTemporaryDir countsFolder;
        const QString countsFile = countsFolder.filePath(QStringLiteral("counts"));
        QProcess client;
        if (!runClient(QString(), countsFile, client) || client.exitCode() != 0)
            return -1;
        return PreloadedClient::countIn(countsFile, kind);
    }

    void sweep(const QString &kind)
    {
        const QString only = qEnvironmentVariable("KELVARA_KILL_SWEEP_KIND");
        if (!only.isEmpty() && only != kind)
            QSKIP("another test sweeps this kind");
        const long calls = callsOfASeries(kind);
        QVERIFY2(calls > 0, qPrintable(QStringLiteral("the series makes no %1 call to sweep").arg(kind)));
        const QList<long> points = killSweepPoints(calls, pointsPerKind);
        int checked = 0;
        for (const long n : points) {
            const QString killAt = QStringLiteral("%1:%2").arg(kind).arg(n);
            freshFixture();
            SyncFaultWorkload work(*fixture);
            work.prepare();
            if (QTest::currentTestFailed())
                return;
            QProcess client;
            QVERIFY2(runClient(killAt, QString(), client), qPrintable(killAt));
            // Killed at the call, unless the series took another way and made fewer calls this time.
            QVERIFY2(client.exitStatus() == QProcess::CrashExit || n == calls, qPrintable(killAt));
            // The killed client's login took the server's transfer key: this process logs in anew.
            QVERIFY(fixture->login.logIn(*fixture->loginRI).isSuccess());
            QVERIFY2(work.recover(), qPrintable(killAt));
            work.checkNothingLost(true);
            if (QTest::currentTestFailed()) {
                qWarning("killed at %s of %ld", qPrintable(killAt), calls);
                return;
            }
            qInfo("killed at %s of %ld: nothing lost", qPrintable(killAt), calls);
            ++checked;
        }
        QCOMPARE(checked, int(points.size()));
    }

private slots:
    void initTestCase()
    {
        SyncRunFixture::prepareProcess(internalName);
        QVERIFY(QFileInfo(QStringLiteral(KELVARA_SYNC_CLIENT)).isExecutable());
        QVERIFY(QFileInfo::exists(QStringLiteral(KELVARA_KILL_AT_CALL)));
    }

    void cleanup() { fixture.reset(); }

    void killedAtRename() { sweep(QStringLiteral("rename")); }
    void killedAtUnlink() { sweep(QStringLiteral("unlink")); }
    void killedAtWrite() { sweep(QStringLiteral("write")); }
    void killedAtSync() { sweep(QStringLiteral("sync")); }
};

QTEST_MAIN(TestSyncKillSweep)
#include "tst_synckillsweep.moc"
