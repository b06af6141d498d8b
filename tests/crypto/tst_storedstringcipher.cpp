#include <QtTest>

#include "CryptographyFailure.h"
#include "StoredStringCipher.h"
#include "StoredStringSecrets.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The stored form of a text of one whole block with a damaged last byte of padding. Such a text is
// stored as two blocks, the second padding alone (sixteen bytes of 16); that block's last byte is
// decrypted against the first block's last byte, so flipping the lowest bit of the latter makes the
// padding 17, which no key makes valid. Damage anywhere else fails decryption only mostly: a random
// block ends in valid padding about once in 256 keys.
QString storedFormWithDamagedPadding()
{
    QString stored = encryptStoredString(QStringLiteral("abcdefghijklmnop"));
    bool ok = false;
    const int lastOfFirstBlock = stored.mid(30, 2).toInt(&ok, 16);
    if (!ok || stored.size() != 64)
        return QString();
    stored.replace(30, 2, QStringLiteral("%1").arg(lastOfFirstBlock ^ 0x01, 2, 16, QLatin1Char('0')));
    return stored;
}

} // namespace

class TestStoredStringCipher : public QObject
{
    Q_OBJECT
private slots:
    void emptyTextStaysEmpty()
    {
        QCOMPARE(encryptStoredString(QString()), QString());
        QCOMPARE(decryptStoredString(QString()), QString());
    }

    void storedFormLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hexLength");
        QTest::newRow("1 byte") << "a" << 32;
        QTest::newRow("15 bytes") << "abcdefghijklmno" << 32;
        QTest::newRow("16 bytes") << "abcdefghijklmnop" << 64;
        QTest::newRow("outside Latin-1") << QStringLiteral("Passwort 秘密 ✓") << 64;
    }
    void storedFormLength()
    {
        QFETCH(QString, text);
        QFETCH(int, hexLength);
        const QString stored = encryptStoredString(text);
        QCOMPARE(stored.size(), hexLength);
        QCOMPARE(stored, stored.toLower());
        QVERIFY(stored != text);
        QCOMPARE(decryptStoredString(stored), text);
        QCOMPARE(decryptStoredString(stored.toUpper()), text);
        QCOMPARE(encryptStoredString(text), stored);
    }

    void undecryptableThrows_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("no hex digit") << "xyz!";
        QTest::newRow("30 digits") << QString(30, QLatin1Char('a'));
        QTest::newRow("damaged padding") << storedFormWithDamagedPadding();
    }
    void undecryptableThrows()
    {
        QFETCH(QString, stored);
        QVERIFY(!stored.isEmpty());
        try {
            decryptStoredString(stored);
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Unable to decrypt"));
        }
    }

    // The pair is generated once per installation into a private file and read back unchanged.
    void secretsAreGeneratedOnceIntoPrivateFile()
    {
        const QString stored = encryptStoredString(QStringLiteral("abc"));
        const QString path = StoredStringSecrets::defaultPath();
        QVERIFY(QFile::exists(path));
        struct stat status
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        QCOMPARE(int(status.st_mode & 0777), 0600);

        const StoredStringSecrets again = StoredStringSecrets::load(path);
        QCOMPARE(again.key(), StoredStringSecrets::installation().key());
        QCOMPARE(again.iv(), StoredStringSecrets::installation().iv());
        QCOMPARE(again.key().size(), 32);
        QCOMPARE(again.iv().size(), 16);
        QVERIFY(again.key() != QByteArray(32, '\0'));
        QCOMPARE(decryptStoredString(stored), QStringLiteral("abc"));
    }

    void separateInstallationsGetDifferentPairs()
    {
        QTemporaryDir dir;
        const StoredStringSecrets first = StoredStringSecrets::load(dir.filePath("a/secrets"));
        const StoredStringSecrets second = StoredStringSecrets::load(dir.filePath("b/secrets"));
        QVERIFY(first.key() != second.key());
        QVERIFY(first.iv() != second.iv());
        struct stat status
        {
        };
        QCOMPARE(::stat(QFile::encodeName(dir.filePath("a")).constData(), &status), 0);
        QCOMPARE(int(status.st_mode & 0777), 0700);
    }

    // A damaged file is reported and left alone: replacing it would make every stored string unreadable.
    void malformedFileIsRefusedAndKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("secrets");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray damaged = "storedStringKey=1234\nstoredStringIv=00112233445566778899aabbccddeeff\n";
        file.write(damaged);
        file.close();
        QVERIFY_THROWS_EXCEPTION(CryptographyFailure, StoredStringSecrets::load(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), damaged);
    }

    void tooOpenFileIsTightened()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("secrets");
        const StoredStringSecrets created = StoredStringSecrets::load(path);
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        const StoredStringSecrets reread = StoredStringSecrets::load(path);
        QCOMPARE(reread.key(), created.key());
        QCOMPARE(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
};

QTEST_GUILESS_MAIN(TestStoredStringCipher)
#include "tst_storedstringcipher.moc"
