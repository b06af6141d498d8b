#include <QtTest>

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "AESCBCCalculator.h"
#include "UploadCipherDevice.h"

#include <cstdio>

namespace {
const QByteArray Key = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray Iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
constexpr int MiB = 1024 * 1024;

QByteArray oneShot(const QByteArray &plain)
{
    AESCBCCalculator calculator(Key);
    QByteArray cipherText;
    if (!calculator.encrypt(plain, cipherText, Iv))
        return "encryption failed";
    return cipherText;
}

QByteArray randomBytes(int length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

QString sha256(const QByteArray &content)
{
    return QStringLiteral("sha256:") +
           QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Reads as the network layer does: pieces of one size until the end, an error ends it with "FAILED".
QByteArray readAllInPieces(QIODevice &device, qint64 piece)
{
    QByteArray result;
    QByteArray buffer(int(piece), '\0');
    while (!device.atEnd()) {
        const qint64 got = device.read(buffer.data(), piece);
        if (got < 0)
            return "FAILED";
        if (got == 0)
            break;
        result.append(buffer.constData(), int(got));
    }
    return result;
}
} // namespace

class TestUploadCipherDevice : public QObject
{
    Q_OBJECT
private slots:
    void deliversTheCipherTextOfTheFile_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("piece");
        QTest::newRow("empty") << 0 << 16384;
        QTest::newRow("one byte") << 1 << 16384;
        QTest::newRow("one block short") << 15 << 7;
        QTest::newRow("one block") << 16 << 16384;
        QTest::newRow("a byte over a block") << 17 << 5;
        QTest::newRow("just under a read block") << MiB - 1 << 16384;
        QTest::newRow("one read block") << MiB << 16384;
        QTest::newRow("a byte over a read block") << MiB + 1 << 4099;
        QTest::newRow("several read blocks, read whole") << 3 * MiB + 5 << 8 * MiB;
    }
    void deliversTheCipherTextOfTheFile()
    {
        QFETCH(int, length);
        QFETCH(int, piece);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("plain.bin"));
        const QByteArray plain = randomBytes(length);
        QVERIFY(writeFile(path, plain));

        UploadCipherDevice device(path, Key, Iv);
        QVERIFY(device.open(QIODevice::ReadOnly));
        const QByteArray expected = oneShot(plain);
        QCOMPARE(device.size(), qint64(expected.size()));
        const QByteArray delivered = readAllInPieces(device, piece);
        QCOMPARE(delivered.size(), expected.size());
        QVERIFY(delivered == expected);
        QVERIFY(device.atEnd());
        QCOMPARE(device.sentChecksum(), sha256(plain));
    }

    // The checksum of what was sent stands for the file only while the file is the one that was read.
    void sentChecksumOnlyOfTheFileAsItWasRead_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("valid");
        QTest::newRow("unchanged") << "none" << true;
        QTest::newRow("rewritten, same size") << "rewrite" << false;
        QTest::newRow("only touched") << "touch" << false;
        QTest::newRow("another file put in its place") << "replace" << false;
        QTest::newRow("removed") << "remove" << false;
    }
    void sentChecksumOnlyOfTheFileAsItWasRead()
    {
        QFETCH(QString, change);
        QFETCH(bool, valid);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("plain.bin"));
        const QByteArray plain = randomBytes(2 * MiB + 3);
        QVERIFY(writeFile(path, plain));
        // Written an hour ago: a change now shows in the times whatever their resolution.
        const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(hourAgo, QFileDevice::FileModificationTime));
        }

        UploadCipherDevice device(path, Key, Iv);
        QVERIFY(device.open(QIODevice::ReadOnly));
        const QByteArray delivered = readAllInPieces(device, 16384);
        QVERIFY(delivered == oneShot(plain));
        if (change == "rewrite") {
            QByteArray other = plain;
            other[0] = char(other.at(0) ^ 1);
            QVERIFY(writeFile(path, other));
        } else if (change == "touch") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime));
        } else if (change == "replace") {
            const QString other = folder.filePath(QStringLiteral("other.bin"));
            QVERIFY(writeFile(other, plain));
            QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
        } else if (change == "remove") {
            QVERIFY(QFile::remove(path));
        }
        QCOMPARE(device.sentChecksum(), valid ? sha256(plain) : QString());
    }

    // Until the whole file went through, no checksum: it would be of a part.
    void noSentChecksumOfAPart()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("plain.bin"));
        QVERIFY(writeFile(path, randomBytes(6 * MiB)));
        UploadCipherDevice device(path, Key, Iv);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QByteArray start(MiB, '\0');
        QVERIFY(device.read(start.data(), start.size()) > 0);
        QCOMPARE(device.sentChecksum(), QString());
        device.close();
        QCOMPARE(device.sentChecksum(), QString());
    }

    void refusesWhatItCannotEncrypt()
    {
        QTemporaryDir folder;
        UploadCipherDevice missing(folder.filePath(QStringLiteral("missing.bin")), Key, Iv);
        QVERIFY(!missing.open(QIODevice::ReadOnly));
        QVERIFY(!missing.isOpen());
        QVERIFY(!missing.sourceOpened());

        const QString path = folder.filePath(QStringLiteral("plain.bin"));
        QVERIFY(writeFile(path, "content"));
        UploadCipherDevice shortKey(path, Key.left(16), Iv);
        QVERIFY(!shortKey.open(QIODevice::ReadOnly));
        // The file opened; the cipher refused: the upload names the two failures apart.
        QVERIFY(shortKey.sourceOpened());
        UploadCipherDevice shortIv(path, Key, Iv.left(8));
        QVERIFY(!shortIv.open(QIODevice::ReadOnly));
        UploadCipherDevice forWriting(path, Key, Iv);
        QVERIFY(!forWriting.open(QIODevice::ReadWrite));
    }

    // The network layer sends a request again from the start when the connection broke off while
    // sending. The cipher text cannot come again, so the device refuses to go back: the request then
    // fails at once instead of going out short of its body.
    void refusesToGoBack()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("plain.bin"));
        const QByteArray plain = randomBytes(3 * MiB + 7);
        QVERIFY(writeFile(path, plain));
        const QByteArray expected = oneShot(plain);

        UploadCipherDevice device(path, Key, Iv);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QVERIFY2(device.reset(), "nothing read yet: the device stands at the start");
        // A read may bring less than asked for while the next block is being encrypted.
        QByteArray start;
        while (start.size() < 1.5 * MiB) {
            const QByteArray piece = device.read(int(1.5 * MiB) - start.size());
            QVERIFY(!piece.isEmpty());
            start += piece;
        }
        QVERIFY(!device.reset());
        QVERIFY(!device.seek(1000));
        QVERIFY(device.seek(device.pos()));
        // What was refused changed nothing: the rest follows on.
        QVERIFY(start + readAllInPieces(device, 16384) == expected);
    }

    // An upload that ends early (an abort, a failed request) drops the device half-way: the worker
    // that waits for room must stop, and the file be closed.
    void stopsWhenDroppedHalfWay()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("plain.bin"));
        const QByteArray plain = randomBytes(6 * MiB);
        QVERIFY(writeFile(path, plain));
        QElapsedTimer clock;
        clock.start();
        {
            UploadCipherDevice device(path, Key, Iv);
            QVERIFY(device.open(QIODevice::ReadOnly));
            QByteArray start(100, '\0');
            QCOMPARE(device.read(start.data(), start.size()), qint64(100));
            QCOMPARE(start, oneShot(plain).left(100));
        }
        {
            UploadCipherDevice unread(path, Key, Iv);
            QVERIFY(unread.open(QIODevice::ReadOnly));
            unread.close();
            QVERIFY(!unread.isOpen());
        }
        QVERIFY2(clock.elapsed() < 10000, "dropping the device waited for the whole file");
    }
};

QTEST_GUILESS_MAIN(TestUploadCipherDevice)
#include "tst_uploadcipherdevice.moc"
