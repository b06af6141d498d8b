// The frame around the file-system callbacks, in-process: the status and errno table, the mount
// results, the guard, reported sizes, the volume figures and the path translation.
#include "AesEncryptorFactory.h"
#include "DaemonConfig.h"
#include "DaemonStatus.h"
#include "DokanDriver.h"
#include "PathEncryptor.h"
#include "platform/WindowsSysCall.h"

#include <QtTest>

#include <cerrno>
#include <new>

using namespace halvorn::daemon;

namespace {
// A driver over a temporary storage folder, never mounted. The order of the members matters: they
// are destroyed from the last to the first, so the driver goes before the factory it was given,
// and the folder is removed last.
struct Fixture
{
    QTemporaryDir root;
    DaemonConfig config;
    std::unique_ptr<AesEncryptorFactory> factory;
    std::unique_ptr<DokanDriver> driver;

    // Only the folder "storage" is created. Another name yields a driver whose storage folder does
    // not exist, which volumeInformation() uses to reach the fallback.
    explicit Fixture(const QString &storage = "storage")
    {
        QDir(root.path()).mkpath("storage");
        config.mode = EncryptionMode::AesCtr128;
        config.key = "00112233445566778899aabbccddeeff";
        config.storage = root.filePath(storage).toStdString();
        config.mount = root.filePath("mount").toStdString();
        config.brand = "Kelvara Safe";
        config.quota = 1000;
        // Mode and key must be set before this call. The 32 digits are the 16 bytes that
        // AES_CTR_128 needs.
        factory = config.buildEncryptorFactory();
        driver = std::make_unique<DokanDriver>(config, *factory);
    }
};
} // namespace

// Calls the callbacks through driver->impl() as plain functions and looks at the status they
// return. Unlike the drive tests it needs no /dev/fuse and no running daemon.
class TestDokanFrame : public QObject
{
    Q_OBJECT

private slots:
    void errnoAndStatusMapBothWays_data()
    {
        // Each row is used in both directions, so the pairs must be one to one. Statuses that
        // share an errno with another belong in statusesWithoutAnErrnoOfTheirOwn(). The statuses
        // are written as numbers so that a changed constant shows up.
        QTest::addColumn<int>("error");
        QTest::addColumn<uint>("status");
        QTest::newRow("ENOENT") << ENOENT << uint(0xC0000034);
        QTest::newRow("EACCES") << EACCES << uint(0xC0000022);
        QTest::newRow("EEXIST") << EEXIST << uint(0xC0000035);
        QTest::newRow("ENOTEMPTY") << ENOTEMPTY << uint(0xC0000101);
        QTest::newRow("EISDIR") << EISDIR << uint(0xC00000BA);
        QTest::newRow("ENOTDIR") << ENOTDIR << uint(0xC0000103);
        QTest::newRow("EBADF") << EBADF << uint(0xC0000008);
        QTest::newRow("EINVAL") << EINVAL << uint(0xC000000D);
        QTest::newRow("ENOSPC") << ENOSPC << uint(0xC000007F);
        QTest::newRow("EIO") << EIO << uint(0xC0000185);
        QTest::newRow("EOPNOTSUPP") << EOPNOTSUPP << uint(0xC00000BB);
        QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << uint(0xC0000106);
        QTest::newRow("EXDEV") << EXDEV << uint(0xC00000D4);
        QTest::newRow("none") << 0 << uint(0);
    }

    void errnoAndStatusMapBothWays()
    {
        QFETCH(int, error);
        QFETCH(uint, status);
        QCOMPARE(uint(DokanNtStatusFromWin32(error)), status);
        QCOMPARE(errnoFromNtStatus(status), error);
    }

    void statusesWithoutAnErrnoOfTheirOwn()
    {
        // ENOENT already belongs to 0xC0000034 in the table above, so this status can only be
        // mapped one way.
        QCOMPARE(errnoFromNtStatus(NtStatus::ObjectPathNotFound), ENOENT);
        QCOMPARE(errnoFromNtStatus(NtStatus::GenericCommandFailed), EIO);
        QCOMPARE(errnoFromNtStatus(NtStatus::MemoryNotAllocated), ENOMEM);
        // An unknown status becomes EIO, and an errno without an entry becomes Unsuccessful.
        // Neither direction passes an unknown value on or reports success for it.
        QCOMPARE(errnoFromNtStatus(0xC0DEC0DE), EIO);
        QCOMPARE(uint(DokanNtStatusFromWin32(EHWPOISON)), uint(NtStatus::Unsuccessful));
    }

    void dokanResultsBecomeExitStatuses()
    {
        // 216 stands for the results -1, -2 and -6 and is also what an unknown result such as -99
        // gives. A result of 0 means the drive ran and was unmounted, hence 4.
        const QList<QPair<int, int>> table = {{0, 4}, {-1, 216}, {-2, 216}, {-3, 211}, {-4, 213},
                                              {-5, 215}, {-6, 216}, {-7, 212}, {-99, 216}};
        for (const auto &[result, status] : table)
            QCOMPARE(DokanDriver::statusForDokanResult(result), status);
    }

    void kernelDispositionsBecomeUserOnes()
    {
        // Six kernel dispositions meet five user ones: FILE_OVERWRITE_IF and FILE_SUPERSEDE both
        // become CREATE_ALWAYS.
        const QList<QPair<uint, uint>> table = {{FILE_CREATE, CREATE_NEW}, {FILE_OPEN, OPEN_EXISTING},
                                                {FILE_OPEN_IF, OPEN_ALWAYS}, {FILE_OVERWRITE, TRUNCATE_EXISTING},
                                                {FILE_OVERWRITE_IF, CREATE_ALWAYS}, {FILE_SUPERSEDE, CREATE_ALWAYS}};
        for (const auto &[kernel, user] : table)
            QCOMPARE(uint(DokanMapKernelToUserCreateFileFlags(GENERIC_READ, 0, 0, kernel).creationDisposition), user);
    }

    void guardTurnsExceptionsIntoStatuses()
    {
        Fixture fixture;
        DokanDriverImpl &impl = fixture.driver->impl();
        // The errno carried by the exception goes through the same table as above, so EACCES
        // arrives as 0xC0000022. The lambdas name their return type because a body that only
        // throws would otherwise be deduced as void.
        QCOMPARE(uint(impl.call([]() -> NTSTATUS { throw WindowsSysCall("denied", EACCES); })), 0xC0000022u);
        QCOMPARE(uint(impl.call([]() -> NTSTATUS { throw std::bad_alloc(); })), 0xC00000A0u);
        QCOMPARE(uint(impl.call([]() -> NTSTATUS { throw std::invalid_argument("bad"); })), 0xC000000Du);
        QCOMPARE(uint(impl.call([]() -> NTSTATUS { throw std::runtime_error("plain"); })), 0xC0150026u);
        // out_of_range is a logic_error like invalid_argument but has no status of its own. It
        // ends in the same general status as the plain runtime_error.
        QCOMPARE(uint(impl.call([]() -> NTSTATUS { throw std::out_of_range("range"); })), 0xC0150026u);
        // The guard goes on serving after an exception.
        QCOMPARE(uint(impl.call([] { return NtStatus::Success; })), 0u);
    }

    void reportedSizesLeaveTheIvOut()
    {
        Fixture fixture;
        // The 8 bytes of the IV come off a 64-bit size split into two halves. For {1, 3} that is
        // 4294967299 - 8 = 4294967291, so the low half borrows and the high half drops to 0. Sizes
        // below 8 stay at 0 and do not wrap around.
        const QList<QList<quint32>> table = {
            // high, low in; high, low out
            {0, 5, 0, 0}, {0, 8, 0, 0}, {0, 108, 0, 100}, {1, 3, 0, 4294967291u}, {2, 3, 1, 4294967291u}};
        for (const QList<quint32> &row : table) {
            // Copies are needed because subtractIvLength() changes its arguments in place.
            std::uint32_t high = row[0];
            std::uint32_t low = row[1];
            fixture.driver->impl().subtractIvLength(high, low);
            QCOMPARE(high, row[2]);
            QCOMPARE(low, row[3]);
        }
    }

    void usageCombinesQuotaUsedSizeAndVolume_data()
    {
        QTest::addColumn<qint64>("quota");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<quint64>("volumeTotal");
        QTest::addColumn<quint64>("volumeFree");
        QTest::addColumn<quint64>("size");
        QTest::addColumn<quint64>("free");
        // The size is the smaller of quota and volume. The free space is what the quota leaves,
        // here 10000 - 4000 = 6000, as long as the volume has that much.
        QTest::newRow("within quota") << qint64(10000) << qint64(4000) << quint64(1000000) << quint64(500000)
                                      << quint64(10000) << quint64(6000);
        // More used than allowed gives 0 free. The difference of -2000 must not reach the unsigned
        // result, where it would look like a huge free space.
        QTest::newRow("over quota") << qint64(10000) << qint64(12000) << quint64(1000000) << quint64(500000)
                                    << quint64(10000) << quint64(0);
        // The quota would leave 1996000, but the volume holds only 1000000 and has 500000 free, so
        // the volume's figures win in both columns.
        QTest::newRow("quota beyond volume") << qint64(2000000) << qint64(4000) << quint64(1000000)
                                             << quint64(500000) << quint64(1000000) << quint64(500000);
        // A quota of 0 is taken literally, as a drive of size 0, and does not mean unlimited.
        QTest::newRow("no quota") << qint64(0) << qint64(0) << quint64(1000000) << quint64(500000) << quint64(0)
                                  << quint64(0);
    }

    void usageCombinesQuotaUsedSizeAndVolume()
    {
        QFETCH(qint64, quota);
        QFETCH(qint64, used);
        QFETCH(quint64, volumeTotal);
        QFETCH(quint64, volumeFree);
        QFETCH(quint64, size);
        QFETCH(quint64, free);
        const Usage usage = computeUsage(quota, used, volumeTotal, volumeFree);
        QCOMPARE(quint64(usage.totalBytes), size);
        QCOMPARE(quint64(usage.freeBytes), free);
    }

    void serialNumberDependsOnTheMountFolderAlone()
    {
        QCOMPARE(volumeSerialNumber(""), 0x84222325u);
        QCOMPARE(volumeSerialNumber("/home/a/Safe"), volumeSerialNumber("/home/a/Safe"));
        QVERIFY(volumeSerialNumber("/home/a/Safe") != volumeSerialNumber("/home/a/Safe2"));
        // "A" in UTF-16LE is 41 00.
        std::uint64_t hash = 0xcbf29ce484222325ull;
        // The expected serial is worked out here independently, as a 64-bit FNV-1a hash. The order
        // matters: each byte is mixed in first and the multiplication follows.
        for (const unsigned char byte : {0x41, 0x00}) {
            hash ^= byte;
            hash *= 0x100000001b3ull;
        }
        // Only the low 32 bits of the hash make up the serial number.
        QCOMPARE(volumeSerialNumber("A"), std::uint32_t(hash));
    }

    void volumeInformation()
    {
        Fixture fixture;
        std::string volume;
        std::string system;
        std::uint32_t serial = 0;
        std::uint32_t length = 0;
        std::uint32_t flags = 0;
        QCOMPARE(uint(fixture.driver->impl().getVolumeInformation(volume, system, serial, length, flags)), 0u);
        QCOMPARE(volume, std::string("Kelvara Safe"));
        // The serial comes from the mount folder, so it stays the same from one start to the next
        // and does not depend on brand or storage.
        QCOMPARE(serial, volumeSerialNumber(fixture.config.mount));
        QCOMPARE(length, 255u);
        QCOMPARE(flags, 0xFu);
        // The name depends on the file system that holds the temporary folder, so the test can
        // only ask that there is one.
        QVERIFY(!system.empty());

        // Without host figures: the fallback.
        Fixture missing("no such storage");
        // The call succeeds even though the storage folder is missing. The variables still hold
        // the first driver's values, so the different system name and flags show that they were
        // written anew.
        QCOMPARE(uint(missing.driver->impl().getVolumeInformation(volume, system, serial, length, flags)), 0u);
        QCOMPARE(system, std::string("NTFS"));
        QCOMPARE(length, 255u);
        QCOMPARE(flags, 0x4010Fu);
    }

    void pathsAreCachedCaseSensitively()
    {
        Fixture fixture;
        const std::string storage = fixture.config.storage;
        QCOMPARE(fixture.driver->getRealPath("/"), storage + "/");
        // Each new name gets the next number, counted over the whole drive and not per folder: a
        // is 1 and b is 2. "A" is a different name from "a" and takes 3, and asking for /a/b again
        // must not use up new numbers.
        QCOMPARE(fixture.driver->getRealPath("/a/b"), storage + "/1/2");
        QCOMPARE(fixture.driver->getRealPath("/A"), storage + "/3");
        QCOMPARE(fixture.driver->getRealPath("/a/b"), storage + "/1/2");
        QCOMPARE(fixture.driver->getClearPath("3"), storage + "/A");
    }

    void replacedNameIndexIsReadAgain()
    {
        Fixture fixture;
        const std::string storage = fixture.config.storage;
        // Takes number 1, so that "kept" gets 2 here and 1 in the rewritten index. With equal
        // numbers the test could not tell a stale cache from a fresh one.
        fixture.driver->getRealPath("/old");
        QCOMPARE(fixture.driver->getRealPath("/kept"), storage + "/2");
        // The client cleans the index up: "kept" becomes number 1 in a new file put in place.
        QTemporaryDir other;
        // A second encryptor with the same key but its own storage folder writes an index the
        // driver can read. "kept" is the first name in it.
        DaemonConfig otherConfig = fixture.config;
        otherConfig.storage = other.path().toStdString();
        PathEncryptor rewritten(otherConfig);
        QCOMPARE(rewritten.encodePath(otherConfig.storage + "/kept"), otherConfig.storage + "/1");
        // rename() swaps the whole index in one step under the name the driver already knows. The
        // driver has to notice by itself, since nothing tells it.
        QVERIFY(::rename(QFile::encodeName(other.filePath(".iv_list")),
                         (storage + "/.iv_list").c_str()) == 0);
        // The driver answered /2 for this path before, so a cached translation must have been
        // dropped along with the old index.
        QCOMPARE(fixture.driver->getRealPath("/kept"), storage + "/1");
        QCOMPARE(fixture.driver->getClearPath("1"), storage + "/kept");
    }

    void rootIsNeverEmptyAndFoldersAreChecked()
    {
        Fixture fixture;
        fixture.driver->mounted();
        DokanDriverImpl &impl = fixture.driver->impl();
        // The root is refused although nothing has been put into the storage yet: it may never be
        // deleted.
        QCOMPARE(uint(impl.canDeleteFolder("/")), uint(NtStatus::DirectoryNotEmpty));
        QCOMPARE(uint(impl.canDeleteFolder("/missing")), uint(NtStatus::ObjectPathNotFound));
        // getRealPath() supplies the numbered name, and the folder is then made directly in the
        // storage, past the driver. The check must therefore look at the disk.
        const std::string folder = fixture.driver->getRealPath("/empty");
        QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
        QCOMPARE(uint(impl.canDeleteFolder("/empty")), 0u);
        QFile file(QString::fromStdString(fixture.driver->getRealPath("/empty/file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(uint(impl.canDeleteFolder("/empty")), uint(NtStatus::DirectoryNotEmpty));
        // A file is refused with a status of its own, so a caller can tell "not a folder" from
        // "not empty".
        QCOMPARE(uint(impl.canDeleteFolder("/empty/file")), uint(NtStatus::AccessDenied));
    }
};

QTEST_GUILESS_MAIN(TestDokanFrame)
#include "tst_dokanframe.moc"
