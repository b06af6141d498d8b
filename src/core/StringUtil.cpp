/*
 * Parses, compares, breaks and escapes strings without keeping state between calls. Lengths and
 * positions are QString sizes, that is UTF-16 units, except in wrapText and elideRight, which
 * measure pixels in a font. The functions for fixed steps build on insertEvery, and the Markdown
 * functions that break lines cut the raw text first and pass each piece to escapeMarkdown.
 * Out-of-range steps or widths mostly return the text unbroken.
 */
#include "StringUtil.h"

#include <QDebug>
#include <QFontMetrics>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Anchored at the end, and the sign is required, so the time's own digits are not taken for an
// offset.
const QRegularExpression timeZoneOffset(QStringLiteral("([+-])(\\d\\d)(\\d\\d)$"));
const QRegularExpression leadingDateTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}"));
// What QString::arg replaces: "%1" to "%99", "%L1" alike.
const QRegularExpression argPlaceholder(QStringLiteral("%L?(\\d\\d?)"));

const QChar ellipsis(0x2026);

// Fills up with zeros, so that "2" and "2.0" compare as equal. Empty parts are kept, which holds
// the later parts in their places.
QStringList paddedParts(const QString &version, qsizetype length)
{
    QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    while (parts.size() < length)
        parts.append(QStringLiteral("0"));
    return parts;
}

} // namespace

QDateTime StringUtil::parseDateTime(const QString &text)
{
    const QRegularExpressionMatch dateMatch = leadingDateTime.match(text);
    if (!dateMatch.hasMatch())
        return {};
    // The pattern only checks for digits; a month 13 passes it and is rejected by this conversion.
    QDateTime result = QDateTime::fromString(dateMatch.captured(0), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!result.isValid())
        return {};
    const QRegularExpressionMatch offsetMatch = timeZoneOffset.match(text);
    if (offsetMatch.hasMatch()) {
        const int sign = offsetMatch.captured(1) == QLatin1String("-") ? -1 : 1;
        const int seconds = offsetMatch.captured(2).toInt() * 3600 + offsetMatch.captured(3).toInt() * 60;
        // Keeps the date and time as written and only changes the offset they are read in:
        // "2024-05-01 10:00:00 +0130" gets 5400 seconds and so means 08:30 UTC. Without an offset
        // the result stays in local time.
        result.setOffsetFromUtc(sign * seconds);
    }
    return result;
}

bool StringUtil::equalsNormalized(const QString &a, const QString &b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// Orders by UTF-16 code units after the same normalisation as equalsNormalized, so two names that
// are equal there are never less than one another here. The order is not that of a language.
bool StringUtil::lessNormalized(const QString &a, const QString &b)
{
    return a.normalized(QString::NormalizationForm_C) < b.normalized(QString::NormalizationForm_C);
}

bool StringUtil::isBaseVersionHigher(const QString &baseVersion, const QString &versionToCheck)
{
    // One more than the larger number of dots is the number of parts. "1.10" against "1.9.3"
    // becomes 1, 10, 0 against 1, 9, 3, and the second part decides: 10 is greater than 9, so the
    // result is true.
    const qsizetype length = qMax(baseVersion.count(QLatin1Char('.')), versionToCheck.count(QLatin1Char('.'))) + 1;
    const QStringList baseParts = paddedParts(baseVersion, length);
    const QStringList checkParts = paddedParts(versionToCheck, length);
    qDebug() << "StringUtil::isBaseVersionHigher: baseVersionParts:" << baseParts;
    qDebug() << "StringUtil::isBaseVersionHigher: versionToCheckParts:" << checkParts;
    for (qsizetype i = 0; i < length; ++i) {
        // A part that is not a number counts as 0.
        const qlonglong base = baseParts.at(i).toLongLong();
        const qlonglong check = checkParts.at(i).toLongLong();
        if (base != check)
            return base > check;
    }
    // Equal versions are not higher.
    return false;
}

QString StringUtil::elideMiddle(const QString &text, int n)
{
    if (text.size() < n)
        return text;
    // The dots come on top of n: with n 10 a longer text keeps five characters at each end and
    // becomes 13 long. An odd n loses one to the division.
    const int half = n / 2;
    return text.left(half) + QStringLiteral("...") + text.right(half);
}

QString StringUtil::elideRight(const QString &text, const QFont &font, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

QString StringUtil::wrapText(const QString &text, const QFontMetrics &metrics, int width, int maxLines, bool elide)
{
    // With no width every character would be too wide. A maxLines of 0 returns the whole text, not
    // an empty one.
    if (width <= 0 || maxLines == 0 || text.size() < 2)
        return text;

    // Measures the whole line with the candidate character, not a sum of single widths, since
    // neighbouring characters can affect each other's position.
    const auto tooWide = [&metrics, width](const QString &line) { return metrics.boundingRect(line).width() > width; };
    QString result;
    QString line;
    int lineCount = 0;
    for (const QChar ch : text) {
        if (!tooWide(line + ch)) {
            line += ch;
            continue;
        }
        ++lineCount;
        // A negative maxLines never equals the count, which is how it means no limit.
        const bool lastLine = lineCount == maxLines;
        if (lastLine && elide) {
            // Makes room for the ellipsis from the end of the line. The last remaining character
            // is never removed, and the number of removals is capped.
            for (int removed = 0; removed < 101 && line.size() > 1 && tooWide(line + ellipsis); ++removed)
                line.chop(1);
            line += ellipsis;
        }
        if (!result.isEmpty())
            result += QLatin1Char('\n');
        result += line;
        // The rest of the text is dropped here, with or without an ellipsis.
        if (lastLine)
            return result;
        // The character that did not fit opens the next line, so breaks can fall inside a word.
        line = QString(ch);
    }
    if (!result.isEmpty())
        result += QLatin1Char('\n');
    return result + line;
}

QString StringUtil::insertEvery(const QString &text, const QString &separator, int n)
{
    // A step below 1 would insert at the same place for ever.
    if (n < 1)
        return text;
    QString result = text;
    // The step skips the separator just inserted, so n counts only the text: "abcdefg" with "-"
    // and 3 becomes "abc-def-g". The strict comparison keeps a separator from being added at the
    // very end.
    for (qsizetype position = n; position < result.size(); position += separator.size() + n)
        result.insert(position, separator);
    return result;
}

QString StringUtil::insertLineBreaks(const QString &text, int n)
{
    return insertEvery(text, QStringLiteral("\n"), n);
}

QString StringUtil::insertEveryIfLong(const QString &text, const QString &separator, int n)
{
    // A text that already holds the separator counts as broken, so passing an earlier result
    // through again does not break it twice.
    if (text.size() < n || text.contains(separator, Qt::CaseInsensitive))
        return text;
    return insertEvery(text, separator, n);
}

QString StringUtil::insertHtmlLineBreaks(const QString &text, int n)
{
    return insertEveryIfLong(text, QStringLiteral("<br />"), n);
}

QString StringUtil::breakAtSpace(const QString &text, const QString &separator, int n)
{
    if (text.size() < n || text.contains(separator, Qt::CaseInsensitive))
        return text;
    QString result = text;
    // The search starts n characters in, so a line has at least n characters before its break and
    // runs on to the next blank. A text without a blank from there on stays whole.
    qsizetype blank = result.indexOf(QLatin1Char(' '), n);
    while (blank >= 0) {
        result.replace(blank, 1, separator);
        blank = result.indexOf(QLatin1Char(' '), blank + separator.size() + n);
    }
    return result;
}

QString StringUtil::escapeNonPrintable(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        if (ch.isPrint())
            result += ch;
        else
            result += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
    }
    return result;
}

QString StringUtil::escapeMarkdown(const QString &text)
{
    // The characters Markdown lets a backslash escape.
    static const QString punctuation = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    QString result;
    // Room for the worst case, a backslash before every character.
    result.reserve(text.size() * 2);
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) {
            result += QLatin1Char(' ');
            continue;
        }
        if (punctuation.contains(ch))
            result += QLatin1Char('\\');
        result += ch;
    }
    return result;
}

QString StringUtil::escapeMarkdownInPieces(const QString &text, int n)
{
    if (n < 1)
        return escapeMarkdown(text);
    QStringList pieces;
    // Cuts before escaping; the other way round, a cut could separate a backslash from its
    // character.
    for (qsizetype start = 0; start < text.size(); start += n)
        pieces << escapeMarkdown(text.mid(start, n));
    return pieces.join(QStringLiteral("<br />"));
}

namespace {
// A name longer than a line in lines of at most n characters: after a blank where one falls in the line,
// otherwise every n characters.
QStringList nameInLines(QString name, int n)
{
    QStringList lines;
    while (name.size() > n) {
        // Searching back from n - 1 keeps the blank itself within the n characters. "my long file"
        // with 5 gives "my ", "long " and "file". n must be at least 1, or the loop would not
        // advance; the caller sees to that.
        const qsizetype blank = name.lastIndexOf(QLatin1Char(' '), n - 1);
        const qsizetype length = blank > 0 ? blank + 1 : n;
        lines << name.left(length);
        name.remove(0, length);
    }
    if (!name.isEmpty())
        lines << name;
    return lines;
}
} // namespace

QString StringUtil::escapeMarkdownPathInLines(const QString &path, int n)
{
    if (n < 1)
        return escapeMarkdown(path);
    QStringList lines;
    QString line;
    qsizetype start = 0;
    while (start < path.size()) {
        // The next name with the separator after it.
        const qsizetype slash = path.indexOf(QLatin1Char('/'), start);
        const qsizetype end = slash < 0 ? path.size() : slash + 1;
        const QString name = path.mid(start, end - start);
        start = end;
        // Lengths are counted before escaping, as the backslashes do not show. "/home/user/a.txt"
        // with 7 gives "/home/", "user/" and "a.txt".
        if (line.size() + name.size() <= n) {
            line += name;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        // The name is never empty here, so there is a last piece to take. It stays open as the
        // current line, and the following names can still join it.
        QStringList pieces = nameInLines(name, n);
        line = pieces.takeLast();
        lines << pieces;
    }
    if (!line.isEmpty())
        lines << line;
    for (QString &each : lines)
        each = escapeMarkdown(each);
    return lines.join(QStringLiteral("<br />"));
}

QString StringUtil::joinNumbers(const QList<int> &values, QChar separator)
{
    QStringList texts;
    texts.reserve(values.size());
    for (const int value : values)
        texts.append(QString::number(value));
    return texts.join(separator);
}

QStringList StringUtil::fillArguments(const QStringList &templates, const QStringList &arguments)
{
    QStringList result;
    qsizetype position = 0;
    for (const QString &text : templates) {
        // As QString::arg with several arguments: the lowest number takes the next argument, and so on.
        QList<int> numbers;
        for (QRegularExpressionMatchIterator it = argPlaceholder.globalMatch(text); it.hasNext();) {
            const int number = it.next().captured(1).toInt();
            if (!numbers.contains(number))
                numbers.append(number);
        }
        std::sort(numbers.begin(), numbers.end());
        // Never negative, because position moves on only by what was taken. Once the arguments run
        // out, the placeholders with the highest numbers get none.
        const qsizetype taken = qMin(numbers.size(), arguments.size() - position);
        // In one pass: a placeholder that an argument brings in stays as it is written.
        QString filled;
        qsizetype copiedUpTo = 0;
        for (QRegularExpressionMatchIterator it = argPlaceholder.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // The rank, not the number itself, picks the argument, and a repeated number gets the
            // same one. Templates "%2 of %1" and "%1" with a, b, c give "b of a" and "c".
            const qsizetype rank = numbers.indexOf(match.captured(1).toInt());
            // copiedUpTo stays put, so the unfilled placeholder is copied along with the text
            // after it.
            if (rank >= taken)
                continue;
            filled += QStringView(text).mid(copiedUpTo, match.capturedStart() - copiedUpTo);
            filled += arguments.at(position + rank);
            copiedUpTo = match.capturedEnd();
        }
        filled += QStringView(text).mid(copiedUpTo);
        position += taken;
        result.append(filled);
    }
    return result;
}
