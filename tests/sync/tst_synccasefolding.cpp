/*
 * Mounts a case-folding file system once for the whole class and puts the local folder of a sync
 * pair on it. Each data row gets its own fixture and folder, uploads a file, has the fake server
 * change only the case of its name, and runs the series again. The local listing, the content and
 * the agreement of the trees are checked after that, then a last series has to pass without
 * transfers. The fixture must be gone before the unmount, which cleanup() after each row ensures.
 */
#include <QtTest>

#include <QProcess>

#include <sys/mount.h>

#include "MountInfo.h"
#include "SyncRunFixture.h"

using namespace StoreTestSupport;

// A synchronised folder on a volume that ignores the case of names (a small case-folding file system
// mounted for the test, as FAT, exFAT, SMB shares or casefolded ext4 behave): a change of case on the
// server renames the local file itself, with no conflict copy and nothing left to do.
class TestSyncCaseFolding : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_backing;
    QTemporaryDir m_mountPoint;
    QProcess m_fileSystem;
    std::unique_ptr<SyncRunFixture> fixture;

    bool mount()
    {
        m_fileSystem.setProcessChannelMode(QProcess::ForwardedChannels);
        m_fileSystem.start(QStringLiteral(KELVARA_CASEFOLD_FS), {m_backing.path(), m_mountPoint.path()});
        // A started process does not mean a mounted folder yet, so the mount table is polled for
        // up to ten seconds before anything is written there.
        return m_fileSystem.waitForStarted() &&
               QTest::qWaitFor([&]() { return isMounted(m_mountPoint.path()); }, 10000);
    }

    void unmount()
    {
        // MNT_DETACH takes the mount out of the tree at once, even while something still holds a
        // file open on it. The process then has ten seconds to end by itself before it is killed.
        if (isMounted(m_mountPoint.path()))
            ::umount2(QFile::encodeName(m_mountPoint.path()).constData(), MNT_DETACH);
        if (!m_fileSystem.waitForFinished(10000))
            m_fileSystem.kill();
    }

private slots:
    void initTestCase()
    {
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing: no case-folding file system can be mounted");
        QVERIFY(mount());
        // The mounted folder really ignores case.
        SyncRunFixture::write(m_mountPoint.filePath("Probe.txt"), "probe");
        // Written, read and removed under three spellings; on a case-sensitive mount the rows
        // below would prove nothing.
        QCOMPARE(SyncRunFixture::read(m_mountPoint.filePath("pROBE.TXT")), QByteArray("probe"));
        QVERIFY(QFile::remove(m_mountPoint.filePath("probe.txt")));
        SyncRunFixture::prepareProcess(QStringLiteral("kelvara-tst-synccasefolding"));
    }

    void cleanupTestCase() { unmount(); }

    void init()
    {
        fixture = std::make_unique<SyncRunFixture>();
        QVERIFY(fixture->loggedIn);
        fixture->addPair(QStringLiteral("/"), QStringLiteral("TEAMSAFE"),
                         std::make_shared<QTemporaryDir>(m_mountPoint.filePath(QStringLiteral("sync-XXXXXX"))));
    }

    void cleanup() { fixture.reset(); }

    void caseOnlyRenameOnTheServerRenamesTheFile_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("first letter") << "report.txt"
                                      << "Report.txt";
        QTest::newRow("whole name") << "notes.md"
                                    << "NOTES.MD";
        QTest::newRow("in a folder") << "docs/plan.txt"
                                     << "docs/PLAN.txt";
    }

    void caseOnlyRenameOnTheServerRenamesTheFile()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        auto &pair = fixture->pairs.first();
        const QByteArray content("the user's file, whose name changes case");
        SyncRunFixture::write(pair.localPath(before), content);
        const auto first = fixture->runSeries();
        QCOMPARE(first.runs.value(0).nFailed, 0);
        const auto uploaded = fixture->fake().objectAt(pair.safeId, pair.remotePath(before));
        QVERIFY(uploaded.has_value());

        fixture->fake().moveObject(uploaded->id, pair.remotePath(after));
        const auto renamed = fixture->runSeries();
        const SyncRunFixture::Run &run = renamed.runs.value(0);
        QVERIFY2(run.analyzedOk, qPrintable(run.message));
        QCOMPARE(run.nFailed, 0);
        // The listing holds folders as well as files: "docs/PLAN.txt" expects "docs" and
        // "docs/PLAN.txt", while "Report.txt" expects itself alone.
        QStringList expected{after};
        if (after.contains(QLatin1Char('/')))
            expected.prepend(after.section(QLatin1Char('/'), 0, 0));
        // This comparison is the one that proves the new spelling, as reading the file on this
        // volume succeeds under either. An entry left over, such as a conflict copy, fails it too.
        QCOMPARE(SyncRunFixture::allLocalEntries(pair), expected);
        QCOMPARE(SyncRunFixture::read(pair.localPath(after)), content);
        const QString disagreement = fixture->disagreement(pair);
        QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));

        fixture->service().clearReceivedRequests();
        const auto quiet = fixture->runSeries();
        QCOMPARE(quiet.runs.value(0).nFailed, 0);
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Upload), 0);
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Download), 0);
        QCOMPARE(SyncRunFixture::allLocalEntries(pair), expected);
    }
};

QTEST_MAIN(TestSyncCaseFolding)
#include "tst_synccasefolding.moc"
