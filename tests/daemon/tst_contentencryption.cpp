// File contents in the storage folder: an 8-byte IV, then AES-CTR ciphertext, checked against the
// openssl command line.
#include "AesEncryptorFactory.h"
#include "BackingFile.h"
#include "DaemonConfig.h"
#include "EncryptedFile.h"
#include "platform/WindowsHandleFile.h"
#include "platform/WindowsSysCall.h"

#include <QtTest>

#include <fcntl.h>
#include <random>

using namespace halvorn::daemon;

namespace {
// A backing file in memory that records each write and can fail its n-th one.
class MemoryFile : public BackingFile
{
public:
    QByteArray bytes;
    // Lengths of the writes that succeeded, in order; its size is therefore the index of the next
    // write.
    QList<std::size_t> writes;
    int failingWrite = -1; // index into writes, -1 for none
    bool failSize = false;

    std::uint64_t size() override
    {
        if (failSize)
            throw WindowsSysCall("Size of file", EACCES);
        return std::uint64_t(bytes.size());
    }
    std::size_t read(void *destination, std::size_t length, std::uint64_t offset) override
    {
        // Behaves like a file on disk: nothing at or past the end, and a short count across it.
        // With 100 bytes stored, 50 asked for at offset 88 give 12.
        if (offset >= std::uint64_t(bytes.size()))
            return 0;
        const std::size_t count = std::min<std::size_t>(length, std::size_t(bytes.size()) - offset);
        std::memcpy(destination, bytes.constData() + offset, count);
        return count;
    }
    std::size_t write(const void *source, std::size_t length, std::uint64_t offset) override
    {
        // The failed write is not recorded, so the index stays the same and later writes fail too
        // until failingWrite changes.
        if (writes.size() == failingWrite)
            throw WindowsSysCall("Write to file", ENOSPC);
        writes.append(length);
        // Grows before the copy so that memcpy stays in range. QByteArray::resize leaves added
        // bytes uninitialised, so a skipped gap holds no dependable zeros here.
        if (offset + length > std::uint64_t(bytes.size()))
            bytes.resize(int(offset + length));
        std::memcpy(bytes.data() + offset, source, length);
        return length;
    }
    bool flush() override { return true; }
    void truncate(std::uint64_t size) override { bytes.resize(int(size)); }
};

// Keeps the memory file for inspection while the encrypted file owns a forwarding copy.
class ForwardingFile : public BackingFile
{
public:
    explicit ForwardingFile(MemoryFile &target) : m_target(target) {}
    std::uint64_t size() override { return m_target.size(); }
    std::size_t read(void *d, std::size_t l, std::uint64_t o) override { return m_target.read(d, l, o); }
    std::size_t write(const void *s, std::size_t l, std::uint64_t o) override { return m_target.write(s, l, o); }
    bool flush() override { return true; }
    void truncate(std::uint64_t size) override { m_target.truncate(size); }

private:
    // Only a reference: the memory file must be declared before the encrypted file that owns this
    // object, so that it is destroyed after it.
    MemoryFile &m_target;
};

// 32 hex digits make the 16 bytes of an AES-128 key; the 64 digits below make the 32 bytes for
// AES-256.
const std::string key128Text = "00112233445566778899aabbccddeeff";
const std::string key256Text = "0f1e2d3c4b5a69788796a5b4c3d2e1f000112233445566778899aabbccddeeff";

QByteArray toBytes(const std::vector<unsigned char> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

// What openssl makes of the plain content with the key and the IV followed by block number 0.
QByteArray opensslCtr(const QByteArray &plain, const QByteArray &key, const QByteArray &iv)
{
    QProcess openssl;
    const QString cipher = key.size() == 16 ? "-aes-128-ctr" : "-aes-256-ctr";
    // The 8-byte IV makes 16 hex digits and the zeros add 16 more, which fills the 16-byte counter
    // block that -iv takes.
    openssl.start("openssl", {"enc", cipher, "-nosalt", "-K", QString::fromLatin1(key.toHex()), "-iv",
                              QString::fromLatin1(iv.toHex() + "0000000000000000")});
    openssl.write(plain);
    // openssl reads until its input ends; with the channel left open it would keep waiting until
    // the timeout.
    openssl.closeWriteChannel();
    // The error text is returned in place of ciphertext, so the caller's comparison fails and
    // shows the reason.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return "openssl failed: " + openssl.readAllStandardError();
    return openssl.readAllStandardOutput();
}

// A file on disk in a temporary folder that is removed along with this object. The member order
// matters, as path is initialised from folder.
struct StorageFile
{
    QTemporaryDir folder;
    QString path = folder.filePath("1");

    std::unique_ptr<BackingFile> open() const
    {
        // O_CREAT makes an empty file at the first call, so an encrypted file opened on it finds
        // no IV yet.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            throw std::runtime_error("open failed");
        return std::make_unique<WindowsHandleFile>(fd);
    }
    // The raw stored bytes, IV included, read through a handle of their own.
    QByteArray bytes() const
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
};
} // namespace

// Qt Test runs the private slots as separate tests. Those on a MemoryFile can look at the stored
// bytes and make the backing file fail; those on a StorageFile go through a real descriptor.
class TestContentEncryption : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this for the test of the same name without _data, then runs that test once for
    // each row.
    void randomWritesMatchOpenssl_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("keyText");
        QTest::newRow("AES-128-CTR") << int(EncryptionMode::AesCtr128) << QString::fromStdString(key128Text);
        QTest::newRow("AES-256-CTR") << int(EncryptionMode::AesCtr256) << QString::fromStdString(key256Text);
    }

    // Applies the same random writes to the encrypted file and to a plain copy in memory. Reads
    // are checked against the copy along the way, and at the end the stored bytes after the IV
    // must equal what openssl makes of it.
    void randomWritesMatchOpenssl()
    {
        QFETCH(int, mode);
        QFETCH(QString, keyText);
        const std::vector<unsigned char> key = decodeContentKey(keyText.toStdString());
        AesEncryptorFactory factory(key, EncryptionMode(mode));
        StorageFile storage;
        QByteArray plain;
        // A fixed seed for each mode repeats the same offsets, lengths and bytes, so a failure can
        // be reproduced.
        std::mt19937 random(20261217u + unsigned(mode));
        {
            // The inner block destroys the encrypted file before the stored bytes are read from
            // disk.
            EncryptedFile file(factory, storage.open());
            for (int round = 0; round < 60; ++round) {
                const std::uint64_t offset = random() % 300000;
                // Lengths reach 140000, so that many writes span several of the 65536-byte chunks
                // that largeWriteGoesInChunks expects.
                const std::size_t length = random() % 140000 + (round % 7 == 0 ? 0 : 1);
                QByteArray piece(int(length), Qt::Uninitialized);
                for (char &byte : piece)
                    byte = char(random());
                QCOMPARE(file.write(piece.constData(), length, offset), std::uint64_t(length));
                // Space the write skipped over reads back as zeros.
                if (length > 0 && offset > std::uint64_t(plain.size()))
                    plain.append(QByteArray(int(offset) - plain.size(), '\0'));
                // Only ever grows: a write inside the content must keep what follows it.
                if (offset + length > std::uint64_t(plain.size()))
                    plain.resize(int(offset + length));
                std::memcpy(plain.data() + offset, piece.constData(), length);
                if (round % 10 == 9) {
                    // Reads at odd offsets come back as written.
                    const std::uint64_t at = random() % (plain.size() + 10);
                    // The filler makes a byte that is counted but never filled in show up as 0xee
                    // rather than as a plausible zero.
                    QByteArray back(70000, '\xee');
                    const std::uint64_t count = file.read(back.data(), 70000, at);
                    // What is left after the offset, limited to the buffer: 100000 bytes read at
                    // 60000 give 40000. The offset can lie up to 9 bytes past the end, where the
                    // count is 0.
                    QCOMPARE(count, std::uint64_t(std::clamp<qint64>(plain.size() - qint64(at), 0, 70000)));
                    QCOMPARE(back.left(int(count)), plain.mid(int(at), int(count)));
                }
            }
            QCOMPARE(file.size(), std::uint64_t(plain.size()));
        }
        const QByteArray stored = storage.bytes();
        QCOMPARE(stored.size(), plain.size() + 8);
        QCOMPARE(stored.mid(8), opensslCtr(plain, toBytes(key), stored.left(8)));
    }

    void readsAtAnyOffsetAgree()
    {
        AesEncryptorFactory factory(decodeContentKey(key128Text), EncryptionMode::AesCtr128);
        MemoryFile memory;
        EncryptedFile file(factory, std::make_unique<ForwardingFile>(memory));
        QByteArray plain(100, '\0');
        // As 7 is odd, these 100 values all differ, so bytes read from a wrong position cannot
        // match by chance.
        for (int i = 0; i < plain.size(); ++i)
            plain[i] = char(i * 7 + 3);
        file.write(plain.constData(), 100, 0);
        // AES works in 16-byte blocks, so these offsets fall just before, on and just after block
        // borders, where decryption has to begin partway into a block.
        for (const int offset : {0, 5, 15, 16, 17, 31, 32, 33, 99}) {
            for (const int length : {1, 10, 16, 40}) {
                QByteArray back(length, '\0');
                const std::uint64_t count = file.read(back.data(), std::uint64_t(length), std::uint64_t(offset));
                // Near the end both sides are cut alike: 40 bytes at offset 99 give 1.
                QCOMPARE(back.left(int(count)), plain.mid(offset, length));
                // The same read again re-initialises and gives the same bytes.
                QByteArray again(length, '\0');
                file.read(again.data(), std::uint64_t(length), std::uint64_t(offset));
                QCOMPARE(again.left(int(count)), back.left(int(count)));
            }
        }
        // A read up to 100 then a write at 100 changes direction and must still encrypt right.
        QByteArray scratch(100, '\0');
        file.read(scratch.data(), 100, 0);
        file.write("tail", 4, 100);
        QByteArray tail(4, '\0');
        file.read(tail.data(), 4, 100);
        QCOMPARE(tail, QByteArray("tail"));
    }

    void sizesHideTheIv()
    {
        AesEncryptorFactory factory(decodeContentKey(key128Text), EncryptionMode::AesCtr128);
        MemoryFile eight;
        // Exactly an IV and no content. Opening and reading must leave it as it is, since a new IV
        // is only for files too short to hold one.
        eight.bytes = QByteArray("12345678");
        {
            EncryptedFile file(factory, std::make_unique<ForwardingFile>(eight));
            QCOMPARE(file.size(), std::uint64_t(0));
            char buffer[10];
            QCOMPARE(file.read(buffer, 10, 0), std::uint64_t(0));
        }
        QCOMPARE(eight.bytes, QByteArray("12345678"));

        MemoryFile hundred;
        hundred.bytes = QByteArray(100, 'x');
        EncryptedFile file(factory, std::make_unique<ForwardingFile>(hundred));
        // 100 stored bytes less the 8 of the IV. A read at 80 therefore has 12 bytes left, and one
        // at 92 has none.
        QCOMPARE(file.size(), std::uint64_t(92));
        char buffer[50];
        QCOMPARE(file.read(buffer, 50, 80), std::uint64_t(12));
        QCOMPARE(file.read(buffer, 50, 92), std::uint64_t(0));
    }

    void shortFileGetsFreshIv()
    {
        AesEncryptorFactory factory(decodeContentKey(key128Text), EncryptionMode::AesCtr128);
        MemoryFile five;
        five.bytes = QByteArray("abcde");
        EncryptedFile file(factory, std::make_unique<ForwardingFile>(five));
        QCOMPARE(five.bytes.size(), 8);
        // The leftover bytes must be replaced, not merely filled up to 8.
        QVERIFY(!five.bytes.startsWith("abcde"));
        QCOMPARE(file.size(), std::uint64_t(0));
    }

    // In CTR mode stored zeros decrypt to the bare key stream, so a gap reads as zeros only when
    // zeros were encrypted into it.
    void growingReadsZeros()
    {
        AesEncryptorFactory factory(decodeContentKey(key128Text), EncryptionMode::AesCtr128);
        MemoryFile memory;
        EncryptedFile file(factory, std::make_unique<ForwardingFile>(memory));
        QCOMPARE(file.write("0123456789", 10, 1000), std::uint64_t(10));
        // 8 bytes of IV, 1000 of gap and 10 of text.
        QCOMPARE(memory.bytes.size(), 1018);
        QCOMPARE(file.size(), std::uint64_t(1010));
        QByteArray back(1010, '\xff');
        QCOMPARE(file.read(back.data(), 1010, 0), std::uint64_t(1010));
        QCOMPARE(back, QByteArray(1000, '\0') + "0123456789");

        file.truncate(70000);
        QCOMPARE(file.size(), std::uint64_t(70000));
        // The 68990 added bytes are more than one 65536-byte chunk, so filling the gap is tested
        // across a chunk border as well.
        QByteArray grown(70000 - 1010, '\xff');
        QCOMPARE(file.read(grown.data(), std::uint64_t(grown.size()), 1010), std::uint64_t(grown.size()));
        QCOMPARE(grown, QByteArray(grown.size(), '\0'));

        file.truncate(5);
        // 5 bytes of content after the 8 of the IV; the cut has to count the IV in.
        QCOMPARE(memory.bytes.size(), 13);
        char five[5];
        file.read(five, 5, 0);
        QCOMPARE(QByteArray(five, 5), QByteArray(5, '\0'));
    }

    // The same key and IV give the same key stream, so rewriting the same text under the old IV
    // would repeat the old ciphertext. A file cut to nothing has no content left that needs the
    // old IV, so it can change there.
    void cutToZeroDrawsNewIv()
    {
        AesEncryptorFactory factory(decodeContentKey(key128Text), EncryptionMode::AesCtr128);
        MemoryFile memory;
        EncryptedFile file(factory, std::make_unique<ForwardingFile>(memory));
        file.write("secret content", 14, 0);
        const QByteArray oldIv = memory.bytes.left(8);
        const QByteArray oldCipher = memory.bytes.mid(8);
        file.truncate(0);
        QCOMPARE(memory.bytes.size(), 8);
        // Only the IV is left at this point, so all the stored bytes can be compared with it.
        QVERIFY(memory.bytes != oldIv);
        file.write("secret content", 14, 0);
        QVERIFY(memory.bytes.mid(8) != oldCipher);
        QByteArray back(14, '\0');
        file.read(back.data(), 14, 0);
        QCOMPARE(back, QByteArray("secret content"));
    }

    void largeWriteGoesInChunks()
    {
        AesEncryptorFactory factory(decodeContentKey(key256Text), EncryptionMode::AesCtr256);
        MemoryFile memory;
        EncryptedFile file(factory, std::make_unique<ForwardingFile>(memory));
        memory.writes.clear(); // the IV
        QByteArray plain(200000, '\0');
        // The pattern repeats after 251 bytes, which does not divide 65536: the four chunks start
        // with 0, 25, 50 and 75, so exchanged chunks would not match.
        for (int i = 0; i < plain.size(); ++i)
            plain[i] = char(i % 251);
        QCOMPARE(file.write(plain.constData(), 200000, 0), std::uint64_t(200000));
        // Three full chunks make 196608 bytes, which leaves 3392 for the last.
        QCOMPARE(memory.writes, (QList<std::size_t>{65536, 65536, 65536, 3392}));
        QByteArray back(200000, '\0');
        QCOMPARE(file.read(back.data(), 200000, 0), std::uint64_t(200000));
        QCOMPARE(back, plain);
    }

    void failedBackingWriteKeepsEarlierChunks()
    {
        AesEncryptorFactory factory(decodeContentKey(key128Text), EncryptionMode::AesCtr128);
        MemoryFile memory;
        EncryptedFile file(factory, std::make_unique<ForwardingFile>(memory));
        // The present size is the index of the first chunk's write, so one more makes the second
        // chunk fail.
        memory.failingWrite = memory.writes.size() + 1;
        const QByteArray plain(100000, 'p');
        try {
            file.write(plain.constData(), 100000, 0);
            QFAIL("the write did not fail");
        } catch (const WindowsSysCall &error) {
            QCOMPARE(error.code, ENOSPC);
        }
        // The first chunk stays and counts towards the size; the other 34464 bytes were never
        // stored.
        QCOMPARE(file.size(), std::uint64_t(65536));
    }

    void unreadableIvFailsEveryAccess()
    {
        AesEncryptorFactory factory(decodeContentKey(key128Text), EncryptionMode::AesCtr128);
        MemoryFile memory;
        // The size fails only while the file is opened. The constructor is expected not to throw,
        // but to leave a file without an encryptor.
        memory.failSize = true;
        EncryptedFile file(factory, std::make_unique<ForwardingFile>(memory));
        memory.failSize = false;
        // Long enough for an IV and content, yet the file must not start working later: the failed
        // setup is final for this object.
        memory.bytes = QByteArray(20, 'x');
        char buffer[4];
        try {
            file.read(buffer, 4, 0);
            QFAIL("the read did not fail");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString(error.what()), QString("Unable to encrypt data - encryptor not set up"));
        }
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, file.write("abcd", 4, 0));
        // The refused write must not have touched the stored bytes.
        QCOMPARE(memory.bytes, QByteArray(20, 'x'));
    }

    void keyLengthMustFitMode()
    {
        try {
            AesEncryptorFactory factory(decodeContentKey(key128Text), EncryptionMode::AesCtr256);
            QFAIL("a 16-byte key was taken for AES-256");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString(error.what()), QString("Invalid key size, expected 32 bytes got 16!"));
        }
        // A value outside the known modes has no key length and must throw rather than return some
        // number.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, keyLength(EncryptionMode(7)));
    }

    void systemErrorsCarryErrno()
    {
        StorageFile storage;
        // Opened just to create the file, as the read-only open below passes no O_CREAT.
        storage.open();
        const int fd = ::open(QFile::encodeName(storage.path).constData(), O_RDONLY | O_CLOEXEC);
        WindowsHandleFile readOnly(fd);
        try {
            readOnly.write("x", 1, 0);
            QFAIL("writing a read-only descriptor did not fail");
        } catch (const WindowsSysCall &error) {
            // Writing to a descriptor opened with O_RDONLY gives EBADF. The number travels in
            // code, while what() names only the operation.
            QCOMPARE(error.code, EBADF);
            QCOMPARE(QString(error.what()), QString("Write to file"));
        }
        QVERIFY_THROWS_EXCEPTION(WindowsSysCall, readOnly.truncate(0));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestContentEncryption)
#include "tst_contentencryption.moc"
