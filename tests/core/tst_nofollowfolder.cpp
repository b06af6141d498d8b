// A folder opened along its path without following a link in any component: the descriptor is the folder the path
// names literally, and a link anywhere on the way (or a file in place of a folder) makes the opening fail.
#include "NoFollowFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>

class TestNoFollowFolder : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_base;

    QString under(const QString &relative) const { return m_base.filePath(relative); }

    static bool sameFolder(int fd, const QString &path)
    {
        struct stat opened = {};
        struct stat named = {};
        return ::fstat(fd, &opened) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
               opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_base.isValid());
        QVERIFY(QDir().mkpath(under(QStringLiteral("real/Team"))));
        QVERIFY(QDir().mkpath(under(QStringLiteral("elsewhere/Team"))));
        QVERIFY(QFile::link(under(QStringLiteral("elsewhere")), under(QStringLiteral("linked"))));
        QVERIFY(QFile::link(under(QStringLiteral("elsewhere/Team")), under(QStringLiteral("real/TeamLink"))));
        QFile file(under(QStringLiteral("real/file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    void opensTheFolderThePathNames()
    {
        NoFollowFolder folder(under(QStringLiteral("real/Team/")));
        QVERIFY(folder.isOpen());
        QVERIFY(sameFolder(folder.fd(), under(QStringLiteral("real/Team"))));
    }

    void refusesWhatIsNotReachedLiterally_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<int>>("errors");
        QTest::newRow("link in a parent") << "linked/Team" << QList<int>{ELOOP, ENOTDIR};
        QTest::newRow("link as the folder") << "real/TeamLink" << QList<int>{ELOOP, ENOTDIR};
        QTest::newRow("a file on the way") << "real/file/Team" << QList<int>{ENOTDIR};
        QTest::newRow("missing") << "real/Gone" << QList<int>{ENOENT};
    }

    void refusesWhatIsNotReachedLiterally()
    {
        QFETCH(QString, path);
        QFETCH(QList<int>, errors);
        NoFollowFolder folder(under(path));
        QVERIFY(!folder.isOpen());
        QCOMPARE(folder.fd(), -1);
        QVERIFY2(errors.contains(folder.error()), qPrintable(QString::number(folder.error())));
        QVERIFY(!folder.removeIfEmpty());
    }

    void refusesRelativePathsAndTheRoot_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("relative") << "real/Team";
        QTest::newRow("root") << "/";
        QTest::newRow("empty") << "";
    }

    void refusesRelativePathsAndTheRoot()
    {
        QFETCH(QString, path);
        NoFollowFolder folder(path);
        QVERIFY(!folder.isOpen());
        QCOMPARE(folder.error(), EINVAL);
    }

    void removesTheFolderOnlyOnceEmpty()
    {
        const QString path = under(QStringLiteral("removable"));
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inner")));
        NoFollowFolder folder(path);
        QVERIFY(folder.isOpen());
        QVERIFY(!folder.removeIfEmpty());
        QVERIFY(QDir(path).rmdir(QStringLiteral("inner")));
        QVERIFY(folder.removeIfEmpty());
        QVERIFY(!QFileInfo::exists(path));
    }

    void tellsAMountedFolderFromAPlainOne()
    {
        QVERIFY(!NoFollowFolder(under(QStringLiteral("real/Team"))).isMountPoint());
        QVERIFY(!NoFollowFolder(under(QStringLiteral("real/Gone"))).isMountPoint());
        // The kernel's process folder is a file system of its own on every system the program runs on.
        const NoFollowFolder processes(QStringLiteral("/proc"));
        QVERIFY(processes.isOpen());
        QVERIFY(processes.isMountPoint());
    }

    void removesTheFolderItOpenedThoughItsParentIsRelinked()
    {
        // Opened while the parent was real; the parent is then replaced by a link to a look-alike. The removal
        // goes through the parent it opened, never through the link.
        QVERIFY(QDir().mkpath(under(QStringLiteral("moving/parent/Team"))));
        QVERIFY(QDir().mkpath(under(QStringLiteral("lookalike/Team"))));
        NoFollowFolder folder(under(QStringLiteral("moving/parent/Team")));
        QVERIFY(folder.isOpen());
        QVERIFY(QDir(under(QStringLiteral("moving"))).rename(QStringLiteral("parent"), QStringLiteral("moved")));
        QVERIFY(QFile::link(under(QStringLiteral("lookalike")), under(QStringLiteral("moving/parent"))));
        QVERIFY(folder.removeIfEmpty());
        QVERIFY(QFileInfo::exists(under(QStringLiteral("lookalike/Team"))));
        QVERIFY(!QFileInfo::exists(under(QStringLiteral("moving/moved/Team"))));
    }
};

QTEST_GUILESS_MAIN(TestNoFollowFolder)
#include "tst_nofollowfolder.moc"
