// The status of every entry of a folder, read by several threads for a large one.
#include "EntryStatuses.h"

#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace halvorn::daemon;

namespace {
// A folder of count files, each with as many bytes as its number modulo 97, a subfolder and a
// link to a missing target.
struct Folder
{
    QTemporaryDir directory;
    int fd = -1;

    explicit Folder(int count)
    {
        for (int i = 0; i < count; ++i) {
            QFile file(directory.filePath(QString::number(i)));
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot create a file");
            file.write(QByteArray(i % 97, 'x'));
        }
        QDir(directory.path()).mkdir("folder");
        QFile::link(directory.filePath("nowhere"), directory.filePath("link"));
        fd = ::open(QFile::encodeName(directory.path()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~Folder() { ::close(fd); }
};
} // namespace

class TestEntryStatuses : public QObject
{
    Q_OBJECT

private slots:
    void everyEntryGetsItsOwnStatus_data()
    {
        QTest::addColumn<int>("files");
        QTest::newRow("empty list") << 0;
        QTest::newRow("small folder, one thread") << 20;
        QTest::newRow("large folder, several threads") << 5000;
    }

    void everyEntryGetsItsOwnStatus()
    {
        QFETCH(int, files);
        Folder folder(files);
        QVERIFY(folder.fd >= 0);
        // Reversed, with names that are not there among them: the result follows the order asked for.
        std::vector<std::string> names;
        for (int i = files - 1; i >= 0; --i) {
            names.push_back(std::to_string(i));
            if (i % 500 == 0)
                names.push_back("missing-" + std::to_string(i));
        }
        if (files > 0) {
            names.push_back("folder");
            names.push_back("link");
        }

        const std::vector<EntryStatus> statuses = readEntryStatuses(folder.fd, names);

        QCOMPARE(statuses.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            struct stat expected;
            const bool exists = ::fstatat(folder.fd, names[i].c_str(), &expected, AT_SYMLINK_NOFOLLOW) == 0;
            QCOMPARE(statuses[i].found, exists);
            if (!exists)
                continue;
            QCOMPARE(statuses[i].status.st_ino, expected.st_ino);
            QCOMPARE(statuses[i].status.st_mode, expected.st_mode);
            QCOMPARE(statuses[i].status.st_size, expected.st_size);
        }
        if (files > 0) {
            QVERIFY(S_ISDIR(statuses[statuses.size() - 2].status.st_mode));
            QVERIFY(S_ISLNK(statuses.back().status.st_mode)); // the link itself, not its missing target
            QCOMPARE(statuses.front().status.st_size, off_t((files - 1) % 97));
        }
    }

    void theCallersOwnWorkRunsOnceAndItsFailureComesOut_data()
    {
        QTest::addColumn<int>("files");
        QTest::newRow("small folder") << 20;
        QTest::newRow("large folder") << 3000;
    }

    void theCallersOwnWorkRunsOnceAndItsFailureComesOut()
    {
        QFETCH(int, files);
        Folder folder(files);
        std::vector<std::string> names;
        for (int i = 0; i < files; ++i)
            names.push_back(std::to_string(i));
        int runs = 0;
        const std::vector<EntryStatus> statuses = readEntryStatuses(folder.fd, names, [&runs] { ++runs; });
        QCOMPARE(runs, 1);
        QVERIFY(std::all_of(statuses.begin(), statuses.end(), [](const EntryStatus &entry) { return entry.found; }));
        // A failure of the caller's work waits for the other threads, then reaches the caller.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 readEntryStatuses(folder.fd, names, [] { throw std::runtime_error("decoding failed"); }));
    }

    void aClosedFolderFindsNothing()
    {
        const std::vector<EntryStatus> statuses = readEntryStatuses(-1, {"a", "b"});
        QCOMPARE(statuses.size(), std::size_t(2));
        QVERIFY(!statuses[0].found);
        QVERIFY(!statuses[1].found);
    }
};

QTEST_GUILESS_MAIN(TestEntryStatuses)
#include "tst_entrystatuses.moc"
