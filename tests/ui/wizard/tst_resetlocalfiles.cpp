// The settings reset with "Delete files and passwords on this device", chosen in the real window's menu after a
// real login and a real sync against the fake service: of the synced folder only what the service holds goes. A
// changed file, a new one and files the sync leaves out stay with their folders and are named in the closing
// notice; a folder whose parent was relinked since the sync is not touched at all, nor anything it now leads to.
#include "FileUtil.h"
#include "LocalFolderSupport.h"
#include "LoginController.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MultiSyncher.h"
#include "ResetTestSupport.h"
#include "TestApplication.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace LocalFolderSupport;
using namespace ResetTestSupport;

class TestResetLocalFiles : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MainWindowFixture> m_fixture;
    QString m_privateSafe;

    bool syncOnce() { return ResetTestSupport::syncOnce(m_fixture->scheduler()); }

    // Chooses the reset in the window's menu and confirms it with the local files ticked.
    void resetWithFiles()
    {
        ResetTestSupport::resetWithFiles(m_fixture->window());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(m_fixture->login()->isLoggedOut());
    }

private slots:
    void initTestCase()
    {
        MainWindowFixture::prepareProcess();
        TestApplication::useLanguage(QStringLiteral("en"));
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
    }

    void cleanupTestCase() { m_fixture.reset(); }

    void init()
    {
        if (m_fixture->currentPage() != 1)
            QVERIFY(m_fixture->logInToMainPage());
        m_fixture->window()->refreshTimer()->stop();
        m_privateSafe = m_fixture->privateSafe().safeId;
        QVERIFY(!m_privateSafe.isEmpty());
        emptySafe(m_fixture->service().fileSafes(), m_privateSafe);
    }

    void keepsWhatTheServiceDoesNotHoldAndNamesIt()
    {
        FakeFileSafes &safes = m_fixture->service().fileSafes();
        safes.addFile(m_privateSafe, QStringLiteral("/report.txt"), "report");
        safes.addFolder(m_privateSafe, QStringLiteral("/Docs"));
        safes.addFile(m_privateSafe, QStringLiteral("/Docs/notes.txt"), "notes");
        safes.addFile(m_privateSafe, QStringLiteral("/edited.txt"), "as synced");
        const SyncSetting setting = m_fixture->addSyncedFolder();
        QVERIFY(setting.id());
        const QString folder = setting.localDir();
        QVERIFY(syncOnce());
        QCOMPARE(contentOf(folder + QStringLiteral("Docs/notes.txt")), QByteArray("notes"));

        // After the sync: an edit, new files, and names the sync leaves out.
        QVERIFY(writeFile(folder + QStringLiteral("edited.txt"), "changed since the sync"));
        QVERIFY(writeFile(folder + QStringLiteral("new.txt"), "new"));
        QVERIFY(writeFile(folder + QStringLiteral("Docs/draft.txt"), "draft"));
        QVERIFY(writeFile(folder + QStringLiteral("a:b.txt"), "colon"));
        QVERIFY(writeFile(folder + QStringLiteral("desktop.ini"), "[.ShellClassInfo]"));
        QVERIFY(writeFile(folder + QStringLiteral("empty.txt"), ""));
        const QStringList keptNames{"a:b.txt", "desktop.ini", "Docs/draft.txt", "edited.txt", "empty.txt", "new.txt"};

        BoxReader boxes;
        resetWithFiles();

        // The service's copies are gone from the disk, the rest is as it was.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("report.txt")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("Docs/notes.txt")));
        QCOMPARE(contentOf(folder + QStringLiteral("edited.txt")), QByteArray("changed since the sync"));
        QCOMPARE(contentOf(folder + QStringLiteral("new.txt")), QByteArray("new"));
        QCOMPARE(contentOf(folder + QStringLiteral("Docs/draft.txt")), QByteArray("draft"));
        QCOMPARE(contentOf(folder + QStringLiteral("a:b.txt")), QByteArray("colon"));
        QCOMPARE(contentOf(folder + QStringLiteral("desktop.ini")), QByteArray("[.ShellClassInfo]"));
        QCOMPARE(contentOf(folder + QStringLiteral("empty.txt")), QByteArray());
        QStringList left = manifest(folder).keys();
        left.removeAll(QStringLiteral("Docs"));
        QStringList expected = keptNames;
        expected.sort();
        left.sort();
        QCOMPARE(left, expected);
        // The service still holds its files.
        QVERIFY(safes.objectAt(m_privateSafe, QStringLiteral("/report.txt")));

        // The closing notice counts and names what stayed.
        QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Files kept on this device")});
        const QString notice = boxes.texts().value(0);
        QVERIFY2(notice.startsWith(QStringLiteral("6 files were kept because they are not in your online safe:")),
                 qPrintable(notice));
        for (const QString &name : keptNames)
            QVERIFY2(notice.contains(folder + name), qPrintable(name + QStringLiteral(" in ") + notice));
        QVERIFY(!notice.contains(QStringLiteral("report.txt")));
    }

    void aRelinkedParentLeavesBothSidesAlone()
    {
        // Synced as <base>/link/Team while the link led to disk A; then the link is turned to disk B, whose Team
        // the sync never saw: a file of the same name, content and time as a synced one, and one of its own.
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString diskA = base.filePath(QStringLiteral("disk-a"));
        const QString diskB = base.filePath(QStringLiteral("disk-b"));
        const QString link = base.filePath(QStringLiteral("link"));
        QVERIFY(QDir().mkpath(diskA + QStringLiteral("/Team")));
        QVERIFY(QFile::link(diskA, link));
        m_fixture->service().fileSafes().addFile(m_privateSafe, QStringLiteral("/report.txt"), "report");
        const SyncSetting setting = m_fixture->addSyncedFolder(link + QStringLiteral("/Team/"));
        QVERIFY(setting.id());
        QVERIFY(syncOnce());
        const QString synced = diskA + QStringLiteral("/Team/report.txt");
        QCOMPARE(contentOf(synced), QByteArray("report"));
        const QDateTime syncedTime = QFileInfo(synced).lastModified();

        QVERIFY(writeFile(diskB + QStringLiteral("/Team/report.txt"), "report"));
        QCOMPARE(FileUtil::setFileTimes(diskB + QStringLiteral("/Team/report.txt"), syncedTime, syncedTime), 0);
        QVERIFY(writeFile(diskB + QStringLiteral("/Team/never-synced.txt"), "only here"));
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(diskB, link));
        const auto diskABefore = manifest(diskA);
        const auto diskBBefore = manifest(diskB);

        BoxReader boxes;
        QTest::ignoreMessage(QtCriticalMsg,
                             "LocalDataRemover::removeLocalData: Refused to remove a path through a symbolic link");
        resetWithFiles();

        QCOMPARE(manifest(diskB), diskBBefore);
        QCOMPARE(manifest(diskA), diskABefore);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), diskB);
        QVERIFY(boxes.seen.isEmpty());
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestResetLocalFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resetlocalfiles.moc"
