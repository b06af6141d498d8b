// The folder pass: folders moved or renamed as a whole become one folder move, played through the
// syncher's calling order. Each row gives the planned list, the list after the detection and the
// decisions the trace shows for some of the tree's nodes.
#include "ApplicationLog.h"
#include "MoveRename.h"
#include "MoveRenameImplementation.h"
#include "MoveRenameTestSupport.h"
#include "SyncTestSupport.h"
#include "TestApplication.h"

#include <QtTest>

#include <algorithm>

using namespace MoveRenameTest;

namespace {

using A = SyncAction;

// (node path, label its SET_MOVE trace carries)
using Labels = QList<QPair<QString, QString>>;

// Both files keep their names, sizes and object ids, while the folder has a new id, o20 instead of
// o10. The whole list should shrink to one folder move. The create of Papers must stay at index 3,
// because folderMoveFieldsComeFromCreateAndDelete changes it there.
Scenario serverRenameOfDocs()
{
    return {
        {planned(A::DeleteLocalDir, "Docs", "o10"), planned(A::DeleteLocalFile, "Docs/a.txt", "o11", 1, "sha256:a1"),
         planned(A::DeleteLocalFile, "Docs/b.txt", "o12", 2, "sha256:b2"), planned(A::CreateLocalDir, "Papers", "o20"),
         planned(A::DownloadFile, "Papers/a.txt", "o11", 1, "sha256:a1"),
         planned(A::DownloadFile, "Papers/b.txt", "o12", 2, "sha256:b2")},
        lastState({{"Docs", false}, {"Docs/a.txt", true}, {"Docs/b.txt", true}})};
}

// The create of the new folder carries no object id yet: the move takes the deleted folder's.
Scenario localMoveOfDocsIntoY()
{
    // Only Docs changes its parent; x and y themselves stay, which keeps the search from going
    // beyond x/Docs to its parent.
    return {{unchanged("x"), unchanged("y"), planned(A::DeleteRemoteDir, "x/Docs", "o30"),
             planned(A::DeleteRemoteFile, "x/Docs/f.txt", "o31", 4, "sha256:f1"), planned(A::CreateRemoteDir, "y/Docs"),
             planned(A::UploadFile, "y/Docs/f.txt", QString(), 4, "sha256:f1")},
            lastState({{"x", false}, {"y", false}, {"x/Docs", false}, {"x/Docs/f.txt", true}})};
}

// The subfolder keeps its name and its place inside the moved folder, so moving A to B already
// carries it along. A separate move of A/S would refer to a path that no longer exists once A has
// been moved.
Scenario movedFolderWithMovedSubfolder()
{
    return {{planned(A::DeleteRemoteDir, "A", "o40"), planned(A::DeleteRemoteFile, "A/f.txt", "o41", 3, "sha256:f3"),
             planned(A::DeleteRemoteDir, "A/S", "o42"),
             planned(A::DeleteRemoteFile, "A/S/g.txt", "o43", 5, "sha256:g5"), planned(A::CreateRemoteDir, "B"),
             planned(A::UploadFile, "B/f.txt", QString(), 3, "sha256:f3"), planned(A::CreateRemoteDir, "B/S"),
             planned(A::UploadFile, "B/S/g.txt", QString(), 5, "sha256:g5")},
            lastState({{"A", false}, {"A/f.txt", true}, {"A/S", false}, {"A/S/g.txt", true}})};
}

// No file shows where A/E went, so only a planned create at B/E can prove that it moved along.
// Without that create, moving A whole would bring an empty folder to B that the server does not
// have there.
Scenario emptySubfolder(bool withCreate)
{
    Scenario scenario{{planned(A::DeleteLocalDir, "A", "o50"),
                       planned(A::DeleteLocalFile, "A/f.txt", "o51", 3, "sha256:f3"),
                       planned(A::DeleteLocalDir, "A/E", "o52"), planned(A::CreateLocalDir, "B", "o60"),
                       planned(A::DownloadFile, "B/f.txt", "o51", 3, "sha256:f3")},
                      lastState({{"A", false}, {"A/E", false}, {"A/f.txt", true}})};
    // Appended last, behind the file actions; the position has no meaning, as the shuffled runs
    // confirm.
    if (withCreate)
        scenario.actions << planned(A::CreateLocalDir, "B/E", "o62");
    return scenario;
}

// An empty folder deleted on the server inside a folder that stays, beside an unrelated server rename.
Scenario emptyFolderDeletedInPlace()
{
    // The rename of q.txt to r.txt is there because the folder pass runs only after a file move.
    // Without it P/E would never be looked at.
    return {{unchanged("P"), planned(A::DeleteLocalDir, "P/E", "o70"),
             planned(A::DeleteLocalFile, "q.txt", "o71", 2, "sha256:q2"),
             planned(A::DownloadFile, "r.txt", "o71", 2, "sha256:q2")},
            lastState({{"P", false}, {"P/E", false}, {"q.txt", true}})};
}

// Papers/a.txt fits a move of the whole folder, but Docs/b.txt arrives as Papers/c.txt. A folder
// move would produce Papers/b.txt, so the files have to be moved one by one.
Scenario renameWithARenamedFile()
{
    return {
        {planned(A::DeleteLocalDir, "Docs", "o10"), planned(A::DeleteLocalFile, "Docs/a.txt", "o11", 1, "sha256:a1"),
         planned(A::DeleteLocalFile, "Docs/b.txt", "o12", 2, "sha256:b2"), planned(A::CreateLocalDir, "Papers", "o20"),
         planned(A::DownloadFile, "Papers/a.txt", "o11", 1, "sha256:a1"),
         planned(A::DownloadFile, "Papers/c.txt", "o12", 2, "sha256:b2")},
        lastState({{"Docs", false}, {"Docs/a.txt", true}, {"Docs/b.txt", true}})};
}

// A moved to B on the server while its subfolder S became B/T.
Scenario subfolderRenamedInsideAMove()
{
    // Moving A whole to B would put the subfolder at B/S instead of B/T. A therefore stays a
    // delete and a create, while A/S with its unchanged content can still be moved as a folder.
    return {{planned(A::DeleteLocalDir, "A", "o40"), planned(A::DeleteLocalFile, "A/f.txt", "o41", 3, "sha256:f3"),
             planned(A::DeleteLocalDir, "A/S", "o42"), planned(A::DeleteLocalFile, "A/S/g.txt", "o43", 5, "sha256:g5"),
             planned(A::CreateLocalDir, "B", "o80"), planned(A::DownloadFile, "B/f.txt", "o41", 3, "sha256:f3"),
             planned(A::CreateLocalDir, "B/T", "o82"), planned(A::DownloadFile, "B/T/g.txt", "o43", 5, "sha256:g5")},
            lastState({{"A", false}, {"A/f.txt", true}, {"A/S", false}, {"A/S/g.txt", true}})};
}

// The two files of x end in different folders, so there is no single place x could have moved to,
// even though both files keep their names.
Scenario filesToTwoFolders()
{
    return {{unchanged("y"), unchanged("z"), planned(A::DeleteRemoteDir, "x", "o1"),
             planned(A::DeleteRemoteFile, "x/a.txt", "o2", 3, "sha256:a3"),
             planned(A::DeleteRemoteFile, "x/b.txt", "o3", 4, "sha256:b4"),
             planned(A::UploadFile, "y/a.txt", QString(), 3, "sha256:a3"),
             planned(A::UploadFile, "z/b.txt", QString(), 4, "sha256:b4")},
            lastState({{"x", false}, {"x/a.txt", true}, {"x/b.txt", true}, {"y", false}, {"z", false}})};
}

// x's file went to the new folder y while its subfolder went to the sync root; the subfolder's name
// decides whether it comes before or after the file among x's children. Moving x whole to y would
// leave the subfolder inside y on the server.
Scenario splitBetweenRootAndFolder(const QString &subfolder, const QString &file)
{
    return {
        {planned(A::CreateRemoteDir, "y"), planned(A::DeleteRemoteDir, "x", "o1"),
         planned(A::DeleteRemoteFile, "x/" + file, "o2", 3, "sha256:f3"),
         planned(A::DeleteRemoteDir, "x/" + subfolder, "o3"),
         planned(A::DeleteRemoteFile, "x/" + subfolder + "/g.txt", "o4", 5, "sha256:g5"),
         planned(A::UploadFile, "y/" + file, QString(), 3, "sha256:f3"), planned(A::CreateRemoteDir, subfolder),
         planned(A::UploadFile, subfolder + "/g.txt", QString(), 5, "sha256:g5")},
        lastState({{"x", false}, {"x/" + file, true}, {"x/" + subfolder, false}, {"x/" + subfolder + "/g.txt", true}})};
}

// Both files agree on their destination, but that is the sync root, which is not a new folder that
// x could have become. The files move singly and x is deleted.
Scenario allFilesToTheRoot()
{
    return {{planned(A::DeleteRemoteDir, "x", "o1"), planned(A::DeleteRemoteFile, "x/a.txt", "o2", 3, "sha256:a3"),
             planned(A::DeleteRemoteFile, "x/b.txt", "o3", 4, "sha256:b4"),
             planned(A::UploadFile, "a.txt", QString(), 3, "sha256:a3"),
             planned(A::UploadFile, "b.txt", QString(), 4, "sha256:b4")},
            lastState({{"x", false}, {"x/a.txt", true}, {"x/b.txt", true}})};
}

// The files went into a folder that already existed: nothing creates it, so the folder is not moved.
Scenario filesIntoAnExistingFolder()
{
    return {{unchanged("x"), unchanged("y"), unchanged("y/Docs"), planned(A::DeleteRemoteDir, "x/Docs", "o1"),
             planned(A::DeleteRemoteFile, "x/Docs/f.txt", "o2", 4, "sha256:f4"),
             planned(A::UploadFile, "y/Docs/f.txt", QString(), 4, "sha256:f4")},
            lastState({{"x", false}, {"y", false}, {"y/Docs", false}, {"x/Docs", false}, {"x/Docs/f.txt", true}})};
}

// The file changes its name but not its folder, so this is a file move only, and x must not be
// taken for a moved folder because of it.
Scenario renameInsideAFolder()
{
    return {{unchanged("x"), planned(A::DeleteRemoteFile, "x/a.txt", "o1", 5, "sha256:aa"),
             planned(A::UploadFile, "x/b.txt", QString(), 5, "sha256:aa")},
            lastState({{"x", false}, {"x/a.txt", true}})};
}

// A file of the deleted folder also has a download planned where it was.
Scenario fileWithAnotherActionAtItsOldPlace()
{
    Scenario scenario = serverRenameOfDocs();
    // Size 8 and id o99 match neither deleted file (sizes 1 and 2), so the file pass leaves this
    // download alone. It still needs the folder Docs, which a move of Docs to Papers would take
    // away.
    scenario.actions << planned(A::DownloadFile, "Docs/a.txt", "o99", 8, "sha256:99");
    return scenario;
}

} // namespace

// The alias is needed for the macro as well: the comma between the pair's types would otherwise
// split its argument in two.
Q_DECLARE_METATYPE(Labels)

class FolderMovesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the other tests. The SET_MOVE lines that folders() reads are
    // written at VERB only, so the tests that change the level set it back to VERB at their end.
    void initTestCase() { useLogLevel(ApplicationLog::VERB); }

    // The labels cover chosen nodes, not the whole tree, and the empty path stands for the sync
    // root. A node may appear twice, because the tree is searched once for local moves and then
    // once for server moves, with a decision traced in each search.
    void folders_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<Labels>("labels");

        // Docs and Docs/a.txt each carry two labels: the search for local moves turns them down
        // and the following search for server moves accepts them. The folder move takes id o20
        // from the create and old id o10 from the delete.
        QTest::newRow("server rename Docs to Papers")
            << serverRenameOfDocs()
            << QStringList{"MoveRenameLocalDir[16] Papers <- Docs id=o20 old=o10 STATUS_TODO[10]"}
            << Labels{{"Docs/a.txt", "CONDITION 3a"},
                      {"Docs/a.txt", "SUCCESS (file)"},
                      {"Docs", "CONDITION 4"},
                      {"Docs", "SUCCESS (dir)"},
                      {"Papers", "CONDITION 2"},
                      {"Papers/a.txt", "CONDITION 2"},
                      {"", "CONDITION 2"}};
        QTest::newRow("x/Docs moved into y, create without object id")
            << localMoveOfDocsIntoY()
            << QStringList{"NoAction[0] x id= STATUS_OK[1]", "NoAction[0] y id= STATUS_OK[1]",
                           "MoveRenameRemoteDir[15] y/Docs <- x/Docs id=o30 old=o30 STATUS_TODO[10]"}
            << Labels{{"x/Docs/f.txt", "SUCCESS (file)"}, {"x/Docs", "SUCCESS (dir)"}, {"x", "CONDITION 1a"}};
        // A/S is accepted as moved too, but only the topmost moved folder becomes an action. The
        // eight planned actions end as one.
        QTest::newRow("moved folder with a moved subfolder")
            << movedFolderWithMovedSubfolder()
            << QStringList{"MoveRenameRemoteDir[15] B <- A id=o40 old=o40 STATUS_TODO[10]"}
            << Labels{{"A/S", "SUCCESS (dir)"}, {"A", "SUCCESS (dir)"}};
        // With B/E planned as a create, the empty folder counts as moved, and its own delete and
        // create disappear into the move of A.
        QTest::newRow("empty subfolder with its create")
            << emptySubfolder(true) << QStringList{"MoveRenameLocalDir[16] B <- A id=o60 old=o50 STATUS_TODO[10]"}
            << Labels{{"A/E", "SUCCESS (dir)"}, {"A", "SUCCESS (dir)"}};
        // The refusal travels upwards: A/E finds no counterpart below B, and so A is refused as
        // well. What remains is the planned delete and create of folders plus the single file
        // move.
        QTest::newRow("empty subfolder without its create")
            << emptySubfolder(false)
            << QStringList{"DeleteLocalDir[12] A id=o50 STATUS_TODO[10]",
                           "DeleteLocalDir[12] A/E id=o52 STATUS_TODO[10]",
                           "CreateLocalDir[4] B id=o60 STATUS_TODO[10]",
                           "MoveRenameLocalFile[18] B/f.txt <- A/f.txt id=o51 old=o51 STATUS_TODO[10]"}
            << Labels{{"A/E", "CONDITION 6"}, {"A", "CONDITION 5"}};
        // P/E is first accepted as moved, as its label shows, but no folder above it moves and
        // nothing creates it elsewhere. Its removal mark has to be taken back, so the delete is
        // expected with STATUS_TODO again; otherwise the folder would never be deleted locally.
        QTest::newRow("empty folder deleted inside a folder that stays")
            << emptyFolderDeletedInPlace()
            << QStringList{"NoAction[0] P id= STATUS_OK[1]", "DeleteLocalDir[12] P/E id=o70 STATUS_TODO[10]",
                           "MoveRenameLocalFile[18] r.txt <- q.txt id=o71 old=o71 STATUS_TODO[10] amb"}
            << Labels{{"P/E", "SUCCESS (dir)"}, {"P", "CONDITION 1a"}};
        // One refused file is enough to refuse the folder, although Docs/a.txt is accepted. Only
        // the renamed file is ambiguous, since the other one kept its name.
        QTest::newRow("renamed file keeps its folder from moving")
            << renameWithARenamedFile()
            << QStringList{"DeleteLocalDir[12] Docs id=o10 STATUS_TODO[10]",
                           "CreateLocalDir[4] Papers id=o20 STATUS_TODO[10]",
                           "MoveRenameLocalFile[18] Papers/a.txt <- Docs/a.txt id=o11 old=o11 STATUS_TODO[10]",
                           "MoveRenameLocalFile[18] Papers/c.txt <- Docs/b.txt id=o12 old=o12 STATUS_TODO[10] amb"}
            << Labels{{"Docs/b.txt", "CONDITION 7"}, {"Docs/a.txt", "SUCCESS (file)"}, {"Docs", "CONDITION 5"}};
        // A child's success does not carry its parent with it: A/S is accepted while A is refused.
        // The create of B stays in the list, as both moves need B to exist.
        QTest::newRow("subfolder renamed inside a move")
            << subfolderRenamedInsideAMove()
            << QStringList{"DeleteLocalDir[12] A id=o40 STATUS_TODO[10]", "CreateLocalDir[4] B id=o80 STATUS_TODO[10]",
                           "MoveRenameLocalFile[18] B/f.txt <- A/f.txt id=o41 old=o41 STATUS_TODO[10]",
                           "MoveRenameLocalDir[16] B/T <- A/S id=o82 old=o42 STATUS_TODO[10]"}
            << Labels{{"A/S", "SUCCESS (dir)"}, {"A", "CONDITION 5b"}};
        // The deletes and uploads of the files are gone, but the delete of x stays, because x is
        // now empty and nothing replaces it.
        QTest::newRow("files moved to two folders")
            << filesToTwoFolders()
            << QStringList{"NoAction[0] y id= STATUS_OK[1]", "NoAction[0] z id= STATUS_OK[1]",
                           "DeleteRemoteDir[13] x id=o1 STATUS_TODO[10]",
                           "MoveRenameRemoteFile[17] y/a.txt <- x/a.txt id=o2 old=o2 STATUS_TODO[10]",
                           "MoveRenameRemoteFile[17] z/b.txt <- x/b.txt id=o3 old=o3 STATUS_TODO[10]"}
            << Labels{{"x", "CONDITION 3b"}};
        // "f.txt" sorts before "s", so x's direct file sets the expected destination y before the
        // subfolder is reached.
        QTest::newRow("file to y, subfolder to the root, file first")
            << splitBetweenRootAndFolder("s", "f.txt")
            << QStringList{"CreateRemoteDir[5] y id= STATUS_TODO[10]", "DeleteRemoteDir[13] x id=o1 STATUS_TODO[10]",
                           "MoveRenameRemoteFile[17] y/f.txt <- x/f.txt id=o2 old=o2 STATUS_TODO[10]",
                           "MoveRenameRemoteDir[15] s <- x/s id=o3 old=o3 STATUS_TODO[10]"}
            << Labels{{"x/s", "SUCCESS (dir)"}, {"x", "CONDITION 3b"}};
        // "a" sorts before "t.txt", so here the subfolder, gone to the root, is met before the
        // file. The decision on x must be the same as in the row above.
        QTest::newRow("file to y, subfolder to the root, subfolder first")
            << splitBetweenRootAndFolder("a", "t.txt")
            << QStringList{"CreateRemoteDir[5] y id= STATUS_TODO[10]", "DeleteRemoteDir[13] x id=o1 STATUS_TODO[10]",
                           "MoveRenameRemoteFile[17] y/t.txt <- x/t.txt id=o2 old=o2 STATUS_TODO[10]",
                           "MoveRenameRemoteDir[15] a <- x/a id=o3 old=o3 STATUS_TODO[10]"}
            << Labels{{"x/a", "SUCCESS (dir)"}, {"x", "CONDITION 3b"}};
        QTest::newRow("all files to the sync root")
            << allFilesToTheRoot()
            << QStringList{"DeleteRemoteDir[13] x id=o1 STATUS_TODO[10]",
                           "MoveRenameRemoteFile[17] a.txt <- x/a.txt id=o2 old=o2 STATUS_TODO[10]",
                           "MoveRenameRemoteFile[17] b.txt <- x/b.txt id=o3 old=o3 STATUS_TODO[10]"}
            << Labels{{"x", "CONDITION 5a"}};
        // The file itself passes, since it kept its name; it is the missing create of y/Docs that
        // stops the folder.
        QTest::newRow("files into a folder that already existed")
            << filesIntoAnExistingFolder()
            << QStringList{"NoAction[0] x id= STATUS_OK[1]", "NoAction[0] y id= STATUS_OK[1]",
                           "NoAction[0] y/Docs id= STATUS_OK[1]", "DeleteRemoteDir[13] x/Docs id=o1 STATUS_TODO[10]",
                           "MoveRenameRemoteFile[17] y/Docs/f.txt <- x/Docs/f.txt id=o2 old=o2 STATUS_TODO[10]"}
            << Labels{{"x/Docs/f.txt", "SUCCESS (file)"}, {"x/Docs", "CONDITION 1b"}};
        // The file is refused as part of a folder move but stays a file move, and it is ambiguous
        // because its name changed.
        QTest::newRow("rename inside a folder")
            << renameInsideAFolder()
            << QStringList{"NoAction[0] x id= STATUS_OK[1]",
                           "MoveRenameRemoteFile[17] x/b.txt <- x/a.txt id=o1 old=o1 STATUS_TODO[10] amb"}
            << Labels{{"x/a.txt", "CONDITION 3c"}, {"x", "CONDITION 1a"}};
        // The extra download is kept in place, and the delete of Docs stays a delete. The two file
        // moves follow at the end of the list.
        QTest::newRow("another action at a moved file's old place")
            << fileWithAnotherActionAtItsOldPlace()
            << QStringList{"DeleteLocalDir[12] Docs id=o10 STATUS_TODO[10]",
                           "CreateLocalDir[4] Papers id=o20 STATUS_TODO[10]",
                           "DownloadFile[6] Docs/a.txt id=o99 STATUS_TODO[10]",
                           "MoveRenameLocalFile[18] Papers/a.txt <- Docs/a.txt id=o11 old=o11 STATUS_TODO[10]",
                           "MoveRenameLocalFile[18] Papers/b.txt <- Docs/b.txt id=o12 old=o12 STATUS_TODO[10]"}
            << Labels{{"Docs/a.txt", "CONDITION 4"}, {"Docs", "CONDITION 5"}};
    }
    void folders()
    {
        QFETCH(Scenario, scenario);
        QFETCH(QStringList, expected);
        QFETCH(Labels, labels);

        // Created before the detection so that it holds the trace of this one run; the shuffled
        // runs come only after the labels have been checked.
        SyncTest::MessageLog log;
        // The detection changes the list it is given, and the planned one is needed again for the
        // shuffled orders.
        Scenario run = scenario;
        runDetection(run.actions, run.last);
        QCOMPARE(describeAll(run.actions), expected);
        for (const auto &[path, label] : labels) {
            const QStringList lines = setMoveLines(log.lines(), path);
            // The capture is written as an initialiser because C++17 does not let a lambda capture
            // a structured binding by name. The label is searched as a substring, so "CONDITION 5"
            // is also met by a line that carries "CONDITION 5a" or "CONDITION 5b".
            const bool found = std::any_of(lines.cbegin(), lines.cend(),
                                           [&label = label](const QString &line) { return line.contains(label); });
            QVERIFY2(found, qPrintable(path + ": " + label + " not in\n" + lines.join('\n')));
        }

        // The same moves for every order of the planned list.
        QStringList sortedExpected = expected;
        // Unlike the file pass there is no exception here: these rows have no actions with equal
        // claims, so one result is expected for each order.
        sortedExpected.sort();
        for (const QStringList &moves : movesInShuffledOrders(scenario, 1904))
            QCOMPARE(moves, sortedExpected);
    }

    // This is a local move, so x/Docs and its file are accepted in the first search and have a
    // single trace line each. The parent x is not accepted there, so the second search tests it
    // again and its line count is 2.
    void nodeMarkedInTheFirstDirectionIsNotTestedAgain()
    {
        SyncTest::MessageLog log;
        Scenario scenario = localMoveOfDocsIntoY();
        runDetection(scenario.actions, scenario.last);
        QCOMPARE(setMoveLines(log.lines(), "x/Docs").size(), 1);
        QCOMPARE(setMoveLines(log.lines(), "x/Docs/f.txt").size(), 1);
        QCOMPARE(setMoveLines(log.lines(), "x").size(), 2);
    }

    void folderMoveFieldsComeFromCreateAndDelete()
    {
        Scenario scenario = serverRenameOfDocs();
        // Index 3 is the create of Papers in serverRenameOfDocs. The two fields are given values
        // that show which of them the folder move takes over: the server's time does reach it.
        scenario.actions[3].remoteMtime = SyncTest::at(500);
        scenario.actions[3].localSize = 4096;
        runDetection(scenario.actions, scenario.last);
        QCOMPARE(scenario.actions.size(), 1);
        const SyncAction &move = scenario.actions.constFirst();
        // Both folders lie directly below the sync root, so their folder paths are empty. The new
        // name comes from the create and the old name from the delete.
        QCOMPARE(move.name, QStringLiteral("Papers"));
        QCOMPARE(move.dirPath, QString());
        QCOMPARE(move.oldName, QStringLiteral("Docs"));
        QCOMPARE(move.oldDirPath, QString());
        QCOMPARE(move.remoteMtime, SyncTest::at(500));
        // The 4096 set on the create must not reach the move, whose local size is 0.
        QCOMPARE(move.localSize, 0);
        QCOMPARE(move.ambiguousMatch, false);
    }

    // The log level governs the trace alone: even at WARN the same info lines are expected, in the
    // same order.
    void infoLinesAtEveryLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("VERB") << int(ApplicationLog::VERB);
        QTest::newRow("DBG") << int(ApplicationLog::DBG);
        QTest::newRow("INFO") << int(ApplicationLog::INFO);
        QTest::newRow("WARN") << int(ApplicationLog::WARN);
    }
    void infoLinesAtEveryLevel()
    {
        QFETCH(int, level);
        useLogLevel(level);
        SyncTest::MessageLog log;
        Scenario scenario = serverRenameOfDocs();
        runDetection(scenario.actions, scenario.last);
        QStringList info;
        for (const QString &line : log.lines()) {
            // The lines with "operation=" are written per matched file, two in this scenario, and
            // are left out so that only the summary of the run is compared.
            if (line.startsWith(QLatin1String("info ")) && !line.contains(QLatin1String("operation=")))
                info << line;
        }
        // The parentheses keep the preprocessor from taking the commas of the list for separators
        // between macro arguments.
        QCOMPARE(info, (QStringList{"info Found 0 file(s) moved/renamed locally",
                                    "info Found 2 file(s) moved/renamed on the server",
                                    "info Looking for Local->Remote folder moves",
                                    "info Looking for Remote->Local folder moves", "info Preparing folder moves list",
                                    "info Found 1 folder(s) moved/renamed"}));
        // The application log is shared by the tests of this program, so the level would otherwise
        // carry over into tests that read the trace.
        useLogLevel(ApplicationLog::VERB);
    }

    // The same lines are looked for at each level and must be present at VERB and absent at DBG
    // and INFO, although they are debug messages themselves.
    void tracesOnlyAtVerb_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("traced");
        QTest::newRow("VERB") << int(ApplicationLog::VERB) << true;
        QTest::newRow("DBG") << int(ApplicationLog::DBG) << false;
        QTest::newRow("INFO") << int(ApplicationLog::INFO) << false;
    }
    void tracesOnlyAtVerb()
    {
        QFETCH(int, level);
        QFETCH(bool, traced);
        useLogLevel(level);
        SyncTest::MessageLog log;
        Scenario docs = serverRenameOfDocs();
        runDetection(docs.actions, docs.last);
        // The rename of Docs does not produce the line about reverting a removal status. The
        // deleted empty folder P/E is there for that one.
        Scenario empty = emptyFolderDeletedInPlace();
        runDetection(empty.actions, empty.last);
        // These are beginnings of lines, not whole lines, because some continue with details of
        // the action or node. Where a name such as "Docs" or "P/E" appears, it ties the text to
        // one of the two scenarios above.
        const QStringList traces{"debug MoveRenameImplementation::findFileMoves START",
                                 "debug found delete action:",
                                 "debug perfect match by objectId found - adding a single candidate, objectId:",
                                 "debug MoveRenameImplementation::markFolderMoves START",
                                 "debug SET_MOVE: ",
                                 "debug children path:",
                                 "debug findAndMarkCreateDir: looking for CreateDir actions for",
                                 "debug Found CreateDir action, salist index:",
                                 "debug Move: true isFile: false name: \"Docs\"",
                                 "debug MoveRenameImplementation::createFolderMoves START",
                                 "debug \"Docs\" - marking action DeleteLocalDir[12] to be deleted",
                                 "debug \"Docs\" - created MoveRenameLocalDir[16] action",
                                 "debug Found a delete dir action for: \"P/E\" marked to be removed with no "
                                 "corresponding create/delete action - reverting the removal status",
                                 "debug MoveRenameImplementation::createFolderMoves END"};
        for (const QString &trace : traces) {
            const bool present = std::any_of(log.lines().cbegin(), log.lines().cend(),
                                             [&trace](const QString &line) { return line.startsWith(trace); });
            // One comparison checks both cases: a trace missing at VERB fails, and so does a trace
            // showing up at a lower level.
            QVERIFY2(present == traced, qPrintable(trace));
        }
        // Ordinary debug lines do not depend on the trace.
        QVERIFY(log.lines().contains("debug The last move action has 1 candidate(s) with the same name, objectId "
                                     "match: true"));
        useLogLevel(ApplicationLog::VERB);
    }

    // The two file moves are enough to start the folder pass, and it must report its count even
    // when that is 0.
    void nothingMovedStillReports()
    {
        SyncTest::MessageLog log;
        Scenario scenario = filesToTwoFolders();
        runDetection(scenario.actions, scenario.last);
        QVERIFY(log.lines().contains("info Preparing folder moves list"));
        QVERIFY(log.lines().contains("info Found 0 folder(s) moved/renamed"));
    }

    // A single deleted folder gives the file pass nothing to pair. The folder pass is then
    // skipped, which shows in the absence of its first info line, and the delete stays exactly as
    // planned.
    void noFileMoveNoFolderPass()
    {
        SyncTest::MessageLog log;
        QList<SyncAction> actions{planned(A::DeleteLocalDir, "E", "o1")};
        runDetection(actions, lastState({{"E", false}}));
        QCOMPARE(describeAll(actions), QStringList{"DeleteLocalDir[12] E id=o1 STATUS_TODO[10]"});
        QVERIFY(!log.lines().contains("info Looking for Local->Remote folder moves"));
    }

    // A tree still marked by an earlier pass whose moved file the new list no longer holds: the
    // creating walk stops there, every action stays with the statuses written so far, and no folder
    // move is added.
    void interruptedFolderPassKeepsEveryAction()
    {
        // A local move of a file between two folders that stay. It leaves a marked node x/f.txt in
        // the tree without giving any folder move.
        Scenario earlier;
        earlier.actions = {unchanged("x"), unchanged("y"),
                           planned(A::DeleteRemoteFile, "x/f.txt", "o1", 5, "sha256:aa"),
                           planned(A::UploadFile, "y/f.txt", QString(), 5, "sha256:aa")};
        Scenario docs = serverRenameOfDocs();
        // The state holds the paths of both lists, since a single tree has to serve both folder
        // passes.
        const SyncState last = lastState({{"x", false},
                                          {"y", false},
                                          {"x/f.txt", true},
                                          {"Docs", false},
                                          {"Docs/a.txt", true},
                                          {"Docs/b.txt", true}});

        MoveRenameImplementation implementation;
        // The file moves must exist before the tree is searched, as the folder pass works from
        // them. Both lists go through the same object.
        QCOMPARE(implementation.detectFileMoves(earlier.actions), 1);
        QCOMPARE(implementation.detectFileMoves(docs.actions), 2);
        // The tree is built once from both lists and not again between the two folder passes. That
        // is how the mark on x/f.txt survives into the second one.
        implementation.buildTree(runPaths(earlier.actions + docs.actions, last));
        // This marks x/f.txt as moved. The result is 0 because x itself stays.
        QCOMPARE(implementation.detectFolderMoves(earlier.actions, last), 0);

        // Started only now, so the checks at the end see nothing of the first folder pass.
        SyncTest::MessageLog log;
        try {
            implementation.detectFolderMoves(docs.actions, last);
            // Reached only if the call above returns normally; the test then fails at once.
            QFAIL("no error for a moved file without its move");
        } catch (const std::runtime_error &error) {
            // The message names the old path of the marked node. In docs.actions there is no file
            // move from x/f.txt, so the walk cannot go on.
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("Could not find MoveRenameFile action for a moved element: x/f.txt"));
        }
        // "Docs" sorts before "x", so the walk has already given the four Docs actions their
        // removal status when it stops at x/f.txt. They are still in the list because the removal
        // and the adding of folder moves come after the walk, and no MoveRenameLocalDir is
        // present.
        QCOMPARE(
            describeAll(docs.actions),
            (QStringList{"DeleteLocalDir[12] Docs id=o10 STATUS_TO_BE_REMOVED[12]",
                         "CreateLocalDir[4] Papers id=o20 STATUS_TO_BE_REMOVED[12]",
                         "MoveRenameLocalFile[18] Papers/a.txt <- Docs/a.txt id=o11 old=o11 STATUS_TO_BE_REMOVED[12]",
                         "MoveRenameLocalFile[18] Papers/b.txt <- Docs/b.txt id=o12 old=o12 "
                         "STATUS_TO_BE_REMOVED[12]"}));
        // The first line is written before the walk and the count after it, so an interrupted pass
        // shows the one without the other.
        QVERIFY(log.lines().contains("info Preparing folder moves list"));
        QVERIFY(!log.lines().contains("info Found 1 folder(s) moved/renamed"));
    }
};

KELVARA_UI_TEST_MAIN(FolderMovesTest)
#include "tst_foldermoves.moc"
