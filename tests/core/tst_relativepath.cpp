/*
 * Checks RelativePath with one table of roots, relative paths and the local path expected from
 * joining them, where an empty expected path means refusal. Qt Test calls underRoot_data first and
 * then underRoot once for each row. The same rows also check isClean, which sees the relative path
 * alone.
 */
#include <QtTest>

#include "RelativePath.h"

class TestRelativePath : public QObject
{
    Q_OBJECT
private slots:
    void underRoot_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("local");
        QTest::newRow("plain") << "/home/u/Safe"
                               << "Docs/a.txt"
                               << "/home/u/Safe/Docs/a.txt";
        // One leading slash is dropped; the path is still taken as relative to the root.
        QTest::newRow("leading slash") << "/home/u/Safe"
                                       << "/Docs/a.txt"
                                       << "/home/u/Safe/Docs/a.txt";
        QTest::newRow("root with slash") << "/home/u/Safe/"
                                         << "a"
                                         << "/home/u/Safe/a";
        QTest::newRow("unicode and blanks") << "/home/u/Safe" << QStringLiteral("\u00dcber sicht/M\u00e4rz 1.pdf")
                                            << QStringLiteral("/home/u/Safe/\u00dcber sicht/M\u00e4rz 1.pdf");
        // Dots are refused as a whole component, not as part of a name.
        QTest::newRow("dots inside names") << "/r"
                                           << "..a/b.."
                                           << "/r/..a/b..";
        QTest::newRow("climbs out") << "/home/u/Safe"
                                    << "../../etc/passwd"
                                    << "";
        // The depth goes 1, 0, -1: the second ".." leaves the root although the path starts inside
        // it.
        QTest::newRow("climbs inside") << "/home/u/Safe"
                                       << "Team/../../x"
                                       << "";
        QTest::newRow("absolute, climbs") << "/home/u/Safe"
                                          << "/abs/../../x"
                                          << "";
        // Refused although it would stay under the root: relative paths are not normalised, they
        // have to arrive in plain form.
        QTest::newRow("dot") << "/r"
                             << "./a"
                             << "";
        QTest::newRow("only dot dot") << "/r"
                                      << ".."
                                      << "";
        QTest::newRow("doubled slash") << "/r"
                                       << "a//b"
                                       << "";
        // Dropping one slash still leaves an empty first component, as in "a//b".
        QTest::newRow("absolute with two slashes") << "/r"
                                                   << "//etc/passwd"
                                                   << "";
        QTest::newRow("empty") << "/r"
                               << ""
                               << "";
        QTest::newRow("the root itself") << "/r"
                                         << "/"
                                         << "";
        // Joined from pieces, because a plain C string would end at the NUL.
        QTest::newRow("NUL") << "/r" << QString("a") + QChar(0) + "b"
                             << "";
        QTest::newRow("backslash") << "/r"
                                   << "a\\..\\..\\b"
                                   << "";
        QTest::newRow("no root") << ""
                                 << "a"
                                 << "";
        // Unlike the relative path, the root is normalised: "/r/../s" becomes "/s".
        QTest::newRow("root that climbs") << "/r/../s"
                                          << "a"
                                          << "/s/a";
    }

    void underRoot()
    {
        QFETCH(QString, root);
        QFETCH(QString, relative);
        QFETCH(QString, local);
        QCOMPARE(RelativePath::underRoot(root, relative), local);
        // An expected local path means the relative one is clean. The "no root" row is the
        // exception: "a" is clean, and just the missing root makes the result empty. A new row
        // with an empty root therefore needs a clean relative path.
        QCOMPARE(RelativePath::isClean(relative), !local.isEmpty() || root.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRelativePath)
#include "tst_relativepath.moc"
