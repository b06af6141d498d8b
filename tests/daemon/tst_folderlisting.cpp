// The entries of an open folder, read on a thread of their own while requests hand them out.
#include "platform/FolderListing.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace halvorn::daemon;

namespace {
// Only the size is set, to the length of the name, so "12" gets 2; the other status fields start
// out zero.
FolderListing::Entry entryNamed(const std::string &name)
{
    FolderListing::Entry entry{name, {}};
    entry.status.st_size = off_t(name.size());
    return entry;
}

// A reader of count entries named "0", "1", ...; it ends with result.
FolderListing::Reader countingReader(int count, int result = 0, std::atomic<int> *read = nullptr)
{
    // Captures by copy, because the reader runs after this function has returned. Only the pointer
    // to the counter is copied, so the counter itself must outlive the reading.
    return [=](const FolderListing::Add &add) {
        for (int i = 0; i < count; ++i) {
            // Counted before the entry is offered, so one that add refuses counts too.
            if (read)
                ++*read;
            if (!add(entryNamed(std::to_string(i))))
                return result;
        }
        return result;
    };
}

// Takes at most room entries, recording their names and the offsets that follow them.
struct Request
{
    std::size_t room;
    std::vector<std::string> names;
    std::vector<std::size_t> nexts;

    // The returned function writes into this request through its pointer, so the request must stay
    // in place until handOut returns.
    FolderListing::Take take()
    {
        return [this](const FolderListing::Entry &entry, std::size_t next) {
            // Refuses before recording anything, so nexts.back() still points at the refused entry
            // and the next request can begin with it.
            if (names.size() == room)
                return false;
            names.push_back(entry.name);
            nexts.push_back(next);
            return true;
        };
    }
};
} // namespace

class TestFolderListing : public QObject
{
    Q_OBJECT

private slots:
    // With room for 300, the 1000 entries come as 300, 300, 300 and 100; a fifth request at offset
    // 1000 gets none and ends the loop.
    void requestsResumeAtTheirOffsetUntilTheEnd()
    {
        FolderListing listing;
        listing.start(countingReader(1000));
        std::vector<std::string> all;
        std::size_t offset = 0;
        for (;;) {
            Request request{300, {}, {}};
            QCOMPARE(listing.handOut(offset, request.take()), 0);
            if (request.names.empty())
                break;
            all.insert(all.end(), request.names.begin(), request.names.end());
            offset = request.nexts.back();
        }
        QCOMPARE(all.size(), std::size_t(1000));
        for (std::size_t i = 0; i < all.size(); ++i)
            QCOMPARE(all[i], std::to_string(i));
    }

    void aRequestWaitsForEntriesNotReadYet()
    {
        // What the reader captures by reference is declared before the listing, and so is
        // destroyed after it.
        std::mutex mutex;
        std::condition_variable released;
        bool go = false;
        FolderListing listing;
        listing.start([&](const FolderListing::Add &add) {
            add(entryNamed("first"));
            std::unique_lock<std::mutex> lock(mutex);
            released.wait(lock, [&] { return go; });
            add(entryNamed("second"));
            return 0;
        });
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::lock_guard<std::mutex> lock(mutex);
            go = true;
            released.notify_all();
        });
        // Room for ten but only two entries: the request can't end by being full, so handOut has
        // to wait for the second entry and the reader's end.
        Request request{10, {}, {}};
        QCOMPARE(listing.handOut(0, request.take()), 0);
        releaser.join();
        QCOMPARE(request.names, (std::vector<std::string>{"first", "second"}));
        QCOMPARE(request.nexts, (std::vector<std::size_t>{1, 2}));
    }

    void anErrorComesAfterTheEntriesReadBeforeIt()
    {
        FolderListing listing;
        listing.start(countingReader(3, -EIO));
        // The reader has failed after three entries, yet this request returns 0 with all three;
        // only the one at offset 3, with nothing left to hand out, gets -EIO.
        Request first{10, {}, {}};
        QCOMPARE(listing.handOut(0, first.take()), 0);
        QCOMPARE(first.names.size(), std::size_t(3));
        Request after{10, {}, {}};
        QCOMPARE(listing.handOut(3, after.take()), -EIO);
        QVERIFY(after.names.empty());
    }

    void aNewPassReadsAgainAndSeeksPastTheEndGiveNothing()
    {
        FolderListing listing;
        QVERIFY(!listing.started());
        listing.start(countingReader(5));
        Request past{10, {}, {}};
        QCOMPARE(listing.handOut(50, past.take()), 0);
        QVERIFY(past.names.empty());
        // Starting again replaces the five entries of the first pass, so offset 0 gives just the
        // two new ones.
        listing.start(countingReader(2));
        Request again{10, {}, {}};
        QCOMPARE(listing.handOut(0, again.take()), 0);
        QCOMPARE(again.names, (std::vector<std::string>{"0", "1"}));
    }

    void stoppingAbandonsTheReader()
    {
        // Declared outside the inner block, so the counter outlives the listing and is checked
        // once the listing is destroyed.
        std::atomic<int> read{0};
        {
            FolderListing listing;
            listing.start(countingReader(2000000, 0, &read));
            Request request{1, {}, {}};
            QCOMPARE(listing.handOut(0, request.take()), 0);
            QCOMPARE(request.names, (std::vector<std::string>{"0"}));
        }
        // The reader was told to stop long before its end.
        QVERIFY(read.load() < 2000000);
    }
};

QTEST_GUILESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
