// Which file statuses a folder listing reads for the kernel: none while the callers take the names
// alone, all but a few once a caller asks for the statuses of files a listing named without them,
// and none again after a listing whose files were not asked for. Folders always come with theirs.
#include "platform/ListingStatusPolicy.h"

#include <QtTest>

using namespace halvorn::daemon;

namespace {
constexpr std::size_t noFile = FIND_STATUSES::noFile;

// A listing of folder as the frame runs it: started, naming a file without its status, and closed.
std::uint64_t listWithBareFile(ListingStatusPolicy &policy, const std::string &folder)
{
    const std::uint64_t number = policy.startListing(folder).second;
    policy.namedWithoutStatus(number);
    return number;
}

// A caller that lists a folder and asks for a file's status after it.
void listAndAsk(ListingStatusPolicy &policy, const std::string &folder)
{
    policy.closed(listWithBareFile(policy, folder));
    policy.fileStatusAsked(folder + "/a.txt");
}

std::size_t nextFilesFrom(ListingStatusPolicy &policy)
{
    const auto [statuses, number] = policy.startListing("/next");
    policy.closed(number); // named no file: changes nothing
    return statuses.filesFrom;
}
} // namespace

class TestListingStatusPolicy : public QObject
{
    Q_OBJECT

private slots:
    void aNewMountListsFilesByNameAndFoldersWithStatus()
    {
        ListingStatusPolicy policy;
        QVERIFY(!policy.readsFileStatuses());
        const FIND_STATUSES statuses = policy.startListing("/").first;
        QVERIFY(statuses.folders);
        QCOMPARE(statuses.filesFrom, noFile);
    }

    void aFileAskedForAfterItsListingTurnsStatusesOn()
    {
        ListingStatusPolicy policy;
        const std::uint64_t listing = listWithBareFile(policy, "/folder");
        policy.fileStatusAsked("/folder/a.txt");
        policy.closed(listing);
        QVERIFY(policy.readsFileStatuses());
        // The first files still go without, to see whether the callers go on asking.
        const FIND_STATUSES statuses = policy.startListing("/folder/sub").first;
        QVERIFY(statuses.folders);
        QCOMPARE(statuses.filesFrom, ListingStatusPolicy::probeFiles);
    }

    void aListingClosedWithNoFileAskedForTurnsStatusesOff()
    {
        ListingStatusPolicy policy;
        policy.fileStatusAsked("/a.txt"); // no listing named it: nothing learnt
        QVERIFY(!policy.readsFileStatuses());
        listAndAsk(policy, "/tree");
        QVERIFY(policy.readsFileStatuses());

        const std::uint64_t unasked = listWithBareFile(policy, "/tree/folder-1");
        policy.closed(unasked);
        QVERIFY(!policy.readsFileStatuses());
        QCOMPARE(nextFilesFrom(policy), noFile);
    }

    // ls -l and find read a folder whole and close it before they ask for the statuses.
    void filesAskedForAfterTheirFolderClosedStillCount()
    {
        ListingStatusPolicy policy;
        const std::uint64_t listing = listWithBareFile(policy, "/photos");
        policy.closed(listing);
        QVERIFY(!policy.readsFileStatuses());
        policy.fileStatusAsked("/photos/1.jpg");
        QVERIFY(policy.readsFileStatuses());
        QCOMPARE(nextFilesFrom(policy), ListingStatusPolicy::probeFiles);
    }

    void onlyFilesOfTheListedFolderCount_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::newRow("a file of its parent") << "/a.txt";
        QTest::newRow("a file of a subfolder") << "/docs/inner/a.txt";
        QTest::newRow("a file of a folder whose name starts alike") << "/docs2/a.txt";
        QTest::newRow("the folder itself") << "/docs";
    }

    void onlyFilesOfTheListedFolderCount()
    {
        QFETCH(QString, asked);
        ListingStatusPolicy policy;
        const std::uint64_t listing = listWithBareFile(policy, "/docs");
        policy.fileStatusAsked(asked.toStdString());
        QVERIFY(!policy.readsFileStatuses());
        policy.fileStatusAsked("/docs/a.txt");
        QVERIFY(policy.readsFileStatuses());
        policy.closed(listing);
        QVERIFY(policy.readsFileStatuses());
    }

    // A listing that named every file with its status (or none at all) shows nothing of the caller.
    void aListingWithNoFileNamedBareChangesNothing()
    {
        ListingStatusPolicy policy;
        listAndAsk(policy, "/a");
        QVERIFY(policy.readsFileStatuses());
        const std::uint64_t foldersOnly = policy.startListing("/tree").second;
        policy.fileStatusAsked("/tree/x");
        policy.closed(foldersOnly);
        QVERIFY(policy.readsFileStatuses());

        const std::uint64_t unasked = listWithBareFile(policy, "/b");
        policy.closed(unasked);
        QVERIFY(!policy.readsFileStatuses());
        const std::uint64_t again = policy.startListing("/tree").second;
        policy.closed(again);
        QVERIFY(!policy.readsFileStatuses());
    }

    // Callers listing side by side: one that asks keeps the statuses on while its listings stay open.
    void listingsSideBySide()
    {
        ListingStatusPolicy policy;
        const std::uint64_t first = listWithBareFile(policy, "/one");
        const std::uint64_t second = listWithBareFile(policy, "/two");
        policy.fileStatusAsked("/two/b");
        QVERIFY(policy.readsFileStatuses());
        policy.closed(second);
        QVERIFY(policy.readsFileStatuses());
        policy.closed(first); // its files were not asked for
        QVERIFY(!policy.readsFileStatuses());
        policy.closed(first); // closed once only
        policy.fileStatusAsked("/one/a");
        QVERIFY(policy.readsFileStatuses());
    }

    void onlyTheLatestListingsAreWatched()
    {
        ListingStatusPolicy policy;
        const std::uint64_t oldest = listWithBareFile(policy, "/old");
        policy.closed(oldest);
        for (std::size_t i = 0; i < ListingStatusPolicy::watchedListings; ++i)
            policy.closed(policy.startListing("/folder-" + std::to_string(i)).second);
        policy.fileStatusAsked("/old/a");
        QVERIFY(!policy.readsFileStatuses());
        const std::uint64_t recent = listWithBareFile(policy, "/recent");
        policy.fileStatusAsked("/recent/a");
        QVERIFY(policy.readsFileStatuses());
        policy.closed(recent);
    }
};

QTEST_GUILESS_MAIN(TestListingStatusPolicy)
#include "tst_listingstatuspolicy.moc"
