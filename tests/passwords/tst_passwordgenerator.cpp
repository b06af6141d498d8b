/*
 * Checks password generation by drawing thousands of passwords and testing both their form and how
 * evenly the characters fall. Random passwords must keep to the character set that the flags
 * select; memorizable ones must follow a fixed 13-character pattern built from allowed syllables.
 * The tests count what they draw in a hash and hand it to verifyRoughlyUniform, which rejects
 * missing or clearly uneven kinds. The letter tables at the top serve both the pattern test and
 * the syllable test.
 */
#include "PasswordGenerator.h"

#include <QtTest>

#include <QHash>
#include <QSet>

namespace {

// 19 consonants and 7 vowels, with "j" on the vowel side, give 19 * 7 = 133 possible syllables.
const QString consonants = QStringLiteral("bcdfghklmnpqrstvwxz");
const QString vowels = QStringLiteral("aeijouy");
const QString digits = QStringLiteral("1234567890");
const QString closing = QStringLiteral("$!-%&+*");
// Every pair with "x" or "z" is listed, and every pair with "q" except "qu". The pattern test
// relies on this when it rules out "x" and "z" and wants a "u" after each "q".
const QStringList forbidden =
    QStringLiteral("gy gj lj lu tj dj dy qy qa qe qi qj qo zo zi zj ze za zy zu ry rj bj wj wu wy ty xj cj xi xo xa "
                   "xe cy xy xu py pj hy sy hj mj vj vu vy nj ny fy fj ka kj ko sj ky ku")
        .split(QLatin1Char(' '));

// Loose bounds: a uniform draw of `draws` over `kinds` lands each kind within a quarter of its share.
void verifyRoughlyUniform(const QHash<QString, int> &counts, int kinds, int draws)
{
    // A kind that was never drawn has no entry in the hash, so the loop below could not notice it;
    // the size check does.
    QCOMPARE(counts.size(), kinds);
    // For 48000 draws over 26 letters the expected share is about 1846, and counts from 1385 to
    // 2307 pass.
    const double expected = double(draws) / kinds;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() < 0.75 * expected || it.value() > 1.25 * expected)
            QFAIL(qPrintable(
                QStringLiteral("'%1' drawn %2 times, expected about %3").arg(it.key()).arg(it.value()).arg(expected)));
    }
}

} // namespace

class TestPasswordGenerator : public QObject
{
    Q_OBJECT

private slots:
    void randomPasswordsUseExactlyTheChosenSet_data();
    void randomPasswordsUseExactlyTheChosenSet();
    void randomPasswordOfNoLengthIsEmpty();
    void specialCharactersStartWithABackslash();
    void memorizablePasswordsHaveTheirShape();
    void memorizableSyllablesAreTheAllowedOnesEquallyOften();
    void callsGiveIndependentResults();
};

void TestPasswordGenerator::randomPasswordsUseExactlyTheChosenSet_data()
{
    QTest::addColumn<bool>("upper");
    QTest::addColumn<bool>("special");
    QTest::addColumn<bool>("numbers");
    QTest::addColumn<int>("setSize");
    // The sizes add up from 26 lower-case letters, 26 upper-case letters, 24 special characters
    // and 10 digits; all together that is 86.
    QTest::newRow("lower only") << false << false << false << 26;
    QTest::newRow("upper") << true << false << false << 52;
    QTest::newRow("special") << false << true << false << 50;
    QTest::newRow("numbers") << false << false << true << 36;
    QTest::newRow("upper special") << true << true << false << 76;
    QTest::newRow("upper numbers") << true << false << true << 62;
    QTest::newRow("special numbers") << false << true << true << 60;
    QTest::newRow("all") << true << true << true << 86;
}

void TestPasswordGenerator::randomPasswordsUseExactlyTheChosenSet()
{
    QFETCH(bool, upper);
    QFETCH(bool, special);
    QFETCH(bool, numbers);
    QFETCH(int, setSize);

    const PasswordGenerator generator;
    QString allowed = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    if (upper)
        allowed += QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // The set comes from the generator itself; its exact content is pinned by
    // specialCharactersStartWithABackslash.
    if (special)
        allowed += generator.specialCharacters();
    if (numbers)
        allowed += digits;
    // Checks the test's own set against the row before anything is drawn, as setSize is also the
    // number of kinds expected below.
    QCOMPARE(allowed.size(), setSize);

    QHash<QString, int> counts;
    // 1500 passwords of 32 characters are 48000 draws, which still leaves about 558 per character
    // for the largest set of 86.
    const int passwords = 1500;
    const int length = 32;
    for (int i = 0; i < passwords; ++i) {
        const QString password = generator.generateRandomPassword(length, upper, special, numbers);
        QCOMPARE(password.size(), length);
        for (QChar c : password) {
            if (!allowed.contains(c))
                QFAIL(qPrintable(QStringLiteral("'%1' is outside the set in %2").arg(c).arg(password)));
            ++counts[QString(c)];
        }
    }
    verifyRoughlyUniform(counts, setSize, passwords * length);
}

void TestPasswordGenerator::randomPasswordOfNoLengthIsEmpty()
{
    const PasswordGenerator generator;
    QCOMPARE(generator.generateRandomPassword(0, true, true, true), QString());
    QCOMPARE(generator.generateRandomPassword(-5, true, true, true), QString());
    // With all three options off the lower-case letters remain, so the length is still met.
    QCOMPARE(generator.generateRandomPassword(6, false, false, false).size(), 6);
}

void TestPasswordGenerator::specialCharactersStartWithABackslash()
{
    const PasswordGenerator generator;
    // The doubled backslash in the literal is a single character, which makes 24 in all.
    QCOMPARE(generator.specialCharacters(), QStringLiteral("\\!@#$%&*()=+{}[]><.,:;/-"));
    QCOMPARE(generator.specialCharacters().size(), 24);
}

void TestPasswordGenerator::memorizablePasswordsHaveTheirShape()
{
    const PasswordGenerator generator;
    QHash<QString, int> digitCounts;
    QHash<QString, int> closingCounts;
    const int passwords = 6000;
    for (int i = 0; i < passwords; ++i) {
        const QString password = generator.generateMemorizablePassword();
        QCOMPARE(password.size(), 13);
        // The pattern is three syllables, two digits, two syllables and a closing character, as in
        // "Bacade12fema$". Only the first letter is upper case, so it is lowered before the
        // lookup.
        QVERIFY2(password.at(0).isUpper() && consonants.contains(password.at(0).toLower()), qPrintable(password));
        for (int index : {2, 4, 8, 10})
            QVERIFY2(consonants.contains(password.at(index)), qPrintable(password));
        for (int index : {1, 3, 5, 9, 11})
            QVERIFY2(vowels.contains(password.at(index)), qPrintable(password));
        for (int index : {6, 7}) {
            QVERIFY2(digits.contains(password.at(index)), qPrintable(password));
            ++digitCounts[QString(password.at(index))];
        }
        QVERIFY2(closing.contains(password.at(12)), qPrintable(password));
        ++closingCounts[QString(password.at(12))];
        const QString lower = password.toLower();
        QVERIFY2(!lower.contains(QLatin1Char('x')) && !lower.contains(QLatin1Char('z')), qPrintable(password));
        // Index q + 1 stays inside the string: the checks above allow "q" only at consonant
        // positions, the last of which is 10 of 12.
        for (int q = lower.indexOf(QLatin1Char('q')); q >= 0; q = lower.indexOf(QLatin1Char('q'), q + 1))
            QVERIFY2(lower.at(q + 1) == QLatin1Char('u'), qPrintable(password));
    }
    // Each password adds two digits but one closing character, hence 12000 draws over 10 kinds and
    // 6000 over 7.
    verifyRoughlyUniform(digitCounts, 10, passwords * 2);
    verifyRoughlyUniform(closingCounts, 7, passwords);
}

void TestPasswordGenerator::memorizableSyllablesAreTheAllowedOnesEquallyOften()
{
    QSet<QString> allowed;
    for (QChar consonant : consonants) {
        for (QChar vowel : vowels) {
            const QString syllable = QString(consonant) + vowel;
            if (!forbidden.contains(syllable))
                allowed.insert(syllable);
        }
    }
    QCOMPARE(forbidden.size(), 55);
    // 133 - 55 = 78 works out only if each forbidden entry is a distinct pair from the two tables,
    // so this also guards the list against typing errors.
    QCOMPARE(allowed.size(), 78);

    const PasswordGenerator generator;
    QHash<QString, int> counts;
    const int passwords = 20000;
    for (int i = 0; i < passwords; ++i) {
        const QString lower = generator.generateMemorizablePassword().toLower();
        // These are the syllable starts; positions 6 and 7 hold the digits and 12 the closing
        // character. Five per password give 100000 draws, about 1282 for each syllable.
        for (int start : {0, 2, 4, 8, 10}) {
            const QString syllable = lower.mid(start, 2);
            QVERIFY2(allowed.contains(syllable), qPrintable(syllable));
            ++counts[syllable];
        }
    }
    verifyRoughlyUniform(counts, 78, passwords * 5);
}

void TestPasswordGenerator::callsGiveIndependentResults()
{
    const PasswordGenerator generator;
    // The two kinds differ in length, 13 against 16, so they cannot match each other, and 400
    // entries mean no repeat within either kind.
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        seen.insert(generator.generateMemorizablePassword());
        seen.insert(generator.generateRandomPassword(16, true, true, true));
    }
    // 13 characters of about 40 bits: a repeat among 200 draws would point at a fixed or reused seed.
    QCOMPARE(seen.size(), 400);
}

// Runs with a QCoreApplication, which is enough because no test here needs a window.
QTEST_GUILESS_MAIN(TestPasswordGenerator)
#include "tst_passwordgenerator.moc"
