/*
 * Checks which file names the exclude, silent exclude and deletable patterns take. initTestCase()
 * fills the shared pattern lists once, and the later tests read them through SynchronizedFile,
 * SyncAction and ExclusionMatcher. Some tests compare with fixed answers. Others let two ways of
 * matching judge the same names: grep reads the raw pattern lines over sampleNames(), and the
 * matcher is held against a loop over the single patterns. The rest give the loader a small or a
 * missing list, or probe the limits on name length.
 */
#include "ExcludePatterns.h"
#include "ExclusionMatcher.h"
#include "SyncAction.h"
#include "Syncher.h"
#include "SynchronizedFile.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString repeated(int length)
{
    return QString(length, QLatin1Char('n'));
}

// The pattern lines of a built-in list, read as the loader reads them.
QStringList patternLines(const QString &resource)
{
    // A resource that can't be opened gives an empty list, so a wrong path shows up as a mismatch
    // in the calling test and not here.
    QStringList lines;
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        // readLine() keeps the line feed, while text mode has already taken off the carriage
        // return before it. A last line without a line feed is left whole, since zero characters
        // are cut.
        line.chop(line.endsWith(QLatin1Char('\n')) ? 1 : 0);
        if (!isPatternCommentLine(line))
            lines << line;
    }
    return lines;
}

// The names of namesFile that grep takes as a whole-line match of the pattern.
QSet<QString> grepMatches(const QString &pattern, const QString &namesFile)
{
    QProcess grep;
    // The rest of the environment is kept, so grep is still found through PATH. The UTF-8 locale
    // makes it read names such as "Grüße.txt" as characters and not as single bytes.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    grep.setProcessEnvironment(environment);
    // -P selects Perl-style syntax, and -x demands a match of the whole line, which stands in for
    // the "^" and "$" that the loader puts around each line. -e keeps a pattern that begins with a
    // dash from being taken for an option.
    grep.start(QStringLiteral("grep"), {QStringLiteral("-xP"), QStringLiteral("-e"), pattern, namesFile});
    grep.waitForFinished();
    QSet<QString> matches;
    // Splitting at line feeds alone leaves the carriage return of "Icon\r" in the name. The
    // output's final line feed produces an empty last piece, which the loop skips.
    const QList<QByteArray> lines = grep.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.isEmpty())
            matches.insert(QString::fromUtf8(line));
    }
    return matches;
}

// Names shared by the grep and matcher tests. A name must not contain a line feed, because the
// grep test writes one name per line, and must not appear twice, because that test compares the
// list's size with the size of a set.
const QStringList &sampleNames()
{
    // The literal "a\x01" "b" is written in two parts because a hex escape takes as many hex
    // digits as follow: "\x01b" would be one character, 0x1B, with no letter after it.
    static const QStringList names = {
        "Thumbs.db", "thumbs.db", "THUMBS.DB", ".svn", "x.svnx", "a.", "a", " a", "a ", "a b", "~$a.docx",
        "~a.tmp", ".~lock", "Report (conflicted copy 2024-01-01).docx", "Icon\r", "Icon", "Icon\rx", "a:b",
        "a*b", "a?b", "a<b", "a>b", "a|b", "a\"b", "a\\b", "a\tb", "a\x01" "b", "desktop.ini", "Desktop.ini",
        ".DS_Store", ".kelvara.db", ".kelvaraX", "x.kelvara", "*.kelvara", ".lyrexclient", ".iv_list",
        ".iv_list2", "$RECYCLE.BIN", "System Volume Information", ".fuse_hidden0001", ".fuse_hidden_x",
        ".Temporary Items", ".Trashes", ".htaccess", ".thumbnails", ".Spotlight-V100", ".fseventd", ".apdisk",
        ".Document Revisions-V100", "Grüße.txt", "ok.txt", "a.b.c",
    };
    return names;
}

} // namespace

// Qt Test calls each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending.
class TestExclusionPatterns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void builtInListsLoad();
    void namesAreDecided_data();
    void namesAreDecided();
    void ancestorsCountWholeComponents_data();
    void ancestorsCountWholeComponents();
    void grepAgreesOnEveryName();
    void badLinesAreDroppedWithTheirNumber();
    void unreadableListGivesNoPatterns();
    void silentExclusionSetsTheAction();
    void matcherAgreesWithEachPattern_data();
    void matcherAgreesWithEachPattern();
    void matcherRemembersOnlyTheFolderItWasAsked();
    void nameLength_data();
    void nameLength();
};

void TestExclusionPatterns::initTestCase()
{
    // Qt Test runs initTestCase() before the other slots, so even the _data functions that copy
    // the shared lists find them filled.
    Syncher::ensureExcludePatternsLoaded();
    SyncAction::deletablePattern = SyncAction::loadDeletablePatterns();
}

void TestExclusionPatterns::builtInListsLoad()
{
    // These figures pin the content of the built-in lists, so adding or removing a pattern line
    // means changing them here too.
    QCOMPARE(excludePatterns.size(), 6);
    QCOMPARE(silentExcludePatterns.size(), 25);
    QCOMPARE(excludePatterns.first().pattern(), QStringLiteral("^.*[\\\\\\p{Cc}\\:\\*\\?\\<\\>\\|\\\"].*$"));
    QCOMPARE(silentExcludePatterns.last().pattern(), QStringLiteral("^.*conflicted copy.*$"));
    QVERIFY(SyncAction::deletablePattern.isValid());
    // The deletable list becomes one expression, with its lines joined by "|" inside a single
    // group. The group makes "^" and "$" bind every alternative and not just the first and the
    // last.
    QVERIFY(SyncAction::deletablePattern.pattern().startsWith(QLatin1String("^(\\~\\$.*|\\.Temporary Items|")));
    QVERIFY(SyncAction::deletablePattern.pattern().endsWith(QLatin1String("|\\.fuse_hidden.*)$")));
    QCOMPARE(patternLines(ExcludePatternFiles::deletable).size(), 15);
    // The files keep their CR LF line ends; text mode takes them off.
    QFile raw(ExcludePatternFiles::excludeSilently);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(raw.readAll().contains("desktop\\.ini\r\n"));

    // A loaded list is kept; only an empty one is read again.
    const QRegularExpression first = excludePatterns.first();
    Syncher::ensureExcludePatternsLoaded();
    QCOMPARE(excludePatterns.first(), first);
}

void TestExclusionPatterns::namesAreDecided_data()
{
    // The three answers are independent: a conflict copy is taken by all three lists, ".iv_list"
    // by the silent one alone, and "my report" by none.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("excluded");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("deletable");
    QTest::newRow("Thumbs.db") << "Thumbs.db" << false << true << true;
    QTest::newRow("thumbs.db") << "thumbs.db" << false << true << true;
    // Case matters. The lists take the spellings "Thumbs.db" and "thumbs.db", but not this one.
    QTest::newRow("THUMBS.DB") << "THUMBS.DB" << false << false << false;
    QTest::newRow("trailing dot") << "report." << true << false << false;
    QTest::newRow("trailing blank") << "report " << true << false << false;
    QTest::newRow("leading blank") << " report" << true << false << false;
    QTest::newRow("inner blank") << "my report" << false << false << false;
    QTest::newRow("office lock") << "~$a.docx" << false << true << true;
    QTest::newRow("conflict copy") << "a (conflicted copy 2024-05-01).txt" << true << true << true;
    // The carriage return is a control character, so the first exclude pattern takes this name:
    // "^.*" covers "Icon", the \p{Cc} in the class covers the return, and the last ".*" covers
    // nothing. Plain "Icon" in the next row goes free.
    QTest::newRow("Icon CR") << "Icon\r" << true << true << true;
    QTest::newRow("Icon") << "Icon" << false << false << false;
    QTest::newRow("colon") << "a:b" << true << false << false;
    QTest::newRow("backslash") << "a\\b" << true << false << false;
    QTest::newRow("quote") << "a\"b" << true << false << false;
    QTest::newRow("own hidden file") << ".kelvara.tmp" << true << true << false;
    QTest::newRow("name index") << ".iv_list" << false << true << false;
    QTest::newRow("fuse hidden") << ".fuse_hidden0001" << false << true << true;
    QTest::newRow("umlauts") << "Grüße.txt" << false << false << false;
}

void TestExclusionPatterns::namesAreDecided()
{
    QFETCH(QString, name);
    // isPathValid() is true when no pattern takes the name, so it is negated to line up with the
    // "excluded" and "silent" columns.
    QTEST(!SynchronizedFile::isPathValid(name, excludePatterns), "excluded");
    QTEST(!SynchronizedFile::isPathValid(name, silentExcludePatterns), "silent");
    QTEST(SyncAction::deletablePattern.match(name).hasMatch(), "deletable");
}

void TestExclusionPatterns::ancestorsCountWholeComponents_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("silent");
    // A path is judged component by component. "a/.svn/b.txt" is out because of its middle part,
    // though "b.txt" itself is fine, while "x.svnx" merely contains ".svn" and stays in.
    QTest::newRow("inside .svn") << "a/.svn/b.txt" << true;
    QTest::newRow("inside x.svnx") << "x.svnx/b.txt" << false;
    // A leading or doubled slash yields empty components, which must not count as excluded names.
    QTest::newRow("leading and doubled slashes") << "/a//b.txt" << false;
    QTest::newRow("deep lock file") << "a/b/~$c.docx" << true;
    QTest::newRow("empty") << "" << false;
}

void TestExclusionPatterns::ancestorsCountWholeComponents()
{
    QFETCH(QString, path);
    QTEST(!SynchronizedFile::isPathValid(path, silentExcludePatterns), "silent");
    // With no patterns at all, every path in the table is valid, the empty one included.
    QVERIFY(SynchronizedFile::isPathValid(path, {}));
}

void TestExclusionPatterns::grepAgreesOnEveryName()
{
    if (QStandardPaths::findExecutable(QStringLiteral("grep")).isEmpty())
        QSKIP("grep is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile names(dir.filePath(QStringLiteral("names.txt")));
    QVERIFY(names.open(QIODevice::WriteOnly));
    for (const QString &name : sampleNames())
        names.write(name.toUtf8() + '\n');
    // Closing the file flushes the names to the disk before grep, a separate process, reads them.
    names.close();

    struct List
    {
        QString resource;
        QList<QRegularExpression> patterns;
    };
    for (const List &list : {List{ExcludePatternFiles::exclude, excludePatterns},
                             List{ExcludePatternFiles::excludeSilently, silentExcludePatterns}}) {
        // A name is excluded as soon as one pattern takes it, so the matches of the single lines
        // are united before the comparison.
        QSet<QString> byGrep;
        for (const QString &line : patternLines(list.resource))
            byGrep.unite(grepMatches(line, names.fileName()));
        for (const QString &name : sampleNames()) {
            const bool ours = !SynchronizedFile::isPathValid(name, list.patterns);
            QVERIFY2(ours == byGrep.contains(name), qPrintable(list.resource + QLatin1String(": ") + name));
        }
    }
    // The deletable lines go to grep as one grouped alternation, in the shape of the loaded
    // expression, so a line that misbehaves only when joined would also show.
    const QSet<QString> deletableByGrep =
        grepMatches(QLatin1Char('(') + patternLines(ExcludePatternFiles::deletable).join(QLatin1Char('|')) +
                        QLatin1Char(')'),
                    names.fileName());
    for (const QString &name : sampleNames())
        QVERIFY2(SyncAction::deletablePattern.match(name).hasMatch() == deletableByGrep.contains(name), qPrintable(name));
    // The sample reaches both sides of every list.
    QVERIFY(!deletableByGrep.isEmpty());
    QVERIFY(deletableByGrep.size() < sampleNames().size());
}

void TestExclusionPatterns::badLinesAreDroppedWithTheirNumber()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile list(dir.filePath(QStringLiteral("list.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("# first\r\nkeep\\.me\r\n([unclosed\r\n   # indented comment\r\n\r\n  \t\r\n#\\.svn\r\nx[0-9]\r\n");
    list.close();
    QTest::ignoreMessage(QtWarningMsg, "Syncher::loadExcludePatterns: invalid pattern (line: 3): ([unclosed");
    QTest::ignoreMessage(QtInfoMsg, "Syncher::loadExcludePatterns: exclude patterns found: 2");
    const QList<QRegularExpression> patterns = Syncher::loadExcludePatterns(list.fileName());
    QCOMPARE(patterns.size(), 2);
    QCOMPARE(patterns.at(0).pattern(), QStringLiteral("^keep\\.me$"));
    QCOMPARE(patterns.at(1).pattern(), QStringLiteral("^x[0-9]$"));
    // "#\.svn" was read as a comment, so ".svn" is not excluded.
    QVERIFY(SynchronizedFile::isPathValid(QStringLiteral(".svn"), patterns));
    QVERIFY(!SynchronizedFile::isPathValid(QStringLiteral("a/x7"), patterns));
    // The added "^" and "$" make "x[0-9]" take exactly one digit: "x7" is excluded, "x77" is not.
    QVERIFY(SynchronizedFile::isPathValid(QStringLiteral("a/x77"), patterns));
}

void TestExclusionPatterns::unreadableListGivesNoPatterns()
{
    // The end of the message is matched loosely, as the reason given for the failure can differ
    // between systems.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^Syncher::loadExcludePatterns: Failed to read exclude patterns: .+")));
    QVERIFY(Syncher::loadExcludePatterns(QStringLiteral("/nonexistent/list.txt")).isEmpty());
}

void TestExclusionPatterns::matcherAgreesWithEachPattern_data()
{
    QTest::addColumn<QStringList>("lines");
    const auto lines = [](const QList<QRegularExpression> &patterns) {
        QStringList texts;
        // Takes off the leading "^" and the trailing "$", so "^.*conflicted copy.*$" becomes
        // ".*conflicted copy.*". The test puts both back, which lets loaded and handwritten
        // patterns share one column.
        for (const QRegularExpression &pattern : patterns)
            texts << pattern.pattern().mid(1).chopped(1);
        return texts;
    };
    QTest::newRow("exclude list") << lines(excludePatterns);
    QTest::newRow("silent list") << lines(silentExcludePatterns);
    // Patterns whose meaning a joined expression could change: alternation at the top, back references,
    // inline options, quoting, verbs and named groups, beside plain ones.
    QTest::newRow("tricky") << QStringList{QStringLiteral("a|b"),           QStringLiteral("(x)\\1"),
                                           QStringLiteral("(?i)case"),      QStringLiteral("\\Qq.*"),
                                           QStringLiteral("ac(*ACCEPT)zz"), QStringLiteral("(?<n>z)\\k<n>"),
                                           QStringLiteral("(?:p|q)r"),      QStringLiteral("[(?]"),
                                           QStringLiteral("(y)(\\1)?"),     QStringLiteral("\\.svn")};
}

// The joined expression gives every name the answer of the loop over the single patterns.
void TestExclusionPatterns::matcherAgreesWithEachPattern()
{
    QFETCH(QStringList, lines);
    QList<QRegularExpression> patterns;
    for (const QString &line : lines) {
        const QRegularExpression pattern(QLatin1Char('^') + line + QLatin1Char('$'));
        // An invalid expression would match nothing in the reference loop, so each pattern must
        // compile before it may serve as a yardstick.
        QVERIFY2(pattern.isValid(), qPrintable(line));
        patterns << pattern;
    }
    QStringList names = sampleNames();
    names.append({"",   "xx", "x", "CASE", "case", "q.*", "q.*$", "qanything", "ac", "acq", "zz", "z",
                  "pr", "qr", "(", "?",    "yy",   "y",   "ab",   "a\nb",      "b",  "bb",  "xb", "ax"});
    // Line ends: "$" also matches before a final one, "." matches none.
    for (const QString &name : QStringList(names)) {
        // The loop walks a copy of the list because this line appends to the original. For "xx" it
        // adds "xx" with one line feed after it, with two after it, and with one before it.
        names << name + QLatin1Char('\n') << name + QLatin1String("\n\n") << QLatin1Char('\n') + name;
    }
    const ExclusionMatcher matcher(patterns);
    for (const QString &name : std::as_const(names)) {
        bool expected = false;
        // The plain loop is the reference: one match among the patterns is enough, and the order
        // of the patterns has no influence.
        for (const QRegularExpression &pattern : patterns)
            expected = expected || pattern.match(name).hasMatch();
        QVERIFY2(matcher.matchesName(name) == expected, qPrintable(QLatin1String("name: ") + name));
        // The name is one component below "folder", a name that the patterns here leave alone. An
        // empty name leaves the path "folder/", which is valid whatever the patterns say about an
        // empty string.
        QCOMPARE(matcher.isPathValid(QStringLiteral("folder/") + name), !expected || name.isEmpty());
    }
}

void TestExclusionPatterns::matcherRemembersOnlyTheFolderItWasAsked()
{
    // One matcher answers the whole sequence, so the order of the paths is part of the test.
    // "a/b.txt" must be valid again after "a/.svn/b.txt" was refused, and "a/.svnx" must not
    // inherit the answer for "a/.svn", although its text starts the same way.
    const ExclusionMatcher matcher(silentExcludePatterns);
    const QList<QPair<QString, bool>> paths = {
        {"a/b.txt", true},       {"a/.svn/b.txt", false},   {"a/.svn", false},
        {"a/b.txt", true},       {"a/.svn/c/d.txt", false}, {"a/.svnx/d.txt", true},
        {".svn/a.txt", false},   {"a/.DS_Store", false},    {"x/y/z/Thumbs.db/q", false},
        {"x/y/z/q", true},       {"/a//b.txt", true},       {"", true},
        {"a/b/~$c.docx", false}, {"a/b/c.docx", true},
    };
    for (const auto &path : paths) {
        QCOMPARE(matcher.isPathValid(path.first), path.second);
        QCOMPARE(SynchronizedFile::isPathValid(path.first, silentExcludePatterns), path.second);
    }
    // A matcher without patterns, whether default-constructed or built from an empty list,
    // excludes nothing.
    QVERIFY(ExclusionMatcher().isPathValid(QStringLiteral("a/.svn")));
    QVERIFY(ExclusionMatcher().isEmpty());
    QVERIFY(ExclusionMatcher(QList<QRegularExpression>()).isPathValid(QStringLiteral("a/b")));
    // Only patterns matched on their own: nothing else is excluded.
    const ExclusionMatcher alone(QList<QRegularExpression>{QRegularExpression(QStringLiteral("^(?i)x$"))});
    // isEmpty() must count such a pattern as well. A caller that skips an empty matcher would
    // otherwise let "y/X" through, which "(?i)" excludes in the last check.
    QVERIFY(!alone.isEmpty());
    QVERIFY(alone.isPathValid(QStringLiteral("y/z")));
    QVERIFY(!alone.isPathValid(QStringLiteral("y/X")));
}

void TestExclusionPatterns::silentExclusionSetsTheAction()
{
    SyncAction action;
    const SynchronizedFile excluded(QStringLiteral("a/.DS_Store"), FsObject(), FsObject(), FsObject());
    // checkPathValid() returns true when the path is excluded, the reverse of isPathValid(). In
    // that case it also settles the action as a skip with status OK.
    QVERIFY(excluded.checkPathValid(action, silentExcludePatterns));
    QCOMPARE(action.actionType, SyncAction::NoAction);
    QCOMPARE(action.status, SyncAction::STATUS_OK);
    QCOMPARE(action.reason, QStringLiteral("(X) skip (silent exclude)"));

    SyncAction untouched;
    const SynchronizedFile kept(QStringLiteral("a/b.txt"), FsObject(), FsObject(), FsObject());
    // For a path that is kept it returns false and leaves the action as it was, still undefined
    // and without a reason.
    QVERIFY(!kept.checkPathValid(untouched, silentExcludePatterns));
    QCOMPARE(untouched.actionType, SyncAction::ActionUndefined);
    QVERIFY(untouched.reason.isEmpty());
}

void TestExclusionPatterns::nameLength_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("valid");
    // The limit is inclusive and the same for files ("f") and folders ("d"): 128 units pass, 129
    // fail.
    QTest::newRow("file 128") << repeated(128) << "f" << true;
    QTest::newRow("file 129") << repeated(129) << "f" << false;
    QTest::newRow("folder 128") << repeated(128) << "d" << true;
    QTest::newRow("folder 129") << repeated(129) << "d" << false;
    // Counted in UTF-16 units: 64 characters outside the basic plane are 128 units.
    QString wide;
    // Each of these characters takes a surrogate pair, so 64 of them make 128 units, right at the
    // limit, and the "x" added in a later row makes 129.
    for (int i = 0; i < 64; ++i)
        wide += QString::fromUcs4(U"\U0001F600", 1);
    QTest::newRow("128 units of surrogates") << wide << "f" << true;
    QTest::newRow("129 units with surrogates") << wide + QLatin1Char('x') << "f" << false;
    // An empty name is refused for both types, so the valid range starts at one unit.
    QTest::newRow("empty file") << "" << "f" << false;
    QTest::newRow("empty folder") << "" << "d" << false;
}

void TestExclusionPatterns::nameLength()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QTEST(SynchronizedFile::isNameSizeValid(name, type), "valid");
}

QTEST_GUILESS_MAIN(TestExclusionPatterns)
#include "tst_exclusionpatterns.moc"
