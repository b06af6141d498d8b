#include <QtTest>

#include <QProcess>

#include <sys/mount.h>

#include "../KillSweepPoints.h"
#include "../daemon/MountInfo.h"
#include "ClientConnection.h"
#include "ConversionJournal.h"
#include "ConversionRecovery.h"
#include "DaemonCleanup.h"
#include "DaemonProcess.h"
#include "FileSystemDriverManager.h"
#include "LocalServer.h"
#include "MessageBoxDialog.h"
#include "PreloadedClient.h"
#include "SyncRunFixture.h"

Q_DECLARE_METATYPE(ConversionJournal::Direction)

namespace {
const QString internalName = QStringLiteral("kelvara-tst-conversionkillsweep");
// The points of each kind of call that the sweep kills the converting client at.
constexpr int pointsPerKind = 4;

// Remembers the header of every box shown and closes it with its first button.
class HeaderRecorder : public IMessageBoxAnswerer
{
public:
    HeaderRecorder() { MessageBoxDialog::setAnswerer(this); }
    ~HeaderRecorder() override { MessageBoxDialog::setAnswerer(nullptr); }
    QString answer(const MessageBoxDialog &box) override
    {
        const auto *header = box.findChild<QLabel *>(QStringLiteral("headerText"));
        headers << (header ? header->text() : QString());
        const QPointer<PushButton> ok = box.button(MessageBoxDialog::StandardButton::Ok);
        return ok ? ok->text() : QString();
    }
    QStringList headers;
};

// The files of the synchronised safe, nested and of several sizes.
QMap<QString, QByteArray> treeFiles()
{
    return {
        {"a.txt", "alpha"},
        {"b.bin", QByteArray(200000, 'b')},
        {"docs/c.txt", "in a folder"},
        {"docs/d.bin", QByteArray(70000, 'd')},
        {"docs/deep/e.txt", "deeper"},
        {"Grüße/f.txt", "umlauts"},
    };
}
} // namespace

// The client killed with SIGKILL while it switches a synchronised safe's local encryption on or off, at
// the n-th rename, unlink, write or sync in the safe's folders or the database's, swept over n. The next
// start (the recovery of an interrupted conversion, then the drive manager) and the next sync, in this
// process, must lose no file and delete nothing on the server. KELVARA_CONVERSION_SWEEP picks one
// direction and kind ("encryption:write"), so that the shards run as tests of their own.
class TestConversionKillSweep : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SyncRunFixture> fixture;
    std::unique_ptr<QTemporaryDir> base;
    SyncRunFixture::Pair pair;

    QString localFolder() const { return pair.local->path(); }
    SyncSetting stored() const { return fixture->settings->getSetting(pair.settingId); }

    // A safe synchronised once into a folder of its own inside base, so that the folders the conversion
    // puts beside it are inside base too.
    void freshSafe()
    {
        fixture.reset();
        base = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kelvara-convkill-XXXXXX"));
        fixture = std::make_unique<SyncRunFixture>();
        QVERIFY(fixture->loggedIn);
        pair = fixture->addPair(QStringLiteral("/"), QStringLiteral("TEAMSAFE"),
                                std::make_shared<QTemporaryDir>(base->filePath(QStringLiteral("Safe-XXXXXX"))));
        const auto files = treeFiles();
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            SyncRunFixture::write(pair.localPath(it.key()), it.value());
        QVERIFY(!fixture->runSeries().stopped);
        QVERIFY2(fixture->disagreement().isEmpty(), qPrintable(fixture->disagreement()));
    }

    QString watchedFolders() const
    {
        return QStringList{QDir(base->path()).canonicalPath(),
                           QFileInfo(DatabaseTestSupport::databasePath()).canonicalPath()}
            .join(QLatin1Char(':'));
    }

    // Runs the converting client, under the preloaded counter when killAt or countsFile is given; false
    // when it did not end within the time.
    bool runConversion(const QString &killAt, const QString &countsFile, QProcess &client)
    {
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.setStandardOutputFile(QProcess::nullDevice());
        const bool counted = !killAt.isEmpty() || !countsFile.isEmpty();
        const QProcessEnvironment environment = counted
                                                    ? PreloadedClient::killAtCall(QStringLiteral(KELVARA_KILL_AT_CALL),
                                                                                  watchedFolders(), killAt, countsFile)
                                                    : QProcessEnvironment::systemEnvironment();
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral(KELVARA_CONVERT_SAFE), {internalName, QString::number(pair.settingId)});
        return client.waitForStarted() &&
               QTest::qWaitFor([&]() { return client.state() == QProcess::NotRunning; }, 120000);
    }

    // The daemon ends with the client that started it; its mount goes with it.
    bool driveGone()
    {
        return QTest::qWaitFor([&]() { return !isMounted(localFolder()); }, 30000);
    }

    // A safe ready for the conversion of the direction: an encryption starts from the plain safe, a
    // decryption from one the client encrypted whole.
    void prepare(ConversionJournal::Direction direction)
    {
        freshSafe();
        if (QTest::currentTestFailed() || direction == ConversionJournal::Direction::Encryption)
            return;
        QProcess client;
        QVERIFY(runConversion(QString(), QString(), client));
        QCOMPARE(client.exitCode(), 0);
        QVERIFY(driveGone());
        QCOMPARE(stored().encryption(), 2);
    }

    long callsOfAConversion(ConversionJournal::Direction direction, const QString &kind)
    {
        prepare(direction);
        if (QTest::currentTestFailed())
            return -1;
        QTemporaryDir countsFolder;
        const QString countsFile = countsFolder.filePath(QStringLiteral("counts"));
        QProcess client;
        if (!runConversion(QString(), countsFile, client) || client.exitCode() != 0 || !driveGone())
            return -1;
        return PreloadedClient::countIn(countsFile, kind);
    }

    // The next start and the next sync: the interrupted conversion put right before the drive manager
    // starts the daemon of an encrypted setting, then series until one is clean.
    void nextStartAndSync(const QString &point)
    {
        HeaderRecorder boxes;
        QCOMPARE(ConversionRecovery(fixture->settings.get()).resumeInterrupted(), QList<int>());
        QCOMPARE(boxes.headers, QStringList());
        QVERIFY(!ConversionJournal::isPending(pair.settingId));
        DaemonCleanup cleanup;
        FileSystemDriverManager manager(
            fixture->settings.get(),
            [](const SyncSetting &setting, QObject *parent) -> IDaemonProcess * {
                return new DaemonProcess(setting, parent);
            },
            &cleanup, true, nullptr);
        LocalServer server(&manager, nullptr);
        connect(&server, &LocalServer::newClient, &manager, &FileSystemDriverManager::observeClient);
        server.start(QStringLiteral("\\\\.\\pipe\\") + internalName);
        manager.start();
        const SyncSetting setting = stored();
        if (setting.isEncrypted())
            QTRY_VERIFY_WITH_TIMEOUT(manager.getDaemonStatus(setting) == halvorn::daemon::api::Running, 60000);
        QCOMPARE(QDir::cleanPath(setting.localDir()), QDir::cleanPath(localFolder()));

        // The killed client took no login of its own: this process's session still holds.
        const int before = int(fixture->service().receivedRequests().size());
        bool clean = false;
        for (int attempt = 0; attempt < 3 && !clean; ++attempt) {
            const auto series = fixture->runSeries();
            clean = !series.stopped && series.runs.size() == 1 && series.runs.first().analyzedOk &&
                    series.runs.first().executedAll == 1 && series.runs.first().nFailed == 0;
        }
        QVERIFY2(clean, qPrintable(point));
        int deletes = 0;
        for (const ReceivedRequest &request : fixture->service().receivedRequests().mid(before))
            deletes += FakeFileSafes::requestKind(request) == FakeRequestKind::Delete ? 1 : 0;
        QCOMPARE(deletes, 0);
        const auto files = treeFiles();
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QCOMPARE(SyncRunFixture::read(pair.localPath(it.key())), it.value());
            const auto remote = fixture->fake().objectAt(pair.safeId, pair.remotePath(it.key()));
            QVERIFY2(remote, qPrintable(it.key()));
            QCOMPARE(fixture->fake().content(remote->id), it.value());
        }
        QVERIFY2(fixture->disagreement().isEmpty(), qPrintable(fixture->disagreement()));

        manager.on_quit();
        QTRY_VERIFY_WITH_TIMEOUT(manager.allProcessesStable() && !isMounted(localFolder()), 30000);
    }

    void sweep(ConversionJournal::Direction direction, const QString &kind)
    {
        const QString name = QStringLiteral("%1:%2").arg(direction == ConversionJournal::Direction::Encryption
                                                             ? QStringLiteral("encryption")
                                                             : QStringLiteral("decryption"),
                                                         kind);
        const QString only = qEnvironmentVariable("KELVARA_CONVERSION_SWEEP");
        if (!only.isEmpty() && only != name)
            QSKIP("another test sweeps this direction and kind");
        const long calls = callsOfAConversion(direction, kind);
        QVERIFY2(calls > 0, qPrintable(QStringLiteral("the conversion makes no %1 call to sweep").arg(name)));
        const QList<long> points = killSweepPoints(calls, pointsPerKind);
        int checked = 0;
        for (const long n : points) {
            const QString killAt = QStringLiteral("%1:%2").arg(kind).arg(n);
            prepare(direction);
            if (QTest::currentTestFailed())
                return;
            QProcess client;
            QVERIFY2(runConversion(killAt, QString(), client), qPrintable(killAt));
            QVERIFY2(client.exitStatus() == QProcess::CrashExit || n == calls, qPrintable(killAt));
            QVERIFY(driveGone());
            const QString point = QStringLiteral("%1 at %2 of %3").arg(name, killAt).arg(calls);
            nextStartAndSync(point);
            if (QTest::currentTestFailed()) {
                qWarning("killed in the %s: nothing lost failed", qPrintable(point));
                return;
            }
            qInfo("killed in the %s: nothing lost, stored kind %d", qPrintable(point), stored().encryption());
            ++checked;
        }
        QCOMPARE(checked, int(points.size()));
    }

private slots:
    void initTestCase()
    {
        SyncRunFixture::prepareProcess(internalName);
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing: no drive can be mounted");
        QVERIFY(QFileInfo(QStringLiteral(KELVARA_CONVERT_SAFE)).isExecutable());
        QVERIFY(QFileInfo::exists(QStringLiteral(KELVARA_KILL_AT_CALL)));
        // The daemon program of this build is the one the daemon process finds first.
        qputenv("PATH", QByteArray(KELVARA_DAEMON_DIR) + ":" + qgetenv("PATH"));
    }

    void cleanup()
    {
        if (base && isMounted(localFolder()))
            ::umount2(QFile::encodeName(localFolder()).constData(), MNT_DETACH);
        if (pair.settingId)
            ConversionJournal::remove(pair.settingId);
        fixture.reset();
        base.reset();
    }

    // Folders a conversion could not have left (files in both places) are not put right by guesswork: the
    // setting is held back with a notice, and no sync reads the half-moved folder as emptied.
    void aSettingHeldBackIsNotSynchronised()
    {
        const QString only = qEnvironmentVariable("KELVARA_CONVERSION_SWEEP");
        if (!only.isEmpty() && only != QLatin1String("encryption:rename"))
            QSKIP("the first shard runs this");
        freshSafe();
        if (QTest::currentTestFailed())
            return;
        const QString temporary = localFolder() + QStringLiteral("_2");
        QVERIFY(QDir().rename(localFolder(), temporary));
        QVERIFY(QDir().mkpath(localFolder()));
        SyncRunFixture::write(pair.localPath(QStringLiteral("new.txt")), "made meanwhile");
        ConversionJournal::Entry record;
        record.settingId = pair.settingId;
        record.direction = ConversionJournal::Direction::Encryption;
        record.localFolder = localFolder() + QLatin1Char('/');
        record.temporaryFolder = temporary + QLatin1Char('/');
        record.storageFolder = stored().encryptedLocalDir();
        QVERIFY(ConversionJournal::write(record));

        HeaderRecorder boxes;
        QCOMPARE(ConversionRecovery(fixture->settings.get()).resumeInterrupted(), QList<int>{pair.settingId});
        QCOMPARE(boxes.headers, QStringList{QStringLiteral("The change of local encryption was interrupted")});
        const int before = int(fixture->service().receivedRequests().size());
        const auto series = fixture->runSeries();
        QVERIFY(series.runs.isEmpty() || !series.runs.first().analyzedOk);
        for (const ReceivedRequest &request : fixture->service().receivedRequests().mid(before)) {
            const FakeRequestKind kind = FakeFileSafes::requestKind(request);
            QVERIFY(kind != FakeRequestKind::Delete && kind != FakeRequestKind::Upload);
        }
        const auto files = treeFiles();
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QCOMPARE(SyncRunFixture::read(temporary + QLatin1Char('/') + it.key()), it.value());
            QVERIFY2(fixture->fake().objectAt(pair.safeId, pair.remotePath(it.key())), qPrintable(it.key()));
        }
        QVERIFY(ConversionJournal::isPending(pair.settingId));
    }

    void killedWhileConverting_data()
    {
        QTest::addColumn<ConversionJournal::Direction>("direction");
        QTest::addColumn<QString>("kind");
        for (const auto direction :
             {ConversionJournal::Direction::Encryption, ConversionJournal::Direction::Decryption}) {
            const char *way = direction == ConversionJournal::Direction::Encryption ? "encryption" : "decryption";
            for (const char *kind : {"rename", "unlink", "write", "sync"})
                QTest::addRow("%s:%s", way, kind) << direction << QString::fromLatin1(kind);
        }
    }

    void killedWhileConverting()
    {
        QFETCH(ConversionJournal::Direction, direction);
        QFETCH(QString, kind);
        sweep(direction, kind);
    }
};

QTEST_MAIN(TestConversionKillSweep)
#include "tst_conversionkillsweep.moc"
