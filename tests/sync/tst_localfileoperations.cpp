/*
 * Runs the local delete, backup, create and move operations of SyncAction on real files and checks
 * the return value, the recorded status and what is left on the disk. Each test lays out files
 * below a fresh root folder, describes one operation with action() or move(), and then executes
 * it. The trash setting and the host and date used for conflict copies are shared by the whole
 * process, so init() sets them again before each test. Later tests check that operations stay
 * inside the root, stop at symbolic links, and find names stored in another Unicode form.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "MoveToTrashUtil.h"
#include "SyncAction.h"

namespace {

// The home trash keeps the objects themselves in "files" and a description of each in "info", and
// the tests look into both.
QString trashFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

} // namespace

// The local operations on real files, in a folder under the private home so the home trash takes them.
class TestLocalFileOperations : public QObject
{
    Q_OBJECT
private:
    // Replacing or destroying the pointer deletes the folder with all its content, so tests need
    // not clean up inside it.
    std::unique_ptr<QTemporaryDir> root;

    QString at(const QString &relative) const { return root->filePath(relative); }

    // Creates missing parent folders and replaces existing content. It returns nothing because
    // QVERIFY leaves its function with a plain return.
    void write(const QString &relative, const QByteArray &content = "x")
    {
        QDir().mkpath(QFileInfo(at(relative)).absolutePath());
        QFile file(at(relative));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        // The marker keeps a file that can't be opened apart from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Splits the path at its last slash: "a/report.txt" gives the name "report.txt" and the folder
    // "a", while "b.txt" leaves the folder empty. The status starts as STATUS_TODO, so a test can
    // tell whether an operation recorded a result.
    SyncAction action(const QString &relative, const QString &type = QStringLiteral("f")) const
    {
        SyncAction made;
        made.localDir = root->path() + QLatin1Char('/');
        made.name = relative.section(QLatin1Char('/'), -1);
        made.dirPath = relative.section(QLatin1Char('/'), 0, -2);
        made.type = type;
        made.status = SyncAction::STATUS_TODO;
        return made;
    }

    // The action describes the destination, and the source goes into the old name and folder. The
    // type stays "f" unless the caller changes it.
    SyncAction move(const QString &from, const QString &to) const
    {
        SyncAction made = action(to);
        made.oldName = from.section(QLatin1Char('/'), -1);
        made.oldDirPath = from.section(QLatin1Char('/'), 0, -2);
        return made;
    }

    static QStringList trashInfos()
    {
        // If the info folder does not exist yet, the list is simply empty.
        return QDir(trashFolder() + QStringLiteral("/info")).entryList(QDir::Files);
    }

private slots:
    // Qt Test calls init() before every test function and again before every data row, so rows
    // don't see each other's files.
    void init()
    {
        // The home folder may not exist yet, and QTemporaryDir does not create missing parents.
        QDir().mkpath(QDir::homePath());
        root = std::make_unique<QTemporaryDir>(QDir::homePath() + QStringLiteral("/sync-XXXXXX"));
        QVERIFY(root->isValid());
        // Some tests switch the trash off and leave it so. Without this line the result of a test
        // would depend on which one ran before it.
        MoveToTrashUtil::setTrashAvailable(true);
        // A fixed host and date make the names of conflict copies predictable. The host is cut at
        // its first dot, so copies carry "PC7".
        SyncAction::setConflictCopySource([]() { return QStringLiteral("PC7.example.org"); },
                                          []() { return QDate(2025, 1, 31); });
    }

    void deletedFileGoesToTheTrashWithItsInfo()
    {
        write("a/report.txt", "mine");
        SyncAction deletion = action("a/report.txt");
        QVERIFY(deletion.execDeleteLocalFile());
        QCOMPARE(deletion.status, SyncAction::STATUS_OK);
        QVERIFY(!QFileInfo::exists(at("a/report.txt")));
        QVERIFY(trashInfos().contains(QStringLiteral("report.txt.trashinfo")));
        // Reading the content back from the trash shows that the file was moved there and not just
        // removed with an info file left behind.
        QCOMPARE(read(trashFolder() + QStringLiteral("/files/report.txt")), QByteArray("mine"));
    }

    void deleteWithoutTrashIsPermanentAndMissingFileFails()
    {
        MoveToTrashUtil::setTrashAvailable(false);
        write("b.txt");
        SyncAction deletion = action("b.txt");
        QVERIFY(deletion.execDeleteLocalFile());
        QVERIFY(!QFileInfo::exists(at("b.txt")));
        // The same deletion a second time finds no file. That is reported as a failure and not
        // passed over as already done.
        SyncAction again = action("b.txt");
        QVERIFY(!again.execDeleteLocalFile());
        QCOMPARE(again.status, SyncAction::ERR_LOCAL_FILE_DELETE);
        QCOMPARE(again.execErrMsg, QStringLiteral("Local file to delete not found"));
    }

    void trashInsideTheSyncFolderCountsAsNone()
    {
        // A volume whose trash would be the sync folder's own ".Trash-<uid>" is never used.
        QVERIFY(!MoveToTrashUtil::moveToTrash(at("x"), trashFolder()));
        write("y");
        QVERIFY(MoveToTrashUtil::moveToTrash(at("y"), root->path()));
    }

    void conflictCopiesCarryHostDateAndCounter_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        // The note goes in before the first dot, so ".final.docx" stays together as the ending.
        // Further copies on the same day get a counter from 1, placed after the date.
        QTest::newRow("two suffixes, taken twice")
            << "PC7.example.org" << "report.final.docx"
            << QStringList{"report(PC7's conflicted copy 2025-01-31).final.docx",
                           "report(PC7's conflicted copy 2025-01-31 1).final.docx",
                           "report(PC7's conflicted copy 2025-01-31 2).final.docx"};
        // Without a host the "PC7's" part disappears, and without a dot the note goes to the end
        // of the name.
        QTest::newRow("no host, no dot") << "" << "data" << QStringList{"data(conflicted copy 2025-01-31)"};
        // The first dot is the first character here, so the note comes before the whole name.
        QTest::newRow("hidden file") << "PC7" << ".profile" << QStringList{"(PC7's conflicted copy 2025-01-31).profile"};
    }
    void conflictCopiesCarryHostDateAndCounter()
    {
        QFETCH(QString, host);
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        // The host is captured by copy because this source stays set after the function returns,
        // until the next init().
        SyncAction::setConflictCopySource([host]() { return host; }, []() { return QDate(2025, 1, 31); });
        for (int i = 0; i < expected.size(); ++i) {
            // Each round writes the same file again with its own number as content. The earlier
            // copies are still there, so the name must move on to the next counter, and the number
            // proves which round made which copy.
            write(file, QByteArray::number(i));
            SyncAction backup = action(file);
            QVERIFY(backup.execBackupLocalFile());
            // The download still has to run: nothing recorded.
            QCOMPARE(backup.status, SyncAction::STATUS_TODO);
            QVERIFY(!backup.executed);
            QCOMPARE(read(at(expected.at(i))), QByteArray::number(i));
        }
        // The backup renames the file and does not duplicate it, so the original name is free
        // afterwards and one more backup has nothing to take.
        QVERIFY(!QFileInfo::exists(at(file)));
        SyncAction missing = action(file);
        QVERIFY(!missing.execBackupLocalFile());
        QCOMPARE(missing.status, SyncAction::ERR_FILE_MISSING);
    }

    void localFolderCreation()
    {
        SyncAction create = action("new", "d");
        QVERIFY(create.execCreateLocalDir());
        QVERIFY(QFileInfo(at("new")).isDir());
        // An existing folder is an error of its own and not a silent success.
        SyncAction twice = action("new", "d");
        QVERIFY(!twice.execCreateLocalDir());
        QCOMPARE(twice.status, SyncAction::ERR_DIR_ALREADY_EXISTS);
        // Missing parents are not created on the way: "gone" doesn't exist, so "gone/child" is
        // refused.
        SyncAction orphan = action("gone/child", "d");
        QVERIFY(!orphan.execCreateLocalDir());
        QCOMPARE(orphan.status, SyncAction::ERR_PARENT_DIR_MISSING);
    }

    void folderWithOnlyDeletablesGoesWithThemNotesKeepIt_data()
    {
        QTest::addColumn<bool>("trash");
        QTest::newRow("trash") << true;
        QTest::newRow("no trash") << false;
    }
    void folderWithOnlyDeletablesGoesWithThemNotesKeepIt()
    {
        QFETCH(bool, trash);
        MoveToTrashUtil::setTrashAvailable(trash);
        write("junk/Thumbs.db");
        // "entries" is an ordinary name, but it lies in ".svn" and goes with that folder.
        write("junk/.svn/entries");
        SyncAction deletion = action("junk", "d");
        QVERIFY2(deletion.execDeleteLocalDir(), qPrintable(deletion.execErrMsg));
        QVERIFY(!QFileInfo::exists(at("junk")));

        write("kept/Thumbs.db");
        write("kept/notes.txt");
        write("kept/zeta.txt");
        SyncAction keep = action("kept", "d");
        QVERIFY(!keep.execDeleteLocalDir());
        QCOMPARE(keep.status, SyncAction::ERR_DIR_DELETE);
        // The message names a single file that keeps the folder: "notes.txt", not "zeta.txt" and
        // not the deletable "Thumbs.db".
        QCOMPARE(keep.execErrMsg, QStringLiteral("Unable to delete local folder (not empty: 'notes.txt')"));
        QVERIFY(QFileInfo::exists(at("kept/notes.txt")));

        // A symbolic link alone counts as empty.
        QDir().mkpath(at("linked"));
        // The target is the file that survived the refused deletion above. It must still exist
        // once "linked" is gone, which shows that the link was removed and not followed.
        QVERIFY(QFile::link(at("kept/notes.txt"), at("linked/link")));
        SyncAction linked = action("linked", "d");
        QVERIFY2(linked.execDeleteLocalDir(), qPrintable(linked.execErrMsg));
        QVERIFY(QFileInfo::exists(at("kept/notes.txt")));
    }

    void folderWithoutTrashKeepsAConflictCopy()
    {
        // Without the trash a deletion is permanent, so a conflict copy, which may be the only
        // place holding the user's version, blocks the deletion of its folder. "Thumbs.db" beside
        // it is not what the message complains about.
        MoveToTrashUtil::setTrashAvailable(false);
        write("old/report(PC7's conflicted copy 2025-01-31).txt", "my version");
        write("old/Thumbs.db");
        SyncAction deletion = action("old", "d");
        QVERIFY(!deletion.execDeleteLocalDir());
        QCOMPARE(deletion.execErrMsg,
                 QStringLiteral("Unable to delete local folder (not empty: 'report(PC7's conflicted copy 2025-01-31).txt')"));
        QCOMPARE(read(at("old/report(PC7's conflicted copy 2025-01-31).txt")), QByteArray("my version"));
    }

    void moveOntoAnotherFileKeepsItAsConflictCopy()
    {
        write("from.txt", "moved");
        // The file in the way is not overwritten. It is first renamed to a conflict copy, and then
        // the moved file takes its name.
        write("to.txt", "in the way");
        SyncAction moving = move("from.txt", "to.txt");
        QVERIFY2(moving.execMoveRenameLocalFile(), qPrintable(moving.execErrMsg));
        QCOMPARE(read(at("to.txt")), QByteArray("moved"));
        QCOMPARE(read(at("to(PC7's conflicted copy 2025-01-31).txt")), QByteArray("in the way"));
    }

    void moveKeepsTimesAndCaseRenameWorks()
    {
        write("Report.txt", "r");
        // A fixed time in the past can't be confused with the time of the test run, so a move that
        // reset the modification time would show.
        const QDateTime old = QDateTime::fromSecsSinceEpoch(1700000000);
        {
            QFile file(at("Report.txt"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        // Only the case changes. Where the file system ignores case, the destination seems to
        // exist already although it is the source itself, and it must not be set aside as a
        // conflict copy.
        SyncAction rename = move("Report.txt", "report.txt");
        QVERIFY(rename.execMoveRenameLocalFile());
        // The folder listing gives the spelling on the disk, which an existence check could not
        // tell apart on such a file system. It also shows that there is just one file.
        QCOMPARE(QDir(root->path()).entryList(QDir::Files), QStringList{"report.txt"});
        QCOMPARE(QFileInfo(at("report.txt")).lastModified(), old);
        SyncAction missing = move("Report.txt", "x.txt");
        QVERIFY(!missing.execMoveRenameLocalFile());
        QCOMPARE(missing.status, SyncAction::ERR_MOVE_RENAME_FILE);
        QCOMPARE(missing.execErrMsg, QStringLiteral("Local file to move not found"));
    }

    void folderMove()
    {
        write("a/inner.txt", "i");
        QDir().mkpath(at("b"));
        // Parent and name change in one step, and the content must come along. The new parent "b"
        // is created beforehand.
        SyncAction moving = move("a", "b/a2");
        moving.type = QStringLiteral("d");
        QVERIFY2(moving.execMoveRenameLocalDir(), qPrintable(moving.execErrMsg));
        QCOMPARE(read(at("b/a2/inner.txt")), QByteArray("i"));
        // "a" is no longer there after the first move, so it serves as the missing source.
        SyncAction missing = move("a", "c");
        QVERIFY(!missing.execMoveRenameLocalDir());
        QCOMPARE(missing.status, SyncAction::ERR_MOVE_RENAME_DIR);
    }

    void nothingActsOutsideTheLocalFolder()
    {
        // The file lies beside the root folder, so "../outside.txt" reaches it from inside.
        const QString outside = QFileInfo(root->path()).absolutePath() + QStringLiteral("/outside.txt");
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        SyncAction escape = action("../outside.txt");
        escape.dirPath = QStringLiteral("..");
        escape.name = QStringLiteral("outside.txt");
        QVERIFY(!escape.execDeleteLocalFile());
        QVERIFY(!escape.execBackupLocalFile());
        // Here the source is outside and the destination inside, so the old path has to be checked
        // as well as the new one.
        SyncAction moving = move("../outside.txt", "in.txt");
        moving.oldDirPath = QStringLiteral("..");
        QVERIFY(!moving.execMoveRenameLocalFile());
        QVERIFY(QFileInfo::exists(outside));
        // The file is not below the root, so replacing the root would not remove it.
        QFile::remove(outside);
    }

    // A folder linked into the local folder is someone else's: no operation writes, renames or
    // removes through it, whether the link is on the way or is the object itself.
    void noOperationPassesASymbolicLink_data()
    {
        // An empty "other" means that the operation has one path. Otherwise the row describes a
        // move from "path" to "other".
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("other");
        QTest::newRow("delete a file behind it") << "delete file"
                                                 << "link/theirs.txt"
                                                 << "";
        QTest::newRow("conflict copy behind it") << "backup"
                                                 << "link/theirs.txt"
                                                 << "";
        QTest::newRow("create a folder behind it") << "create folder"
                                                   << "link/new"
                                                   << "";
        QTest::newRow("create a folder over it") << "create folder"
                                                 << "link"
                                                 << "";
        QTest::newRow("delete a folder behind it") << "delete folder"
                                                   << "link/sub"
                                                   << "";
        QTest::newRow("move a file out from behind it") << "move file"
                                                        << "link/theirs.txt"
                                                        << "mine.txt";
        QTest::newRow("move a file in behind it") << "move file"
                                                  << "mine.txt"
                                                  << "link/mine.txt";
        // Here the link is the destination itself. It must not be replaced, nor set aside as a
        // conflict copy as an ordinary file in the way would be.
        QTest::newRow("move a file onto it") << "move file"
                                             << "mine.txt"
                                             << "link";
        QTest::newRow("move a folder in behind it") << "move folder"
                                                    << "own"
                                                    << "link/own";
        QTest::newRow("move a folder out from behind it") << "move folder"
                                                          << "link/sub"
                                                          << "sub";
    }

    void noOperationPassesASymbolicLink()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(QString, other);
        QTemporaryDir elsewhere;
        QVERIFY(QDir().mkpath(elsewhere.filePath("sub")));
        QFile theirs(elsewhere.filePath("theirs.txt"));
        QVERIFY(theirs.open(QIODevice::WriteOnly));
        theirs.write("the linked folder's own file");
        theirs.close();
        QVERIFY(QFile::link(elsewhere.path(), at("link")));
        // "mine.txt" and "own" are the sources for the moves that lead in behind the link. They
        // exist, so a refusal can't come from a missing source.
        write("mine.txt", "mine");
        QVERIFY(QDir().mkpath(at("own")));
        // Both sides are listed before the operation, so that anything added, renamed or removed
        // shows up in the comparison afterwards.
        const QStringList outsideBefore = QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList insideBefore = QDir(root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        SyncAction refused = other.isEmpty() ? action(path) : move(path, other);
        // Starts as true so that a row whose operation text matches none of the branches fails the
        // check below and does not pass as refused.
        bool done = true;
        if (operation == QLatin1String("delete file"))
            done = refused.execDeleteLocalFile();
        else if (operation == QLatin1String("backup"))
            done = refused.execBackupLocalFile();
        else if (operation == QLatin1String("create folder"))
            done = refused.execCreateLocalDir();
        else if (operation == QLatin1String("delete folder"))
            done = refused.execDeleteLocalDir();
        else if (operation == QLatin1String("move file"))
            done = refused.execMoveRenameLocalFile();
        else if (operation == QLatin1String("move folder"))
            done = refused.execMoveRenameLocalDir();
        QVERIFY(!done);
        QVERIFY(refused.isError());
        // The text pins the reason for the refusal: an error such as a missing file would not
        // satisfy the test.
        QCOMPARE(refused.execErrMsg, SyncAction::throughLinkText());
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), outsideBefore);
        QCOMPARE(read(elsewhere.filePath("theirs.txt")), QByteArray("the linked folder's own file"));
        QCOMPARE(QDir(root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), insideBefore);
        QVERIFY(QFileInfo(at("link")).isSymLink());
    }

    // The stored state names objects in composed form; a file whose name is decomposed on the disk is
    // still the one each operation acts on, under its own name.
    void decomposedNamesAreFoundOnTheDisk()
    {
        const QString composed = QStringLiteral("Caf\u00e9/R\u00e9sum\u00e9.txt");
        // In composed form "é" is one character, U+00E9. In decomposed form it is "e" followed by
        // the combining accent U+0301. The two look alike but are different names to a file system
        // that compares them exactly.
        const QString decomposed = composed.normalized(QString::NormalizationForm_D);
        QVERIFY(composed != decomposed);
        write(decomposed, "the user's r\xc3\xa9sum\xc3\xa9");

        // Asked for the composed name, the creation must notice the decomposed folder. Otherwise
        // two folders with the same visible name would stand side by side.
        SyncAction folder = action(composed.section('/', 0, 0), "d");
        QVERIFY(!folder.execCreateLocalDir());
        QCOMPARE(folder.status, SyncAction::ERR_DIR_ALREADY_EXISTS);
        QCOMPARE(action(composed).localFileOnDisk(), at(decomposed));

        // The destination is given in composed form too, yet the file must land in the folder that
        // is already on the disk, under its decomposed name.
        SyncAction rename = move(composed, QStringLiteral("Caf\u00e9/cv.txt"));
        QVERIFY2(rename.execMoveRenameLocalFile(), qPrintable(rename.execErrMsg));
        QCOMPARE(read(at(decomposed.section('/', 0, 0) + QStringLiteral("/cv.txt"))),
                 QByteArray("the user's r\xc3\xa9sum\xc3\xa9"));

        // The remaining steps build on each other: the backup turns "cv.txt" into a conflict copy,
        // the deletion removes that copy, and only then is the folder empty enough to go.
        SyncAction backup = action(QStringLiteral("Caf\u00e9/cv.txt"));
        QVERIFY(backup.execBackupLocalFile());
        SyncAction deletion = action(QStringLiteral("Caf\u00e9/cv(PC7's conflicted copy 2025-01-31).txt"));
        QVERIFY2(deletion.execDeleteLocalFile(), qPrintable(deletion.execErrMsg));
        SyncAction emptied = action(QStringLiteral("Caf\u00e9"), "d");
        QVERIFY2(emptied.execDeleteLocalDir(), qPrintable(emptied.execErrMsg));
        // An empty root also proves that no step created a composed twin of the folder along the
        // way.
        QCOMPARE(QDir(root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

QTEST_MAIN(TestLocalFileOperations)
#include "tst_localfileoperations.moc"
