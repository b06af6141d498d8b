// The file pass: deletes and transfers of one run paired into file moves, played through the syncher's
// calling order. Each row gives the planned list and the list after the detection.
#include "MoveRename.h"
#include "MoveRenameTestSupport.h"
#include "SyncTestSupport.h"
#include "TestApplication.h"

#include <QtTest>

using namespace MoveRenameTest;

namespace {

using A = SyncAction;

// An action of a scenario whose local files live in their own folder. Uploads and local deletes find
// the content in their local file, with the checksum left empty as the analysis may leave it, so the
// pass reads the file; downloads and remote deletes carry the content's checksum as the server lists it.
SyncAction stored(SyncAction::ActionType type, const QString &path, const QString &objectId, const QByteArray &content,
                  const QString &folder)
{
    // The size comes from the content itself, so actions with equal content also agree in size,
    // which the pairing requires.
    SyncAction action = planned(type, path, objectId, content.size());
    // The data functions build their scenarios before the first row runs, and several scenarios
    // use the same relative path with different content: y/f.txt holds "same words" in localMove
    // and "abcdef" in differentSizes. A folder per scenario keeps one from overwriting what
    // another still has to read. It must be the folder the next statement writes to.
    action.localDir = localDir() + QLatin1Char('/') + folder;
    // The file is written for downloads and remote deletes as well, because the checksum text they
    // carry is the one returned here.
    const QString checksum = writeLocalFile(folder + QLatin1Char('/') + path, content);
    if (type == A::UploadFile || type == A::DeleteLocalFile)
        action.localChecksum.clear();
    else
        action.remoteChecksum = checksum;
    return action;
}

// Only the content links the two actions: 10 bytes on both sides with the same checksum, but
// different names and no object id on the upload. The match therefore stays tentative and the move
// is expected with the amb mark.
Scenario localRename()
{
    return {{stored(A::DeleteRemoteFile, "a.txt", "o1", "same words", "localRename"),
             stored(A::UploadFile, "b.txt", QString(), "same words", "localRename")},
            lastState({{"a.txt", true}})};
}

// The name f.txt is kept while the folder changes, which together with the equal content makes the
// match definite. The two unchanged folders must come through the detection untouched.
Scenario localMove()
{
    return {{unchanged("x"), unchanged("y"), stored(A::DeleteRemoteFile, "x/f.txt", "o1", "same words", "localMove"),
             stored(A::UploadFile, "y/f.txt", QString(), "same words", "localMove")},
            lastState({{"x", false}, {"y", false}, {"x/f.txt", true}})};
}

// Two uploads have an equal claim to one delete: same name, same content, neither with an object
// id. Nothing but the order of the list can decide between them, so one upload has to remain a
// plain upload.
Scenario identicalContents()
{
    return {{stored(A::UploadFile, "x/f.txt", QString(), "same words", "identicalContents"),
             stored(A::UploadFile, "y/f.txt", QString(), "same words", "identicalContents"),
             stored(A::DeleteRemoteFile, "z/f.txt", "o1", "same words", "identicalContents")},
            lastState({{"z/f.txt", true}})};
}

// Name and content are the same in all four actions, so only the name of the folder directly above
// the file tells the pairs apart: a/f.txt belongs to c/a/f.txt and b/f.txt to c/b/f.txt. Crossed
// pairs would show up as o1 arriving in c/b.
Scenario pairedByFolder()
{
    return {{stored(A::DeleteRemoteFile, "a/f.txt", "o1", "same words", "pairedByFolder"),
             stored(A::DeleteRemoteFile, "b/f.txt", "o2", "same words", "pairedByFolder"),
             stored(A::UploadFile, "c/a/f.txt", QString(), "same words", "pairedByFolder"),
             stored(A::UploadFile, "c/b/f.txt", QString(), "same words", "pairedByFolder")},
            lastState({{"a/f.txt", true}, {"b/f.txt", true}})};
}

// x/a.txt takes z/b.txt tentatively; y/b.txt, of the same name, takes it over for good.
Scenario withdrawnMatch()
{
    // The upload can serve one delete only. When y/b.txt takes it over, x/a.txt has to return to a
    // plain delete with STATUS_TODO, otherwise its removal on the server would be lost.
    return {{stored(A::DeleteRemoteFile, "x/a.txt", "o1", "same words", "withdrawnMatch"),
             stored(A::DeleteRemoteFile, "y/b.txt", "o2", "same words", "withdrawnMatch"),
             stored(A::UploadFile, "z/b.txt", QString(), "same words", "withdrawnMatch")},
            lastState({{"x/a.txt", true}, {"y/b.txt", true}})};
}

// Both deletes could only take z/b.txt tentatively: the second is refused.
Scenario refusedMatch()
{
    return {{stored(A::DeleteRemoteFile, "x/a.txt", "o1", "same words", "refusedMatch"),
             stored(A::DeleteRemoteFile, "y/c.txt", "o2", "same words", "refusedMatch"),
             stored(A::UploadFile, "z/b.txt", QString(), "same words", "refusedMatch")},
            lastState({{"x/a.txt", true}, {"y/c.txt", true}})};
}

// "eleven" and "twelve" are both 6 bytes long, so the sizes agree while the checksums do not. The
// shared object id o1 is then the only evidence for the move, and the differing names leave it
// ambiguous.
Scenario serverMoveByObjectId()
{
    return {{stored(A::DeleteLocalFile, "x/f.txt", "o1", "eleven", "serverMoveByObjectId"),
             stored(A::DownloadFile, "y/g.txt", "o1", "twelve", "serverMoveByObjectId")},
            lastState({{"x/f.txt", true}})};
}

// Name and object id agree, and only the sizes differ, 5 bytes against 6. The upload is given o1
// on purpose: even a matching id must not outweigh a different size.
Scenario differentSizes()
{
    return {{stored(A::DeleteRemoteFile, "x/f.txt", "o1", "abcde", "differentSizes"),
             stored(A::UploadFile, "y/f.txt", "o1", "abcdef", "differentSizes")},
            lastState({{"x/f.txt", true}})};
}

// No checksum anywhere: two files of one size are no evidence of one object.
Scenario emptyChecksumsLocally()
{
    // Neither path is written to disk, so computing the upload's missing checksum yields nothing
    // and the comparison is left with two empty texts of equal size 3.
    return {{planned(A::DeleteRemoteFile, "a.txt", "o1", 3, QString()),
             planned(A::UploadFile, "b.txt", QString(), 3, QString())},
            lastState({{"a.txt", true}})};
}

// The server lists a checksum without its digest and the local file is gone: both texts are empty.
Scenario emptyChecksumsOnTheServer()
{
    return {{planned(A::DeleteLocalFile, "gone/a.txt", "o1", 3, QString()),
             planned(A::DownloadFile, "b.txt", "o2", 3, "sha256:")},
            lastState({{"gone/a.txt", true}})};
}

// One pair per direction, with contents of 6 and 10 bytes and separate object ids, so neither pair
// can be confused with the other. The unchanged file shows that an action without work is left in
// place.
Scenario bothDirections()
{
    return {{stored(A::DeleteLocalFile, "s/f.txt", "o1", "eleven", "bothDirections"),
             stored(A::DownloadFile, "t/f.txt", "o1", "eleven", "bothDirections"),
             stored(A::DeleteRemoteFile, "u/g.txt", "o2", "twenty-two", "bothDirections"),
             stored(A::UploadFile, "v/g.txt", QString(), "twenty-two", "bothDirections"), unchanged("w.txt", true)},
            lastState({{"s/f.txt", true}, {"u/g.txt", true}, {"w.txt", true}})};
}

} // namespace

// Tests that go through runDetection or detected also run the folder pass after a file move. That
// does not disturb the results here, because no scenario in this class plans the creation or
// deletion of a folder, so the file moves remain as the file pass made them. The other tests call
// findFileMoves directly and see its list unprocessed.
class FileMovesTest : public QObject
{
    Q_OBJECT

private slots:
    // This program never gives the test application a log: the trace has nowhere to ask and stays off.
    void noApplicationLogNoTrace()
    {
        // Created before the run, since the lines written during the run are what is examined.
        SyncTest::MessageLog log;
        Scenario scenario = localMove();
        runDetection(scenario.actions, scenario.last);
        // This check comes first so that the loop below cannot succeed merely because no messages
        // were collected.
        QVERIFY(log.lines().contains("info Found 1 file(s) moved/renamed locally"));
        for (const QString &line : log.lines()) {
            QVERIFY2(!line.contains(QLatin1String("START")) && !line.contains(QLatin1String("SET_MOVE")),
                     qPrintable(line));
        }
    }

    // The expected lists are in list order: actions that are kept hold their places and the moves
    // follow them. orderFree is false where two actions have equal claims, because then another
    // order of the same plan rightly gives another pairing.
    void pairs_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("orderFree");

        // The upload had no object id, so the move carries the deleted file's o1 both as its id
        // and as its old id.
        QTest::newRow("local rename is tentative and ambiguous")
            << localRename() << QStringList{"MoveRenameRemoteFile[17] b.txt <- a.txt id=o1 old=o1 STATUS_TODO[10] amb"}
            << true;
        QTest::newRow("local move keeping the name is definite")
            << localMove()
            << QStringList{"NoAction[0] x id= STATUS_OK[1]", "NoAction[0] y id= STATUS_OK[1]",
                           "MoveRenameRemoteFile[17] y/f.txt <- x/f.txt id=o1 old=o1 STATUS_TODO[10]"}
            << true;
        // In this order the move goes to y/f.txt, and x/f.txt stays an upload. With the uploads
        // exchanged the result may be the other way round, so the row is not checked in shuffled
        // orders.
        QTest::newRow("identical contents: the candidate met first stays")
            << identicalContents()
            << QStringList{"UploadFile[8] x/f.txt id= STATUS_TODO[10]",
                           "MoveRenameRemoteFile[17] y/f.txt <- z/f.txt id=o1 old=o1 STATUS_TODO[10] amb"}
            << false;
        QTest::newRow("two deletes and two uploads paired by folder")
            << pairedByFolder()
            << QStringList{"MoveRenameRemoteFile[17] c/a/f.txt <- a/f.txt id=o1 old=o1 STATUS_TODO[10] amb",
                           "MoveRenameRemoteFile[17] c/b/f.txt <- b/f.txt id=o2 old=o2 STATUS_TODO[10] amb"}
            << true;
        QTest::newRow("withdrawn tentative match")
            << withdrawnMatch()
            << QStringList{"DeleteRemoteFile[11] x/a.txt id=o1 STATUS_TODO[10]",
                           "MoveRenameRemoteFile[17] z/b.txt <- y/b.txt id=o2 old=o2 STATUS_TODO[10]"}
            << true;
        // Whichever delete is handled first gets the upload. Here that is x/a.txt; in another
        // order it could be y/c.txt, so this row too is checked in the given order only.
        QTest::newRow("refused tentative match")
            << refusedMatch()
            << QStringList{"DeleteRemoteFile[11] y/c.txt id=o2 STATUS_TODO[10]",
                           "MoveRenameRemoteFile[17] z/b.txt <- x/a.txt id=o1 old=o1 STATUS_TODO[10] amb"}
            << false;
        QTest::newRow("server move by object id although the checksums differ")
            << serverMoveByObjectId()
            << QStringList{"MoveRenameLocalFile[18] y/g.txt <- x/f.txt id=o1 old=o1 STATUS_TODO[10] amb"} << true;
        QTest::newRow("different sizes never pair") << differentSizes()
                                                    << QStringList{"DeleteRemoteFile[11] x/f.txt id=o1 STATUS_TODO[10]",
                                                                   "UploadFile[8] y/f.txt id=o1 STATUS_TODO[10]"}
                                                    << true;
        QTest::newRow("two empty checksums do not pair (local)")
            << emptyChecksumsLocally()
            << QStringList{"DeleteRemoteFile[11] a.txt id=o1 STATUS_TODO[10]",
                           "UploadFile[8] b.txt id= STATUS_TODO[10]"}
            << true;
        QTest::newRow("two empty checksums do not pair (server)")
            << emptyChecksumsOnTheServer()
            << QStringList{"DeleteLocalFile[10] gone/a.txt id=o1 STATUS_TODO[10]",
                           "DownloadFile[6] b.txt id=o2 STATUS_TODO[10]"}
            << true;
        // The move to the server (v/g.txt) stands before the local one (t/f.txt) although its
        // actions come later in the plan: local moves are looked for first and the results are
        // appended in that order.
        QTest::newRow("both directions in one run")
            << bothDirections()
            << QStringList{"NoAction[0] w.txt id= STATUS_OK[1]",
                           "MoveRenameRemoteFile[17] v/g.txt <- u/g.txt id=o2 old=o2 STATUS_TODO[10]",
                           "MoveRenameLocalFile[18] t/f.txt <- s/f.txt id=o1 old=o1 STATUS_TODO[10]"}
            << true;
    }
    // detected works on its own copy, so the fetched scenario is still the untouched plan when the
    // shuffled orders are made from it.
    void pairs()
    {
        QFETCH(Scenario, scenario);
        QFETCH(QStringList, expected);
        QFETCH(bool, orderFree);
        QCOMPARE(describeAll(detected(scenario)), expected);

        // Rows whose outcome depends on the order end here, after the one order they describe.
        if (!orderFree)
            return;
        // The analysis leaves the order of its list open: the same moves for every order.
        QStringList sortedExpected = expected;
        // The shuffled results come back sorted, so the expectation has to be sorted too; only the
        // set of actions is compared, not their places. The fixed seed keeps the orders the same
        // from run to run.
        sortedExpected.sort();
        for (const QStringList &moves : movesInShuffledOrders(scenario, 19))
            QCOMPARE(moves, sortedExpected);
    }

    // Both directions report a count even when it is zero, and the local count comes first. The
    // comparison covers that order as well.
    void countLines_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("local rename") << localRename()
                                      << QStringList{"info Found 1 file(s) moved/renamed locally",
                                                     "info Found 0 file(s) moved/renamed on the server"};
        QTest::newRow("both directions") << bothDirections()
                                         << QStringList{"info Found 1 file(s) moved/renamed locally",
                                                        "info Found 1 file(s) moved/renamed on the server"};
        QTest::newRow("nothing to pair") << differentSizes()
                                         << QStringList{"info Found 0 file(s) moved/renamed locally",
                                                        "info Found 0 file(s) moved/renamed on the server"};
    }
    void countLines()
    {
        QFETCH(Scenario, scenario);
        QFETCH(QStringList, expected);
        SyncTest::MessageLog log;
        MoveRename().findFileMoves(scenario.actions);
        QStringList counts;
        for (const QString &line : log.lines()) {
            // The text "file(s) moved/renamed" occurs in the two count lines but not in the line
            // written for a single match, which reads "moved/renamed file".
            if (line.contains(QLatin1String("file(s) moved/renamed")))
                counts << line;
        }
        QCOMPARE(counts, expected);
    }

    // The info line gives only the operation and the size, 10 for "same words"; the paths appear
    // at debug level. The object ids do not match because the upload has none to compare with o1.
    void matchLinesNameTheOperationAndSize()
    {
        SyncTest::MessageLog log;
        Scenario scenario = localMove();
        MoveRename().findFileMoves(scenario.actions);
        QVERIFY(log.lines().contains("info Found moved/renamed file: operation= remote size= 10"));
        QVERIFY(log.lines().contains("debug Found moved/renamed file: operation= remote size= 10 new location: "
                                     "\"y/f.txt\" old location: \"x/f.txt\""));
        QVERIFY(log.lines().contains("debug The last move action has 1 candidate(s) with the same name, objectId "
                                     "match: false"));
    }

    // The result is the sum of both directions: one local and one server move give 2. Without a
    // pair it is 0 and both planned actions remain in the list.
    void returnsTheNumberOfMovesAppended()
    {
        Scenario scenario = bothDirections();
        QCOMPARE(MoveRename().findFileMoves(scenario.actions), 2);
        Scenario none = differentSizes();
        QCOMPARE(MoveRename().findFileMoves(none.actions), 0);
        QCOMPARE(none.actions.size(), 2);
    }

    // The local side's checksum comes from the real file when the analysis left it empty.
    void uploadChecksumIsComputedFromTheFile()
    {
        // The planned size 17 is the byte length of this text. If the text is changed the size
        // must follow, or the two actions describe a file that does not exist.
        const QString checksum = writeLocalFile("new/report.txt", "quarterly figures");
        QList<SyncAction> actions{planned(A::DeleteRemoteFile, "old/report.txt", "o7", 17, checksum),
                                  planned(A::UploadFile, "new/report.txt", QString(), 17, QString())};
        QCOMPARE(MoveRename().findFileMoves(actions), 1);
        QCOMPARE(describe(actions.constFirst()),
                 QStringLiteral("MoveRenameRemoteFile[17] new/report.txt <- old/report.txt id=o7 old=o7 "
                                "STATUS_TODO[10]"));
        // The checksum computed for the upload is carried over into the move that replaces it.
        QCOMPARE(actions.constFirst().localChecksum, checksum);
    }

    // Name and size 9 agree, but object ids and checksums do not, so nothing pairs. The checksum
    // computed for the comparison must still be left in the delete action, and both statuses must
    // be what they were before.
    void deleteChecksumIsComputedAndStaysInTheAction()
    {
        const QString onDisk = writeLocalFile("kept/notes.txt", "draft one");
        const QString otherContent = QStringLiteral("sha256:") + QString(64, QLatin1Char('0'));
        QList<SyncAction> actions{planned(A::DeleteLocalFile, "kept/notes.txt", "o8", 9, QString()),
                                  planned(A::DownloadFile, "elsewhere/notes.txt", "o9", 9, otherContent)};
        QCOMPARE(MoveRename().findFileMoves(actions), 0);
        QCOMPARE(actions.at(0).localChecksum, onDisk);
        QCOMPARE(actions.at(0).status, A::STATUS_TODO);
        QCOMPARE(actions.at(1).status, A::STATUS_TODO);
    }

    // The object ids differ, so the pair is found by content: the checksum of the local file
    // equals the one listed for the download. The move then takes its id from the download (o2)
    // and its old id from the delete (o1).
    void serverMoveOfUnchangedContentFoundByFile()
    {
        const QString checksum = writeLocalFile("from/photo.jpg", "pixels");
        QList<SyncAction> actions{planned(A::DeleteLocalFile, "from/photo.jpg", "o1", 6, QString()),
                                  planned(A::DownloadFile, "to/photo.jpg", "o2", 6, checksum)};
        QCOMPARE(MoveRename().findFileMoves(actions), 1);
        QCOMPARE(describe(actions.constFirst()),
                 QStringLiteral("MoveRenameLocalFile[18] to/photo.jpg <- from/photo.jpg id=o2 old=o1 STATUS_TODO[10]"));
    }

    // A file that cannot be read is tried once, however many transfers share its size.
    void checksumIsComputedAtMostOncePerAction()
    {
        SyncTest::MessageLog log;
        // The deleted file is never written, so opening it fails. Three downloads of size 4 ask
        // for its checksum, one of them with another checksum prefix, yet a single warning is
        // expected. The empty checksum alone cannot tell "not tried" from "tried and failed".
        QList<SyncAction> actions{planned(A::DeleteLocalFile, "missing/a.txt", "o1", 4, QString()),
                                  planned(A::DownloadFile, "b.txt", "o2", 4, "sha256:01"),
                                  planned(A::DownloadFile, "c.txt", "o3", 4, "md5:02"),
                                  planned(A::DownloadFile, "d.txt", "o4", 4, "sha256:03")};
        QCOMPARE(MoveRename().findFileMoves(actions), 0);
        QCOMPARE(log.lines().count("warning FileUtil::calculateCheckSum: Failed to open local file"), 1);
        QCOMPARE(actions.at(0).localChecksum, QString());
    }
};

// The test class is declared in this source file, so the generated moc code has to be included
// after it.
KELVARA_UI_TEST_MAIN(FileMovesTest)
#include "tst_filemoves.moc"
