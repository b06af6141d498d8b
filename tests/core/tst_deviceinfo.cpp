/*
 * Checks how DeviceInfo makes and reads its key derivation parameters, and how it holds one
 * process-wide current value. A parameter block is 132 bytes: 128 of salt, then a 32-bit iteration
 * count with the low byte first. generateParameters fills it from a random source that a test can
 * replace, and keyDerivationParameters takes it apart again. The order of the tests matters,
 * because setCurrent leaves its value behind for the rest of the process.
 */
#include "DeviceInfo.h"

#include <QSet>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <limits>

class TestDeviceInfo : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: nothing has set the process-wide value yet.
    void currentIsDefaultBeforeTheDatabaseSetsIt()
    {
        const DeviceInfo info = DeviceInfo::current();
        QCOMPARE(info.id(), qint64(0));
        QVERIFY(info.dbVersion().isEmpty());
        QVERIFY(info.deviceId().isEmpty());
        QVERIFY(info.deviceName().isEmpty());
        QVERIFY(info.creationTime().isEmpty());
        QVERIFY(info.parameters().isEmpty());
    }

    void parametersHaveSaltAndCountInRange()
    {
        QSet<QByteArray> salts;
        for (int i = 0; i < 64; ++i) {
            const QByteArray parameters = DeviceInfo::generateParameters();
            QCOMPARE(parameters.size(), 132);
            const DeviceInfo info("2.0.2", "id", "name", "now", parameters);
            QByteArray salt;
            const qint32 count = info.keyDerivationParameters(salt);
            QCOMPARE(salt, parameters.left(128));
            QCOMPARE(count, qFromLittleEndian<qint32>(parameters.constData() + 128));
            // The count is 80000 plus a remainder from 0 to 69999, so 149999 is the highest
            // possible value.
            QVERIFY2(count >= 80000 && count <= 149999, QByteArray::number(count));
            salts.insert(salt);
        }
        // A set drops duplicates, so 64 entries mean that no two blocks shared a salt.
        QCOMPARE(salts.size(), 64);
    }

    void iterationCount_data()
    {
        QTest::addColumn<qint32>("random");
        QTest::addColumn<qint32>("count");
        QTest::newRow("zero") << 0 << 80000;
        QTest::newRow("just below range") << 69999 << 149999;
        // 70000 leaves remainder 0, so the count starts again at 80000.
        QTest::newRow("range wraps") << 70000 << 80000;
        QTest::newRow("negative") << -69999 << 149999;
        // The magnitude 2147483648 leaves 23648 after division by 70000, giving 103648. This value
        // needs a row of its own because its absolute value does not fit into qint32.
        QTest::newRow("smallest") << std::numeric_limits<qint32>::min() << 103648;
        QTest::newRow("largest") << std::numeric_limits<qint32>::max() << 80000 + 2147483647 % 70000;
    }
    void iterationCount()
    {
        QFETCH(qint32, random);
        QFETCH(qint32, count);
        QCOMPARE(DeviceInfo::iterationCountFor(random), count);
    }

    void countIsStoredLittleEndianFromTheSource()
    {
        // A source that gives 0xAB salt bytes and then the smallest 32-bit value.
        int calls = 0;
        const QByteArray parameters = DeviceInfo::generateParameters([&calls](unsigned char *buffer, int length) {
            // The first call asks for the salt and the second for the four bytes behind the count,
            // so the call counter selects what to supply.
            if (calls++ == 0) {
                std::memset(buffer, 0xab, length);
            } else {
                const qint32 smallest = std::numeric_limits<qint32>::min();
                qToLittleEndian(smallest, buffer);
            }
            return true;
        });
        QCOMPARE(calls, 2);
        QCOMPARE(parameters.left(128), QByteArray(128, char(0xab)));
        // 103648 = 0x000194E0
        QCOMPARE(parameters.mid(128), QByteArray::fromHex("e0940100"));
    }

    void failingSourceFallsBackToQtRandom()
    {
        QTest::ignoreMessage(QtInfoMsg, "DeviceInfo::generateParameters");
        // Announced twice because the source is called twice, for the salt and for the count, and
        // each failure falls back separately.
        QTest::ignoreMessage(QtInfoMsg, "DeviceInfo::generateParameters ::RAND_bytes failed, using Qt rand");
        QTest::ignoreMessage(QtInfoMsg, "DeviceInfo::generateParameters ::RAND_bytes failed, using Qt rand");
        const auto failing = [](unsigned char *, int) { return false; };
        const QByteArray first = DeviceInfo::generateParameters(failing);
        QCOMPARE(first.size(), 132);
        QByteArray salt;
        const qint32 count = DeviceInfo("", "", "", "", first).keyDerivationParameters(salt);
        QVERIFY(count >= 80000 && count <= 149999);
        QVERIFY(salt != QByteArray(128, '\0'));
        // A second run must give another salt, which shows that the fallback does not repeat a
        // fixed sequence.
        QVERIFY(DeviceInfo::generateParameters(failing).left(128) != salt);
    }

    void shortParametersGiveNoSalt()
    {
        // The old content shows that the output argument is cleared on failure and does not keep a
        // previous salt.
        QByteArray salt = "stale";
        QCOMPARE(DeviceInfo().keyDerivationParameters(salt), 0);
        QVERIFY(salt.isEmpty());
        // 131 bytes is one short of a full block. It holds a whole salt but a cut-off count, so
        // neither is returned.
        QCOMPARE(DeviceInfo("", "", "", "", QByteArray(131, 'x')).keyDerivationParameters(salt), 0);
        QVERIFY(salt.isEmpty());
    }

    void currentIsOneValueHandedOutAsCopies()
    {
        DeviceInfo stored("2.0.2", "6f1c", "laptop", "Wed Dec 16 2026", DeviceInfo::generateParameters());
        stored.setId(7);
        DeviceInfo::setCurrent(stored);
        stored.setId(8); // the stored value is a copy, not the caller's object

        DeviceInfo copy = DeviceInfo::current();
        QCOMPARE(copy.id(), qint64(7));
        QCOMPARE(copy.deviceName(), QStringLiteral("laptop"));
        QCOMPARE(copy.parameters(), stored.parameters());
        // current() returns a copy, so this change stays local; replacing the shared value takes
        // another setCurrent.
        copy.setId(99);
        QCOMPARE(DeviceInfo::current().id(), qint64(7));
        QCOMPARE(DeviceInfo::current().parameters(), stored.parameters());
    }

    void assignmentCopiesEveryField()
    {
        DeviceInfo source("v", "d", "n", "t", "p");
        // The id is not a constructor argument and is set separately, so it is checked along with
        // the five constructor fields.
        source.setId(3);
        DeviceInfo target;
        target = source;
        QCOMPARE(target.id(), qint64(3));
        QCOMPARE(target.dbVersion(), QStringLiteral("v"));
        QCOMPARE(target.deviceId(), QStringLiteral("d"));
        QCOMPARE(target.deviceName(), QStringLiteral("n"));
        QCOMPARE(target.creationTime(), QStringLiteral("t"));
        QCOMPARE(target.parameters(), QByteArray("p"));
    }
};

QTEST_GUILESS_MAIN(TestDeviceInfo)
#include "tst_deviceinfo.moc"
