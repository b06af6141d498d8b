/*
 * Pins down the exact results of the StringUtil helpers: parsing dates, comparing names and
 * versions, shortening and wrapping labels, inserting separators, escaping text and filling
 * placeholders. Most tests come in pairs, where the function ending in _data fills a table and its
 * partner runs once for each row. Tests that depend on a font derive their widths from the system
 * font instead of using fixed pixel counts. The Markdown tests render the escaped text in a
 * QTextDocument and compare what a reader would see, not the escape characters. The tests share no
 * state.
 */
#include "StringUtil.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimeZone>

class TestStringUtil : public QObject
{
    Q_OBJECT

private slots:
    // The offset is in seconds east of UTC: +0130 is 90 minutes, so 5400. It is compared only
    // where hasOffset is true.
    void parseDateTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("hasOffset");
        QTest::addColumn<int>("offset");
        QTest::newRow("plus 01 30") << "2024-03-05 14:07:09+0130" << true << true << 5400;
        QTest::newRow("minus 05 00") << "2024-03-05 14:07:09 -0500" << true << true << -18000;
        // An explicit +0000 is still an offset and must not be treated like the "local" row,
        // although both list 0.
        QTest::newRow("plus zero") << "2024-03-05 14:07:09+0000" << true << true << 0;
        QTest::newRow("local") << "2024-03-05 14:07:09" << true << false << 0;
        // The fraction is accepted but dropped: the result is compared with 14:07:09 and no
        // milliseconds.
        QTest::newRow("fraction, no offset") << "2024-03-05 14:07:09.123" << true << false << 0;
        QTest::newRow("leading blank") << " 2024-03-05 14:07:09" << false << false << 0;
        // A "T" between date and time is refused; the format wants a blank there.
        QTest::newRow("ISO T") << "2024-03-05T14:07:09+0100" << false << false << 0;
        QTest::newRow("impossible date") << "2024-13-45 14:07:09" << false << false << 0;
        QTest::newRow("empty") << "" << false << false << 0;
    }
    void parseDateTime()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, hasOffset);
        QFETCH(int, offset);
        const QDateTime result = StringUtil::parseDateTime(text);
        QCOMPARE(result.isValid(), valid);
        if (!valid)
            return;
        // The wall-clock fields stay as written.
        QCOMPARE(result.date(), QDate(2024, 3, 5));
        QCOMPARE(result.time(), QTime(14, 7, 9));
        if (hasOffset) {
            QCOMPARE(result.offsetFromUtc(), offset);
            // Local time minus offset gives UTC: 14:07:09+0130 is 12:37:09 UTC.
            QCOMPARE(result.toUTC(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC).addSecs(-offset));
        } else {
            QCOMPARE(result.timeSpec(), Qt::LocalTime);
        }
    }

    void normalizedComparison()
    {
        // Here "ü" is a "u" followed by a combining mark, so the string has 7 code units against 6
        // in the precomposed form, and a plain comparison sees two different names.
        const QString decomposed = QStringLiteral(u"Mu\u0308ller");
        const QString precomposed = QStringLiteral(u"M\u00fcller");
        QVERIFY(decomposed != precomposed);
        QVERIFY(StringUtil::equalsNormalized(decomposed, precomposed));
        // Equal names must be less in neither direction, or a sort or ordered map would take them
        // for two entries.
        QVERIFY(!StringUtil::lessNormalized(decomposed, precomposed));
        QVERIFY(!StringUtil::lessNormalized(precomposed, decomposed));
        // Normalising does not fold case: "a" and "A" stay different, and "A" sorts first by its
        // lower code point.
        QVERIFY(!StringUtil::equalsNormalized("a", "A"));
        QVERIFY(StringUtil::lessNormalized("A", "a"));
        // Decomposed "ü" sorts by its base letter "u" < "z"; normalised it is U+00FC > "z".
        QVERIFY(StringUtil::lessNormalized("Mz", decomposed));
    }

    // Versions are compared part by part as numbers, from the left, and the first difference
    // decides. The result is true only if base is strictly higher.
    void isBaseVersionHigher_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("check");
        QTest::addColumn<bool>("higher");
        // As text "10" would sort before "9"; as numbers 10 is higher.
        QTest::newRow("2.10 > 2.9") << "2.10"
                                    << "2.9" << true;
        QTest::newRow("2.9 < 2.10") << "2.9"
                                    << "2.10" << false;
        // This row and the next swap the same two versions and are both false, so a part that is
        // absent counts as 0 and the versions are equal.
        QTest::newRow("1.2 vs 1.2.0") << "1.2"
                                      << "1.2.0" << false;
        QTest::newRow("1.2.0 vs 1.2") << "1.2.0"
                                      << "1.2" << false;
        QTest::newRow("1.2.1 > 1.2") << "1.2.1"
                                     << "1.2" << true;
        QTest::newRow("equal") << "3.4.5"
                               << "3.4.5" << false;
        QTest::newRow("first part decides") << "3.0"
                                            << "2.99.99" << true;
        // Read as 1.0.1 against 1.0.0, so the last part decides.
        QTest::newRow("non-number is 0") << "1.x.1"
                                         << "1.0.0" << true;
        // Read as 1.0.1 against 1.1: the second part, 0 against 1, makes base the lower one.
        QTest::newRow("empty part is 0") << "1..1"
                                         << "1.1" << false;
    }
    void isBaseVersionHigher()
    {
        QFETCH(QString, base);
        QFETCH(QString, check);
        QFETCH(bool, higher);
        QCOMPARE(StringUtil::isBaseVersionHigher(base, check), higher);
    }

    // A text is kept only if it is shorter than n. Otherwise n / 2 characters from each end are
    // joined by three dots, so n bounds the kept characters and not the length of the result.
    void elideMiddle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("9 of 10 unchanged") << "abcdefghi" << 10 << "abcdefghi";
        // Length equal to n is already shortened: 5 + 3 + 5 gives 13 characters, more than the
        // input had.
        QTest::newRow("10 of 10") << "abcdefghij" << 10 << "abcde...fghij";
        // Integer division: 7 / 2 keeps 3 characters on each side.
        QTest::newRow("long, odd n") << "abcdefghijklmnop" << 7 << "abc...nop";
    }
    void elideMiddle()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(StringUtil::elideMiddle(text, n), expected);
    }

    void elideRightFitsWidth()
    {
        const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        const QString text = QStringLiteral("a rather long label that cannot fit");
        // Half the measured width, so the text cannot fit whatever the system font is. Four times
        // this width is twice the text, which leaves it unchanged.
        const int width = QFontMetrics(font).horizontalAdvance(text) / 2;
        const QString elided = StringUtil::elideRight(text, font, width);
        QVERIFY(elided.endsWith(QChar(0x2026)));
        // The ellipsis is the single character U+2026, so chopping one character leaves the part
        // taken from the text.
        QVERIFY(text.startsWith(elided.chopped(1)));
        QVERIFY(QFontMetrics(font).horizontalAdvance(elided) <= width);
        QCOMPARE(StringUtil::elideRight(text, font, width * 4), text);
    }

    // A negative maxLines means no limit. With a limit, elide decides whether the last line ends
    // in an ellipsis or is just cut.
    void wrapText_data()
    {
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<bool>("elide");
        QTest::newRow("two lines, elided") << 2 << true;
        QTest::newRow("two lines, cut") << 2 << false;
        QTest::newRow("no limit") << -1 << true;
    }
    void wrapText()
    {
        QFETCH(int, maxLines);
        QFETCH(bool, elide);
        const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
        const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog, again and again and again.");
        const int width = metrics.boundingRect(QStringLiteral("The quick brown")).width();
        // Makes sure that the text needs more than the two lines allowed, whatever the font;
        // otherwise the limited rows would check nothing.
        QVERIFY(metrics.boundingRect(text).width() > 3 * width);

        const QString wrapped = StringUtil::wrapText(text, metrics, width, maxLines, elide);
        const QStringList lines = wrapped.split('\n');
        for (const QString &line : lines)
            QVERIFY2(metrics.boundingRect(line).width() <= width, qPrintable(line));
        if (maxLines < 0) {
            QVERIFY(lines.size() > 3);
            // Joining the lines without a separator gives back the exact text, so the blanks at
            // the breaks stay in the lines.
            QCOMPARE(lines.join(QString()), text);
            return;
        }
        QCOMPARE(lines.size(), maxLines);
        QString joined = lines.join(QString());
        if (elide) {
            QVERIFY(lines.last().endsWith(QChar(0x2026)));
            // Without the ellipsis, what is left must be a true beginning of the text.
            joined.chop(1);
        } else {
            QVERIFY(!lines.last().endsWith(QChar(0x2026)));
        }
        QVERIFY(joined.size() < text.size());
        QVERIFY(text.startsWith(joined));
    }

    // A width or a line limit of 0 returns the text as it is, and a single character comes back
    // whole because it cannot be split.
    void wrapTextLeavesTrivialCases()
    {
        const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
        const QString text = QStringLiteral("long enough to wrap in a narrow box");
        QCOMPARE(StringUtil::wrapText(text, metrics, 0, 2, true), text);
        QCOMPARE(StringUtil::wrapText(text, metrics, 10, 0, true), text);
        QCOMPARE(StringUtil::wrapText("x", metrics, 1, 2, true), QStringLiteral("x"));
    }

    // Separators go between the pieces and never at the end: 13 characters by 4 give pieces of 4,
    // 4, 4 and 1, while 8 by 4 get a single separator.
    void insertEvery_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("13 chars by 4") << "abcdefghijklm"
                                       << "\n"
                                       << 4 << "abcd\nefgh\nijkl\nm";
        QTest::newRow("8 chars by 4") << "abcdefgh"
                                      << "\n"
                                      << 4 << "abcd\nefgh";
        QTest::newRow("shorter than n") << "abc"
                                        << "\n"
                                        << 4 << "abc";
        // Only characters of the text count towards n, not those of the separator.
        QTest::newRow("long separator") << "abcdef"
                                        << "<br />" << 2 << "ab<br />cd<br />ef";
        // A step of 0 could never advance, so the text is returned untouched.
        QTest::newRow("step 0 leaves text") << "abc"
                                            << "-" << 0 << "abc";
    }
    void insertEvery()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(StringUtil::insertEvery(text, separator, n), expected);
        // insertLineBreaks() must match insertEvery() with a newline, so just the rows with that
        // separator can check it.
        if (separator == "\n")
            QCOMPARE(StringUtil::insertLineBreaks(text, n), expected);
    }

    // The test always uses n = 3. A text of exactly 3 characters needs no break.
    void insertHtmlLineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("long") << "abcdefgh"
                              << "abc<br />def<br />gh";
        QTest::newRow("shorter than n") << "ab"
                                        << "ab";
        QTest::newRow("exactly n") << "abc"
                                   << "abc";
        // A text that already holds the separator, in capitals or not, is left alone, although
        // "abcd" is longer than 3.
        QTest::newRow("separator in capitals") << "abcd<BR />efgh"
                                               << "abcd<BR />efgh";
    }
    void insertHtmlLineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(StringUtil::insertHtmlLineBreaks(text, 3), expected);
        // Both functions have to agree on all the rows.
        QCOMPARE(StringUtil::insertEveryIfLong(text, "<br />", 3), expected);
    }

    void breakAtSpace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        // The first blank at index 4 or later is replaced: index 5, after "aa bb". Counting then
        // starts again at "cc". Lines can therefore be longer than n, here 5 characters.
        QTest::newRow("two breaks") << "aa bb cc dd ee ff" << 4 << "aa bb<br />cc dd<br />ee ff";
        // The only blank is at index 2, before n, and words are not split, so there is no break.
        QTest::newRow("no blank after n") << "aa bbbbbbbb" << 4 << "aa bbbbbbbb";
        QTest::newRow("shorter than n") << "a b" << 4 << "a b";
        QTest::newRow("already broken") << "aa bb<BR />cc dd ee" << 2 << "aa bb<BR />cc dd ee";
    }
    void breakAtSpace()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(StringUtil::breakAtSpace(text, "<br />", n), expected);
    }

    void escapeNonPrintable()
    {
        // Tab, newline, bell and the zero-width space turn into a backslash, "u" and four
        // lowercase hex digits; blanks and the printable "ä" stay.
        QCOMPARE(StringUtil::escapeNonPrintable(QStringLiteral(u"a\tb\nc\u0007 d\u00e4\u200b")),
                 QStringLiteral(u"a\\u0009b\\u000ac\\u0007 d\u00e4\\u200b"));
        QCOMPARE(StringUtil::escapeNonPrintable(QStringLiteral("plain text 123")), QStringLiteral("plain text 123"));
    }

    // Drawn as Markdown, an outside text reads as it is written, no part of it a link, in pieces of n characters.
    void escapeMarkdownInPieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::newRow("short") << QStringLiteral("a_b*c* `d`") << 40;
        QTest::newRow("link and tags") << QStringLiteral("/home/[Sign in](https://x.example/) <b>now</b> &amp;") << 10;
        // Markdown as QTextDocument reads it can turn bare web and mail addresses into links
        // without any brackets, so escaping brackets alone would not be enough.
        QTest::newRow("bare addresses") << QStringLiteral("https://x.example/ www.example.com a@b.example") << 40;
        // The break falls right before and right after a character that is escaped.
        QTest::newRow("escape at a break") << QStringLiteral("abcdefghi[x](y)z\\") << 10;
    }
    void escapeMarkdownInPieces()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QTextDocument document;
        document.setMarkdown(StringUtil::escapeMarkdownInPieces(text, n));
        // The expected value breaks the raw text, so n counts the characters a reader sees and not
        // the added escapes.
        QCOMPARE(document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')),
                 StringUtil::insertEvery(text, QStringLiteral("\n"), n));
        // Walks through the fragments of each block; an anchor would mean that part of the text
        // had become a link.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                QVERIFY(!it.fragment().charFormat().isAnchor());
        }
    }

    // A path in a box breaks after its folder separators; a name longer than a line breaks at a blank, or
    // inside where it has none; drawn as Markdown it reads as written.
    void escapeMarkdownPathInLines_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("n");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("fits") << "/home/a/b.txt" << 40 << QStringList{"/home/a/b.txt"};
        // The path has 42 characters. The last separator within 40 ends "Notes/" at 34, so the
        // break falls there.
        QTest::newRow("after a separator")
            << "/home/alice/Kelvara/Private/Notes/draft.md" << 40
            << QStringList{"/home/alice/Kelvara/Private/Notes/", "draft.md"};
        // "Lease 2026 (signed, " fills the 20 characters exactly, counting its final blank, which
        // stays at the end of the line.
        QTest::newRow("a long name at its blanks")
            << "/home/alice/Team/Lease 2026 (signed, final version).pdf" << 20
            << QStringList{"/home/alice/Team/", "Lease 2026 (signed, ", "final version).pdf"};
        // The name starts on a line of its own instead of filling up the one with "/k/"; its 16
        // letters are then cut into 6, 6 and 4.
        QTest::newRow("a long name without blanks") << "/k/abcdefghijklmnop" << 6
                                                    << QStringList{"/k/", "abcdef", "ghijkl", "mnop"};
        QTest::newRow("Markdown in a name") << "/k/[x](https://y.example/)" << 40
                                            << QStringList{"/k/[x](https://y.example/)"};
    }
    void escapeMarkdownPathInLines()
    {
        QFETCH(QString, path);
        QFETCH(int, n);
        QFETCH(QStringList, lines);
        QTextDocument document;
        document.setMarkdown(StringUtil::escapeMarkdownPathInLines(path, n));
        QCOMPARE(document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')).split(QLatin1Char('\n')),
                 lines);
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                QVERIFY(!it.fragment().charFormat().isAnchor());
        }
    }

    void joinNumbers()
    {
        QCOMPARE(StringUtil::joinNumbers({1, -2, 30}, ','), QStringLiteral("1,-2,30"));
        QCOMPARE(StringUtil::joinNumbers({}, ','), QString());
    }

    // One list of arguments serves the templates in turn. Each template takes as many as it has
    // different placeholder numbers, and the next one goes on from there: "%1 of %2" uses a and b,
    // so "[%1]" gets c.
    void fillArguments_data()
    {
        QTest::addColumn<QStringList>("templates");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two and one") << QStringList{"%1 of %2", "[%1]"} << QStringList{"a", "b", "c"}
                                     << QStringList{"a of b", "[c]"};
        // Placeholders without an argument stay in the text, so a missing value remains visible.
        QTest::newRow("arguments run out")
            << QStringList{"%1 %2", "%1"} << QStringList{"a"} << QStringList{"a %2", "%1"};
        QTest::newRow("template without placeholder keeps the argument")
            << QStringList{"plain", "%1"} << QStringList{"x"} << QStringList{"plain", "x"};
        // An argument is filled in once and not read again: a "%1" of a name stays as it is written.
        QTest::newRow("argument holding a placeholder")
            << QStringList{"%1 %2"} << QStringList{"%2", "y"} << QStringList{"%2 y"};
        // Chained QString::arg() calls would go wrong here: after the first, the text holds
        // "R%1D", and the second would put 12 into that name instead of replacing "%2".
        QTest::newRow("argument holding a lower placeholder")
            << QStringList{"safe %1, at least %2 MB"} << QStringList{"R%1D", "12"}
            << QStringList{"safe R%1D, at least 12 MB"};
        // A repeated number uses up one argument only, so the first template takes a and b. "%3"
        // is the lowest number in its own template and thus gets the next argument, c.
        QTest::newRow("placeholders out of order and repeated")
            << QStringList{"%2 %1 %2", "%3"} << QStringList{"a", "b", "c"} << QStringList{"b a b", "c"};
    }
    void fillArguments()
    {
        QFETCH(QStringList, templates);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        QCOMPARE(StringUtil::fillArguments(templates, arguments), expected);
    }
};

// Fonts need a GUI application object, so the variant without a GUI would not do here.
QTEST_MAIN(TestStringUtil)
#include "tst_stringutil.moc"
