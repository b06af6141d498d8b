/*
 * Checks FsObject, a value that describes a file or folder, using objects built in memory only.
 * The path is the centre of it: the constructor brings it into composed form, comparisons use
 * nothing else, and the name, parent folder and depth are worked out from its parts. isInFolder()
 * also shortens the path on success, so its test checks the answer and the path left behind.
 * Functions ending in _data supply the rows for the test of the same name.
 */
#include <QtTest>

#include "FsObject.h"

namespace {

// Sets a valid local time because assigning an object without one logs a warning, which would fail
// the tests that forbid warnings. The remote time stays invalid.
FsObject withPath(const QString &path, const QString &type = FsObject::typeFile)
{
    return FsObject(QStringLiteral("obj-1"), path, 10, QDateTime::currentDateTime(), QDateTime(), QString(), type,
                    QString(), QString());
}

// Both spell the same name, but here the umlauts are a letter plus the combining mark U+0308,
// giving 14 characters against 12 below. As plain QStrings they are unequal, so a match proves
// that the path was normalized.
const QString decomposed = QStringLiteral("Mu\u0308ller/a\u0308.txt");
const QString composed = QStringLiteral("M\u00fcller/\u00e4.txt");

} // namespace

class TestFsObject : public QObject
{
    Q_OBJECT
private slots:
    // A default object is neither file nor folder, so code must not conclude from a false isDir()
    // that it has a file.
    void defaultIsEmpty()
    {
        const FsObject object;
        QVERIFY(object.isEmpty());
        QVERIFY(!object.hasPath());
        QCOMPARE(object.size(), 0);
        QVERIFY(object.localMtime().isNull());
        QVERIFY(object.remoteMtime().isNull());
        QVERIFY(!object.isFile());
        QVERIFY(!object.isDir());
    }

    void fieldConstructorKeepsFieldsAndComposesThePath()
    {
        // The two times differ so that swapped arguments would show, and the odd 123 ms would
        // reveal rounding to whole seconds.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(1700000000123);
        const QDateTime remote = QDateTime::fromMSecsSinceEpoch(1700000005000);
        const FsObject object(QStringLiteral("id"), decomposed, 42, local, remote, QStringLiteral("rw"),
                              FsObject::typeFile, QStringLiteral("sha256:ab"), QStringLiteral("parent"));
        QCOMPARE(object.objectId(), QStringLiteral("id"));
        QCOMPARE(object.path(), composed);
        QCOMPARE(object.size(), 42);
        QCOMPARE(object.localMtime(), local);
        QCOMPARE(object.remoteMtime(), remote);
        QCOMPARE(object.access(), QStringLiteral("rw"));
        QCOMPARE(object.checksum(), QStringLiteral("sha256:ab"));
        QCOMPARE(object.parentId(), QStringLiteral("parent"));
        QVERIFY(object.isFile());
    }

    void comparesByNormalizedPathOnly()
    {
        FsObject a = withPath(composed);
        // The empty path sorts before a non-empty one, so this object comes first.
        FsObject b(QStringLiteral("other"), QString(), 1, QDateTime::currentDateTime(), QDateTime(), QString(),
                   FsObject::typeDir, QString(), QString());
        QVERIFY(a != b);
        QVERIFY(b < a);
        QVERIFY(withPath(QStringLiteral("a")) < withPath(QStringLiteral("b")));
        QVERIFY(!(withPath(QStringLiteral("b")) < withPath(QStringLiteral("a"))));
        // Id, size, times and type all differ, yet the objects are equal because the paths are. A
        // sorted container using operator< would treat them as one entry.
        QVERIFY(withPath(QStringLiteral("x")) == FsObject(QStringLiteral("y"), QStringLiteral("x"), 99, QDateTime(),
                                                          QDateTime(), QString(), FsObject::typeDir, QString(),
                                                          QString()));
    }

    void copyKeepsEveryField()
    {
        // Gives the fields values that differ from one another, so a field left out or mixed up in
        // the copy is noticed.
        const FsObject source(QStringLiteral("id"), decomposed, 5, QDateTime::fromMSecsSinceEpoch(1000),
                              QDateTime::fromMSecsSinceEpoch(2000), QStringLiteral("r"), FsObject::typeDir,
                              QStringLiteral("md5:1"), QStringLiteral("p"));
        const FsObject copy(source);
        QCOMPARE(copy.objectId(), source.objectId());
        QCOMPARE(copy.path(), composed);
        QCOMPARE(copy.size(), source.size());
        QCOMPARE(copy.localMtime(), source.localMtime());
        QCOMPARE(copy.remoteMtime(), source.remoteMtime());
        QCOMPARE(copy.access(), source.access());
        QCOMPARE(copy.type(), source.type());
        QCOMPARE(copy.checksum(), source.checksum());
        QCOMPARE(copy.parentId(), source.parentId());
        // Holds although id, size and type differ, and shows that the copy carries the composed
        // path into comparisons.
        QVERIFY(copy == withPath(composed));
    }

    // "F" and the empty type are neither file nor folder, so isFile() and isDir() can both be
    // false and one is not the opposite of the other.
    void typeIsCaseSensitive_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("dir");
        QTest::newRow("f") << "f" << true << false;
        QTest::newRow("d") << "d" << false << true;
        QTest::newRow("F") << "F" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }

    void typeIsCaseSensitive()
    {
        QFETCH(QString, type);
        QFETCH(bool, file);
        QFETCH(bool, dir);
        const FsObject object = withPath(QStringLiteral("a"), type);
        QCOMPARE(object.isFile(), file);
        QCOMPARE(object.isDir(), dir);
    }

    // Rows hold the path, its last part, the parts before it joined by "/", and the number of
    // parts. "Docs/Reports/q1.pdf" gives "q1.pdf", "Docs/Reports" and 3. Leading, trailing and
    // doubled slashes add no part.
    void pathQueries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("dirPath");
        QTest::addColumn<int>("depth");
        QTest::newRow("nested") << "Docs/Reports/q1.pdf"
                                << "q1.pdf"
                                << "Docs/Reports" << 3;
        QTest::newRow("doubled separators") << "Docs//Reports/"
                                            << "Reports"
                                            << "Docs" << 2;
        QTest::newRow("plain name") << "q1.pdf"
                                    << "q1.pdf"
                                    << "" << 1;
        QTest::newRow("leading slash") << "/Docs/q1.pdf"
                                       << "q1.pdf"
                                       << "Docs" << 2;
        // The ".." cancels "Docs" and the path stays inside its root, so it is resolved and one
        // part remains.
        QTest::newRow("dot dot") << "Docs/../q1.pdf"
                                 << "q1.pdf"
                                 << "" << 1;
        // The root has no parts, so it gives the same answers as the empty path: no name, no
        // parent and depth 0.
        QTest::newRow("root") << "/"
                              << ""
                              << "" << 0;
        // Cleaning would hide the climb; the parts stay, so no local path can be made of them.
        QTest::newRow("climbs out") << "a/../../x"
                                    << "x"
                                    << "a/../.." << 4;
        // The leading slash is dropped as usual, but both ".." stay, leaving the four parts "abs",
        // "..", ".." and "x".
        QTest::newRow("absolute, climbs out") << "/abs/../../x"
                                              << "x"
                                              << "abs/../.." << 4;
        QTest::newRow("empty") << ""
                               << ""
                               << "" << 0;
        QTest::newRow("dot part") << "Docs/./q1.pdf"
                                  << "q1.pdf"
                                  << "Docs" << 2;
        // The ".." removes "b", so the name is "a" and not "..", and the depth is 1.
        QTest::newRow("ends in dot dot") << "a/b/.."
                                         << "a"
                                         << "" << 1;
        // Only parts that are exactly "." or ".." are special. Names that merely begin with dots,
        // and even "...", count as ordinary parts.
        QTest::newRow("names of dots") << ".a/..b/.../.c"
                                       << ".c"
                                       << ".a/..b/..." << 4;
        QTest::newRow("trailing slash") << "a/b/"
                                        << "b"
                                        << "a" << 2;
    }

    void pathQueries()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        QFETCH(QString, dirPath);
        QFETCH(int, depth);
        // Filled by assignment instead of construction, so the queries also run on an object that
        // went through operator=.
        FsObject object;
        object = withPath(path);
        QCOMPARE(object.fileName(), fileName);
        QCOMPARE(object.dirPath(), dirPath);
        QCOMPARE(object.depth(), depth);
    }

    // pathAfter is the path the object holds after the call: without the folder's parts if it was
    // inside, otherwise unchanged.
    void isInFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<QString>("pathAfter");
        // An empty folder and "/" both stand for the root, which contains the path and strips
        // nothing from it.
        QTest::newRow("empty folder") << "Docs/q1.pdf"
                                      << "" << true << "Docs/q1.pdf";
        QTest::newRow("root folder") << "Docs/q1.pdf"
                                     << "/" << true << "Docs/q1.pdf";
        QTest::newRow("below") << "Docs/Reports/q1.pdf"
                               << "Docs" << true << "Reports/q1.pdf";
        QTest::newRow("two levels") << "Docs/Reports/q1.pdf"
                                    << "Docs/Reports" << true << "q1.pdf";
        // A folder does not lie inside itself; at least one part must remain below it.
        QTest::newRow("same depth") << "Docs"
                                    << "Docs" << false << "Docs";
        QTest::newRow("case differs") << "docs/q1.pdf"
                                      << "Docs" << false << "docs/q1.pdf";
        // Folders match by whole parts. A plain prefix test would accept "Docsx" because it starts
        // with "Docs".
        QTest::newRow("prefix of a name") << "Docsx/q1.pdf"
                                          << "Docs" << false << "Docsx/q1.pdf";
        QTest::newRow("slashes around") << "Docs/Reports/q1.pdf"
                                        << "/Docs/" << true << "Reports/q1.pdf";
        // Slashes around the folder are ignored, but a "." part in it is not resolved, so callers
        // must pass the folder without one.
        QTest::newRow("dot part") << "Docs/Reports/q1.pdf"
                                  << "./Docs" << false << "Docs/Reports/q1.pdf";
        // The folder is composed before the comparison, so a decomposed name still matches the
        // composed path.
        QTest::newRow("decomposed folder") << composed << "Mu\u0308ller" << true << "\u00e4.txt";
        // The path begins with "Team" but its two ".." lead out again, so it is not inside and
        // keeps its full text.
        QTest::newRow("climbs out of the folder") << "Team/../../x"
                                                  << "Team" << false << "Team/../../x";
        // With the root as folder, even a climbing path counts as inside and keeps its "..", so
        // true does not mean that the path stays below the root.
        QTest::newRow("climbs out, root folder") << "Team/../../x"
                                                 << "/" << true << "Team/../../x";
        // A "." part alone is enough for a path to be refused, although it does not climb.
        QTest::newRow("dot part in the path") << "Team/./x"
                                              << "Team" << false << "Team/./x";
    }

    void isInFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(bool, inside);
        QFETCH(QString, pathAfter);
        // Not const, because isInFolder() changes the object. After "Docs/Reports/q1.pdf" has
        // become "Reports/q1.pdf", asking for "Docs" again would give false.
        FsObject object = withPath(path);
        QCOMPARE(object.isInFolder(folder), inside);
        QCOMPARE(object.path(), pathAfter);
    }

    void assignmentWarnsAboutMissingLocalTime()
    {
        FsObject target;
        const FsObject noLocalTime(QStringLiteral("id"), QStringLiteral("a"), 1, QDateTime(), QDateTime(), QString(),
                                   FsObject::typeFile, QString(), QString());
        // Must come before the assignment. It also acts as a check, since the test fails if
        // exactly this message never arrives.
        QTest::ignoreMessage(QtWarningMsg,
                             "FsObject::operator= - localMtime initialized with QDateTime's default constructor");
        target = noLocalTime;
        QCOMPARE(target.path(), QStringLiteral("a"));

        // From here on any warning fails the test, so it has to follow the expected one. The next
        // object has no remote time either, which shows that only a missing local time is
        // reported.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        target = withPath(QStringLiteral("b"));
        QCOMPARE(target.path(), QStringLiteral("b"));
    }

    void setLocalMtimeWarnsOnlyForInvalidTime()
    {
        FsObject object = withPath(QStringLiteral("a"));
        QTest::ignoreMessage(QtWarningMsg,
                             "FsObject::setLocalMtime - localMtime initialized with QDateTime's default constructor");
        object.setLocalMtime(QDateTime());
        // The warning does not reject the value: the invalid time is stored all the same.
        QVERIFY(object.localMtime().isNull());
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        const QDateTime valid = QDateTime::fromMSecsSinceEpoch(1000);
        object.setLocalMtime(valid);
        QCOMPARE(object.localMtime(), valid);
    }

    // The object starts with no remote time, an empty checksum and size 10, so a setter that did
    // nothing would fail its comparison.
    void settersAssign()
    {
        FsObject object = withPath(QStringLiteral("a"));
        const QDateTime remote = QDateTime::fromMSecsSinceEpoch(5000);
        object.setRemoteMtime(remote);
        object.setChecksum(QStringLiteral("md5:00"));
        object.setSize(77);
        QCOMPARE(object.remoteMtime(), remote);
        QCOMPARE(object.checksum(), QStringLiteral("md5:00"));
        QCOMPARE(object.size(), 77);
    }
};

// Runs with a core application and no GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestFsObject)
#include "tst_fsobject.moc"
