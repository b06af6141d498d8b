// The read-ahead of the subfolders of a folder listed from the disk: each named subfolder is read once,
// those of the latest listing first, at most a bounded number wait, and every folder it held open is
// let go again, also when it stops with folders still waiting.
#include "FolderReadAhead.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

using namespace halvorn::daemon;

namespace {
int openFolder(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int openDescriptors()
{
    return QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

std::vector<std::string> namesOf(const QStringList &names)
{
    std::vector<std::string> result;
    for (const QString &name : names)
        result.push_back(name.toStdString());
    return result;
}

// A read of folder starts that records each one, and holds the first back until it is let go.
class RecordedReads
{
public:
    FolderReadAhead::ReadStart function(bool holdFirst)
    {
        m_holding = holdFirst;
        return [this](int parentFd, const std::string &name) {
            std::unique_lock<std::mutex> lock(m_mutex);
            struct stat parent;
            m_reads << QString::fromStdString(name);
            m_parents << (::fstat(parentFd, &parent) == 0 ? qint64(parent.st_ino) : -1);
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_holding; });
        };
    }

    void letGo()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }

    // Waits until count reads were made; the names read so far.
    QStringList waitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_reads.size() >= count; });
        return m_reads;
    }

    QList<qint64> parents()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_parents;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    QStringList m_reads;
    QList<qint64> m_parents;
};

qint64 inodeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? qint64(status.st_ino) : -2;
}
} // namespace

class TestFolderReadAhead : public QObject
{
    Q_OBJECT

private slots:
    void eachNamedFolderIsReadOnceInItsFolder()
    {
        QTemporaryDir folder;
        const int fd = openFolder(folder.path());
        QVERIFY(fd >= 0);
        const int before = openDescriptors();
        RecordedReads reads;
        {
            FolderReadAhead readAhead(reads.function(false), 1);
            readAhead.readAhead(fd, namesOf({"a", "b", "c"}));
            QCOMPARE(reads.waitFor(3), QStringList({"a", "b", "c"}));
        }
        QCOMPARE(reads.parents(), QList<qint64>(3, inodeOf(folder.path())));
        // The listing's own descriptor is the caller's; the one held for the reads is closed.
        QCOMPARE(openDescriptors(), before);
        ::close(fd);
    }

    void theLatestListingsSubfoldersGoFirst()
    {
        QTemporaryDir older;
        QTemporaryDir newer;
        const int olderFd = openFolder(older.path());
        const int newerFd = openFolder(newer.path());
        const int before = openDescriptors();
        RecordedReads reads;
        {
            FolderReadAhead readAhead(reads.function(true), 1);
            readAhead.readAhead(olderFd, namesOf({"o1", "o2", "o3"}));
            QCOMPARE(reads.waitFor(1), QStringList({"o1"}));
            readAhead.readAhead(newerFd, namesOf({"n1", "n2"}));
            reads.letGo();
            QCOMPARE(reads.waitFor(5), QStringList({"o1", "n1", "n2", "o2", "o3"}));
        }
        const qint64 o = inodeOf(older.path());
        const qint64 n = inodeOf(newer.path());
        QCOMPARE(reads.parents(), QList<qint64>({o, n, n, o, o}));
        QCOMPARE(openDescriptors(), before);
        ::close(olderFd);
        ::close(newerFd);
    }

    void atMostABoundedNumberWait()
    {
        QTemporaryDir folder;
        const int fd = openFolder(folder.path());
        const int before = openDescriptors();
        const std::size_t bound = FolderReadAhead::maximumWaiting;
        QStringList many;
        for (std::size_t i = 0; i < bound + 10; ++i)
            many << QString("many-%1").arg(i);
        RecordedReads reads;
        {
            FolderReadAhead readAhead(reads.function(true), 1);
            readAhead.readAhead(fd, namesOf({"first"}));
            QCOMPARE(reads.waitFor(1), QStringList({"first"}));
            // One listing names more than may wait: its last ones are left out.
            readAhead.readAhead(fd, namesOf(many));
            // A later one pushes the oldest waiting out.
            readAhead.readAhead(fd, namesOf({"late-1", "late-2"}));
            reads.letGo();
            const QStringList read = reads.waitFor(int(bound) + 1);
            QCOMPARE(read.size(), int(bound) + 1);
            QCOMPARE(read.mid(1, 2), QStringList({"late-1", "late-2"}));
            QCOMPARE(read.mid(3), many.mid(0, int(bound) - 2));
        }
        QCOMPARE(openDescriptors(), before);
        ::close(fd);
    }

    void stoppingWithFoldersWaitingLetsThemGo()
    {
        QTemporaryDir folder;
        const int fd = openFolder(folder.path());
        const int before = openDescriptors();
        RecordedReads reads;
        {
            FolderReadAhead readAhead(reads.function(true), 1);
            readAhead.readAhead(fd, namesOf({"a", "b", "c"}));
            QCOMPARE(reads.waitFor(1), QStringList({"a"}));
            readAhead.readAhead(fd, namesOf({"d"}));
            reads.letGo();
        }
        QVERIFY(reads.waitFor(0).size() <= 4);
        QCOMPARE(openDescriptors(), before);
        ::close(fd);
    }

    // Several readers read at once: while each read is held, as many go on as there are readers and no
    // more; every folder is read once when they are let go, and everything held open is let go.
    void severalReadersReadAtOnce()
    {
        QTemporaryDir folder;
        const int fd = openFolder(folder.path());
        const int before = openDescriptors();
        RecordedReads reads;
        QStringList names;
        for (int i = 0; i < 10; ++i)
            names << QString("f%1").arg(i);
        {
            FolderReadAhead readAhead(reads.function(true), 4);
            readAhead.readAhead(fd, namesOf(names));
            QCOMPARE(reads.waitFor(4).size(), 4);
            QTest::qWait(100);
            QCOMPARE(reads.waitFor(0).size(), 4);
            reads.letGo();
            QStringList read = reads.waitFor(10);
            read.sort();
            QStringList expected = names;
            expected.sort();
            QCOMPARE(read, expected);
        }
        QCOMPARE(openDescriptors(), before);
        ::close(fd);
    }

    // The real read: an existing subfolder, a missing one and a file, none of which may fail it.
    void theStartOfAFolderIsRead()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkpath("sub/inner"));
        QFile file(folder.filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const int fd = openFolder(folder.path());
        const int before = openDescriptors();
        FolderReadAhead::readFolderStart(fd, "sub");
        FolderReadAhead::readFolderStart(fd, "missing");
        FolderReadAhead::readFolderStart(fd, "file");
        QCOMPARE(openDescriptors(), before);
        ::close(fd);
    }
};

QTEST_GUILESS_MAIN(TestFolderReadAhead)
#include "tst_folderreadahead.moc"
