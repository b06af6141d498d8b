// Prints the time of one strength estimate of 64-character inputs with no word list, 10,000 and 100,000
// ranked words, and, for 64 keys typed into a strength indicator at one key per 100 ms, the longest time a
// setPassword call held the GUI thread and the delay from the last key to its score.
// Each figure stands beside its reference measured in the same run.
// Run:  QT_QPA_PLATFORM=offscreen build/bin/passwords_bench
#include "PasswordGenerator.h"
#include "PasswordStrength.h"
#include "PasswordStrengthIndicator.h"
#include "WordDictionary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
QTextStream out(stdout);

double milliseconds(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

// Word-like strings of 4 to 10 lower-case letters from a fixed seed, so every run rates the same list.
QString wordListBase64(int count)
{
    QRandomGenerator generator(20261217);
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        const int length = 4 + int(generator.bounded(7));
        for (int c = 0; c < length; ++c)
            list.append(char('a' + generator.bounded(26)));
        list.append('\n');
    }
    return QString::fromLatin1(list.toBase64());
}

QString repeatedTo64(const QString &piece)
{
    QString text;
    while (text.size() < 64)
        text += piece;
    return text.left(64);
}

// The median of several estimates, in milliseconds.
double estimateMs(const QString &password, const WordDictionary *dictionary)
{
    std::vector<double> times;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer timer;
        timer.start();
        estimatePasswordScore(password, dictionary);
        times.push_back(milliseconds(timer.nsecsElapsed()));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Follows the indicator's log to learn when an estimate runs and when its result has shown.
struct IndicatorWatch
{
    static bool running;
    static QElapsedTimer clock;
    static qint64 lastResultAt;
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (text.startsWith(QLatin1String("PasswordStrengthIndicator::computeScore: Computing score")))
            running = true;
        else if (text.startsWith(QLatin1String("PasswordStrengthIndicator::on_getScore: Computation finished"))) {
            running = false;
            lastResultAt = clock.nsecsElapsed();
        }
    }
};
bool IndicatorWatch::running = false;
QElapsedTimer IndicatorWatch::clock;
qint64 IndicatorWatch::lastResultAt = 0;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QList<QPair<QString, QString>> inputs = {
        {QStringLiteral("random"), PasswordGenerator().generateRandomPassword(64, true, true, true)},
        {QStringLiteral("repeated"), repeatedTo64(QStringLiteral("abc1"))},
        {QStringLiteral("dictionary words"), repeatedTo64(QStringLiteral("passworddragonmonkeysunshine"))},
        {QStringLiteral("umlauts"), repeatedTo64(QStringLiteral("Grüße aus Köln, schöne Mädchen "))},
    };
    const WordDictionary words10k = WordDictionary::fromBase64List(wordListBase64(10000));
    const WordDictionary words100k = WordDictionary::fromBase64List(wordListBase64(100000));

    out << "One estimate of 64 characters (median of 9), reference: the same input with no word list\n";
    double worst10k = 0;
    for (const auto &input : inputs) {
        const double none = estimateMs(input.second, nullptr);
        const double with10k = estimateMs(input.second, &words10k);
        const double with100k = estimateMs(input.second, &words100k);
        worst10k = std::max(worst10k, with10k);
        out << QStringLiteral("  %1: no list %2 ms; 10,000 words %3 ms (x%4); 100,000 words %5 ms (x%6)\n")
                   .arg(input.first, -16)
                   .arg(none, 0, 'f', 3)
                   .arg(with10k, 0, 'f', 3)
                   .arg(with10k / none, 0, 'f', 1)
                   .arg(with100k, 0, 'f', 3)
                   .arg(with100k / none, 0, 'f', 1);
    }
    out << QStringLiteral("  slowest with 10,000 words: %1 ms, target at most 50 ms (%2 of it)\n")
               .arg(worst10k, 0, 'f', 3)
               .arg(worst10k / 50.0, 0, 'f', 3);
    out.flush();

    // The indicator rates against the installed list, as after a login.
    loadGermanDictionary(wordListBase64(10000));
    const QString typed = inputs.at(0).second;
    const double estimateOfTyped = estimateMs(typed, &words10k);
    IndicatorWatch::clock.start();
    const QtMessageHandler previous = qInstallMessageHandler(&IndicatorWatch::handle);
    auto indicator = std::make_unique<PasswordStrengthIndicator>();
    indicator->show();
    qint64 longestHold = 0;
    qint64 lastKeyAt = 0;
    for (int key = 1; key <= typed.size(); ++key) {
        const qint64 before = IndicatorWatch::clock.nsecsElapsed();
        indicator->setPassword(typed.left(key));
        lastKeyAt = IndicatorWatch::clock.nsecsElapsed();
        longestHold = std::max(longestHold, lastKeyAt - before);
        if (key < typed.size())
            waitMs(100);
    }
    while (IndicatorWatch::running || IndicatorWatch::lastResultAt < lastKeyAt)
        waitMs(1);
    const double lastKeyDelay = milliseconds(IndicatorWatch::lastResultAt - lastKeyAt);
    indicator.reset();
    qInstallMessageHandler(previous);

    out << "Indicator, 64 keys at one per 100 ms, 10,000 ranked words installed\n";
    out << QStringLiteral("  longest setPassword on the GUI thread: %1 ms, target at most 1 ms (%2 of it)\n")
               .arg(milliseconds(longestHold), 0, 'f', 3)
               .arg(milliseconds(longestHold) / 1.0, 0, 'f', 3);
    out << QStringLiteral("  last key to its score: %1 ms; reference two estimates of the 64 characters: %2 ms "
                          "(%3 of it)\n")
               .arg(lastKeyDelay, 0, 'f', 3)
               .arg(2 * estimateOfTyped, 0, 'f', 3)
               .arg(lastKeyDelay / (2 * estimateOfTyped), 0, 'f', 3);
    return 0;
}
