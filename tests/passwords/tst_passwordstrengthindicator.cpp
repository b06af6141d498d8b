/*
 * Drives the password strength widget and checks what it logs and shows. An estimate runs on
 * another thread and its result comes back through the test thread's event loop, so a test can
 * change the text several times before any result is delivered. LogCapture collects the messages,
 * computationLog cuts them down to the estimate lines, and waitForLastResult runs the loop until
 * starts and finishes balance. The tests then compare the exact sequence, which shows when an
 * estimate started, was put off or was not needed, along with label texts and step colours.
 */
#include "LogCapture.h"
#include "PasswordStrength.h"
#include "PasswordStrengthIndicator.h"
#include "TestApplication.h"

#include <QtTest>

#include <QDir>
#include <QLabel>
#include <memory>

namespace {

// These texts must match the indicator's log letter for letter, since computationLog drops
// whatever it does not recognise. If both the started and the finished text drifted,
// waitForLastResult would compare 0 with 0 and return at once.
const QString started = QStringLiteral("PasswordStrengthIndicator::computeScore: Computing score");
const QString alreadyRunning = QStringLiteral("PasswordStrengthIndicator::computeScore: Computation already running!");
const QString changedMeanwhile = QStringLiteral(
    "PasswordStrengthIndicator::on_getScore: Password changed in the meantime, triggering new score computation.");
const QString finishedPrefix = QStringLiteral("PasswordStrengthIndicator::on_getScore: Computation finished, score: ");
const QString workerRunning = QStringLiteral("PasswordStrengthIndicator: Worker thread is running");

// One password of each score, without a word list.
const QStringList passwordOfScore = {QStringLiteral("password"), QStringLiteral("sommer2019"),
                                     QStringLiteral("kelvara"), QStringLiteral("mondschein"),
                                     QStringLiteral("qomvartux")};

int threadCount()
{
    // Linux lists one directory per thread of the process here; where the path does not exist the
    // result is 0.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The messages of the indicator's estimates, in order; the rest of the log is left out.
QStringList computationLog(const LogCapture &log)
{
    QStringList lines;
    for (const QString &message : log.messages) {
        if (message == started || message == alreadyRunning || message == changedMeanwhile ||
            message.startsWith(finishedPrefix) || message == workerRunning)
            lines.append(message);
    }
    return lines;
}

QString finished(int score)
{
    return finishedPrefix + QString::number(score);
}

QString stepColor(const PasswordStrengthIndicator &indicator, int step)
{
    // Steps count from 0 while the widgets are named step1 to step5. section() returns all that
    // follows the first separator, so the colour must end the style sheet: "background-color:
    // #CF7262" gives #CF7262, and a style without the separator gives an empty string.
    const QString style = indicator.findChild<QWidget *>(QStringLiteral("step%1").arg(step + 1))->styleSheet();
    return style.section(QStringLiteral("background-color: "), 1);
}

QString valueText(const PasswordStrengthIndicator &indicator)
{
    return indicator.findChild<QLabel *>(QStringLiteral("strengthValueLabel"))->text();
}

// Runs the event loop until no estimate of the indicator is in progress any more.
void waitForLastResult(const LogCapture &log)
{
    QTRY_VERIFY(computationLog(log).count(started) == computationLog(log).filter(finishedPrefix).size());
}

} // namespace

class TestPasswordStrengthIndicator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startsWithThePlaceholderAndNoEstimate();
    void sameTextTwiceStartsNothing();
    void changesDuringAnEstimateLeadToOneMoreForTheLatestText();
    void changingBackToTheRatedTextStartsNone();
    void eachScoreShowsItsTextAndStepColours_data();
    void eachScoreShowsItsTextAndStepColours();
    void emptyTextAfterAnotherIsRatedWeak();
    void destroyingDuringAnEstimateWarnsOnceAndDoesNotWait();
};

void TestPasswordStrengthIndicator::init()
{
    // eachScoreShowsItsTextAndStepColours ends on a German row, and the test after it expects
    // English text.
    TestApplication::useLanguage(QStringLiteral("en"));
    // Let threads of earlier tests finish and delete themselves.
    QTest::qWait(20);
}

void TestPasswordStrengthIndicator::startsWithThePlaceholderAndNoEstimate()
{
    LogCapture log;
    PasswordStrengthIndicator indicator;
    QCOMPARE(valueText(indicator), QStringLiteral("placeholder"));
    QCOMPARE(indicator.findChild<QWidget *>(QStringLiteral("step1"))->styleSheet(), QString());
    // Nothing is due to arrive, so a fixed wait gives a wrongly started estimate time to log.
    QTest::qWait(50);
    QVERIFY(computationLog(log).isEmpty());

    PasswordStrengthIndicator withText(nullptr, passwordOfScore.at(4));
    waitForLastResult(log);
    QCOMPARE(computationLog(log), (QStringList{started, finished(4)}));
}

void TestPasswordStrengthIndicator::sameTextTwiceStartsNothing()
{
    LogCapture log;
    PasswordStrengthIndicator indicator;
    indicator.setPassword(QStringLiteral("abc"));
    // No alreadyRunning line is expected although the first estimate is still going: unchanged
    // text is dropped before that check.
    indicator.setPassword(QStringLiteral("abc"));
    waitForLastResult(log);
    indicator.setPassword(QStringLiteral("abc"));
    QTest::qWait(50);
    QCOMPARE(computationLog(log), (QStringList{started, finished(0)}));
}

void TestPasswordStrengthIndicator::changesDuringAnEstimateLeadToOneMoreForTheLatestText()
{
    LogCapture log;
    PasswordStrengthIndicator indicator;
    // The result of an estimate reaches the indicator through this thread's event loop, which does not run
    // between these calls: the first estimate is in progress throughout.
    indicator.setPassword(passwordOfScore.at(0));
    indicator.setPassword(passwordOfScore.at(1));
    indicator.setPassword(passwordOfScore.at(2));
    indicator.setPassword(passwordOfScore.at(4));
    QCOMPARE(computationLog(log), (QStringList{started, alreadyRunning, alreadyRunning, alreadyRunning}));

    // The follow-up's started line has to be logged before the loop returns to this wait;
    // otherwise one start against one finish would end it early. The two middle passwords are
    // never rated: finished(0) belongs to the first and finished(4) to the last.
    waitForLastResult(log);
    QCOMPARE(computationLog(log), (QStringList{started, alreadyRunning, alreadyRunning, alreadyRunning, finished(0),
                                               changedMeanwhile, started, finished(4)}));
    QCOMPARE(valueText(indicator), QStringLiteral("very good"));
}

void TestPasswordStrengthIndicator::changingBackToTheRatedTextStartsNone()
{
    LogCapture log;
    PasswordStrengthIndicator indicator;
    indicator.setPassword(passwordOfScore.at(3));
    indicator.setPassword(passwordOfScore.at(1));
    indicator.setPassword(passwordOfScore.at(3));
    waitForLastResult(log);
    QTest::qWait(50);
    // Both changes log alreadyRunning, yet no changedMeanwhile follows: what counts on arrival is
    // whether the text differs from the rated one, not whether it was touched.
    QCOMPARE(computationLog(log), (QStringList{started, alreadyRunning, alreadyRunning, finished(3)}));
    QCOMPARE(valueText(indicator), QStringLiteral("good"));
}

void TestPasswordStrengthIndicator::eachScoreShowsItsTextAndStepColours_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("color");
    const QStringList english = {QStringLiteral("weak"), QStringLiteral("low"), QStringLiteral("medium"),
                                 QStringLiteral("good"), QStringLiteral("very good")};
    const QStringList german = {QStringLiteral("sehr schwach"), QStringLiteral("schwach"), QStringLiteral("mittel"),
                                QStringLiteral("stark"), QStringLiteral("sehr stark")};
    const QStringList colors = {QStringLiteral("#CF7262"), QStringLiteral("#F5A533"), QStringLiteral("#F8C162"),
                                QStringLiteral("#B7D88D"), QStringLiteral("#92AB70")};
    for (int score = 0; score < 5; ++score) {
        QTest::addRow("en %d", score) << QStringLiteral("en") << score << english.at(score) << colors.at(score);
        QTest::addRow("de %d", score) << QStringLiteral("de") << score << german.at(score) << colors.at(score);
    }
}

void TestPasswordStrengthIndicator::eachScoreShowsItsTextAndStepColours()
{
    QFETCH(QString, language);
    QFETCH(int, score);
    QFETCH(QString, text);
    QFETCH(QString, color);

    QCOMPARE(estimatePasswordScore(passwordOfScore.at(score)), score);
    TestApplication::useLanguage(language);
    LogCapture log;
    PasswordStrengthIndicator indicator(nullptr, passwordOfScore.at(score));
    waitForLastResult(log);
    QCOMPARE(valueText(indicator), text);
    // A score lights its own step and all below it in one colour: for score 2, steps 0 to 2 are
    // #F8C162 while steps 3 and 4 stay #9EA1AA.
    for (int step = 0; step < 5; ++step)
        QCOMPARE(stepColor(indicator, step), step <= score ? color : QStringLiteral("#9EA1AA"));
    QCOMPARE(indicator.findChild<QLabel *>(QStringLiteral("strengthTitleLabel"))->text(),
             language == QLatin1String("de") ? QStringLiteral("Stärke:") : QStringLiteral("Strength:"));
}

void TestPasswordStrengthIndicator::emptyTextAfterAnotherIsRatedWeak()
{
    LogCapture log;
    PasswordStrengthIndicator indicator(nullptr, passwordOfScore.at(4));
    waitForLastResult(log);
    // A null text starts no estimate in a fresh indicator but does here, since it replaces another
    // text. setPassword logs the start at once, so the wait below cannot end on the earlier pair.
    indicator.setPassword(QString());
    waitForLastResult(log);
    QCOMPARE(computationLog(log), (QStringList{started, finished(4), started, finished(0)}));
    QCOMPARE(valueText(indicator), QStringLiteral("weak"));
    QCOMPARE(stepColor(indicator, 0), QStringLiteral("#CF7262"));
    QCOMPARE(stepColor(indicator, 1), QStringLiteral("#9EA1AA"));
}

void TestPasswordStrengthIndicator::destroyingDuringAnEstimateWarnsOnceAndDoesNotWait()
{
    // Counted after init() has given older threads time to end; one still running would make the
    // figure too high, and the later comparisons would fail.
    const int threadsBefore = threadCount();
    LogCapture log;
    auto indicator = std::make_unique<PasswordStrengthIndicator>(nullptr, passwordOfScore.at(2));
    indicator->setPassword(passwordOfScore.at(3));
    QCOMPARE(threadCount(), threadsBefore + 1);

    indicator.reset();
    QCOMPARE(computationLog(log), (QStringList{started, alreadyRunning, workerRunning}));
    // The estimate's thread ends only once this thread's event loop has run its quit: the destructor did
    // not wait for it.
    QCOMPARE(threadCount(), threadsBefore + 1);

    // The late result reaches nobody, and the thread and its worker end and delete themselves.
    QTRY_COMPARE(threadCount(), threadsBefore);
    // Even after the thread is gone a queued result could still arrive; the unchanged log shows
    // neither a finish nor a new estimate for the waiting password.
    QTest::qWait(50);
    QCOMPARE(computationLog(log), (QStringList{started, alreadyRunning, workerRunning}));
}

KELVARA_UI_TEST_MAIN(TestPasswordStrengthIndicator)
#include "tst_passwordstrengthindicator.moc"
