#pragma once

#include <QDebug>
#include <QFile>
#include <QStringList>

#include <vector>

// A text a test compares with a golden file of its data folder. The file's lines that start with "#"
// say where it came from and are not compared. With the test's environment variable naming a file,
// the text is written there instead: that is how a golden is made anew.
namespace GoldenText {

// The lines that are compared: those not starting with "#", without empty lines at the end.
inline QStringList comparedLines(const QStringList &lines)
{
    QStringList kept;
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1Char('#')))
            kept << line;
    }
    while (!kept.isEmpty() && kept.last().isEmpty())
        kept.removeLast();
    return kept;
}

// The compared lines of the golden file at path; none when it cannot be read.
inline QStringList comparedLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return comparedLines(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')));
}

// Writes the lines, each ended by a newline, to the file the environment variable names; false when it
// names none. A file that cannot be written fails the test.
inline bool writeWhereAsked(const char *variable, const QStringList &lines)
{
    const QString path = qEnvironmentVariable(variable);
    if (path.isEmpty())
        return false;
    QFile file(path);
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("Cannot write %s", qPrintable(path));
    qInfo("The text went to %s; it was not compared.", qPrintable(path));
    return true;
}

// The lines of a unified difference of the two texts ('-' only in expected, '+' only in actual, "@@ -N +M @@"
// where a part begins), with two lines of context, at most limit lines.
inline QStringList differenceLines(const QStringList &expected, const QStringList &actual, int limit)
{
    const int n = int(expected.size());
    const int m = int(actual.size());
    // Lengths of the longest common tails.
    std::vector<std::vector<int>> common(size_t(n + 1), std::vector<int>(size_t(m + 1), 0));
    for (int i = n - 1; i >= 0; --i) {
        for (int j = m - 1; j >= 0; --j)
            common[i][j] =
                expected.at(i) == actual.at(j) ? common[i + 1][j + 1] + 1 : qMax(common[i + 1][j], common[i][j + 1]);
    }
    // Each line of the walk: ' ', '-' or '+', the line, and its numbers on both sides.
    struct Step
    {
        QChar mark;
        QString text;
        int expectedLine;
        int actualLine;
    };
    std::vector<Step> steps;
    int i = 0;
    int j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && expected.at(i) == actual.at(j)) {
            steps.push_back({QLatin1Char(' '), expected.at(i), i + 1, j + 1});
            ++i;
            ++j;
        } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
            steps.push_back({QLatin1Char('-'), expected.at(i), i + 1, j + 1});
            ++i;
        } else {
            steps.push_back({QLatin1Char('+'), actual.at(j), i + 1, j + 1});
            ++j;
        }
    }
    QStringList lines;
    const int context = 2;
    int shownUpTo = -1;
    for (int k = 0; k < int(steps.size()) && lines.size() < limit; ++k) {
        if (steps[k].mark == QLatin1Char(' '))
            continue;
        const int from = qMax(shownUpTo + 1, k - context);
        if (from > shownUpTo + 1 || shownUpTo < 0)
            lines << QStringLiteral("@@ -%1 +%2 @@").arg(steps[from].expectedLine).arg(steps[from].actualLine);
        int to = k;
        // Through the end of this change and the context after it, joining changes that lie close.
        for (int last = k; to < int(steps.size()) && to <= last + context; ++to) {
            if (steps[to].mark != QLatin1Char(' '))
                last = to;
        }
        for (int s = from; s < to && lines.size() < limit; ++s)
            lines << steps[s].mark + steps[s].text;
        shownUpTo = to - 1;
        k = to - 1;
    }
    if (lines.size() >= limit)
        lines << QStringLiteral("... (more differences follow)");
    return lines;
}

// The difference of the two texts, at most limit lines, to the log: Qt Test cuts a failure's message short.
inline void logDifference(const QStringList &expected, const QStringList &actual, int limit = 80)
{
    for (const QString &line : differenceLines(expected, actual, limit))
        qWarning().noquote() << line;
}

} // namespace GoldenText
