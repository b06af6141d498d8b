/*
 * Checks how ProgressInfo turns sync actions and remote objects into counters, and how it builds
 * its path and activity texts. Two small helpers build actions and records with a few fields set,
 * and the tests feed them in as value lists, pointer lists or a queue that is counted again and
 * again during a walk. The tests share no ProgressInfo, so no counter carries over from one to the
 * next. The queue test uses a full count on a new object as its reference and compares the running
 * count with it.
 */
#include "FilesafeObjectsTO.h"
#include "ProgressInfo.h"

#include <QTest>

#include <type_traits>

namespace {

// Fields not passed here keep their constructed values. The tests use "f" for a file and "d" for a
// folder; an empty string or "x" gives an action that is neither. With executed left at false the
// action does not move the current progress.
SyncAction counted(SyncAction::ActionType type, SyncAction::ActionStatus status, const QString &objectType,
                   bool executed = false)
{
    SyncAction action;
    action.actionType = type;
    action.status = status;
    action.type = objectType;
    action.executed = executed;
    return action;
}

// The path doubles as the object id, so records with different paths also have different ids.
RemoteObjectRecord record(const QString &path, const QString &type)
{
    RemoteObjectRecord result;
    result.objectId = path;
    result.path = path;
    result.type = type;
    return result;
}

} // namespace

// QtTest runs the private slots in the order of their declaration. A slot ending in _data runs
// before the slot of the same name without that ending and supplies its rows.
class TestProgressInfo : public QObject
{
    Q_OBJECT

private slots:
    void isNotCopyable();
    void clearResetsEverything();
    void countsActions_data();
    void countsActions();
    void countingTwiceGivesTheSameAndLeavesTheRest();
    void countsPointerLists();
    void countsRemoteObjects();
    void queueCountsFollowTheWalk();
    void paths_data();
    void paths();
    void activityTexts_data();
    void activityTexts();
};

// The traits are checked at run time, so a ProgressInfo that became copyable shows up as a failed
// test and not as a build error.
void TestProgressInfo::isNotCopyable()
{
    QVERIFY(!std::is_copy_constructible_v<ProgressInfo>);
    QVERIFY(!std::is_copy_assignable_v<ProgressInfo>);
}

void TestProgressInfo::clearResetsEverything()
{
    ProgressInfo info;
    // The values set from here on all differ from those expected after clear, so a field that
    // clear left alone would fail its check below.
    info.action.actionType = SyncAction::DownloadFile;
    info.action.name = QStringLiteral("a.txt");
    info.activity = ProgressInfo::Activity_ProcessSyncActions_Progress;
    info.message = QStringLiteral("step");
    info.currentActionType = SyncAction::UploadFile;
    info.currentProgressValue = 3;
    info.maxProgressValue = 4;
    info.fileCount = 5;
    info.folderCount = 6;
    info.bytesDone = 7;
    info.bytesTotal = 8;
    info.safeName = info.safeType = info.remoteDir = info.localDir = QStringLiteral("x");
    info.currentName = info.currentDir = info.actionTypeText = QStringLiteral("y");
    info.downloadedBytes = info.uploadedBytes = info.plannedUploadGrowth = 9;
    info.localFileCount = info.remoteFoldersMoved = info.localFoldersMoved = info.filesUploaded = 10;
    info.failedCount = 11;
    info.clear();
    QCOMPARE(info.activity, ProgressInfo::Activity_Idle);
    QCOMPARE(info.currentActionType, -1);
    QCOMPARE(info.action.actionType, SyncAction::ActionUndefined);
    QVERIFY(info.action.name.isEmpty());
    QVERIFY(info.message.isEmpty());
    // A braced list in a range-for needs one element type, so the other counters are cast to
    // qint64 to stand beside the byte counters.
    for (qint64 value : {qint64(info.currentProgressValue), qint64(info.maxProgressValue), qint64(info.fileCount),
                         qint64(info.folderCount), info.bytesDone, info.bytesTotal, info.downloadedBytes,
                         info.uploadedBytes, info.plannedUploadGrowth, qint64(info.localFileCount),
                         qint64(info.remoteFoldersMoved), qint64(info.localFoldersMoved), qint64(info.filesUploaded),
                         qint64(info.failedCount)}) {
        QCOMPARE(value, 0);
    }
    for (const QString &text : {info.safeName, info.safeType, info.remoteDir, info.localDir, info.currentName,
                                info.currentDir, info.actionTypeText}) {
        QVERIFY(text.isEmpty());
    }
    // A newly constructed object must start in the same idle state that clear restores, with -1 as
    // the current action type.
    ProgressInfo fresh;
    QCOMPARE(fresh.activity, ProgressInfo::Activity_Idle);
    QCOMPARE(fresh.currentActionType, -1);
    QCOMPARE(fresh.action.actionType, SyncAction::ActionUndefined);
}

void TestProgressInfo::countsActions_data()
{
    QTest::addColumn<QList<SyncAction>>("actions");
    QTest::addColumn<int>("maxProgress");
    QTest::addColumn<int>("currentProgress");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("failed");
    using A = SyncAction;
    // Both actions count as files, but the state update adds nothing to the progress, so two files
    // go with a maximum of 1. The upload is executed and brings the current value to 1 as well.
    QTest::newRow("state update and executed upload")
        << QList<SyncAction>{counted(A::UpdateSyncState, A::STATUS_OK, "f"),
                             counted(A::UploadFile, A::STATUS_OK, "f", true)}
        << 1 << 1 << 2 << 0 << 0;
    // An action still to be done counts as failed until it has a good result: maximum 1, current
    // 0, one file, one failure.
    QTest::newRow("open download") << QList<SyncAction>{counted(A::DownloadFile, A::STATUS_TODO, "f")} << 1 << 0 << 1
                                   << 0 << 1;
    // Failures are counted apart from progress: this entry adds to neither maximum nor current
    // value, yet its error status makes one failure.
    QTest::newRow("no action with an error") << QList<SyncAction>{counted(A::NoAction, A::ERR_FILE_ATTR_CONFLICT, "f")}
                                             << 0 << 0 << 1 << 0 << 1;
    QTest::newRow("warning never fails") << QList<SyncAction>{counted(A::UploadFile, A::WARN_SKIPPED, "f", true)} << 1
                                         << 1 << 1 << 0 << 0;
    // The empty type is neither file nor folder, and the undefined action adds no progress, so the
    // failure is all that is counted.
    QTest::newRow("undefined status fails") << QList<SyncAction>{counted(A::ActionUndefined, A::STATUS_UNDEFINED, "")}
                                            << 0 << 0 << 0 << 0 << 1;
    // Three actions give a maximum of 2, and none is executed, so the current value stays 0. The
    // two "d" entries are the folders, "x" fits neither counter, and the one failure is the
    // directory still in progress.
    QTest::newRow("folders and other types")
        << QList<SyncAction>{counted(A::CreateLocalDir, A::STATUS_IN_PROGRESS, "d"),
                             counted(A::RemoveSyncState, A::STATUS_OK, "d"), counted(A::Resolve, A::STATUS_OK, "x")}
        << 2 << 0 << 0 << 2 << 1;
}

void TestProgressInfo::countsActions()
{
    QFETCH(QList<SyncAction>, actions);
    ProgressInfo info;
    // The return value is the length of the list, not the maximum: the row with the conflict error
    // returns 1 while its maximum is 0.
    QCOMPARE(info.countActions(actions), actions.size());
    // QTEST needs the type of the column, so the counters are cast to the int declared in the data
    // function.
    QTEST(int(info.maxProgressValue), "maxProgress");
    QTEST(int(info.currentProgressValue), "currentProgress");
    QTEST(int(info.fileCount), "files");
    QTEST(int(info.folderCount), "folders");
    QTEST(int(info.failedCount), "failed");
}

// countActions starts its own counters from zero on each call and must not touch the activity,
// message, byte, transfer or path fields, which other code fills.
void TestProgressInfo::countingTwiceGivesTheSameAndLeavesTheRest()
{
    const QList<SyncAction> actions = {counted(SyncAction::DownloadFile, SyncAction::STATUS_TODO, "f"),
                                       counted(SyncAction::CreateRemoteDir, SyncAction::STATUS_OK, "d", true)};
    ProgressInfo info;
    info.activity = ProgressInfo::Activity_BuildSyncActions_Finished;
    info.message = QStringLiteral("planned");
    info.bytesDone = 12;
    info.filesDownloaded = 4;
    info.localDir = QStringLiteral("/data");
    info.countActions(actions);
    info.countActions(actions);
    // Adding up both calls would give 4 here. One open download and one executed folder give
    // maximum 2, current 1, and one failure for the open download.
    QCOMPARE(info.maxProgressValue, 2);
    QCOMPARE(info.currentProgressValue, 1);
    QCOMPARE(info.fileCount, 1);
    QCOMPARE(info.folderCount, 1);
    QCOMPARE(info.failedCount, 1);
    QCOMPARE(info.activity, ProgressInfo::Activity_BuildSyncActions_Finished);
    QCOMPARE(info.message, QStringLiteral("planned"));
    QCOMPARE(info.bytesDone, 12);
    QCOMPARE(info.filesDownloaded, 4);
    QCOMPARE(info.localDir, QStringLiteral("/data"));
}

void TestProgressInfo::countsPointerLists()
{
    SyncAction upload = counted(SyncAction::UploadFile, SyncAction::ERR_FILE_UPLOAD, "f", true);
    SyncAction folder = counted(SyncAction::DeleteLocalDir, SyncAction::STATUS_OK, "d", true);
    ProgressInfo info;
    // A failed action that was executed still counts as progress, so the current value reaches 2
    // although one of the two failed.
    QCOMPARE(info.countActions(QList<SyncAction *>{&upload, &folder}), 2);
    QCOMPARE(info.maxProgressValue, 2);
    QCOMPARE(info.currentProgressValue, 2);
    QCOMPARE(info.failedCount, 1);
    // Unlike countActions, countAction adds to what is there: the folder count goes from 1 to 2.
    info.countAction(folder);
    QCOMPARE(info.folderCount, 2);
}

// The queue's counts as the walk takes them, action by action, against a whole count each time:
// the walk changes the present action before and after its count, and settles bookkeeping actions
// without one.
void TestProgressInfo::queueCountsFollowTheWalk()
{
    QList<SyncAction> actions;
    for (int i = 0; i < 12; ++i) {
        // The test for 4 comes first, so index 0 is a NoAction although 3 divides it too. Indexes
        // 0, 4 and 8 become NoAction, 3, 6 and 9 folders, and the other six uploads.
        const SyncAction::ActionType type = i % 4 == 0 ? SyncAction::NoAction
                                            : i % 3 == 0 ? SyncAction::CreateRemoteDir
                                                         : SyncAction::UploadFile;
        actions << counted(type, SyncAction::STATUS_TODO, type == SyncAction::CreateRemoteDir ? "d" : "f");
    }
    // The queue points into actions, so that list must not grow or be reallocated from here on.
    QList<SyncAction *> queue;
    for (SyncAction &action : actions)
        queue << &action;
    // Returns a bool instead of using QVERIFY inside, because a failing QVERIFY would only leave
    // the lambda and not the test. The queue is captured by reference, so later changes to its
    // pointers are seen here.
    const auto compareWithWholeCount = [&queue](const ProgressInfo &info) {
        ProgressInfo whole;
        whole.countActions(queue);
        return info.maxProgressValue == whole.maxProgressValue &&
               info.currentProgressValue == whole.currentProgressValue && info.fileCount == whole.fileCount &&
               info.folderCount == whole.folderCount && info.failedCount == whole.failedCount;
    };
    ProgressInfo info;
    // Index -1 counts the queue before the walk has reached an action.
    info.countQueue(queue, -1);
    QVERIFY(compareWithWholeCount(info));
    for (int index = 0; index < queue.size(); ++index) {
        SyncAction *action = queue.at(index);
        // This action is settled without a count, so the next countQueue must pick up the change.
        // After index 3, for example, the count for index 5 has to take in the completion of 3 and
        // the result of 4.
        if (action->actionType == SyncAction::NoAction) {
            action->setResult(SyncAction::STATUS_OK, QString(), QString());
            continue;
        }
        action->status = SyncAction::STATUS_IN_PROGRESS;
        info.countQueue(queue, index);
        QVERIFY2(compareWithWholeCount(info), qPrintable(QStringLiteral("before action %1").arg(index)));
        // Completion after the count: every third one fails.
        action->setResult(index % 3 == 1 ? SyncAction::ERR_FILE_UPLOAD : SyncAction::STATUS_OK, QString(), QString());
        // Only even indexes are counted again after completion. The result of an odd one, such as
        // the failure at index 1, has to be found by a later count.
        if (index % 2 == 0) {
            info.countQueue(queue, index);
            QVERIFY2(compareWithWholeCount(info), qPrintable(QStringLiteral("after action %1").arg(index)));
        }
    }
    // Index 11 is odd and was completed after its last count, so this closing call is needed to
    // take it in. Uploads 1, 7 and 10 have failed; index 4 would fit the rule but is a NoAction.
    info.countQueue(queue, queue.size() - 1);
    QVERIFY(compareWithWholeCount(info));
    QVERIFY(info.failedCount > 0);
    QCOMPARE(info.currentProgressValue, info.maxProgressValue);

    // Another queue of the same size after forgetQueue is counted whole.
    QList<SyncAction> others = actions;
    // The non-const loop detaches others from actions, so the pointers taken below lead to its own
    // elements.
    for (SyncAction &other : others)
        other = counted(SyncAction::DownloadFile, SyncAction::STATUS_TODO, "f");
    for (int i = 0; i < queue.size(); ++i)
        queue[i] = &others[i];
    // The list object, its size and the index -1 are the same as in the first call, so the
    // arguments do not show that the actions have changed. The caller has to say so.
    info.forgetQueue();
    info.countQueue(queue, -1);
    QVERIFY(compareWithWholeCount(info));
    // All twelve downloads are still to be done, and each counts as failed; the walk before ended
    // with 3.
    QCOMPARE(info.failedCount, 12);
}

void TestProgressInfo::countsRemoteObjects()
{
    FilesafeObjectsTO objects;
    objects.objects = {record(QStringLiteral("a"), QStringLiteral("d")), record(QStringLiteral("a/b"), QStringLiteral("f")),
                       record(QStringLiteral("a/c"), QStringLiteral("f")), record(QStringLiteral("x"), QStringLiteral("?"))};
    ProgressInfo info;
    info.countRemoteObjects(objects);
    // The record of type "?" counts in the progress but is neither file nor folder: four objects,
    // two files, one folder.
    QCOMPARE(info.currentProgressValue, 4);
    QCOMPARE(info.maxProgressValue, 4);
    QCOMPARE(info.fileCount, 2);
    QCOMPARE(info.folderCount, 1);
}

void TestProgressInfo::paths_data()
{
    QTest::addColumn<QString>("currentDir");
    QTest::addColumn<QString>("displayPath");
    QTest::addColumn<QString>("localPath");
    // "/" and an empty folder must give the same result, with no doubled slash before the file
    // name.
    QTest::newRow("root folder") << "/" << "Team: /a.txt" << "/data/A/a.txt";
    QTest::newRow("no folder") << "" << "Team: /a.txt" << "/data/A/a.txt";
    QTest::newRow("two components") << "x/y" << "Team: x/y/a.txt" << "/data/A/x/y/a.txt";
    // Empty components are dropped, so "x//y/" gives the same paths as "x/y".
    QTest::newRow("doubled separators") << "x//y/" << "Team: x/y/a.txt" << "/data/A/x/y/a.txt";
}

void TestProgressInfo::paths()
{
    QFETCH(QString, currentDir);
    ProgressInfo info;
    info.safeName = QStringLiteral("Team");
    info.localDir = QStringLiteral("/data/A");
    info.currentDir = currentDir;
    info.currentName = QStringLiteral("a.txt");
    QTEST(info.displayPath(), "displayPath");
    QTEST(info.localPath(), "localPath");
}

void TestProgressInfo::activityTexts_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("32") << 32 << "Activity_BuildSyncActions_Finished[32]";
    QTest::newRow("0") << 0 << "Activity_Idle[0]";
    QTest::newRow("91") << 91 << "Activity_Error_Canceled[91]";
    // No enumerator has the value 11, so the text falls back to a fixed name but keeps the number
    // in brackets.
    QTest::newRow("11") << 11 << "UnknownEnumValue[11]";
}

void TestProgressInfo::activityTexts()
{
    QFETCH(int, value);
    // The static function takes a plain int, while activityText works on the stored activity; both
    // must give the same text.
    QTEST(ProgressInfo::activityToString(value), "text");
    ProgressInfo info;
    info.activity = static_cast<ProgressInfo::Activity>(value);
    QTEST(info.activityText(), "text");
}

// Creates a main with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestProgressInfo)
#include "tst_progressinfo.moc"
