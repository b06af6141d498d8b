/*
 * Tests, on a real folder tree, how DiskPath turns a relative path into the one on the disk, how
 * FileStamp tells files apart, and that FileUtil::renameNoReplace keeps an existing target. Before
 * each test init builds a new tree with a plain folder, a folder with a decomposed name, a file
 * whose name is in neither normal form, and two symbolic links into a second temporary folder
 * outside the root. The rows of locate_data name paths relative to that tree, and at turns them
 * into full ones for comparison.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include "DiskPath.h"
#include "FileStamp.h"
#include "FileUtil.h"

namespace {

// Here the accented letter is one character. The decomposed constant below holds a plain "e"
// followed by the accent, five characters in place of four, which a file system comparing bytes
// takes for another name.
const QString composedCafe = QStringLiteral("Caf\u00e9");
const QString decomposedCafe = composedCafe.normalized(QString::NormalizationForm_D);
// Neither composed nor decomposed: the marks stand in another order than decomposition puts them.
const QString unorderedName = QStringLiteral("ne\u0301\u0323.txt");
// Composing joins the "e" with the dot below, U+0323, and leaves the acute accent, U+0301, after
// it. Decomposing that again gives U+0323 before U+0301, the reverse of the name on the disk. So
// neither form of this name equals the entry; only normalising both sides finds it.
const QString composedUnordered = unorderedName.normalized(QString::NormalizationForm_C);

// Makes missing parent folders first. A failure there needs no check of its own, because opening
// the file then fails too.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The marker keeps a file that cannot be read apart from an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Where the relative paths of a synchronised folder lie on the disk: names as found there, and every
// symbolic link on the way; and the stamps that tell whether a file is still the one seen before.
class TestDiskPath : public QObject
{
    Q_OBJECT
private:
    // Held by pointer so that init can replace them: assigning a new one destroys the old one,
    // which deletes its folder from the disk.
    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<QTemporaryDir> elsewhere;

    QString at(const QString &relative) const { return root->filePath(relative); }

private slots:
    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        elsewhere = std::make_unique<QTemporaryDir>();
        QVERIFY(writeFile(at("plain/file.txt"), "plain"));
        QVERIFY(writeFile(at(decomposedCafe + "/menu.txt"), "menu"));
        QVERIFY(writeFile(at("plain/" + unorderedName), "unordered"));
        QVERIFY(writeFile(elsewhere->filePath("sub/theirs.txt"), "theirs"));
        // The target comes first, the name of the new link second. Both links lead out of the
        // root.
        QVERIFY(QFile::link(elsewhere->path(), at("plain/link")));
        QVERIFY(QFile::link(elsewhere->filePath("sub/theirs.txt"), at("plain/filelink")));
    }

    void locate_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("path");
        // A link above the last part of the path, while isLink is about the last part itself. In
        // these rows either of them makes the location unusable.
        QTest::addColumn<QString>("linkOnTheWay");
        QTest::addColumn<bool>("isLink");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<bool>("decomposedOnly");
        QTest::newRow("existing file") << "plain/file.txt"
                                       << "plain/file.txt"
                                       << "" << false << true << false;
        QTest::newRow("missing file, as written") << "plain/new.txt"
                                                  << "plain/new.txt"
                                                  << "" << false << true << false;
        // Once a folder is missing there is nothing to match against, so the rest of the path
        // stays as it was asked for.
        QTest::newRow("below a missing folder, as written") << "gone/deeper/x.txt"
                                                            << "gone/deeper/x.txt"
                                                            << "" << false << true << false;
        // Asked with the composed name, the answer carries the name as the disk has it, so that
        // the existing folder is used and no second one appears beside it.
        QTest::newRow("composed name of a decomposed folder")
            << composedCafe + "/menu.txt" << decomposedCafe + "/menu.txt"
            << "" << false << true << false;
        QTest::newRow("composed name, missing file in it") << composedCafe + "/new.txt" << decomposedCafe + "/new.txt"
                                                           << "" << false << true << false;
        // The path is filled in even though it is not usable, so a non-empty path alone does not
        // tell that it may be used.
        QTest::newRow("behind a linked folder") << "plain/link/sub/theirs.txt"
                                                << "plain/link/sub/theirs.txt"
                                                << "plain/link" << false << false << false;
        QTest::newRow("new name behind a linked folder") << "plain/link/new.txt"
                                                         << "plain/link/new.txt"
                                                         << "plain/link" << false << false << false;
        QTest::newRow("the linked folder itself") << "plain/link"
                                                  << "plain/link"
                                                  << "" << true << false << false;
        QTest::newRow("a linked file") << "plain/filelink"
                                       << "plain/filelink"
                                       << "" << true << false << false;
        // This row and the next ask for the same name but differ in the lookup. AnyForm finds the
        // entry by comparing normalised names; Decomposed does not find it, so the name stays as
        // written.
        QTest::newRow("name in neither form")
            << "plain/" + composedUnordered << "plain/" + unorderedName << "" << false << true << false;
        QTest::newRow("name in neither form, new target")
            << "plain/" + composedUnordered << "plain/" + composedUnordered << "" << false << true << true;
        // The narrower lookup still finds names that are stored in decomposed form.
        QTest::newRow("decomposed folder of a new target") << composedCafe + "/new.txt" << decomposedCafe + "/new.txt"
                                                           << "" << false << true << true;
    }

    void locate()
    {
        QFETCH(QString, relative);
        QFETCH(QString, path);
        QFETCH(QString, linkOnTheWay);
        QFETCH(bool, isLink);
        QFETCH(bool, usable);
        QFETCH(bool, decomposedOnly);
        // The root is given with a separator at its end here and without one in the tests below;
        // both have to work.
        const DiskPath::Location location = DiskPath::locate(
            root->path() + "/", relative, decomposedOnly ? DiskPath::Lookup::Decomposed : DiskPath::Lookup::AnyForm);
        QCOMPARE(location.path, at(path));
        // at would turn an empty name into the root folder, so "no link" has to be translated
        // separately.
        QCOMPARE(location.linkOnTheWay, linkOnTheWay.isEmpty() ? QString() : at(linkOnTheWay));
        QCOMPARE(location.isLink, isLink);
        QCOMPARE(location.isUsable(), usable);
    }

    void uncleanPathsLeadNowhere_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("climbs out") << "../outside.txt";
        // This path leaves the root at once, whereas the next one goes down one folder and then up
        // two. Both give an empty path and not one outside the root.
        QTest::newRow("climbs inside") << "plain/../../x";
        QTest::newRow("empty") << "";
    }

    void uncleanPathsLeadNowhere()
    {
        QFETCH(QString, relative);
        const DiskPath::Location location = DiskPath::locate(root->path(), relative);
        QVERIFY(location.path.isEmpty());
        QVERIFY(!location.isUsable());
    }

    void theRootItselfMayBeALink()
    {
        // Only links below the root count. The root is what the caller chose, so a path through it
        // stays usable.
        QTemporaryDir links;
        const QString linkedRoot = links.filePath("root");
        QVERIFY(QFile::link(root->path(), linkedRoot));
        const DiskPath::Location location = DiskPath::locate(linkedRoot, "plain/file.txt");
        QVERIFY(location.isUsable());
        QCOMPARE(readFile(location.path), QByteArray("plain"));
    }

    void entryInAnyFormFindsOnlyTheSameName()
    {
        // Returns the name as it stands on the disk, whichever form was asked for. A missing
        // accent makes a different name, and a missing folder gives an empty text.
        QCOMPARE(DiskPath::entryInAnyForm(root->path(), composedCafe), decomposedCafe);
        QCOMPARE(DiskPath::entryInAnyForm(root->path(), decomposedCafe), decomposedCafe);
        QCOMPARE(DiskPath::entryInAnyForm(root->path(), QStringLiteral("Cafe")), QString());
        QCOMPARE(DiskPath::entryInAnyForm(at("missing"), composedCafe), QString());
    }

    void stampsTellTheFileApart()
    {
        const QString path = at("plain/file.txt");
        const FileStamp before = FileStamp::of(path);
        QVERIFY(before.exists);
        QCOMPARE(before.size, qint64(5));
        QCOMPARE(FileStamp::of(path), before);

        // Another name of the same file is the same file; a copy is not.
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(at("plain/hard.txt")).constData()) == 0);
        // isSameFile compares identity: a hard link passes, while a copy with equal content and
        // size does not.
        QVERIFY(FileStamp::of(at("plain/hard.txt")).isSameFile(before));
        QVERIFY(QFile::copy(path, at("plain/copy.txt")));
        QVERIFY(!FileStamp::of(at("plain/copy.txt")).isSameFile(before));

        // Rewritten in place at the same size, with only its time changed.
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.write("PLAIN") == 5);
            QVERIFY(file.setFileTime(QDateTime::fromMSecsSinceEpoch(before.mtimeMsecs() + 2000),
                                     QFileDevice::FileModificationTime));
        }
        // The two questions part here: it is still the same file, yet its stamp differs, so the
        // change is noticed.
        const FileStamp rewritten = FileStamp::of(path);
        QVERIFY(rewritten.isSameFile(before));
        QVERIFY(rewritten != before);

        // Replaced by another file under the same name.
        QVERIFY(QFile::remove(path));
        // The copy was made while the first file still existed, so it cannot have taken over its
        // identity. Renaming keeps the copy's own identity, which is how the replacement shows
        // under an unchanged name.
        QVERIFY(QFile::rename(at("plain/copy.txt"), path));
        QVERIFY(!FileStamp::of(path).isSameFile(before));

        // Two missing files are alike; a link is stamped as itself, not as its target.
        QCOMPARE(FileStamp::of(at("none")), FileStamp::of(at("other none")));
        QVERIFY(FileStamp::of(at("none")) != before);
        QVERIFY(!FileStamp::of(at("plain/filelink")).isSameFile(FileStamp::of(elsewhere->filePath("sub/theirs.txt"))));
    }

    void renameNoReplaceNeverReplaces()
    {
        QVERIFY(writeFile(at("a.txt"), "a"));
        QVERIFY(writeFile(at("b.txt"), "b"));
        // A refused rename must leave both files as they were, which the next two lines check.
        QVERIFY(!FileUtil::renameNoReplace(at("a.txt"), at("b.txt")));
        QCOMPARE(readFile(at("a.txt")), QByteArray("a"));
        QCOMPARE(readFile(at("b.txt")), QByteArray("b"));
        QVERIFY(FileUtil::renameNoReplace(at("a.txt"), at("c.txt")));
        QCOMPARE(readFile(at("c.txt")), QByteArray("a"));
        QVERIFY(!QFileInfo::exists(at("a.txt")));
        // a.txt was moved away above, so this is the case of a missing source.
        QVERIFY(!FileUtil::renameNoReplace(at("a.txt"), at("d.txt")));
    }
};

// These tests draw nothing, so an application object without a graphical part is enough.
QTEST_GUILESS_MAIN(TestDiskPath)
#include "tst_diskpath.moc"
