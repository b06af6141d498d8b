/*
 * Loads pattern files and compiles them in two forms: the exclusion lists as one expression per
 * line, the deletable list as a single joined expression. Both loaders take their lines from
 * readPatternLines and test each on its own, so an invalid line is logged and left out while the
 * others still count. ensureExcludePatternsLoaded fills the global lists without a lock, so it has
 * to finish before other threads read them.
 */
#include "ExcludePatterns.h"

#include "StringUtil.h"
#include "SyncAction.h"
#include "Syncher.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

QList<QRegularExpression> excludePatterns;
QList<QRegularExpression> silentExcludePatterns;

namespace ExcludePatternFiles {
// Set up during static initialization, like the lists above, so static initializers in other
// source files must not rely on them.
const QString exclude = QStringLiteral(":/res/patterns/exclude.txt");
const QString excludeSilently = QStringLiteral(":/res/patterns/exclude_silently.txt");
const QString deletable = QStringLiteral(":/res/patterns/deletable.txt");
} // namespace ExcludePatternFiles

// loadDeletablePatterns only returns its result; its caller has to store it here before the first
// use.
QRegularExpression SyncAction::deletablePattern;

bool isPatternCommentLine(const QString &line)
{
    // A "#" counts as a comment only after nothing but white space: "  # x" is skipped, while
    // "a#b" is a pattern.
    static const QRegularExpression comment(QStringLiteral("^\\s*(|#.*)$"));
    return comment.match(line).hasMatch();
}

namespace {

// One pattern line with its number in the file (counted from 1, comment lines included).
struct PatternLine
{
    int number;
    QString text;
};

// The pattern lines of a list file opened in text mode, so CR LF line ends are gone.
QList<PatternLine> readPatternLines(QFile &file)
{
    QList<PatternLine> lines;
    QTextStream stream(&file);
    int number = 0;
    QString line;
    while (stream.readLineInto(&line)) {
        ++number;
        if (!isPatternCommentLine(line))
            lines.append({number, line});
    }
    return lines;
}

} // namespace

QList<QRegularExpression> Syncher::loadExcludePatterns(const QString &path)
{
    QList<QRegularExpression> patterns;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning("Syncher::loadExcludePatterns: Failed to read exclude patterns: %s", qUtf8Printable(file.errorString()));
        return patterns;
    }
    for (const PatternLine &line : readPatternLines(file)) {
        // With the anchors, a line such as tmp compiles to ^tmp$ and leaves the name "tmp2" alone.
        QRegularExpression pattern(QLatin1Char('^') + line.text + QLatin1Char('$'));
        if (pattern.isValid()) {
            patterns.append(pattern);
        } else {
            qWarning("Syncher::loadExcludePatterns: invalid pattern (line: %d): %s", line.number,
                     qUtf8Printable(StringUtil::escapeNonPrintable(line.text)));
        }
    }
    file.close();
    qInfo("Syncher::loadExcludePatterns: exclude patterns found: %lld", static_cast<long long>(patterns.size()));
    return patterns;
}

void Syncher::ensureExcludePatternsLoaded()
{
    // An empty list stands for "not loaded yet", so a list that could not be read, or held no
    // valid pattern, is read again on the next call.
    if (excludePatterns.isEmpty())
        excludePatterns = loadExcludePatterns(ExcludePatternFiles::exclude);
    if (silentExcludePatterns.isEmpty())
        silentExcludePatterns = loadExcludePatterns(ExcludePatternFiles::excludeSilently);
}

QRegularExpression SyncAction::loadDeletablePatterns()
{
    QFile file(ExcludePatternFiles::deletable);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning("SyncAction::loadDeletablePatterns: Failed to read deletable patterns: %s",
                 qUtf8Printable(file.errorString()));
        return QRegularExpression();
    }
    QStringList kept;
    for (const PatternLine &line : readPatternLines(file)) {
        if (QRegularExpression(line.text).isValid()) {
            kept.append(line.text);
        } else {
            qWarning("SyncAction::loadDeletablePatterns: invalid pattern (line: %d): %s", line.number,
                     qUtf8Printable(StringUtil::escapeNonPrintable(line.text)));
        }
    }
    file.close();
    // The group makes the anchors apply to every alternative: the lines a and b.* give ^(a|b.*)$.
    // Without it, ^a|b.*$ would also match "ax".
    const QString combinedText = QStringLiteral("^(") + kept.join(QLatin1Char('|')) + QStringLiteral(")$");
    QRegularExpression combined(combinedText);
    // Lines that are valid alone can still clash once joined, for example two that define the same
    // named group.
    if (!combined.isValid()) {
        qWarning("SyncAction::loadDeletablePatterns: invalid combined deletable pattern: %s",
                 qUtf8Printable(StringUtil::escapeNonPrintable(combinedText)));
        return QRegularExpression();
    }
    qInfo("SyncAction::loadDeletablePatterns: deletable patterns found: %lld", static_cast<long long>(kept.size()));
    return combined;
}
