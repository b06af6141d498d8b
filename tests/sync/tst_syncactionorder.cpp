/*
 * Tests the order in which sync actions run, the equality of two actions, and what checkActionSet
 * writes to the log. Small helpers build an action from a type and a path, sort a copied list with
 * SyncAction::lessThan and turn the result into readable lines. The order is tested first on
 * single pairs, then on the rules that sorting depends on, then on whole lists, and at last by
 * measuring sortForExecution against a stable sort with lessThan. Random lists come from fixed
 * seeds, so a failure can be repeated with the same build.
 */
#include "SyncAction.h"
#include "SyncTestSupport.h"
#include "SynchronizedFile.h"

#include <QStringList>
#include <QTest>

#include <algorithm>
#include <random>

namespace {

// Splits the path at its last slash: "d/e/f" gives the folder "d/e" and the name "f". Without a
// slash lastIndexOf returns -1, so the folder stays empty and mid(0) takes the whole path as the
// name. The type is an int so that tests can pass values outside the enumeration, such as 55.
SyncAction action(int type, const QString &path)
{
    SyncAction result;
    result.actionType = static_cast<SyncAction::ActionType>(type);
    const int slash = static_cast<int>(path.lastIndexOf(QLatin1Char('/')));
    result.dirPath = slash < 0 ? QString() : path.left(slash);
    result.name = path.mid(slash + 1);
    return result;
}

// Gives lines such as "DownloadFile[6] c.txt". Lists are compared in this form because == on
// actions looks at the relative path alone and would miss a wrong type.
QStringList describe(const QList<SyncAction> &actions)
{
    QStringList lines;
    for (const SyncAction &each : actions)
        lines << QStringLiteral("%1 %2").arg(SyncAction::actionTypeToString(each.actionType, true), each.relativePath());
    return lines;
}

// Works on its own copy, so the caller's list keeps its order. std::sort may place equivalent
// actions either way round, so only a list without ties has one fixed result.
QList<SyncAction> sorted(QList<SyncAction> actions)
{
    std::sort(actions.begin(), actions.end(), SyncAction::lessThan);
    return actions;
}

} // namespace

class TestSyncActionOrder : public QObject
{
    Q_OBJECT

private slots:
    void documentedPairs_data();
    void documentedPairs();
    void strictWeakOrderingOnPairsAndTriples();
    void sortGivesTheExecutionOrder();
    void shuffledListsSortAlike();
    void sortForExecutionGivesTheOrderOfLessThan();
    void equalityIsTheRelativePath();
    void checkActionSetIsSilentForPlannedWork();
    void checkActionSetLogsErrorsWithoutPathAtInfo();
};

// The first action of a row must run before the second. Where the types differ, the first path is
// "z" and the second "a", so a comparison by path alone would give the opposite answer and fail.
void TestSyncActionOrder::documentedPairs_data()
{
    QTest::addColumn<int>("firstType");
    QTest::addColumn<QString>("firstPath");
    QTest::addColumn<int>("secondType");
    QTest::addColumn<QString>("secondPath");
    using A = SyncAction;
    QTest::newRow("deepest local folder deletion first") << int(A::DeleteLocalDir) << "a/b" << int(A::DeleteLocalDir)
                                                         << "a";
    QTest::newRow("deepest remote folder deletion first")
        << int(A::DeleteRemoteDir) << "a/b" << int(A::DeleteRemoteDir) << "a";
    QTest::newRow("parent folder created first") << int(A::CreateLocalDir) << "a" << int(A::CreateLocalDir) << "a/b";
    QTest::newRow("file deletion before download") << int(A::DeleteLocalFile) << "z" << int(A::DownloadFile) << "a";
    QTest::newRow("local move before deletion") << int(A::MoveRenameLocalFile) << "z" << int(A::DeleteLocalFile)
                                                << "a";
    QTest::newRow("local move before download") << int(A::MoveRenameLocalFile) << "z" << int(A::DownloadFile) << "a";
    QTest::newRow("remote folder deletion before backup")
        << int(A::DeleteRemoteDir) << "z" << int(A::BackupDownloadFile) << "a";
    QTest::newRow("backup before upload") << int(A::BackupDownloadFile) << "z" << int(A::UploadFile) << "a";
    // 'B' has the code 66 and 'a' has 97; a comparison that ignores case would put "a.txt" first.
    QTest::newRow("case-sensitive paths") << int(A::DownloadFile) << "B.txt" << int(A::DownloadFile) << "a.txt";
    QTest::newRow("new upload before remote update") << int(A::UploadFile) << "z" << int(A::UpdateRemoteFile) << "a";
    QTest::newRow("uploads in ascending order") << int(A::UpdateRemoteFile) << "a" << int(A::UpdateRemoteFile) << "b";
    QTest::newRow("unknown type before uploads") << 55 << "z" << int(A::UploadFile) << "a";
    QTest::newRow("undefined before unknown") << int(A::ActionUndefined) << "z" << 55 << "a";
}

void TestSyncActionOrder::documentedPairs()
{
    QFETCH(int, firstType);
    QFETCH(QString, firstPath);
    QFETCH(int, secondType);
    QFETCH(QString, secondPath);
    const SyncAction first = action(firstType, firstPath);
    const SyncAction second = action(secondType, secondPath);
    // Both directions are checked, since a comparison that always answers true would pass the
    // first check alone.
    QVERIFY(SyncAction::lessThan(first, second));
    QVERIFY(!SyncAction::lessThan(second, first));
}

// std::sort has undefined behaviour if its comparison is no strict weak ordering. The rules are
// checked on all pairs and triples of the sample: no action comes before itself, no two come
// before each other, and both "before" and "equivalent" carry over from i, j and j, k to i, k.
void TestSyncActionOrder::strictWeakOrderingOnPairsAndTriples()
{
    QList<SyncAction> sample;
    const QStringList paths = {"a", "a/b", "B.txt", "a.txt", "x/y/z", "a b"};
    // These are 21 types with six paths each, 126 actions. The paths include a folder with its
    // child, both cases, and a space, whose code is lower than that of '/'.
    for (int type = -1; type <= 19; ++type) {
        for (const QString &path : paths)
            sample << action(type, path);
    }
    // Type 8 with the path "a" is in the sample already, so two different positions hold
    // equivalent actions. With the two types outside the range, n becomes 129.
    sample << action(55, QStringLiteral("a")) << action(-7, QStringLiteral("a")) << action(8, QStringLiteral("a"));
    const int n = static_cast<int>(sample.size());
    // Filled with 129 * 129 = 16641 calls; the loop over 2146689 triples then only reads the table
    // instead of comparing paths again.
    std::vector<std::vector<bool>> less(n, std::vector<bool>(n));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            less[i][j] = SyncAction::lessThan(sample.at(i), sample.at(j));
    }
    const auto name = [&sample](int i) {
        return QStringLiteral("%1 %2").arg(sample.at(i).actionType).arg(sample.at(i).relativePath());
    };
    for (int i = 0; i < n; ++i) {
        QVERIFY2(!less[i][i], qPrintable(name(i)));
        for (int j = 0; j < n; ++j) {
            QVERIFY2(!(less[i][j] && less[j][i]), qPrintable(name(i) + QLatin1String(" | ") + name(j)));
            for (int k = 0; k < n; ++k) {
                if (less[i][j] && less[j][k] && !less[i][k])
                    QFAIL(qPrintable(QLatin1String("not transitive: ") + name(i) + " < " + name(j) + " < " + name(k)));
                // Equivalent means that neither comes before the other. If this did not carry
                // over, the place of an action would depend on which neighbours it was compared
                // with.
                const bool ijEquivalent = !less[i][j] && !less[j][i];
                const bool jkEquivalent = !less[j][k] && !less[k][j];
                if (ijEquivalent && jkEquivalent && (less[i][k] || less[k][i]))
                    QFAIL(qPrintable(QLatin1String("equivalence not transitive: ") + name(i) + ", " + name(j) + ", " +
                                     name(k)));
            }
        }
    }
}

// The order of types is not that of their numbers: moves (15, 18) come before deletion 11,
// download 6 before folder deletions 12 and 13, and uploads 8 and 9 come last. Within one type
// paths ascend, but folder deletions start with the deepest folder.
void TestSyncActionOrder::sortGivesTheExecutionOrder()
{
    using A = SyncAction;
    const QList<SyncAction> actions = {
        action(A::UploadFile, "b.txt"),        action(A::DeleteLocalDir, "d"),
        action(A::UpdateRemoteFile, "a.txt"),  action(A::CreateLocalDir, "n/m"),
        action(A::DeleteLocalDir, "d/e/f"),    action(A::DownloadFile, "c.txt"),
        action(A::CreateLocalDir, "n"),        action(A::DeleteRemoteDir, "r"),
        action(A::UploadFile, "B.txt"),        action(A::DeleteRemoteDir, "r/s"),
        action(A::DeleteLocalDir, "d/e"),      action(A::CreateRemoteDir, "q"),
        action(A::MoveRenameRemoteDir, "mv"),  action(A::BackupDownloadFile, "k.txt"),
        action(A::NoAction, "z"),              action(A::Resolve, "t"),
        action(A::DeleteRemoteFile, "g.txt"),  action(A::MoveRenameLocalFile, "h.txt"),
    };
    const QStringList expected = {
        "NoAction[0] z",
        "Resolve[3] t",
        "CreateLocalDir[4] n",
        "CreateLocalDir[4] n/m",
        "CreateRemoteDir[5] q",
        "MoveRenameRemoteDir[15] mv",
        "MoveRenameLocalFile[18] h.txt",
        "DeleteRemoteFile[11] g.txt",
        "DownloadFile[6] c.txt",
        "DeleteLocalDir[12] d/e/f",
        "DeleteLocalDir[12] d/e",
        "DeleteLocalDir[12] d",
        "DeleteRemoteDir[13] r/s",
        "DeleteRemoteDir[13] r",
        "BackupDownloadFile[14] k.txt",
        "UploadFile[8] B.txt",
        "UploadFile[8] b.txt",
        "UpdateRemoteFile[9] a.txt",
    };
    QCOMPARE(describe(sorted(actions)), expected);
}

void TestSyncActionOrder::shuffledListsSortAlike()
{
    QList<SyncAction> actions;
    std::mt19937 random(18);
    std::uniform_int_distribution<int> types(-1, 18);
    for (int i = 0; i < 10000; ++i) {
        // The counter in the file name makes each path unique, so no tie leaves std::sort a
        // choice. Every fifth path is in upper case: i = 100 gives "F26/G1/100.TXT", as 100 % 37
        // is 26 and 100 % 11 is 1.
        const QString path = QStringLiteral("f%1/g%2/%3.txt").arg(i % 37).arg(i % 11).arg(i);
        actions << action(types(random), i % 5 == 0 ? path.toUpper() : path);
    }
    const QStringList reference = describe(sorted(actions));
    for (int round = 0; round < 3; ++round) {
        std::shuffle(actions.begin(), actions.end(), random);
        QCOMPARE(describe(sorted(actions)), reference);
    }
    // Uploads close the list, new ones before updates.
    const QList<SyncAction> order = sorted(actions);
    const auto firstUpload = std::find_if(order.begin(), order.end(), [](const SyncAction &each) {
        return each.actionType == SyncAction::UploadFile || each.actionType == SyncAction::UpdateRemoteFile;
    });
    // Must come before the next checks: all_of holds for an empty range, and firstUpload may not
    // be dereferenced at the end.
    QVERIFY(firstUpload != order.end());
    QVERIFY(std::all_of(firstUpload, order.end(), [](const SyncAction &each) {
        return each.actionType == SyncAction::UploadFile || each.actionType == SyncAction::UpdateRemoteFile;
    }));
    QCOMPARE(firstUpload->actionType, SyncAction::UploadFile);
}

// The sort takes a list it finds in order as it is, judged on the actions' folder and name pieces where
// cleaning would not change their joined path; the order must be exactly that of lessThan on the cleaned
// relative paths, also for pieces that cleaning changes and for texts that order differently joined than
// piece by piece ("a/b" after "a b", as '/' comes after ' ').
void TestSyncActionOrder::sortForExecutionGivesTheOrderOfLessThan()
{
    // The pieces are combined at random, so some paths need cleaning and some folders or names are
    // empty. The folders "a" and "a/" with the name "b" both come to "a/b" after cleaning, which
    // gives ties between different pieces.
    const QStringList folders = {"",    "a",      "a/b", "a b", "a.b", "/a",    "a/",  "a//b",   "./a",
                                 "a/.", "a/../b", "..",  "b",   "ab",  "a/b c", "a-b", "\u00c4", "a/\u00e9"};
    const QStringList names = {"",   "a",   "b",   "a b",    "a.b",    ".", "..", "/x",        "x/y",
                               "x/", "b c", "a-b", "\u00c4", "\u00e9", "~", "A",  "\U0001F4C1"};
    using A = SyncAction;
    const QList<int> types = {A::NoAction,         A::DeleteLocalDir, A::DeleteRemoteDir, A::UploadFile,
                              A::UpdateRemoteFile, A::CreateLocalDir, A::DownloadFile};
    // Compares by tempId because == could not show that two actions with equal paths have changed
    // places.
    const auto identities = [](const QList<SyncAction> &actions) {
        QList<qint64> ids;
        for (const SyncAction &each : actions)
            ids << each.tempId;
        return ids;
    };
    std::mt19937 random(51);
    const auto pick = [&random](const auto &list) {
        return list.at(std::uniform_int_distribution<int>(0, int(list.size()) - 1)(random));
    };
    for (int round = 0; round < 400; ++round) {
        QList<SyncAction> actions;
        const int count = std::uniform_int_distribution<int>(0, 40)(random);
        // Few types in some rounds, so that long runs of one type compare their paths.
        const int typeCount = round % 2 == 0 ? 1 : int(types.size());
        for (int i = 0; i < count; ++i) {
            SyncAction each;
            each.actionType =
                static_cast<A::ActionType>(types.at(std::uniform_int_distribution<int>(0, typeCount - 1)(random)));
            each.dirPath = pick(folders);
            each.name = pick(names);
            actions << each;
        }
        QList<SyncAction> expected = actions;
        // A stable sort keeps ties in input order, so the comparison below demands the same of
        // sortForExecution.
        std::stable_sort(expected.begin(), expected.end(), SyncAction::lessThan);

        QList<SyncAction> sortedHere = actions;
        SyncAction::sortForExecution(sortedHere);
        QCOMPARE(identities(sortedHere), identities(expected));

        // In order already: kept as it is, equal paths in their places.
        QList<SyncAction> kept = expected;
        SyncAction::sortForExecution(kept);
        QCOMPARE(identities(kept), identities(expected));

        // Two neighbours that are not equal swapped: put back.
        for (qsizetype i = 1; i < expected.size(); ++i) {
            // Equivalent neighbours are left out: swapped, they are still in order, and a stable
            // sort would keep the swap and differ from the expected list.
            if (!SyncAction::lessThan(expected.at(i - 1), expected.at(i)))
                continue;
            QList<SyncAction> swapped = expected;
            swapped.swapItemsAt(i - 1, i);
            SyncAction::sortForExecution(swapped);
            QCOMPARE(identities(swapped), identities(expected));
        }
    }
}

// Actions with the same relative path are equal even if type, status and local folder differ,
// while "x/A.txt" and "x/a.txt" are not. QCOMPARE uses this == for the elements of the two lists,
// so they match in spite of types 1 and 7.
void TestSyncActionOrder::equalityIsTheRelativePath()
{
    SyncAction a = action(SyncAction::DownloadFile, QStringLiteral("x/a.txt"));
    SyncAction b = action(SyncAction::DeleteRemoteDir, QStringLiteral("x/a.txt"));
    b.status = SyncAction::ERR_GENERIC;
    b.localDir = QStringLiteral("/elsewhere");
    QVERIFY(SyncAction::hasSameRelativePath(a, b));
    QVERIFY(a == b);
    QVERIFY(!SyncAction::hasSameRelativePath(a, action(SyncAction::DownloadFile, QStringLiteral("x/A.txt"))));
    const QList<SyncAction> left = {a, action(1, QStringLiteral("y"))};
    const QList<SyncAction> right = {b, action(7, QStringLiteral("y"))};
    QCOMPARE(left, right);
}

// Neither a planned action nor one with a path length warning may write a message, here with a
// default-constructed SynchronizedFile.
void TestSyncActionOrder::checkActionSetIsSilentForPlannedWork()
{
    SyncAction planned = action(SyncAction::DownloadFile, QStringLiteral("x/a.txt"));
    planned.status = SyncAction::STATUS_TODO;
    {
        SyncTest::MessageLog log;
        planned.checkActionSet(SynchronizedFile());
        planned.status = SyncAction::WARN_PATH_TOO_LONG;
        planned.checkActionSet(SynchronizedFile());
    }
    QCOMPARE(SyncTest::MessageLog::lines(), QStringList());
}

// The problem is logged twice with the same details: at info level without folder and name, at
// debug level with 'x/y'/'a.txt' added. Whoever changes the message has to keep the path out of
// the info line.
void TestSyncActionOrder::checkActionSetLogsErrorsWithoutPathAtInfo()
{
    SyncAction problem = action(SyncAction::BackupDownloadFile, QStringLiteral("x/y/a.txt"));
    problem.type = FsObject::typeFile;
    problem.status = SyncAction::ERR_FILE_ATTR_CONFLICT;
    problem.reason = QStringLiteral("(Z),(Z9) file attributes conflict: local size changed");
    // The expected text shows the role of each argument: the second is the current local file
    // (size 20, time 1000), the third the last known state (size 10, local time 900, remote time
    // 800), the fourth the current remote file (size 10, time 700). The four times differ, so
    // mixed-up fields are noticed.
    const SynchronizedFile file(QStringLiteral("x/y/a.txt"),
                                SyncTest::file(QStringLiteral("x/y/a.txt"), 20, SyncTest::at(1000)),
                                SyncTest::file(QStringLiteral("x/y/a.txt"), 10, SyncTest::at(900), SyncTest::at(800)),
                                SyncTest::file(QStringLiteral("x/y/a.txt"), 10, QDateTime(), SyncTest::at(700)));
    {
        SyncTest::MessageLog log;
        problem.checkActionSet(file);
    }
    const QStringList collected = SyncTest::MessageLog::lines();
    const QString times = QStringLiteral("local mtime(last/current): %1/%2 remote mtime(last/current): %3/%4")
                              .arg(SyncTest::at(900).toString(Qt::ISODate), SyncTest::at(1000).toString(Qt::ISODate),
                                   SyncTest::at(800).toString(Qt::ISODate), SyncTest::at(700).toString(Qt::ISODate));
    const QString tail = QStringLiteral(" size(la/lo/re): 10/20/10 ") + times +
                         QStringLiteral(" status: ERR_FILE_ATTR_CONFLICT[129] reason:'(Z),(Z9) file attributes "
                                        "conflict: local size changed'");
    const QStringList expected = {
        QStringLiteral("info SyncAction:checkActionSet: sync action problem: 'Backup then download' object: f") + tail,
        QStringLiteral("debug SyncAction:checkActionSet: sync action problem: 'Backup then download' object: "
                       "'x/y'/'a.txt' f") +
            tail,
    };
    // QCOMPARE leaves the function on a mismatch, so first() below is reached only with both lines
    // present.
    QCOMPARE(collected, expected);
    QVERIFY(!collected.first().contains(QLatin1String("a.txt")));
}

QTEST_GUILESS_MAIN(TestSyncActionOrder)
#include "tst_syncactionorder.moc"
