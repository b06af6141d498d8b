// The status of every entry of a folder, read by a few kept threads for all but a small one whose
// first entries are slow to describe.
#include "EntryStatuses.h"

#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace halvorn::daemon;
using namespace std::chrono_literals;

namespace {
// Every folder of enough entries counts as one read from the disk.
constexpr std::chrono::nanoseconds everyFolderSlow = 0ns;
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
        QTest::newRow("folder of a hundred, several threads") << 100;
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

        EntryStatusReader reader(everyFolderSlow);
        const std::vector<EntryStatus> statuses = reader.read(folder.fd, names);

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
        EntryStatusReader reader(everyFolderSlow);
        int runs = 0;
        const std::vector<EntryStatus> statuses = reader.read(folder.fd, names, [&runs] { ++runs; });
        QCOMPARE(runs, 1);
        QVERIFY(std::all_of(statuses.begin(), statuses.end(), [](const EntryStatus &entry) { return entry.found; }));
        // A failure of the caller's work waits for the other threads, then reaches the caller, and
        // the reader still serves the next call.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 reader.read(folder.fd, names, [] { throw std::runtime_error("decoding failed"); }));
        QCOMPARE(reader.read(folder.fd, names).size(), names.size());
    }

    // The helpers start at the first folder that wants them and serve every later one; a small
    // folder starts none, nor does a large one whose first entries are described fast.
    void theHelpersAreStartedOnceAndKept()
    {
        if (std::thread::hardware_concurrency() < 2)
            QSKIP("one processor: the calling thread reads alone");
        Folder small(10);
        Folder large(300);
        std::vector<std::string> smallNames;
        for (int i = 0; i < 10; ++i)
            smallNames.push_back(std::to_string(i));
        std::vector<std::string> largeNames;
        for (int i = 0; i < 300; ++i)
            largeNames.push_back(std::to_string(i));

        EntryStatusReader fast(24h);
        QVERIFY(fast.read(large.fd, largeNames)[299].found);
        QCOMPARE(fast.helperCount(), std::size_t(0));

        EntryStatusReader reader(everyFolderSlow);
        QCOMPARE(reader.read(small.fd, smallNames).size(), smallNames.size());
        QCOMPARE(reader.helperCount(), std::size_t(0));
        reader.read(large.fd, largeNames);
        const std::size_t helpers = reader.helperCount();
        QVERIFY(helpers > 0);
        for (int pass = 0; pass < 20; ++pass)
            QVERIFY(reader.read(large.fd, largeNames)[299].found);
        QCOMPARE(reader.helperCount(), helpers);
    }

    // Listings of several folders at once: one has the helpers, the others read alone, and each
    // gets the statuses of its own folder.
    void callsAtOnceEachGetTheirOwnFolder()
    {
        constexpr int callers = 4;
        std::vector<std::unique_ptr<Folder>> folders;
        std::vector<std::vector<std::string>> names(callers);
        for (int caller = 0; caller < callers; ++caller) {
            folders.push_back(std::make_unique<Folder>(100 + caller * 50));
            for (int i = 0; i < 100 + caller * 50; ++i)
                names[std::size_t(caller)].push_back(std::to_string(i));
            names[std::size_t(caller)].push_back("missing"); // found in none
        }
        EntryStatusReader reader(everyFolderSlow);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int caller = 0; caller < callers; ++caller) {
            threads.emplace_back([&, caller] {
                const Folder &folder = *folders[std::size_t(caller)];
                const std::vector<std::string> &own = names[std::size_t(caller)];
                for (int pass = 0; pass < 30; ++pass) {
                    const std::vector<EntryStatus> statuses = reader.read(folder.fd, own);
                    for (std::size_t i = 0; i + 1 < own.size(); ++i) {
                        struct stat expected;
                        ::fstatat(folder.fd, own[i].c_str(), &expected, AT_SYMLINK_NOFOLLOW);
                        if (!statuses[i].found || statuses[i].status.st_ino != expected.st_ino)
                            ++wrong;
                    }
                    if (statuses.back().found)
                        ++wrong;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(wrong.load(), 0);
    }

    void aClosedFolderFindsNothing()
    {
        EntryStatusReader reader;
        const std::vector<EntryStatus> statuses = reader.read(-1, {"a", "b"});
        QCOMPARE(statuses.size(), std::size_t(2));
        QVERIFY(!statuses[0].found);
        QVERIFY(!statuses[1].found);
    }
};

QTEST_GUILESS_MAIN(TestEntryStatuses)
#include "tst_entrystatuses.moc"
