/*
 * Checks the client side of an SRP login by running SrpController next to runSrpOracle on the same
 * inputs and comparing the results as hex text. Fixed secrets replace the random source so that
 * both sides work from the same numbers. The controller is driven in one order throughout:
 * calculatePubA, then setSalt and setB, then calculateK, and only after that the proofs, user keys
 * and encrypted values that depend on K. The remaining tests cover refused input, failing random
 * sources and missing server proofs.
 */
#include <QtTest>

#include <stdexcept>

#include "OracleRun.h"
#include "SrpController.h"
#include "SrpMath.h"

namespace {
// Mixed case on purpose: the name has to be lowered before it is hashed, and a lower-case constant
// would not show a missing conversion.
const QString UserTyped = QStringLiteral("Alice@Example.org");
const QString Password = QStringLiteral("correct horse");
const QString SecretA = QStringLiteral("ff872aaab1c7ccbe0cfe8ce18eecdfeaf2b251e5cd9515badc09e20a4c16b509");
// Found by search: with SecretA it gives an A below 2^1016.
const QString ShortSecretA = QStringLiteral("ff8fe59c77ed63511dbacbb0808a03087d6abf4929e5116b0e5935c9d07e37b3");
const QString ServerB = QStringLiteral(
    "5f1b9e0d33a4a6f0bb0f6d8a37a5c19d0c6e86c6d48ad3bde0e7c1e0ee8e1d2c6a4b0f85f7a2a3b9c1d0e8f7a6b5c4d3e2f1a0b9c8d7e6f5a4"
    "b"
    "3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b9c8d7e6f5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b9c8d7e"
    "6f5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b9c8d7e6f5a4b3c");
// Found by search: with SecretA, salt "a1b2c3d4" and the user above, H(S) begins with a zero byte.
const QString ShortKeyB = QStringLiteral(
    "ba40e60fe9a041ee18ddd53499062a7fa2727e34f6f346d3e48239f19726d88fba40e60fe9a041ee18ddd53499062a7fa2727e34f6f346d3e4"
    "8239f19726d88fba40e60fe9a041ee18ddd53499062a7fa2727e34f6f346d3e48239f19726d88fba40e60fe9a041ee18ddd53499062a7fa272"
    "7e34f6f346d3e48239f19726d9ae");

SrpController::SecretSource fixedSecret(const QString &hex)
{
    // The text is captured by value because the controller may call the source after the argument
    // has gone. Returning true reports that a secret was delivered.
    return [hex](BigNum &secret) {
        secret = BigNum(hex);
        return true;
    };
}

// QByteArray::toHex writes lower-case digits and keeps leading zero bytes, so comparisons against
// the oracle's text are exact in both length and case.
QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}
} // namespace

class TestSrpController : public QObject
{
    Q_OBJECT
private slots:
    // Apart from the plain row, the cases aim at places where a number and its byte form can
    // differ: leading zeros, letter case and values shorter than the group prime. keyLength is the
    // expected size of K in bytes, and shortA tells whether A needs fewer than 256 hex digits.
    void agreesWithOracle_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("salt");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("keyLength");
        QTest::addColumn<bool>("shortA");

        QTest::newRow("plain") << SecretA << "a148faa8d76b100a" << ServerB << 32 << false;
        // Read as a number this salt equals a1b2c3, so the row shows whether both sides treat its
        // two leading zero bytes alike.
        QTest::newRow("salt with leading zero bytes") << SecretA << "0000a1b2c3" << ServerB << 32 << false;
        QTest::newRow("empty salt") << SecretA << "" << ServerB << 32 << false;
        QTest::newRow("upper-case server hex") << SecretA << "A11A8242A972E442" << ServerB.toUpper() << 32 << false;
        // A value below 2^1016 fits in 127 bytes, which is at most 254 hex digits.
        QTest::newRow("A under 128 bytes") << ShortSecretA << "a1b2c3d4" << ServerB << 32 << true;
        // 200 hex digits make a B of 100 bytes.
        QTest::newRow("B under 128 bytes") << SecretA << "a1b2c3d4" << ServerB.left(200) << 32 << false;
        // K loses the leading zero byte of the hash and is 31 bytes long, while the cipher key
        // must still be 32.
        QTest::newRow("31-byte K") << SecretA << "a1b2c3d4" << ShortKeyB << 31 << false;
    }

    void agreesWithOracle()
    {
        QFETCH(QString, secret);
        QFETCH(QString, salt);
        QFETCH(QString, b);
        QFETCH(int, keyLength);
        QFETCH(bool, shortA);

        // Kept as texts because the oracle returns its user keys in an object keyed by these same
        // strings.
        const QStringList iterations{"1000", "2500"};
        const QString previousChain = QStringLiteral("00ff10ee20dd30cc40bb50aa60997088");
        const QJsonObject oracle = runSrpOracle(QJsonObject{
            {"user", UserTyped},
            {"password", Password},
            {"a", secret},
            {"salt", salt},
            {"B", b},
            {"iterations", QJsonArray::fromStringList(iterations)},
            {"tan", "A1B2C3"},
            {"deviceName", "Kelvara on desk"},
            {"tandrelPrevious", previousChain},
        });
        QVERIFY2(!oracle.contains("error"), qPrintable(oracle.value("error").toString()));

        SrpController srp(UserTyped, Password, fixedSecret(secret));
        const QString publicA = srp.calculatePubA();
        QCOMPARE(publicA, oracle.value("A").toString());
        QCOMPARE(publicA.size() < 256, shortA);
        srp.setSalt(salt);
        srp.setB(b);

        // The steps one by one, through the same formulas the controller uses.
        const BigNum s(salt);
        // SrpMath is given the name already lowered, whereas the controller takes it as typed and
        // lowers it itself.
        const BigNum x = SrpMath::privateKey(&s, UserTyped.toLower(), Password);
        QCOMPARE(x.toHex(), oracle.value("x").toString());
        const BigNum A(publicA);
        const BigNum B(b);
        const BigNum u = SrpMath::scrambler(A, B);
        QCOMPARE(u.toHex(), oracle.value("u").toString());
        QCOMPARE(SrpMath::premasterSecret(B, x, BigNum(secret), u).toHex(), oracle.value("S").toString());

        const QByteArray keyBytes = srp.calculateK();
        QCOMPARE(hexOf(keyBytes), oracle.value("K").toString());
        QCOMPARE(keyBytes.size(), keyLength);
        QCOMPARE(srp.cipherKey().size(), 32);
        // With a 32-byte K the two are equal. With the 31-byte K the cipher key is K followed by
        // one more byte, so the short key is filled up at the end, not at the front.
        QVERIFY(srp.cipherKey().startsWith(keyBytes));
        QCOMPARE(srp.calculateM1(), oracle.value("M1").toString());

        // The oracle's proof is passed in upper case to show that the check does not depend on the
        // case of the server's hex digits.
        srp.setM2(oracle.value("M2").toString().toUpper());
        QVERIFY(srp.verifyM2());

        const QJsonObject userKeys = oracle.value("userKeys").toObject();
        for (const QString &count : iterations) {
            // Each iteration count gives its own 48-byte key, all from the one K calculated above.
            const QByteArray key = srp.userKey(count.toUInt());
            QCOMPARE(key.size(), 48);
            QCOMPARE(hexOf(key), userKeys.value(count).toString());
        }
        QCOMPARE(hexOf(srp.encryptTan("A1B2C3")), oracle.value("tan").toString());
        QCOMPARE(hexOf(srp.encryptDeviceName("Kelvara on desk")), oracle.value("deviceName").toString());
        QCOMPARE(srp.nextTandrelValue(previousChain), oracle.value("tandrel").toString());
        // The previous value is hex text, so changing its letter case must not change the next
        // link of the chain.
        QCOMPARE(srp.nextTandrelValue(previousChain.toUpper()), oracle.value("tandrel").toString());
    }

    void nameCaseDoesNotMatter()
    {
        SrpController typed(UserTyped, Password, fixedSecret(SecretA));
        SrpController lower(UserTyped.toLower(), Password, fixedSecret(SecretA));
        // Both controllers share the secret, salt and B, leaving the case of the name as the only
        // difference that could reach M1.
        for (SrpController *srp : {&typed, &lower}) {
            srp->calculatePubA();
            srp->setSalt("a1b2");
            srp->setB(ServerB);
            srp->calculateK();
        }
        QCOMPARE(typed.calculateM1(), lower.calculateM1());
        QCOMPARE(typed.userName(), UserTyped.toLower());
    }

    void wrongOrMissingServerProofFails()
    {
        SrpController srp(UserTyped, Password, fixedSecret(SecretA));
        srp.calculatePubA();
        srp.setSalt("a1b2");
        srp.setB(ServerB);
        srp.calculateK();
        srp.calculateM1();
        // No proof has been set yet, and a missing proof must count as a failed one.
        QVERIFY(!srp.verifyM2());
        // Valid hex, so setM2 accepts it and the refusal comes from the comparison in verifyM2.
        srp.setM2("0123456789abcdef");
        QVERIFY(!srp.verifyM2());
    }

    void refusedInputs_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("salt");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("message");

        // N leaves remainder zero when divided by itself, so it must be refused just like zero.
        // SRP requires this check because such a B would make the shared secret independent of the
        // password.
        const QString N = SrpMath::groupPrime().toHex();
        QTest::newRow("no salt") << UserTyped << Password << false << ServerB << "Salt missing when counting X";
        QTest::newRow("no user") << "" << Password << true << ServerB << "Username missing when counting X";
        QTest::newRow("no password") << UserTyped << "" << true << ServerB << "Password missing when counting X";
        QTest::newRow("B is zero") << UserTyped << Password << true << ""
                                   << "Server value B is a multiple of N";
        QTest::newRow("B is N") << UserTyped << Password << true << N << "Server value B is a multiple of N";
    }

    void refusedInputs()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, salt);
        QFETCH(QString, b);
        QFETCH(QString, message);
        SrpController srp(user, password, fixedSecret(SecretA));
        // This call and the setters stay outside the try block: unusable input is accepted up to
        // here and reported only by calculateK.
        srp.calculatePubA();
        // The "no salt" row skips the setter entirely.
        if (salt)
            srp.setSalt("a1b2");
        srp.setB(b);
        try {
            srp.calculateK();
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
    }

    // Server values must be bare hex digits. Stray letters, a sign and a "0x" prefix are each
    // tried on a different setter, and each must throw at once instead of leaving a half-read
    // number for later steps.
    void nonHexadecimalServerTextIsRefused()
    {
        SrpController srp(UserTyped, Password, fixedSecret(SecretA));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, srp.setB("12xz"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, srp.setSalt("-12"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, srp.setM2("0x12"));
    }

    void failedRandomSourceGivesNoA()
    {
        SrpController failing(UserTyped, Password, [](BigNum &) { return false; });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, failing.calculatePubA());
        // This source reports success but delivers zero. Since g^0 is 1, A would be 1 whatever the
        // group, so the controller has to check the value as well as the return flag.
        SrpController zero(UserTyped, Password, [](BigNum &secret) {
            secret = BigNum(0);
            return true;
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, zero.calculatePubA());
    }

    void secureSourceDrawsFreshSecrets()
    {
        // Without a source argument the controller uses its own, and two instances must not arrive
        // at the same A.
        SrpController first(UserTyped, Password);
        SrpController second(UserTyped, Password);
        const QString a1 = first.calculatePubA();
        QVERIFY(!a1.isEmpty());
        QVERIFY(a1 != second.calculatePubA());
    }

    void tandrelOfEmptyText()
    {
        // tandrelPrevious is left out of the request, and the oracle's result for that must match
        // the controller's result for an empty previous value.
        const QJsonObject oracle = runSrpOracle(
            QJsonObject{{"user", UserTyped}, {"password", Password}, {"a", SecretA}, {"salt", "a1"}, {"B", ServerB}});
        QVERIFY2(!oracle.contains("error"), qPrintable(oracle.value("error").toString()));
        SrpController srp(UserTyped, Password, fixedSecret(SecretA));
        srp.calculatePubA();
        srp.setSalt("a1");
        srp.setB(ServerB);
        srp.calculateK();
        QCOMPARE(srp.nextTandrelValue(QString()), oracle.value("tandrel").toString());
        // 64 hex digits stand for 32 bytes.
        QCOMPARE(srp.nextTandrelValue(QString()).size(), 64);
    }
};

QTEST_GUILESS_MAIN(TestSrpController)
#include "tst_srpcontroller.moc"
