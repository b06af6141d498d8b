// The failing random source below needs OpenSSL's replaceable RAND method.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <QtTest>

#include "BigNum.h"
#include "CryptographyFailure.h"
#include "DigestCalculator.h"
#include "DigestThread.h"
#include "HmacSha256.h"
#include "PasswordHasher.h"
#include "Pbkdf2.h"
#include "RandomBytes.h"

#include <openssl/rand.h>

#include <algorithm>
#include <iterator>

#include "OpensslCommand.h"

namespace {
// Trimming removes the line end after the tool's text. This suits printed hex only: raw binary
// output could lose real bytes at its ends that happen to be white space.
QByteArray opensslOutput(const QStringList &arguments, const QByteArray &input = QByteArray())
{
    return opensslCommand(arguments, input).trimmed();
}

// A random source that always fails, installed for one test.
int failingBytes(unsigned char *, int)
{
    // OpenSSL takes 0 as failure. The buffer is left as it was, so a caller that ignored the
    // result would go on with whatever it held before.
    return 0;
}
// A status of 0 tells OpenSSL that the generator is not seeded.
int failingStatus()
{
    return 0;
}
// The fields are, in order, seed, bytes, cleanup, add, pseudorand and status. OpenSSL keeps only
// the pointer it is given, so the table must live as long as it is installed; at namespace scope
// it does.
const RAND_METHOD failingRandom = {nullptr, failingBytes, nullptr, nullptr, failingBytes, failingStatus};

// Derives 32 bytes. A refusal comes back as the text "failed", whose 6 bytes can match no 32-byte
// result, so the comparison in the calling test fails and shows why.
QByteArray derive(const QByteArray &password, const QByteArray &salt, quint32 iterations)
{
    QByteArray out(32, '\0');
    if (!pbkdf2HmacSha256(password, salt, iterations, out))
        return "failed";
    return out;
}
} // namespace

// Checks PBKDF2, HMAC, SHA-256, the random sources and the password hasher against published
// values, the openssl tool and their own rules on failure. The expected values are mostly hex
// text, so a failed comparison prints something readable. The slots are independent as long as the
// one that replaces OpenSSL's random source puts it back.
class TestDigests : public QObject
{
    Q_OBJECT
private slots:
    // RFC 7914, section 11: the first 32 bytes of the 64-byte results.
    void pbkdf2MatchesRfc7914_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<quint32>("iterations");
        QTest::addColumn<QByteArray>("expected");
        // PBKDF2 builds its output from independent blocks of one digest length, here 32 bytes.
        // The first 32 bytes of a 64-byte result are therefore exactly what a request for 32
        // gives.
        QTest::newRow("passwd/salt/1") << QByteArray("passwd") << QByteArray("salt") << 1u
                                       << QByteArray(
                                              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
        // 80000 does not fit into 16 bits, so a count cut short on the way would give another
        // result.
        QTest::newRow("Password/NaCl/80000")
            << QByteArray("Password") << QByteArray("NaCl") << 80000u
            << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56");
    }
    void pbkdf2MatchesRfc7914()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(quint32, iterations);
        QFETCH(QByteArray, expected);
        QCOMPARE(derive(password, salt, iterations).toHex(), expected);
    }

    void pbkdf2MatchesOpensslCommandLine_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<quint32>("iterations");
        QTest::newRow("text") << QByteArray("correct horse") << QByteArray("battery staple") << 1000u;
        // The password and the salt both begin with a zero byte, so code that took them as
        // zero-terminated text would see them as empty.
        QTest::newRow("binary") << QByteArray::fromHex("00ff10e2") << QByteArray::fromHex("0001020304") << 7u;
        // 200 bytes are more than SHA-256's 64-byte block, so HMAC has to hash the password down
        // before using it as a key.
        QTest::newRow("long password") << QByteArray(200, 'p') << QByteArray("s") << 3u;
    }
    void pbkdf2MatchesOpensslCommandLine()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(quint32, iterations);
        // The hex options carry any byte value, including zeros, which a plain command-line
        // argument could not.
        const QByteArray expected = opensslOutput({"kdf", "-keylen", "32", "-kdfopt", "digest:SHA256", "-kdfopt",
                                                   "hexpass:" + password.toHex(), "-kdfopt", "hexsalt:" + salt.toHex(),
                                                   "-kdfopt", QStringLiteral("iter:%1").arg(iterations), "PBKDF2"});
        // The kdf command prints upper-case hex pairs joined by colons, so the derived bytes are
        // put into the same form.
        QCOMPARE(derive(password, salt, iterations).toHex(':').toUpper(), expected);
    }

    // No iteration derives nothing: the all-zero block would be a key that any password gives.
    void pbkdf2RefusesZeroIterations()
    {
        // The preset value makes a write visible: neither zeros nor a partly derived key would
        // leave 0x5a in all 32 places.
        QByteArray out(32, '\x5a');
        QVERIFY(!pbkdf2HmacSha256("pw", "salt", 0, out));
        QCOMPARE(out, QByteArray(32, '\x5a'));
        unsigned char raw[32];
        std::fill(std::begin(raw), std::end(raw), 0x5a);
        // The overload on raw memory has to refuse by itself too. The salt may be a null pointer
        // here, as its length is 0.
        QVERIFY(!pbkdf2HmacSha256("pw", nullptr, 0, 0, raw));
        QVERIFY(std::all_of(std::begin(raw), std::end(raw), [](unsigned char byte) { return byte == 0x5a; }));
    }

    // An empty salt: the block index alone is the first message, HMAC(P, 00000001).
    void pbkdf2AcceptsEmptySalt()
    {
        HmacSha256 hmac("pw");
        // With a single iteration no further rounds are XORed in, so the derived block is that
        // first MAC itself.
        QCOMPARE(derive("pw", QByteArray(), 1), hmac.compute(QByteArray::fromHex("00000001")));
    }

    // 16 bytes cannot hold the 32-byte block. The call has to refuse instead of cutting the key
    // short or writing past the end.
    void pbkdf2RefusesShortOutput()
    {
        QByteArray out(16, '\0');
        QVERIFY(!pbkdf2HmacSha256("pw", "salt", 1, out));
    }

    // RFC 4231, test cases 1, 2 and 6 (a key longer than the block).
    void hmacMatchesRfc4231_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("case 1") << QByteArray(20, '\x0b') << QByteArray("Hi There")
                                << QByteArray("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
        QTest::newRow("case 2") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                                << QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
        QTest::newRow("case 6") << QByteArray(131, '\xaa')
                                << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
                                << QByteArray("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    }
    void hmacMatchesRfc4231()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, expected);
        HmacSha256 hmac(key);
        QCOMPARE(hmac.compute(data).toHex(), expected);
        // Re-use under the same key gives the same MAC.
        QCOMPARE(hmac.compute(data).toHex(), expected);
    }

    void hmacMatchesOpensslCommandLine()
    {
        // A key longer than the block and a message over several blocks.
        const QByteArray key =
            QByteArray("a key of the credential entropy, longer than one block of sha-256").repeated(2);
        // The text is 21 bytes in UTF-8, so nine copies make 189 bytes, which is just under three
        // blocks.
        const QByteArray message = QStringLiteral("Grüße aus Köln ✓").toUtf8().repeated(9);
        // With -r the tool prints the digest first and the input's name after it; the first 64
        // characters are the 32 bytes in hex.
        const QByteArray expected = opensslOutput({"dgst", "-sha256", "-mac", "HMAC", "-macopt",
                                                   "hexkey:" + QString::fromLatin1(key.toHex()), "-r"},
                                                  message)
                                        .left(64);
        HmacSha256 hmac(key);
        QCOMPARE(hmac.compute(message).toHex(), expected);
    }

    // FIPS 180-4 examples (as published with the standard).
    void sha256MatchesFips180_data()
    {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("abc") << QStringList{"abc"}
                             << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        // The same digest as the row above: where the text is split does not matter, and an empty
        // part adds nothing.
        QTest::newRow("abc in parts") << QStringList{"a", "", "bc"}
                                      << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        // The parts make 56 bytes. SHA-256 adds at least 9 more, a marker byte and an 8-byte
        // length, so the message no longer fits one 64-byte block.
        QTest::newRow("two blocks") << QStringList{"abcdbcdecdefdefgefghfghighijhij", "kijkljklmklmnlmnomnopnopq"}
                                    << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
        // No part is added at all, so both classes have to finish without input and give the
        // digest of the empty message.
        QTest::newRow("nothing") << QStringList{}
                                 << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    }
    void sha256MatchesFips180()
    {
        QFETCH(QStringList, parts);
        QFETCH(QByteArray, expected);
        DigestCalculator digest(EVP_sha256());
        // Takes no algorithm, unlike the calculator above it; matching the same values shows that
        // it computes SHA-256.
        DigestThread onItsThread;
        for (const QString &part : parts) {
            digest.addString(part);
            onItsThread.add(part.toUtf8());
        }
        QCOMPARE(digest.result().toHex(), expected);
        QCOMPARE(onItsThread.finish().toHex(), expected);
    }

    // Far more blocks than may wait, given as fast as they come: each counts once, in its order.
    void digestThreadTakesManyBlocksInOrder()
    {
        QList<QByteArray> blocks;
        for (int i = 0; i < 40; ++i) {
            // Every third block is a single byte and the others are about 300 kB, so quick and
            // slow blocks alternate. The content depends on the block's number and the position in
            // it, so a lost, repeated or swapped block changes the digest. The loop below fills
            // every byte, which the uninitialized array needs.
            QByteArray block(i % 3 == 0 ? 1 : 300000 + i, Qt::Uninitialized);
            for (qsizetype j = 0; j < block.size(); ++j)
                block[j] = char(i * 31 + j * 7);
            blocks << block;
        }
        // The reference is computed on the calling thread from the same blocks in the same order.
        DigestCalculator expected(EVP_sha256());
        DigestThread digest;
        for (const QByteArray &block : blocks) {
            expected.addBytes(block);
            digest.add(block);
        }
        QCOMPARE(digest.finish().toHex(), expected.result().toHex());
        QVERIFY2(digest.finish().isEmpty(), "a digest is final once");
        // An add after the end is ignored: it must neither block nor begin a new digest.
        // DigestCalculator differs here, as it starts afresh after each result.
        digest.add("late");
        QVERIFY(digest.finish().isEmpty());
    }

    void sha256MatchesOpensslCommandLine()
    {
        const QString text = QStringLiteral("Grüße aus Köln ✓");
        DigestCalculator digest(EVP_sha256());
        // The tool is given the text as UTF-8, so a match also fixes the encoding that addString
        // uses.
        const QByteArray expected = opensslOutput({"dgst", "-sha256", "-r"}, text.toUtf8()).left(64);
        QCOMPARE(digest.addString(text).result().toHex(), expected);
    }

    void digestStartsAnewAfterResult()
    {
        DigestCalculator digest(EVP_sha256());
        const QByteArray first = digest.addString("abc").result();
        QCOMPARE(digest.addBytes("abc").result(), first);
        // The digest of "abc" begins with the byte ba, so there is no leading zero that the number
        // could drop and make the two texts differ.
        QCOMPARE(digest.addString("abc").resultAsBigNum().toHex().toLatin1(), first.toHex());
    }

    void addBigNumAddsMinimalBytes_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("zero adds nothing") << 0 << QByteArray();
        QTest::newRow("255 one byte") << 255 << QByteArray::fromHex("ff");
        QTest::newRow("256 two bytes") << 256 << QByteArray::fromHex("0100");
        // Only the magnitude is added, big-endian and without leading zeros, so 256 and -256 give
        // the same digest. A caller that needs to tell them apart has to add the sign itself.
        QTest::newRow("sign not encoded") << -256 << QByteArray::fromHex("0100");
    }
    void addBigNumAddsMinimalBytes()
    {
        QFETCH(int, value);
        QFETCH(QByteArray, bytes);
        DigestCalculator withNumber(EVP_sha256());
        DigestCalculator withBytes(EVP_sha256());
        // The "x" in front gives both digests some input even where the number adds nothing.
        QCOMPARE(withNumber.addBytes("x").addBigNum(BigNum(value)).result(), withBytes.addBytes("x" + bytes).result());
    }

    void randomBytesHaveTheLengthAndVary()
    {
        const QByteArray first = randomBytes(32);
        const QByteArray second = randomBytes(32);
        QCOMPARE(first.size(), 32);
        // Two equal draws of 32 bytes, or one of zeros alone, are possible in theory but far too
        // unlikely to make this test fail by chance.
        QVERIFY(first != second);
        QVERIFY(first != QByteArray(32, '\0'));
        QCOMPARE(randomBytes(0), QByteArray());
    }

    void randomBigNumHasAtMost256Bits()
    {
        for (int i = 0; i < 20; ++i) {
            BigNum value;
            QVERIFY(randomBigNum(value, 32));
            // Only an upper limit can be checked: 32 bytes make at most 256 bits, and a draw with
            // leading zero bits gives a shorter number.
            QVERIFY(BN_num_bits(value.get()) <= 256);
            QVERIFY(!BN_is_negative(value.get()));
        }
    }

    // A failing generator must never yield (zero-filled) bytes as random ones.
    void failingRandomSourceThrows()
    {
        // The random method is set for the whole process, so the original has to be kept and put
        // back before the slot ends.
        const RAND_METHOD *original = RAND_get_rand_method();
        QVERIFY(RAND_set_rand_method(&failingRandom) == 1);
        BigNum value;
        PasswordHasher hasher;
        // The results are collected in flags and checked after the original method is back.
        // QVERIFY returns from the slot when it fails, so a check made earlier could leave the
        // failing source in place for the tests that follow.
        bool bytesThrew = false, numberThrew = false, hasherThrew = false;
        try {
            randomBytes(16);
        } catch (const CryptographyFailure &) {
            bytesThrew = true;
        }
        try {
            randomBigNum(value, 32);
        } catch (const CryptographyFailure &) {
            numberThrew = true;
        }
        try {
            hasher.hash(QStringLiteral("pw"));
        } catch (const CryptographyFailure &) {
            hasherThrew = true;
        }
        RAND_set_rand_method(original);
        QVERIFY(bytesThrew);
        QVERIFY(numberThrew);
        QVERIFY(hasherThrew);
        // The hash that threw must leave nothing behind that the same password would verify
        // against.
        QVERIFY(!hasher.verify(QStringLiteral("pw")));
        // Shows that the restored generator works again.
        QCOMPARE(randomBytes(16).size(), 16);
    }

    void passwordHasherVerifies()
    {
        PasswordHasher hasher;
        // Before the first hash nothing verifies, not even an empty password.
        QVERIFY(!hasher.verify(QString()));
        QVERIFY(!hasher.verify(QStringLiteral("secret")));
        QVERIFY(hasher.hash(QStringLiteral("Secret")));
        QVERIFY(hasher.verify(QStringLiteral("Secret")));
        QVERIFY(!hasher.verify(QStringLiteral("secret")));
        QVERIFY(hasher.hash(QStringLiteral("other")));
        // A new hash replaces the old one, so the earlier password no longer verifies.
        QVERIFY(!hasher.verify(QStringLiteral("Secret")));
        QVERIFY(hasher.verify(QStringLiteral("other")));
    }
};

QTEST_GUILESS_MAIN(TestDigests)
#include "tst_digests.moc"
