/*
 * Tests BigNum, a wrapper around OpenSSL big numbers: conversion from int and hex text, modular
 * arithmetic, errors and moves. Results are mostly compared through toHex, which makes failures
 * readable. Expected values come from hand-sized numbers, from a reference on machine words, or
 * from calling OpenSSL directly. Two tests also make sure that a failure, whether in BigNum or in
 * a decryption before it, does not affect the next operation.
 */
#include <QtTest>

#include "AESCBCCalculator.h"
#include "BigNum.h"
#include "BigNumError.h"

#include <openssl/bn.h>

namespace {
// Square and multiply on machine words, for moduli below 2^31.
int expModReference(qint64 base, qint64 exponent, qint64 modulus)
{
    qint64 result = 1;
    base %= modulus;
    // Uses one bit of the exponent per round, lowest first. For 2^10 mod 1000 the base runs
    // through 2, 4, 16 and 256; the set bits pick 4 and 256, and 1024 % 1000 gives 24. With a
    // modulus below 2^31 each product stays below 2^62 and fits in qint64.
    for (; exponent > 0; exponent >>= 1) {
        if (exponent & 1)
            result = result * base % modulus;
        base = base * base % modulus;
    }
    return int(result);
}
} // namespace

class TestBigNum : public QObject
{
    Q_OBJECT
private slots:
    // The text uses lower-case digits in whole bytes, so 15 becomes "0f" and 256 becomes "0100". A
    // minus sign goes in front, and zero gives no digits at all.
    void constructsFromIntegers_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("hex");
        QTest::newRow("2") << 2 << "02";
        QTest::newRow("0") << 0 << "";
        QTest::newRow("-5") << -5 << "-05";
        QTest::newRow("255") << 255 << "ff";
        QTest::newRow("256") << 256 << "0100";
        QTest::newRow("15") << 15 << "0f";
        QTest::newRow("-255") << -255 << "-ff";
        // The magnitude, 2^31, does not fit in an int, so simply negating the value before
        // converting it would overflow.
        QTest::newRow("int min") << std::numeric_limits<int>::min() << "-80000000";
    }
    void constructsFromIntegers()
    {
        QFETCH(int, value);
        QFETCH(QString, hex);
        QCOMPARE(BigNum(value).toHex(), hex);
    }

    // Parsing stops at the first character that is not a hex digit and keeps what came before:
    // "ffzz" gives 255, while "zff" gives 0. Both the QString and the const char * constructor
    // have to follow this.
    void parsesHexText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("upper") << "FF" << 255;
        QTest::newRow("lower") << "ff" << 255;
        QTest::newRow("trailing junk") << "ffzz" << 255;
        QTest::newRow("leading junk") << "zff" << 0;
        QTest::newRow("negative") << "-1a" << -26;
        QTest::newRow("empty") << "" << 0;
    }
    void parsesHexText()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QVERIFY(BigNum(text) == BigNum(value));
        QVERIFY(BigNum(text.toLatin1().constData()) == BigNum(value));
    }

    // Results lie between 0 and the modulus even when the plain result is negative: 3 - 5 = -2
    // becomes 5 mod 7, and -15 becomes 6. Exponentiation is tried with an even and an odd modulus,
    // 1024 leaving 24 for 1000 and 23 for 1001.
    void modularOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("modulus");
        QTest::addColumn<int>("expected");
        QTest::newRow("exp") << "exp" << 2 << 10 << 1000 << 24;
        QTest::newRow("exp odd modulus") << "exp" << 2 << 10 << 1001 << 23;
        QTest::newRow("exp single-word base") << "exp" << 7 << 65537 << 1000003 << expModReference(7, 65537, 1000003);
        QTest::newRow("sub") << "sub" << 3 << 5 << 7 << 5;
        QTest::newRow("add") << "add" << 6 << 5 << 7 << 4;
        QTest::newRow("mul") << "mul" << 3 << 5 << 7 << 1;
        QTest::newRow("mul negative") << "mul" << -3 << 5 << 7 << 6;
    }
    void modularOperations()
    {
        QFETCH(QString, operation);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, modulus);
        QFETCH(int, expected);
        const BigNum x(a), y(b), m(modulus);
        BigNum result;
        if (operation == "exp")
            result = BigNum::modExp(x, y, m);
        else if (operation == "sub")
            result = BigNum::modSub(x, y, m);
        else if (operation == "add")
            result = BigNum::modAdd(x, y, m);
        else
            result = BigNum::modMul(x, y, m);
        QCOMPARE(result.toHex(), BigNum(expected).toHex());
        // The operand must not be changed by the calculation.
        QCOMPARE(x.toHex(), BigNum(a).toHex());
    }

    void secretExponentOfALargePrimeGivesThePlainResult()
    {
        // The 2048-bit prime of RFC 3526 (group 14), as the login uses numbers of this size.
        const BigNum prime(
            "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
            "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
            "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
            "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
            "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
            "15728E5A8AACAA68FFFFFFFFFFFFFFFF");
        const BigNum base("2");
        const BigNum exponent("7B3A0C9D5E1F2A3B4C5D6E7F8091A2B3C4D5E6F708192A3B4C5D6E7F8091A2B3");
        BigNum expected;
        BN_CTX *context = BN_CTX_new();
        // Calls OpenSSL directly for the expected value, on an exponent that carries no
        // constant-time flag. BigNum::modExp has to reach the same number, and the check at the
        // end shows that it did not set that flag on the caller's exponent.
        QCOMPARE(BN_mod_exp(expected.get(), base.get(), exponent.get(), prime.get(), context), 1);
        BN_CTX_free(context);
        QVERIFY(BigNum::modExp(base, exponent, prime) == expected);
        // The caller's exponent is left as it was.
        QCOMPARE(BN_get_flags(exponent.get(), BN_FLG_CONSTTIME), 0);
    }

    // Each text is only the beginning of the message and must match it exactly, spelling included.
    // The test also requires something to follow it, so an error with no detail fails.
    void zeroModulusThrows_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("text");
        QTest::newRow("mul") << "mul"
                             << "Modular multiplication ";
        QTest::newRow("add") << "add"
                             << "Modular addition ";
        QTest::newRow("sub") << "sub"
                             << "Modular substraction ";
    }
    void zeroModulusThrows()
    {
        QFETCH(QString, operation);
        QFETCH(QString, text);
        const BigNum a(3), b(5), zero(0);
        try {
            if (operation == "mul")
                BigNum::modMul(a, b, zero);
            else if (operation == "add")
                BigNum::modAdd(a, b, zero);
            else
                BigNum::modSub(a, b, zero);
            // Reached only if the operation returned normally, which must count as a failure.
            QFAIL("no BigNumError");
        } catch (const BigNumError &error) {
            QVERIFY2(QString::fromUtf8(error.what()).startsWith(text), error.what());
            QVERIFY(QString::fromUtf8(error.what()).size() > text.size());
        }
        // The failure left nothing behind for the next operation.
        QCOMPARE(BigNum::modAdd(a, b, BigNum(7)).toHex(), QStringLiteral("01"));
    }

    // A failed decryption leaves an entry in the thread's OpenSSL error queue; it must not
    // be reported as a failure of a later, sound big-number operation.
    void staleErrorDoesNotFailLaterOperation()
    {
        AESCBCCalculator calculator(QByteArray(32, '\x01'));
        QByteArray plain;
        // The decryption has to fail here, or there would be no old error for the next line to
        // ignore. That line expects 1024 mod 1000 = 24, which is 18 in hex.
        QVERIFY(!calculator.decrypt(QByteArray(16, '\x5a'), plain, QByteArray(16, '\0')));
        QCOMPARE(BigNum::modExp(BigNum(2), BigNum(10), BigNum(1000)).toHex(), QStringLiteral("18"));
    }

    // Covers both move construction and move assignment, the latter onto an object that already
    // holds a number. A moved-from BigNum has a null pointer, yet toHex must still work on it and
    // give an empty text.
    void moveLeavesSourceEmpty()
    {
        BigNum source(42);
        BigNum target(std::move(source));
        QVERIFY(source.get() == nullptr);
        QCOMPARE(source.toHex(), QString());
        QCOMPARE(target.toHex(), QStringLiteral("2a"));
        BigNum assigned(7);
        assigned = std::move(target);
        QCOMPARE(assigned.toHex(), QStringLiteral("2a"));
        QVERIFY(target.get() == nullptr);
        // Comparing with an emptied number must give false instead of reaching through the null
        // pointer.
        QVERIFY(!(source == assigned));
    }
};

QTEST_GUILESS_MAIN(TestBigNum)
#include "tst_bignum.moc"
