/*
 * Checks AES-256 encryption in CBC mode and in GCM without a tag, against published vectors, the
 * openssl command line and round trips. Data-driven tests take their rows from the slot of the
 * same name ending in _data, which Qt Test runs first. Refusal tests preset the output to
 * "untouched" and compare it afterwards, so they catch a call that returns false but has already
 * written something. Each test builds its own calculators; the constants for keys, IVs and vectors
 * are all they share, so the tests do not depend on their order.
 */
#include <QtTest>

#include "AESCBCCalculator.h"
#include "AESGCMCalculator.h"
#include "CipherCalculator.h"

#include "OpensslCommand.h"

namespace {
// QByteArray::fromHex skips characters that are not hex digits instead of reporting them, so a
// typo in a vector shows up only as a wrong length or a failed comparison.
QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

// NIST SP 800-38A, F.2.5 (CBC-AES256.Encrypt).
const char *const NistKey = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char *const NistIv = "000102030405060708090a0b0c0d0e0f";
const char *const NistPlain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                              "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char *const NistCipher = "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                               "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";

// The lengths matter more than the values: 32 bytes is an AES-256 key, 16 the CBC IV and 12 the
// GCM IV. The refusal tests rely on these being accepted, so that the one length they change is
// what gets refused.
const QByteArray Key32 = QByteArray(32, '\x42');
const QByteArray Iv16 = QByteArray(16, '\x07');
const QByteArray Iv12 = QByteArray(12, '\x09');

} // namespace

class TestCipherCalculators : public QObject
{
    Q_OBJECT
private slots:
    void cbcMatchesNistVector()
    {
        AESCBCCalculator calculator(hex(NistKey));
        QByteArray cipherText;
        QVERIFY(calculator.encrypt(hex(NistPlain), cipherText, hex(NistIv)));
        // 64 plain bytes plus a full padding block.
        QCOMPARE(cipherText.size(), 80);
        // The NIST vector has no padding, so only the first 64 bytes can be compared with it. The
        // padding block after them is covered by the decryption below, which has to remove it
        // again.
        QCOMPARE(cipherText.left(64).toHex(), QByteArray(NistCipher));
        QByteArray plain;
        QVERIFY(calculator.decrypt(cipherText, plain, hex(NistIv)));
        QCOMPARE(plain, hex(NistPlain));
    }

    // Padding adds 1 to 16 bytes, so the output is (length / 16 + 1) * 16 in whole numbers. 15
    // bytes fit one block, 16 need a second block that is all padding, and 1000 gives 62 + 1 = 63
    // blocks, or 1008 bytes.
    void cbcLengths_data()
    {
        QTest::addColumn<int>("inputLength");
        QTest::addColumn<int>("outputLength");
        QTest::newRow("empty") << 0 << 16;
        QTest::newRow("15") << 15 << 16;
        QTest::newRow("16") << 16 << 32;
        QTest::newRow("17") << 17 << 32;
        QTest::newRow("1000") << 1000 << 1008;
    }
    void cbcLengths()
    {
        QFETCH(int, inputLength);
        QFETCH(int, outputLength);
        AESCBCCalculator calculator(Key32);
        const QByteArray input(inputLength, 'a');
        QByteArray cipherText;
        QVERIFY(calculator.encrypt(input, cipherText, Iv16));
        QCOMPARE(cipherText.size(), outputLength);
        QByteArray plain;
        QVERIFY(calculator.decrypt(cipherText, plain, Iv16));
        QCOMPARE(plain, input);
    }

    void cbcMatchesOpensslCommandLine()
    {
        const QByteArray input = "The quick brown fox jumps over the lazy dog, twice over.";
        AESCBCCalculator calculator(Key32);
        QByteArray cipherText;
        QVERIFY(calculator.encrypt(input, cipherText, Iv16));
        // With -K and -iv the tool takes the raw key and IV, so no salt header or key derivation
        // enters its output. It pads by default just as the calculator must: the 56 input bytes
        // become 64.
        const QByteArray expected = opensslCommand(
            {"enc", "-aes-256-cbc", "-K", QString::fromLatin1(Key32.toHex()), "-iv", QString::fromLatin1(Iv16.toHex())},
            input);
        QCOMPARE(cipherText.toHex(), expected.toHex());
    }

    void cbcDecryptFailureLeavesOutput_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("empty") << QByteArray() << Key32;
        QTest::newRow("15 bytes") << QByteArray(15, 'x') << Key32;
        AESCBCCalculator calculator(Key32);
        QByteArray cipherText;
        calculator.encrypt("some secret", cipherText, Iv16);
        // Without a tag, a wrong key is noticed only when the decrypted padding does not check
        // out, and by chance about one key in 256 would pass. Key, IV and text are fixed, so this
        // row gives the same result in every run; after changing one of them, check that it still
        // fails.
        QTest::newRow("wrong key") << cipherText << QByteArray(32, '\x43');
    }
    void cbcDecryptFailureLeavesOutput()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, key);
        AESCBCCalculator calculator(key);
        QByteArray output = "untouched";
        QVERIFY(!calculator.decrypt(input, output, Iv16));
        QCOMPARE(output, QByteArray("untouched"));
    }

    // The published AES-256 GCM test cases 13 to 15 (McGrew and Viega): the tagless calculator gives their cipher text.
    void gcmMatchesSpecificationVectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("iv");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        // Empty text has to count as success: both calls return true and leave nothing in the
        // output.
        QTest::newRow("case 13") << QByteArray(32, '\0') << QByteArray(12, '\0') << QByteArray() << QByteArray();
        QTest::newRow("case 14") << QByteArray(32, '\0') << QByteArray(12, '\0') << QByteArray(16, '\0')
                                 << hex("cea7403d4d606b6e074ec5d3baf39d18");
        QTest::newRow("case 15") << hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308")
                                 << hex("cafebabefacedbaddecaf888")
                                 << hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                                        "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255")
                                 << hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                                        "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad");
    }
    void gcmMatchesSpecificationVectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, iv);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);
        AESGCMCalculator calculator(key);
        QByteArray output;
        QVERIFY(calculator.encrypt(plain, output, iv));
        QCOMPARE(output.toHex(), cipher.toHex());
        QByteArray back;
        QVERIFY(calculator.decrypt(cipher, back, iv));
        QCOMPARE(back, plain);
    }

    // Tagless GCM is AES-CTR whose counter block is the IV followed by 2, big-endian.
    void gcmMatchesOpensslCounterMode()
    {
        // 100 bytes are six blocks and 4 bytes over, so the test covers the counter's steps from
        // block to block as well as a last block that is cut short and not padded.
        const QByteArray input(100, 'z');
        AESGCMCalculator calculator(Key32);
        QByteArray output;
        QVERIFY(calculator.encrypt(input, output, Iv12));
        QCOMPARE(output.size(), input.size());
        const QByteArray counter = Iv12 + QByteArray::fromHex("00000002");
        const QByteArray expected = opensslCommand({"enc", "-aes-256-ctr", "-K", QString::fromLatin1(Key32.toHex()),
                                                    "-iv", QString::fromLatin1(counter.toHex())},
                                                   input);
        QCOMPARE(output.toHex(), expected.toHex());
    }

    // With no tag there is nothing to compare, so altered cipher text still decrypts with success.
    // The key stream is XORed in, so a flipped bit comes out at the same place: the 'l' at index 3
    // (0x6c) becomes 'm' (0x6d), and the other bytes stay as they were.
    void gcmDecryptsAnything()
    {
        AESGCMCalculator calculator(Key32);
        QByteArray cipherText;
        QVERIFY(calculator.encrypt("hello world", cipherText, Iv12));
        cipherText[3] = char(cipherText[3] ^ 0x01);
        QByteArray plain;
        QVERIFY(calculator.decrypt(cipherText, plain, Iv12));
        QCOMPARE(plain.size(), 11);
        QCOMPARE(plain[3], char('l' ^ 0x01));
    }

    // The lengths lie on both sides of the right one, and each mode is also given the length that
    // suits the other: 16 for GCM and 12 for CBC.
    void wrongIvLengthIsRefused_data()
    {
        QTest::addColumn<bool>("gcm");
        QTest::addColumn<int>("ivLength");
        QTest::newRow("gcm 11") << true << 11;
        QTest::newRow("gcm 13") << true << 13;
        QTest::newRow("gcm 16") << true << 16;
        QTest::newRow("cbc 12") << false << 12;
        QTest::newRow("cbc 0") << false << 0;
    }
    void wrongIvLengthIsRefused()
    {
        QFETCH(bool, gcm);
        QFETCH(int, ivLength);
        AESGCMCalculator gcmCalculator(Key32);
        AESCBCCalculator cbcCalculator(Key32);
        // The cast on one side gives the conditional a common type; the other calculator then
        // converts to the base by itself. Both objects outlive the reference.
        AESCalculator &calculator = gcm ? static_cast<AESCalculator &>(gcmCalculator) : cbcCalculator;
        QByteArray output = "untouched";
        const QByteArray iv(ivLength, '\x01');
        QVERIFY(!calculator.encrypt("data", output, iv));
        // A whole block, so that the input's length is no reason for CBC to refuse it.
        QVERIFY(!calculator.decrypt(QByteArray(16, 'x'), output, iv));
        QCOMPARE(output, QByteArray("untouched"));
    }

    // A short or empty key must never let OpenSSL read past it.
    void wrongKeyLengthIsRefused_data()
    {
        QTest::addColumn<int>("keyLength");
        QTest::newRow("empty") << 0;
        QTest::newRow("16") << 16;
        QTest::newRow("31") << 31;
        QTest::newRow("33") << 33;
    }
    // The constructors take a key of any length; the refusal shows only in the result of each
    // call. One output goes through all four calls, so the single comparison covers them together.
    void wrongKeyLengthIsRefused()
    {
        QFETCH(int, keyLength);
        const QByteArray key(keyLength, '\x11');
        QByteArray output = "untouched";
        AESCBCCalculator cbc(key);
        QVERIFY(!cbc.encrypt("data", output, Iv16));
        QVERIFY(!cbc.decrypt(QByteArray(16, 'x'), output, Iv16));
        AESGCMCalculator gcm(key);
        QVERIFY(!gcm.encrypt("data", output, Iv12));
        QVERIFY(!gcm.decrypt("data", output, Iv12));
        QCOMPARE(output, QByteArray("untouched"));
        // The streaming class is given the key directly, so it has to check the length itself and
        // not rely on the calculators.
        CipherCalculator stream;
        QVERIFY(!stream.encryptInit(EVP_aes_256_cbc(), key, Iv16));
    }

    void encryptStringOfEmptyTextGivesOneBlock()
    {
        AESCBCCalculator calculator(Key32);
        QString hexText;
        QVERIFY(calculator.encryptString(QString(), hexText, Iv16));
        // The padding block of 16 bytes makes 32 hex digits, in lower case.
        QCOMPARE(hexText.size(), 32);
        QCOMPARE(hexText, hexText.toLower());
        // The preset text shows that a successful decryption to empty text really clears the
        // output.
        QString back = "untouched";
        QVERIFY(calculator.decryptHexString(hexText, back, Iv16));
        QCOMPARE(back, QString());
    }

    void decryptHexStringSkipsSeparators()
    {
        AESCBCCalculator calculator(Key32);
        const QString text = QStringLiteral("Grüße, 世界");
        QString hexText;
        QVERIFY(calculator.encryptString(text, hexText, Iv16));
        QString spaced;
        // Puts a separator after every two digits: a line break after the first pair and each
        // fourth one from there, a space after the others. The upper-case copy below also shows
        // that decryption accepts both cases of digits, though encryption writes lower case.
        for (int i = 0; i < hexText.size(); i += 2)
            spaced += hexText.mid(i, 2) + (i % 8 == 0 ? QStringLiteral("\n") : QStringLiteral(" "));
        QString plain;
        QVERIFY(calculator.decryptHexString(spaced.toUpper(), plain, Iv16));
        QCOMPARE(plain, text);
    }

    void takeOutputTwiceGivesEmptySecond()
    {
        CipherCalculator stream;
        QVERIFY(stream.encryptInit(EVP_aes_256_cbc(), Key32, Iv16));
        QVERIFY(stream.encryptUpdate(QByteArray(40, 'q')));
        // Of the 40 bytes only two full blocks can be given out; the other 8 wait in the cipher
        // until more input or the final call.
        QCOMPARE(stream.takeOutput().size(), 32);
        QCOMPARE(stream.takeOutput(), QByteArray());
        // The stream goes on: the final block carries the remaining 8 bytes.
        QVERIFY(stream.encryptFinal());
        QCOMPARE(stream.takeOutput().size(), 16);
    }
};

// Runs the slots under a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCipherCalculators)
#include "tst_ciphercalculators.moc"
