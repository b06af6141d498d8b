// The daemon program end to end with a fake client: mounting, "ready", the open poll, and every way
// the daemon ends.
#include "DaemonStatus.h"
#include "MountedDaemon.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/statvfs.h>

using nlohmann::json;

namespace {
// The states the driver thread logs, in the order they appear in the log.
QStringList statesIn(const QString &log)
{
    QStringList states;
    // The multiline option lets $ match at the end of each line, so a state counts only when it
    // closes its record. The expression is static so that it is compiled once.
    static const QRegularExpression pattern("(FS thread starting|FS driver [a-z]+)$",
                                            QRegularExpression::MultilineOption);
    for (auto match = pattern.globalMatch(log); match.hasNext();)
        states << match.next().captured(1);
    return states;
}
} // namespace

// Each test runs the real daemon as a child process. daemon.client plays the other end of the
// pipe: it records the requests, answers polls with events, and the test then checks the exit
// status, the log and what is left on disk.
class TestDrive : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and each data row. A skip here means the test
    // itself does not run.
    void init()
    {
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing here: the drive cannot be mounted");
    }

    void firstPollPrecedesTheMountAndReadyFollowsIt()
    {
        MountedDaemon daemon;
        QVERIFY2(daemon.startMounted(), qPrintable(daemon.log()));
        const QList<json> requests = daemon.client.requests();
        // Guards the two at() calls below, which would abort the whole program on a shorter list.
        QVERIFY(requests.size() >= 2);
        // Request ids count up from 1. The poll goes out before the mount and stays unanswered
        // while "ready" is sent, so exactly one poll is open afterwards.
        QCOMPARE(requests.at(0), json({{"body", nullptr}, {"id", 1}, {"request", "poll"}}));
        QCOMPARE(requests.at(1), json({{"body", {{"pid", daemon.process.processId()}}}, {"id", 2}, {"request", "ready"}}));
        QCOMPARE(daemon.client.openPolls(), 1);
        QVERIFY(QDir(daemon.mountPath()).exists());

        // A log event and a size are followed by one new poll each.
        QVERIFY(daemon.client.sendEvent({{"event", "log"}, {"level", "verbose"}}));
        QVERIFY(daemon.client.sendEvent({{"event", "size_info"}, {"size", "1048576"}}));
        // An event the daemon does not know is passed over and must not end it. A malformed answer
        // does, as the "no event" ending shows.
        QVERIFY(daemon.client.sendEvent({{"event", "something new"}}));
        QVERIFY(daemon.client.waitForPoll().has_value());
        // Three events were answered, and still only one poll may be open: a new one is sent for
        // each answer and not in addition to it.
        QCOMPARE(daemon.client.openPolls(), 1);

        QVERIFY(daemon.client.sendEvent({{"event", "exit"}}));
        QCOMPARE(daemon.waitForExit(), int(halvorn::daemon::api::Unmounted));
        QVERIFY(!isMounted(daemon.mountPath()));
        const QString log = daemon.log();
        QVERIFY(log.contains("Changing log severity to VERB"));
        QVERIFY(log.contains("Changing used size to 1048576"));
        QVERIFY(log.contains("Got exit event: exit"));
        // The pipe is still alive at this point, because the daemon was told to leave and did not
        // lose its client.
        QVERIFY(log.contains("main: quit loop, socketAlive:1"));
        QVERIFY(log.contains("main: Stopping FS thread"));
        // The list is compared as a whole, so a state that is missing, repeated or out of order
        // fails the test.
        QCOMPARE(statesIn(log), QStringList({"FS thread starting", "FS driver started", "FS driver mounting",
                                             "FS driver mounted", "FS driver unmounting", "FS driver unmounted",
                                             "FS driver stopping", "FS driver stopped"}));
        // Only the requests of the protocol went out, ready once.
        int readies = 0;
        // The comparison adds 1 for a ready request and 0 for any other.
        for (const json &request : daemon.client.requests())
            readies += request.at("request") == "ready";
        QCOMPARE(readies, 1);
    }

    void endings_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("storageKept");
        // Asking the daemon to leave, hanging up and the two signals all count as an orderly end
        // with 4. The two violations of the protocol give 217, and even then the drive is
        // unmounted. Only exit_clean removes the storage.
        QTest::newRow("exit") << "exit" << 4 << true;
        QTest::newRow("exit_clean") << "exit_clean" << 4 << false;
        QTest::newRow("closed pipe") << "close" << 4 << true;
        QTest::newRow("SIGTERM") << "SIGTERM" << 4 << true;
        QTest::newRow("SIGINT") << "SIGINT" << 4 << true;
        QTest::newRow("unknown reply id") << "unknown id" << 217 << true;
        QTest::newRow("malformed poll answer") << "no event" << 217 << true;
    }

    void endings()
    {
        QFETCH(QString, ending);
        QFETCH(int, status);
        QFETCH(bool, storageKept);
        MountedDaemon daemon;
        QVERIFY2(daemon.startMounted(), qPrintable(daemon.log()));
        // Puts something into the storage, so that keeping it or removing it can be seen
        // afterwards.
        QFile file(daemon.mountPath() + "/kept.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept");
        file.close();
        // The texts must match the table exactly: for an unknown ending no branch is taken and the
        // daemon is simply waited for.
        if (ending == "exit" || ending == "exit_clean")
            QVERIFY(daemon.client.sendEvent({{"event", ending.toStdString()}}));
        else if (ending == "close")
            daemon.client.closeConnection();
        else if (ending == "SIGTERM")
            ::kill(pid_t(daemon.process.processId()), SIGTERM);
        else if (ending == "SIGINT")
            ::kill(pid_t(daemon.process.processId()), SIGINT);
        else if (ending == "unknown id")
            QVERIFY(daemon.client.sendLine(R"({"body":{"event":"exit"},"id":99})"));
        else if (ending == "no event")
            QVERIFY(daemon.client.sendEvent({{"level", "DEBUG"}}));
        const int exitCode = daemon.waitForExit();
        // Checked this way and not with QCOMPARE so that the last 3000 characters of the log
        // appear with a wrong status.
        QVERIFY2(exitCode == status, qPrintable(QString("exit code %1\n").arg(exitCode) + daemon.log().right(3000)));
        QVERIFY(!isMounted(daemon.mountPath()));
        QCOMPARE(QFileInfo::exists(daemon.storagePath()), storageKept);
        // Two files are expected: the numbered file behind kept.txt and the hidden name index.
        if (storageKept)
            QCOMPARE(QDir(daemon.storagePath()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
        if (status == 217)
            QVERIFY2(daemon.log().contains("main. Error"), qPrintable(daemon.log()));
    }

    void sizeBeforeTheDriverExistsStillCounts()
    {
        // The second argument is the answer to the very first poll, so the used size can reach the
        // daemon before there is a driver to take it.
        MountedDaemon daemon("kelvara-drive-early", json{{"event", "size_info"}, {"size", "4194304"}});
        QProcessEnvironment environment = daemon.environment();
        environment.insert("KELVARA_QUOTA", "10485760");
        daemon.start(environment);
        QVERIFY(daemon.client.waitForReady().has_value());
        // The answer to the first poll may still be on its way when the mount is ready; it must take
        // effect all the same.
        const auto available = [&daemon]() -> quint64 {
            // A failed call reports 0 bytes, which is not the value waited for, so the check below
            // just tries again.
            struct statvfs volume;
            if (::statvfs(QFile::encodeName(daemon.mountPath()), &volume) != 0)
                return 0;
            return quint64(volume.f_bavail) * volume.f_frsize;
        };
        // The quota of 10485760 less the used 4194304 leaves 6291456. The value is polled for up
        // to five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(available(), quint64(6291456), 5000);
        QVERIFY(daemon.client.sendEvent({{"event", "exit"}}));
        QCOMPARE(daemon.waitForExit(), 4);
    }

    void exitCleanBeforeTheMountStillRemovesTheStorage()
    {
        MountedDaemon daemon("kelvara-drive-early", json{{"event", "exit_clean"}});
        // Written directly into the storage folder, because the drive may never come up in this
        // test. It makes the folder non-empty, so removing it takes more than a plain rmdir.
        QFile file(daemon.storagePath() + "/1");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        daemon.start();
        const int status = daemon.waitForExit();
        // Depending on how far the mount got: never mounted, or mounted and unmounted.
        QVERIFY2(status == 209 || status == 4, qPrintable(daemon.log()));
        QVERIFY(!QFileInfo::exists(daemon.storagePath()));
        QVERIFY(!isMounted(daemon.mountPath()));
    }

    void exitWhileAFileIsOpenStillUnmounts()
    {
        MountedDaemon daemon;
        QVERIFY2(daemon.startMounted(), qPrintable(daemon.log()));
        // The descriptor stays open until the daemon is gone. An unmount that insisted on an idle
        // drive would fail here or hang.
        const int fd = ::open(QFile::encodeName(daemon.mountPath() + "/busy"), O_RDWR | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QVERIFY(daemon.client.sendEvent({{"event", "exit"}}));
        QCOMPARE(daemon.waitForExit(), 4);
        ::close(fd);
        QVERIFY(!isMounted(daemon.mountPath()));
    }

    void unmountFromOutsideEndsTheDaemon()
    {
        MountedDaemon daemon;
        QVERIFY2(daemon.startMounted(), qPrintable(daemon.log()));
        // No flags means an ordinary unmount, which works since nothing on the drive is open. The
        // driver thread then ends by itself, so main() has nothing to stop and must not log that
        // it does.
        QVERIFY(::umount2(QFile::encodeName(daemon.mountPath()).constData(), 0) == 0);
        QCOMPARE(daemon.waitForExit(), 4);
        QVERIFY(!daemon.log().contains("main: Stopping FS thread"));
    }

    void mountFailureEndsWithItsStatusAndNoReady()
    {
        MountedDaemon daemon;
        // A link to itself where the mount folder should be cannot be mounted on.
        QVERIFY(QFile::link(daemon.mountPath(), daemon.mountPath()));
        // Plain start(), since this drive never becomes ready.
        daemon.start();
        QCOMPARE(daemon.waitForExit(), int(halvorn::daemon::api::DriverMountError));
        // The daemon has ended, so a timeout of 0 is enough: a ready request would have arrived
        // already.
        QVERIFY(!daemon.client.waitForReady(0).has_value());
        QVERIFY(!daemon.log().contains("main: Stopping FS thread"));
    }

    void deadMountAtTheFolderIsDetachedFirst()
    {
        MountedDaemon daemon;
        QVERIFY2(daemon.startMounted(), qPrintable(daemon.log()));
        // A daemon killed outright leaves its mount behind, if anything; the next one still mounts.
        daemon.process.kill();
        // The killed process must be gone before the next one starts, or both would be at the same
        // mount folder.
        daemon.process.waitForFinished();
        MountedDaemon second("kelvara-drive-second");
        // The second daemon works on the first one's folders, so its own are removed and only its
        // client and its process are used.
        second.root.remove();
        QProcessEnvironment environment = second.environment();
        environment.insert("KELVARA_MOUNT", daemon.mountPath());
        environment.insert("KELVARA_STORAGE", daemon.storagePath());
        second.start(environment);
        QVERIFY2(second.client.waitForReady().has_value(), qPrintable(second.process.readAll()));
        // The trailing dot makes the lookup enter the mounted folder. On a dead mount that fails,
        // while a live one answers.
        QVERIFY(QFileInfo(daemon.mountPath() + "/.").isDir());
        QVERIFY(second.client.sendEvent({{"event", "exit"}}));
        QCOMPARE(second.waitForExit(), 4);
        QVERIFY(!isMounted(daemon.mountPath()));
    }
};

QTEST_GUILESS_MAIN(TestDrive)
#include "tst_drive.moc"
