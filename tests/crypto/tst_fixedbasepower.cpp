/*
 * Compares modular powers from two routes, a power object built for one fixed base and the general
 * power of a prepared modulus, with OpenSSL's BN_mod_exp. For each data row the modulus is
 * prepared first, the power object is built from it and the base, and results are compared as hex
 * text. Separate checks cover when the table is used and that an even modulus is refused.
 */
#include <QtTest>

#include "BigNum.h"
#include "BigNumError.h"
#include "FixedBasePower.h"
#include "MontgomeryModulus.h"

#include <openssl/bn.h>

namespace {
// The 1024-bit prime of RFC 5054 (the login's group) and the 2048-bit one of RFC 3526.
const char *const Prime1024 = "EEAF0AB9ADB38DD69C33F80AFA8FC5E86072618775FF3C0B9EA2314C9C256576D674DF7496EA81D3"
                              "383B4813D692C6E0E0D5D8E250B98BE48E495C1D6089DAD15DC7D7B46154D6B6CE8EF4AD69B15D49"
                              "82559B297BCF1885C529F566660E57EC68EDBC3C05726CC02FD4CBF4976EAA9AFD5138FE8376435B"
                              "9FC61D2FC0EB06E3";
const char *const Prime2048 =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AACAA68FFFFFFFFFFFFFFFF";

// OpenSSL's plain square and multiply, the reference every power is checked against.
QString plainPower(const BigNum &base, const BigNum &exponent, const BigNum &modulus)
{
    BigNum result;
    // The context only lends scratch numbers to BN_mod_exp, so it can be freed before the result
    // is turned into text.
    BN_CTX *context = BN_CTX_new();
    const int ok = BN_mod_exp(result.get(), base.get(), exponent.get(), modulus.get(), context);
    BN_CTX_free(context);
    // On failure the returned text is no hex number, so the caller's comparison fails instead of
    // matching by chance.
    return ok == 1 ? result.toHex() : QStringLiteral("reference failed");
}
} // namespace

class TestFixedBasePower : public QObject
{
    Q_OBJECT
private slots:
    // Exponents are hex: "8" with 63 zeros is 64 digits, so only bit 255 is set, while "1" with 64
    // zeros sets bit 256 and is 257 bits long. Ten exponents, two bases and three moduli give 60
    // rows.
    void powersMatchThePlainOnes_data()
    {
        QTest::addColumn<QString>("modulus");
        QTest::addColumn<int>("base");
        QTest::addColumn<QString>("exponent");
        // Row and column edges of the comb: bit 0, bit 63 and 64 (first row change), the top bit.
        const QList<QPair<const char *, QString>> exponents{
            {"zero", ""},
            {"one", "1"},
            {"bit 63", "8000000000000000"},
            {"bit 64", "10000000000000000"},
            {"bit 255", "8" + QString(63, QLatin1Char('0'))},
            {"all 256 bits", QString(64, QLatin1Char('F'))},
            {"random 256 bits", "7B3A0C9D5E1F2A3B4C5D6E7F8091A2B3C4D5E6F708192A3B4C5D6E7F8091A2B3"},
            {"short", "2A"},
            // Too long for the table: the general power answers.
            {"257 bits", "1" + QString(64, QLatin1Char('0'))},
            {"1024 bits", QString(256, QLatin1Char('E'))},
        };
        const QList<QPair<const char *, QString>> moduli{{"1024", QLatin1String(Prime1024)},
                                                         {"2048", QLatin1String(Prime2048)},
                                                         // Too narrow for a word-wise table.
                                                         {"small", QStringLiteral("F4243")}};
        for (const auto &modulus : moduli) {
            for (int base : {2, 5}) {
                for (const auto &exponent : exponents)
                    QTest::addRow("%s g=%d %s", modulus.first, base, exponent.first)
                        << modulus.second << base << exponent.second;
            }
        }
    }
    void powersMatchThePlainOnes()
    {
        QFETCH(QString, modulus);
        QFETCH(int, base);
        QFETCH(QString, exponent);
        // The braces matter: with parentheses this line would declare a function with a BigNum
        // parameter called modulus.
        const MontgomeryModulus prepared{BigNum(modulus)};
        const BigNum generator(base);
        const FixedBasePower powers(prepared, generator);
        const BigNum e(exponent);
        const QString expected = plainPower(generator, e, prepared.modulus());
        QCOMPARE(powers.power(e).toHex(), expected);
        // The general route is checked on its own, so a failure shows which of the two went wrong.
        QCOMPARE(prepared.power(generator, e).toHex(), expected);
        // The same object answers again alike: the table is not changed by a power.
        QCOMPARE(powers.power(e).toHex(), expected);
    }

    void loginGroupUsesTheTable()
    {
        const MontgomeryModulus loginGroup{BigNum(Prime1024)};
        const BigNum two(2);
        QVERIFY(FixedBasePower(loginGroup, two).usesTable());
        // F4243 is 1000003, an odd 20-bit number, so it passes the parity rule and only its width
        // keeps it from having a table.
        const MontgomeryModulus narrow{BigNum("F4243")};
        QVERIFY(!FixedBasePower(narrow, two).usesTable());
    }

    // Montgomery arithmetic needs a modulus without a common factor with its power-of-two radix,
    // so no setup exists for an even number such as 1000.
    void evenModulusIsRefused() { QVERIFY_THROWS_EXCEPTION(BigNumError, MontgomeryModulus{BigNum(1000)}); }
};

QTEST_GUILESS_MAIN(TestFixedBasePower)
#include "tst_fixedbasepower.moc"
