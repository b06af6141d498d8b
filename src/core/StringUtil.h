#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QFont;
class QFontMetrics;

// Stateless text helpers: server time stamps, normalised path comparison, version comparison, breaking and
// shortening texts for labels and message boxes, escaping for the log and filling text templates.
class StringUtil
{
public:
    // "yyyy-MM-dd HH:mm:ss" at the start, optionally "+hhmm"/"-hhmm" at the end; invalid when there is no date.
    static QDateTime parseDateTime(const QString &text);

    // Compare in Unicode NFC, so a decomposed name equals its precomposed form.
    static bool equalsNormalized(const QString &a, const QString &b);
    static bool lessNormalized(const QString &a, const QString &b);

    // True when baseVersion is higher than versionToCheck, comparing dotted parts as numbers.
    static bool isBaseVersionHigher(const QString &baseVersion, const QString &versionToCheck);

    static QString elideMiddle(const QString &text, int n);
    static QString elideRight(const QString &text, const QFont &font, int width);
    // Breaks the text into lines no wider than width pixels; at most maxLines lines (negative: no limit).
    static QString wrapText(const QString &text, const QFontMetrics &metrics, int width, int maxLines, bool elide);

    static QString insertEvery(const QString &text, const QString &separator, int n);
    static QString insertLineBreaks(const QString &text, int n);
    // insertEvery, unless the text is shorter than n or already holds the separator (any case).
    static QString insertEveryIfLong(const QString &text, const QString &separator, int n);
    static QString insertHtmlLineBreaks(const QString &text, int n);
    static QString breakAtSpace(const QString &text, const QString &separator, int n);

    // Replaces each character that is not printable by "\uXXXX", so outside texts can go into the log.
    static QString escapeNonPrintable(const QString &text);
    // An outside text (a name, a path) for a Markdown text, so it shows as written: every ASCII
    // punctuation character is escaped, so it can start no link, emphasis or HTML, and line
    // breaks become blanks.
    static QString escapeMarkdown(const QString &text);
    // escapeMarkdown with "<br />" after every n characters of the text itself, so that a long path breaks
    // where insertHtmlLineBreaks would break it and no escape is cut in two.
    static QString escapeMarkdownInPieces(const QString &text, int n);
    // escapeMarkdown of a path in lines of at most n characters, joined by "<br />": a line ends after a
    // folder separator, and only a name longer than a line is broken inside, at a blank where it has one.
    static QString escapeMarkdownPathInLines(const QString &path, int n);
    static QString joinNumbers(const QList<int> &values, QChar separator);
    // Fills the templates in order from one running position in the arguments.
    static QStringList fillArguments(const QStringList &templates, const QStringList &arguments);
};
