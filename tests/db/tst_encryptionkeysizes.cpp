/*
 * Checks the key and IV sizes, in bytes, for each kind of encryption, and that a SyncSetting
 * accepts or replaces its key to match its kind.
 */
#include "EncryptionKeySizes.h"
#include "SyncSetting.h"

#include <QTest>

class TestEncryptionKeySizes : public QObject
{
    Q_OBJECT

private slots:
    void lookups();
    void keysAreCheckedAgainstTheKind();
};

void TestEncryptionKeySizes::lookups()
{
    QCOMPARE(EncryptionSizes::keySize(2), 32);
    QCOMPARE(EncryptionSizes::ivSize(2), 16);
    QCOMPARE(EncryptionSizes::keySize(4), 32);
    QCOMPARE(EncryptionSizes::ivSize(4), 12);
    QCOMPARE(EncryptionSizes::keySize(0), 0);
    QCOMPARE(EncryptionSizes::ivSize(0), 0);
    // Kinds outside the known range answer 0 instead of failing.
    for (int kind : {5, -1}) {
        QCOMPARE(EncryptionSizes::keySize(kind), 0);
        QCOMPARE(EncryptionSizes::ivSize(kind), 0);
    }
}

void TestEncryptionKeySizes::keysAreCheckedAgainstTheKind()
{
    SyncSetting setting(3);
    setting.setEncryptionValue(1);
    // The message gives bits: the refused key of 32 bytes is 32 * 8 = 256.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("wrong size .*: 256$")));
    setting.setAESKey(QByteArray(32, 'k'));
    QVERIFY(!setting.hasValidAESKey());
    setting.setAESKey(QByteArray(16, 'k'));
    QVERIFY(setting.hasValidAESKey());

    // Changing the kind replaces the 16-byte key by one that fits.
    setting.setEncryption(2);
    QCOMPARE(setting.aesKey().size(), 32);
    setting.setEncryption(5);
    QVERIFY(setting.aesKey().isEmpty());
    setting.setEncryption(0);
    QVERIFY(setting.aesKey().isEmpty());
    // With kind 0 an empty key counts as valid.
    QVERIFY(setting.hasValidAESKey());
}

QTEST_GUILESS_MAIN(TestEncryptionKeySizes)
#include "tst_encryptionkeysizes.moc"
