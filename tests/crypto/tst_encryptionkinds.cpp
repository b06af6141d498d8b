/*
 * Looks up key and IV lengths by encryption kind number in two tables and compares them with fixed
 * rows, including numbers outside the tables, which must fall back to 0.
 */
#include "EncryptionKinds.h"

#include <QTest>

class TestEncryptionKinds : public QObject
{
    Q_OBJECT

private slots:
    void lengthsByKind_data();
    void lengthsByKind();
};

void TestEncryptionKinds::lengthsByKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<int>("ivLength");
    QTest::newRow("no encryption") << 0 << 0 << 0;
    QTest::newRow("AES-128-CTR") << 1 << 16 << 16;
    QTest::newRow("AES-256-CTR") << 2 << 32 << 16;
    QTest::newRow("AES-256-CBC") << EncryptionKind::AesCbc256 << 32 << 16;
    QTest::newRow("AES-256-GCM") << EncryptionKind::AesGcm256 << 32 << 12;
    QTest::newRow("above the kinds") << 5 << 0 << 0;
    QTest::newRow("negative") << -1 << 0 << 0;
}

void TestEncryptionKinds::lengthsByKind()
{
    QFETCH(int, kind);
    // Taken before the lookups, so an entry inserted for 5 or -1 by a lookup would show as a
    // changed size.
    const int tableSize = static_cast<int>(keySizeByKind.size());
    QTEST(keySizeByKind.value(kind, 0), "keyLength");
    QTEST(ivSizeByKind.value(kind, 0), "ivLength");
    // A lookup never adds an entry.
    QCOMPARE(keySizeByKind.size(), tableSize);
    // A kind added to one table alone fails here, before the exact list is checked.
    QCOMPARE(keySizeByKind.keys(), ivSizeByKind.keys());
    QCOMPARE(keySizeByKind.keys(), (QList<int>{0, 1, 2, 3, 4}));
}

QTEST_GUILESS_MAIN(TestEncryptionKinds)
#include "tst_encryptionkinds.moc"
