/*
 * Checks the password estimator from the word list up: how base64 text turns into ranked words,
 * how accented letters are spelled out, how entropy bits map to the scores 0 to 4, and how these
 * combine in one estimate. A test that needs its own list builds a WordDictionary and passes a
 * pointer to it, with nullptr for no list. The one-argument estimatePasswordScore reads the
 * process-wide list that loadGermanDictionary installs, so the tests that install one come last
 * and depend on their order. nonsenseWord links them, since its score shows which list an estimate
 * saw.
 */
#include "PasswordStrength.h"
#include "UmlautReplacements.h"
#include "WordDictionary.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Nine letters no built-in list knows: strong on its own, weak once a word list holds it.
const QString nonsenseWord = QStringLiteral("qomvartux");

QString base64Of(const QByteArray &listText)
{
    return QString::fromLatin1(listText.toBase64());
}

QList<QByteArray> fillerWords(int count)
{
    QList<QByteArray> words;
    for (int i = 0; i < count; ++i)
        words.append("filler" + QByteArray::number(i) + "x");
    return words;
}

} // namespace

// Qt Test runs private slots in the order declared here, and a slot ending in _data supplies the
// rows of its namesake. A new test that installs a list must therefore stay below
// listWithoutWordsInstallsNothing, which asserts that none is loaded yet.
class TestPasswordStrength : public QObject
{
    Q_OBJECT

private slots:
    void wordListsGiveCountsAndRanks_data();
    void wordListsGiveCountsAndRanks();
    void charactersOutsideBase64AreSkipped();
    void malformedListsDoNotCrash();
    void wordEndingInCarriageReturnNeverMatches();
    void rankDecidesHowMuchAListedWordWeakens();
    void emptyPasswordScoresZero();
    void transliterationTable_data();
    void transliterationTable();
    void accentedPasswordsRateLikeTheirPlainSpelling_data();
    void accentedPasswordsRateLikeTheirPlainSpelling();
    void scoreMappingIsExactAtEachThreshold();
    void estimatesOnSeveralThreadsAgreeWithOneAtATime();

    // These share the process-wide list and run in this order.
    void listWithoutWordsInstallsNothing();
    void estimatesSeeNoListOrAllOfItWhileItIsInstalled();
    void secondLoadChangesNothing();
};

void TestPasswordStrength::wordListsGiveCountsAndRanks_data()
{
    QTest::addColumn<QByteArray>("listText");
    QTest::addColumn<QList<QByteArray>>("expectedWords");
    QTest::addColumn<qint64>("expectedDistinct");

    QTest::newRow("plain lines") << QByteArray("alpha\nbeta\ngamma\n") << QList<QByteArray>{"alpha", "beta", "gamma"}
                                 << qint64(3);
    QTest::newRow("CRLF lines keep the carriage return")
        << QByteArray("alpha\r\nbeta\r\n") << QList<QByteArray>{"alpha\r", "beta\r"} << qint64(2);
    QTest::newRow("a leading blank gives no word")
        << QByteArray(" alpha\nbeta\n  gamma") << QList<QByteArray>{"beta"} << qint64(1);
    QTest::newRow("several words on a line give the first")
        << QByteArray("alpha beta gamma\ndelta epsilon") << QList<QByteArray>{"alpha", "delta"} << qint64(2);
    // Here alpha has rank 1, beta 2 and gamma 4: the second alpha takes up position 3, though only
    // three words are distinct.
    QTest::newRow("repeats keep their place")
        << QByteArray("alpha\nbeta\nalpha\ngamma\nbeta") << QList<QByteArray>{"alpha", "beta", "alpha", "gamma", "beta"}
        << qint64(3);
    // The carriage return does not count as a blank, so the last line gives a word while the empty
    // lines and those led by a space give none.
    QTest::newRow("a lone carriage return is a word")
        << QByteArray("\n\n \n  x\n\r") << QList<QByteArray>{"\r"} << qint64(1);
    QTest::newRow("no words at all") << QByteArray("\n\n \n  x\n") << QList<QByteArray>{} << qint64(0);
    QTest::newRow("empty text") << QByteArray() << QList<QByteArray>{} << qint64(0);
    // The literals are split because a hex escape swallows the hex digits after it: \xa4 followed
    // directly by dchen would take d and c into the number.
    QTest::newRow("umlauts are spelled out, case is kept")
        << QByteArray("M\xc3\xa4"
                      "dchen\nSTRA\xc3\x9f"
                      "E\n\xc3\x84pfel")
        << QList<QByteArray>{"Maedchen", "STRAssE", "\xc3\x84pfel"} << qint64(3);
}

void TestPasswordStrength::wordListsGiveCountsAndRanks()
{
    QFETCH(QByteArray, listText);
    QFETCH(QList<QByteArray>, expectedWords);
    QFETCH(qint64, expectedDistinct);

    const WordDictionary dictionary = WordDictionary::fromBase64List(base64Of(listText));
    QCOMPARE(dictionary.words(), expectedWords);
    // words() keeps repeats, so the two counts differ as soon as a word occurs twice. A rank of 0
    // stands for not listed, as real ranks start at 1.
    QCOMPARE(dictionary.wordCount(), qint64(expectedWords.size()));
    QCOMPARE(dictionary.distinctWordCount(), expectedDistinct);
    // Each word's rank is the line of its first occurrence among the words taken.
    for (int position = 0; position < expectedWords.size(); ++position)
        QCOMPARE(dictionary.rankOf(expectedWords.at(position)),
                 qint64(expectedWords.indexOf(expectedWords.at(position)) + 1));
    QCOMPARE(dictionary.rankOf("not-in-the-list"), qint64(0));
}

void TestPasswordStrength::charactersOutsideBase64AreSkipped()
{
    QString noisy = base64Of("alpha\nbeta gamma\ndelta\n");
    // Six foreign characters go in after the first group of four; the second insertion, at 12,
    // then falls inside the next group, which now starts at 10. A decoder that worked on fixed
    // groups of the raw text would go out of step here.
    noisy.insert(4, QStringLiteral("!*\r\n ä"));
    // The characters - and _ are digits in the URL-safe base64 alphabet, so their being skipped
    // pins the decoder to the standard one.
    noisy.insert(12, QStringLiteral("\t-_"));
    const WordDictionary dictionary = WordDictionary::fromBase64List(noisy);
    QCOMPARE(dictionary.words(), (QList<QByteArray>{"alpha", "beta", "delta"}));
}

void TestPasswordStrength::malformedListsDoNotCrash()
{
    QByteArray binary;
    // 7919 is odd, so any 256 consecutive steps hit each byte value once, newlines, blanks and NUL
    // included.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 7919) % 256));
    // The length 16 is passed because the text holds NUL bytes, where a plain C string would end.
    const QList<QByteArray> lists = {binary, QByteArray("\xff\xfe\xfd\n\xc3\nabc\0def\n\0\n", 16),
                                     QByteArray(100000, 'k'), QByteArray(50000, '\n')};
    for (const QByteArray &list : lists) {
        const WordDictionary dictionary = WordDictionary::fromBase64List(base64Of(list));
        const int score = estimatePasswordScore(QStringLiteral("kkkkkkkkabcdef"), &dictionary);
        QVERIFY(score >= 0 && score <= 4);
    }
    // Text that is not base64 at all decodes to nothing.
    QCOMPARE(WordDictionary::fromBase64List(QStringLiteral("!!!! ???? ****")).wordCount(), qint64(0));
}

void TestPasswordStrength::wordEndingInCarriageReturnNeverMatches()
{
    // The list stores qomvartux followed by \r, so the typed word is not found and the score must
    // equal the one without a list.
    const WordDictionary dictionary = WordDictionary::fromBase64List(base64Of(nonsenseWord.toUtf8() + "\r\n"));
    QCOMPARE(dictionary.wordCount(), qint64(1));
    QCOMPARE(estimatePasswordScore(nonsenseWord, &dictionary), estimatePasswordScore(nonsenseWord, nullptr));
}

void TestPasswordStrength::rankDecidesHowMuchAListedWordWeakens()
{
    QVERIFY(estimatePasswordScore(nonsenseWord, nullptr) >= 3);

    const WordDictionary first(QList<QByteArray>{nonsenseWord.toUtf8(), "other"});
    QCOMPARE(estimatePasswordScore(nonsenseWord, &first), 0);

    QList<QByteArray> words = fillerWords(49999);
    words.append(nonsenseWord.toUtf8());
    const WordDictionary late(words);
    QCOMPARE(late.rankOf(nonsenseWord.toUtf8()), qint64(50000));
    // By the limits in scoreMappingIsExactAtEachThreshold, score 1 covers roughly 1e3 to 1e6
    // guesses, and 50000 lies in that band; the rank of 1 tested above lies below it.
    QCOMPARE(estimatePasswordScore(nonsenseWord, &late), 1);

    // A repeat uses up a position: the word after it is ranked 3, not 2.
    const WordDictionary repeated(QList<QByteArray>{"other", "other", nonsenseWord.toUtf8()});
    QCOMPARE(repeated.rankOf(nonsenseWord.toUtf8()), qint64(3));
}

void TestPasswordStrength::emptyPasswordScoresZero()
{
    const WordDictionary dictionary(QList<QByteArray>{"alpha"});
    QCOMPARE(estimatePasswordScore(QString(), nullptr), 0);
    QCOMPARE(estimatePasswordScore(QString(), &dictionary), 0);
    QCOMPARE(estimatePasswordScore(QString()), 0);
}

void TestPasswordStrength::transliterationTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const char *rows[][2] = {{"ä", "ae"}, {"ö", "oe"}, {"ü", "ue"}, {"ß", "ss"}, {"Á", "A"}, {"à", "a"}, {"â", "a"},
                             {"á", "a"},  {"ç", "c"},  {"È", "E"},  {"è", "e"},  {"é", "e"}, {"ê", "e"}, {"ë", "e"},
                             {"Í", "I"},  {"İ", "I"},  {"î", "i"},  {"í", "i"},  {"ï", "i"}, {"Ò", "O"}, {"ó", "o"},
                             {"ô", "o"},  {"Ú", "U"},  {"Ù", "U"},  {"ú", "u"}};
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1]);
    QTest::newRow("upper-case umlauts stay") << QStringLiteral("ÄÖÜ") << QStringLiteral("ÄÖÜ");
    // É stays although È is replaced: the table lists single letters, not whole families of
    // accents.
    QTest::newRow("letters not listed stay") << QStringLiteral("ñÉØå") << QStringLiteral("ñÉØå");
    QTest::newRow("in a word") << QStringLiteral("Grüße aus Köln, naïve") << QStringLiteral("Gruesse aus Koeln, naive");
}

void TestPasswordStrength::transliterationTable()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(transliterateAccents(text), expected);
}

void TestPasswordStrength::accentedPasswordsRateLikeTheirPlainSpelling_data()
{
    QTest::addColumn<QString>("accented");
    QTest::addColumn<QString>("plain");
    QTest::newRow("ä") << QStringLiteral("mädchen") << QStringLiteral("maedchen");
    QTest::newRow("ä alone") << QStringLiteral("ä") << QStringLiteral("ae");
    QTest::newRow("ö ü ß") << QStringLiteral("größenwahn") << QStringLiteral("groessenwahn");
    QTest::newRow("ï") << QStringLiteral("naïve") << QStringLiteral("naive");
    QTest::newRow("ï repeated") << QStringLiteral("ïïïïïïïïx1") << QStringLiteral("iiiiiiiix1");
}

void TestPasswordStrength::accentedPasswordsRateLikeTheirPlainSpelling()
{
    QFETCH(QString, accented);
    QFETCH(QString, plain);
    // The list holds the plain spellings alone, so an accented password can match only if it is
    // transliterated before the lookup.
    const WordDictionary dictionary(QList<QByteArray>{"maedchen", "naive"});
    QCOMPARE(estimatePasswordScore(accented, nullptr), estimatePasswordScore(plain, nullptr));
    QCOMPARE(estimatePasswordScore(accented, &dictionary), estimatePasswordScore(plain, &dictionary));
}

void TestPasswordStrength::scoreMappingIsExactAtEachThreshold()
{
    const double guessLimits[] = {1e3 + 5, 1e6 + 5, 1e8 + 5, 1e10 + 5};
    for (int score = 0; score < 4; ++score) {
        const double limitBits = std::log2(guessLimits[score]);
        // nextafter gives the largest double below the limit, so this pair pins the boundary with
        // no tolerance: just under keeps the lower score, the limit itself already earns the next.
        QCOMPARE(scoreForEntropyBits(std::nextafter(limitBits, 0.0)), score);
        QCOMPARE(scoreForEntropyBits(limitBits), score + 1);
    }
    // The same limits as plain numbers, so the check does not rest on log2 alone: log2(1005) is
    // about 9.97298, written 9.973. Rounding shifts a limit by at most 0.0005, and the 0.001 step
    // still lands on the intended side.
    const double roundedLimits[] = {9.973, 19.932, 26.575, 33.219};
    for (int score = 0; score < 4; ++score) {
        QCOMPARE(scoreForEntropyBits(roundedLimits[score] - 0.001), score);
        QCOMPARE(scoreForEntropyBits(roundedLimits[score] + 0.001), score + 1);
    }
    QCOMPARE(scoreForEntropyBits(0.0), 0);
    QCOMPARE(scoreForEntropyBits(200.0), 4);
}

void TestPasswordStrength::estimatesOnSeveralThreadsAgreeWithOneAtATime()
{
    const QStringList passwords = {QStringLiteral("password"),
                                   QStringLiteral("sommer2019"),
                                   QStringLiteral("kelvara"),
                                   QStringLiteral("mondschein"),
                                   nonsenseWord,
                                   QStringLiteral("Tr0ub4dour&3"),
                                   QStringLiteral("correcthorsebatterystaple"),
                                   QStringLiteral("qwertzuiop"),
                                   QStringLiteral("hY7#pQ2z"),
                                   QStringLiteral("aaaaaaaaaaaa")};
    QList<QByteArray> words = fillerWords(3000);
    words.append("kelvara");
    const WordDictionary dictionary(words);
    QList<int> expected;
    for (const QString &password : passwords)
        expected.append(estimatePasswordScore(password, &dictionary));
    // With fewer distinct scores, an estimate that picked up another thread's password could go
    // unnoticed.
    QVERIFY(QSet<int>(expected.cbegin(), expected.cend()).size() >= 4);

    std::atomic<int> disagreements{0};
    std::vector<std::thread> estimators;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop changes it while the thread runs; the rest is shared by
        // reference and outlives the threads, which are joined below.
        estimators.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < passwords.size(); ++i) {
                    const int index = (i + t * 3) % passwords.size();
                    if (estimatePasswordScore(passwords.at(index), &dictionary) != expected.at(index))
                        ++disagreements;
                }
            }
        });
    }
    for (std::thread &estimator : estimators)
        estimator.join();
    QCOMPARE(disagreements.load(), 0);
}

void TestPasswordStrength::listWithoutWordsInstallsNothing()
{
    QVERIFY(!isGermanDictionaryLoaded());
    // Every line is empty or begins with a space, so no word is taken, and a list of 0 words must
    // leave the estimator as it was.
    QCOMPARE(loadGermanDictionary(base64Of("\n \n  word\n")), qint64(0));
    QVERIFY(!isGermanDictionaryLoaded());
    QCOMPARE(estimatePasswordScore(nonsenseWord), estimatePasswordScore(nonsenseWord, nullptr));
}

void TestPasswordStrength::estimatesSeeNoListOrAllOfItWhileItIsInstalled()
{
    // The nonsense word stands first and last, so the whole list gives it rank 1 and score 0. An
    // estimate that knew only its late position, 20002, would land in the band of score 1 and
    // count as unexpected.
    QList<QByteArray> words{nonsenseWord.toUtf8()};
    words.append(fillerWords(20000));
    words.append(nonsenseWord.toUtf8());
    QByteArray listText;
    for (const QByteArray &word : words)
        listText += word + "\n";

    const int withoutList = estimatePasswordScore(nonsenseWord, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::atomic<int> sawList{0};
    std::vector<std::thread> estimators;
    for (int t = 0; t < 3; ++t) {
        estimators.emplace_back([&] {
            while (!stop) {
                const int score = estimatePasswordScore(nonsenseWord);
                if (score == 0)
                    ++sawList;
                else if (score != withoutList)
                    ++unexpected;
            }
        });
    }
    QTest::qWait(20);
    // A first load returns the number of words taken, here 20002 with the repeat; the next test
    // gets the distinct count, 20001, from a call that finds a list in place.
    QCOMPARE(loadGermanDictionary(base64Of(listText)), qint64(words.size()));
    QTRY_VERIFY(sawList > 0);
    stop = true;
    for (std::thread &estimator : estimators)
        estimator.join();

    QCOMPARE(unexpected.load(), 0);
    QVERIFY(isGermanDictionaryLoaded());
    QCOMPARE(estimatePasswordScore(nonsenseWord), 0);
}

void TestPasswordStrength::secondLoadChangesNothing()
{
    // The installed list holds 20001 distinct words; the new one would make the nonsense word unlisted.
    QCOMPARE(loadGermanDictionary(base64Of("alpha\nbeta\n")), qint64(20001));
    QVERIFY(isGermanDictionaryLoaded());
    // Still 0, so the first list is in use; alpha, which is only in the list just passed, rates as
    // with no list at all.
    QCOMPARE(estimatePasswordScore(nonsenseWord), 0);
    QCOMPARE(estimatePasswordScore(QStringLiteral("alpha")), estimatePasswordScore(QStringLiteral("alpha"), nullptr));
}

QTEST_GUILESS_MAIN(TestPasswordStrength)
#include "tst_passwordstrength.moc"
