/*
 * Compares AesCryptDevice, which encrypts a source device while it is being read, with
 * AESCBCCalculator encrypting the same bytes in one call. Inputs range from an empty buffer to 100
 * MiB computed on the fly, read in sizes that do not line up with the cipher's blocks. Further
 * tests fix the rules for opening, for closing the source and for reporting errors through read.
 */
#include <QtTest>

#include "AESCBCCalculator.h"
#include "AesCryptDevice.h"
#include "DigestCalculator.h"
#include "GeneratedSource.h"

#include <QBuffer>
#include <QTemporaryDir>

namespace {
const QByteArray Key = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray Iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

// On failure this returns a readable text, which then shows up in the failed comparison of the
// caller.
QByteArray oneShot(const QByteArray &plain)
{
    AESCBCCalculator calculator(Key);
    QByteArray cipherText;
    if (!calculator.encrypt(plain, cipherText, Iv))
        return "encryption failed";
    return cipherText;
}

QByteArray readAllInChunks(QIODevice &device, int chunk)
{
    QByteArray result;
    QByteArray buffer(chunk, '\0');
    while (!device.atEnd()) {
        const qint64 got = device.read(buffer.data(), chunk);
        // Ends the loop on an error or an empty read, even if the device never reports its end.
        // The caller notices the missing bytes by checking the size.
        if (got <= 0)
            break;
        result.append(buffer.constData(), got);
    }
    return result;
}

// A source that claims more bytes than it ever delivers.
class StuckSource : public QIODevice
{
public:
    bool isSequential() const override { return false; }
    qint64 size() const override { return 1000; }
    // Never reporting the end forces a reader to notice the failed read itself.
    bool atEnd() const override { return false; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64) override { return -1; }
};
} // namespace

class TestAesCryptDevice : public QObject
{
    Q_OBJECT
private slots:
    // The lengths sit on either side of the 16-byte block size, where the padding changes. The
    // chunk sizes make reads stop in the middle of a block, so leftover ciphertext must be kept
    // for the next read.
    void matchesOneShotCbc_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("chunk");
        QTest::newRow("0") << 0 << 5;
        QTest::newRow("15") << 15 << 5;
        QTest::newRow("16") << 16 << 5;
        QTest::newRow("17") << 17 << 5;
        QTest::newRow("17 in 1-byte reads") << 17 << 1;
        QTest::newRow("100000 in 4099-byte reads") << 100000 << 4099;
    }
    void matchesOneShotCbc()
    {
        QFETCH(int, length);
        QFETCH(int, chunk);
        const QByteArray plain = GeneratedSource::bytes(0, length);
        QBuffer source;
        source.setData(plain);
        AesCryptDevice device(Key, Iv, &source);
        // Padding adds 1 to 16 bytes, so the size is always the next multiple of 16 above the
        // length: 15 gives 16, while 16 gives 32 and 0 gives 16.
        QCOMPARE(device.size(), qint64(16 * (length / 16 + 1)));
        QVERIFY(device.open(QIODevice::ReadOnly));
        const QByteArray cipherText = readAllInChunks(device, chunk);
        QCOMPARE(cipherText.size(), device.size());
        QVERIFY(device.atEnd());
        QCOMPARE(cipherText, oneShot(plain));
        AESCBCCalculator calculator(Key);
        QByteArray back;
        QVERIFY(calculator.decrypt(cipherText, back, Iv));
        QCOMPARE(back, plain);
    }

    // 100 MiB generated on the fly, read in odd-sized pieces, against one-shot CBC of the same bytes.
    void matchesOneShotCbcFor100MiB()
    {
        const qint64 length = 100 * 1024 * 1024;
        QByteArray expectedDigest;
        {
            // The inner scope releases the plain text and ciphertext before streaming starts; only
            // the digest is kept for comparison.
            const QByteArray plain = GeneratedSource::bytes(0, length);
            expectedDigest = DigestCalculator(EVP_sha256()).addBytes(oneShot(plain)).result();
        }
        GeneratedSource source(length);
        AesCryptDevice device(Key, Iv, &source);
        QVERIFY(device.open(QIODevice::ReadOnly));
        DigestCalculator digest(EVP_sha256());
        // One more than a multiple of 16, so the read position shifts against the block boundaries
        // with each full read.
        QByteArray buffer(65537, '\0');
        qint64 total = 0;
        while (!device.atEnd()) {
            const qint64 got = device.read(buffer.data(), buffer.size());
            QVERIFY(got > 0);
            // fromRawData does not copy, so the bytes must be digested before the next read
            // overwrites the buffer.
            digest.addBytes(QByteArray::fromRawData(buffer.constData(), got));
            total += got;
        }
        // The length is a multiple of 16, so a whole block of padding follows.
        QCOMPARE(total, length + 16);
        QCOMPARE(digest.result().toHex(), expectedDigest.toHex());
    }

    // Only reading is allowed. A closed source is opened along with the device and closed with it,
    // a refused open leaves it closed, and a second open fails. A source that is already open is
    // accepted only if it can be read.
    void openRules()
    {
        QBuffer source;
        source.setData("abc");
        AesCryptDevice device(Key, Iv, &source);
        QVERIFY(!device.open(QIODevice::ReadWrite));
        QVERIFY(!source.isOpen());
        QVERIFY(device.open(QIODevice::ReadOnly));
        QVERIFY(source.isOpen());
        QVERIFY(!device.open(QIODevice::ReadOnly));
        device.close();
        QVERIFY(!source.isOpen());

        // A file, whose open mode is exactly the one asked for (a QBuffer adds Unbuffered).
        QTemporaryDir dir;
        QFile openForReading(dir.filePath("plain"));
        // Opening for writing creates the file, which must exist before it can be opened for
        // reading.
        QVERIFY(openForReading.open(QIODevice::WriteOnly));
        openForReading.close();
        QVERIFY(openForReading.open(QIODevice::ReadOnly));
        AesCryptDevice overOpen(Key, Iv, &openForReading);
        QVERIFY(overOpen.open(QIODevice::ReadOnly));

        QBuffer openForWriting;
        QVERIFY(openForWriting.open(QIODevice::WriteOnly));
        AesCryptDevice overWriting(Key, Iv, &openForWriting);
        QVERIFY(!overWriting.open(QIODevice::ReadOnly));
    }

    void writesFail()
    {
        QBuffer source;
        AesCryptDevice device(Key, Iv, &source);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QCOMPARE(device.write("x"), qint64(-1));
    }

    // A failing source must surface as -1 and not as a normal end, which would pass off truncated
    // ciphertext as complete.
    void sourceReadErrorEndsWithError()
    {
        StuckSource source;
        QVERIFY(source.open(QIODevice::ReadOnly));
        AesCryptDevice device(Key, Iv, &source);
        QVERIFY(device.open(QIODevice::ReadOnly));
        char buffer[64];
        QCOMPARE(device.read(buffer, sizeof buffer), qint64(-1));
    }

    // The key length is not reported by open, which succeeds here with 16 bytes; the error appears
    // at the first read.
    void wrongKeyLengthGivesReadError()
    {
        QBuffer source;
        source.setData("abc");
        AesCryptDevice device(QByteArray(16, 'k'), Iv, &source);
        QVERIFY(device.open(QIODevice::ReadOnly));
        char buffer[64];
        QCOMPARE(device.read(buffer, sizeof buffer), qint64(-1));
    }

    // The device does not own its source. Destroying it while open closes the source but leaves
    // the object alive, so the check and the delete below are valid.
    void deletesNothingButClosesSource()
    {
        auto *source = new QBuffer;
        source->setData("abc");
        {
            AesCryptDevice device(Key, Iv, source);
            QVERIFY(device.open(QIODevice::ReadOnly));
        }
        QVERIFY(!source->isOpen());
        delete source;
    }
};

QTEST_GUILESS_MAIN(TestAesCryptDevice)
#include "tst_aescryptdevice.moc"
