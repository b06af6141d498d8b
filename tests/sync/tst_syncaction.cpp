/*
 * Checks SyncAction as the value that carries one sync step: its identity and copying, its status
 * bands, the split into local and remote actions, its composed paths, and the results written back
 * to it. Most tests fill the public fields directly and then ask the methods what they derive from
 * them. The file test works on a real file in a temporary directory, and helpers from SyncTest
 * supply settings, objects and times. The temporary ids come from a counter shared by the whole
 * process, so the test that checks exact ids has to run before any other action is made.
 */
#include "FsObject.h"
#include "SyncAction.h"
#include "SyncSetting.h"
#include "SyncTestSupport.h"

#include <QFile>
#include <QMetaType>
#include <QTemporaryDir>
#include <QTest>

// QtTest calls the slots in the order of declaration, which is what keeps the identifier test
// first.
class TestSyncAction : public QObject
{
    Q_OBJECT

private slots:
    // Must stay first: it looks at the identifiers of the first actions of the process.
    void tempIdsCountDownFromMinusOne();
    void copiesTakeEveryField();
    void bandsFollowTheNumbers_data();
    void bandsFollowTheNumbers();
    void remoteActionsNeedTheServer();
    void pathsAreComposed_data();
    void pathsAreComposed();
    void percentSignsInNamesStayLiteral();
    void messagesAndResults();
    void sizeTimeAndChecksumFromFile();
    void toFsObjectCarriesTheRelativePath();
    void moveRenameActionKeepsTargetAndNamesSource();
    void uploadSizeDelta_data();
    void uploadSizeDelta();
    void metaTypesAreRegisteredByName();
};

// Each constructed action takes the next lower number. An action made earlier in the process, even
// a static one, would shift all the values expected here.
void TestSyncAction::tempIdsCountDownFromMinusOne()
{
    SyncAction first;
    SyncAction second;
    SyncAction third;
    QCOMPARE(first.tempId, -1);
    QCOMPARE(second.tempId, -2);
    QCOMPARE(third.tempId, -3);
    // A copy keeps the id of its source and uses up no number, which is why clear below gets -4
    // and not -5.
    SyncAction copy(second);
    QCOMPARE(copy.tempId, -2);
    // clear gives the object a new identity: the copy no longer shares -2 with its source.
    copy.clear();
    QCOMPARE(copy.tempId, -4);
    // A cleared action does not match a new one in its status: clear leaves STATUS_OK, while
    // construction leaves STATUS_UNDEFINED.
    QCOMPARE(copy.status, SyncAction::STATUS_OK);
    QCOMPARE(third.status, SyncAction::STATUS_UNDEFINED);
    QCOMPARE(third.actionType, SyncAction::ActionUndefined);
}

// A field added to SyncAction should be set and compared here too, as the test cannot notice one
// it does not name.
void TestSyncAction::copiesTakeEveryField()
{
    SyncAction source;
    source.actionType = SyncAction::MoveRenameLocalFile;
    source.objectId = QStringLiteral("o1");
    source.name = QStringLiteral("a.txt");
    source.dirPath = QStringLiteral("x");
    source.localDir = QStringLiteral("/data");
    source.safeId = QStringLiteral("s");
    source.safeName = QStringLiteral("Safe");
    source.safeType = QStringLiteral("TEAMSAFE");
    source.remoteDir = QStringLiteral("/Docs");
    source.type = FsObject::typeFile;
    // Local and remote values differ on purpose in time, size and checksum, so a copy that swapped
    // the two sides would fail.
    source.localMtime = SyncTest::at(10);
    source.remoteMtime = SyncTest::at(11);
    source.access = QStringLiteral("rcud");
    source.localSize = 5;
    source.remoteSize = 6;
    source.localChecksum = QStringLiteral("sha256:aa");
    source.remoteChecksum = QStringLiteral("sha256:bb");
    source.oldName = QStringLiteral("b.txt");
    source.oldDirPath = QStringLiteral("y");
    source.oldObjectId = QStringLiteral("o0");
    source.ambiguousMatch = true;
    source.status = SyncAction::ERR_FILE_MISSING;
    source.executed = true;
    source.requested = true;
    source.skipped = true;
    source.execErrMsg = QStringLiteral("m");
    source.execErrDetails = QStringLiteral("d");
    source.reason = QStringLiteral("(D)");
    source.shoid = 42;

    // The target takes its own temporary id when constructed, and the assignment must replace it
    // with that of the source.
    SyncAction assigned;
    assigned = source;
    {
        const SyncAction *copy = &assigned;
        QCOMPARE(copy->actionType, source.actionType);
        QCOMPARE(copy->objectId, source.objectId);
        // The composed path covers two fields at once, dirPath "x" and name "a.txt";
        // oldRelativePath does the same for the old pair.
        QCOMPARE(copy->relativePath(), QStringLiteral("x/a.txt"));
        QCOMPARE(copy->localDir, source.localDir);
        QCOMPARE(copy->safeId, source.safeId);
        QCOMPARE(copy->safeName, source.safeName);
        QCOMPARE(copy->safeType, source.safeType);
        QCOMPARE(copy->remoteDir, source.remoteDir);
        QCOMPARE(copy->type, source.type);
        QCOMPARE(copy->localMtime, source.localMtime);
        QCOMPARE(copy->remoteMtime, source.remoteMtime);
        QCOMPARE(copy->access, source.access);
        QCOMPARE(copy->localSize, source.localSize);
        QCOMPARE(copy->remoteSize, source.remoteSize);
        QCOMPARE(copy->localChecksum, source.localChecksum);
        QCOMPARE(copy->remoteChecksum, source.remoteChecksum);
        QCOMPARE(copy->oldRelativePath(), QStringLiteral("y/b.txt"));
        QCOMPARE(copy->oldObjectId, source.oldObjectId);
        QCOMPARE(copy->ambiguousMatch, true);
        QCOMPARE(copy->status, source.status);
        QCOMPARE(copy->executed, true);
        QCOMPARE(copy->requested, true);
        QCOMPARE(copy->skipped, true);
        QCOMPARE(copy->execErrMsg, source.execErrMsg);
        QCOMPARE(copy->execErrDetails, source.execErrDetails);
        QCOMPARE(copy->reason, source.reason);
        QCOMPARE(copy->shoid, 42);
        QCOMPARE(copy->tempId, source.tempId);
    }
    // The copy constructor is checked by two fields only, the id and one of the old path fields.
    const SyncAction constructed(source);
    QCOMPARE(constructed.tempId, source.tempId);
    QCOMPARE(constructed.oldDirPath, source.oldDirPath);
}

// The rows sit on the edges of the bands: below 20 is ok, 20 to 99 is a warning, and 100 or more
// is an error. The undefined status -1 falls into the ok band as well, so isStatusOk alone does
// not show that an action has a result.
void TestSyncAction::bandsFollowTheNumbers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<bool>("error");
    QTest::newRow("undefined") << -1 << true << false << false;
    QTest::newRow("todo") << 10 << true << false << false;
    QTest::newRow("19") << 19 << true << false << false;
    QTest::newRow("20") << 20 << false << true << false;
    QTest::newRow("99") << 99 << false << true << false;
    QTest::newRow("100") << 100 << false << false << true;
    QTest::newRow("999") << 999 << false << false << true;
}

void TestSyncAction::bandsFollowTheNumbers()
{
    QFETCH(int, status);
    SyncAction action;
    action.status = static_cast<SyncAction::ActionStatus>(status);
    QTEST(action.isStatusOk(), "ok");
    QTEST(action.isWarning(), "warning");
    QTEST(action.isError(), "error");
    // Without executed no status counts as done, whatever its band.
    QVERIFY(!action.isDone());
    action.executed = true;
    QCOMPARE(action.isDone(), status == SyncAction::STATUS_OK);
}

void TestSyncAction::remoteActionsNeedTheServer()
{
    // The numbers are written out, so renumbering the enum fails here. The second list is the
    // first without 6 and 14: these two need the server but do not write to it.
    const QList<int> remote = {5, 6, 8, 9, 11, 13, 14, 15, 17};
    const QList<int> remoteWrite = {5, 8, 9, 11, 13, 15, 17};
    for (int type = -1; type <= 18; ++type) {
        // This type makes isRemoteAction log a warning, so it is left out of the loop and checked
        // alone below.
        if (type == SyncAction::UpdateLocalFile)
            continue;
        SyncAction action;
        action.actionType = static_cast<SyncAction::ActionType>(type);
        QCOMPARE(action.isRemoteAction(), remote.contains(type));
        QCOMPARE(action.isRemoteWriteAction(), remoteWrite.contains(type));
        QCOMPARE(action.isUndefined(), type == -1);
    }
    SyncAction unexpected;
    unexpected.actionType = SyncAction::UpdateLocalFile;
    // The expected message must be announced before the call. The test fails if the warning does
    // not come or if its text differs, including the number in brackets.
    QTest::ignoreMessage(QtWarningMsg, "SyncAction::isRemoteAction: Unexpected ActionType: UpdateLocalFile[7]");
    QVERIFY(!unexpected.isRemoteAction());
}

void TestSyncAction::pathsAreComposed_data()
{
    QTest::addColumn<QString>("localDir");
    QTest::addColumn<QString>("remoteDir");
    QTest::addColumn<QString>("dirPath");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("localFilePath");
    QTest::addColumn<QString>("remoteFilePath");
    QTest::addColumn<QString>("remoteDirPath");
    QTest::addColumn<QString>("displayPath");
    // Remote paths lose the leading slash of remoteDir, so "/Docs" and "a.txt" give "Docs/a.txt".
    // The display path puts the safe name and a colon before the same remote path.
    QTest::newRow("top of a sub-folder root") << "/data/A" << "/Docs" << "" << "a.txt" << "a.txt"
                                              << "/data/A/a.txt" << "Docs/a.txt" << "Docs" << "Safe: Docs/a.txt";
    // The trailing slash of "/data/A/" must not lead to a doubled separator in the local path.
    QTest::newRow("nested") << "/data/A/" << "/Docs" << "x/y" << "a.txt" << "x/y/a.txt" << "/data/A/x/y/a.txt"
                            << "Docs/x/y/a.txt" << "Docs/x/y" << "Safe: Docs/x/y/a.txt";
    // With "/" as remote folder nothing is left to put before the name, so the remote directory is
    // empty.
    QTest::newRow("safe root") << "/data/A" << "/" << "" << "a.txt" << "a.txt" << "/data/A/a.txt" << "a.txt"
                               << "" << "Safe: a.txt";
    // With neither folder nor name the local path is the root itself, and the display path is the
    // bare safe name without the colon.
    QTest::newRow("nothing at the root") << "/data/A" << "/" << "" << "" << "" << "/data/A" << "" << ""
                                         << "Safe";
    // Dot components are resolved in all the composed paths: "x/../y" becomes "y".
    QTest::newRow("dots resolved") << "/data/A" << "/Docs" << "x/../y" << "a.txt" << "y/a.txt"
                                   << "/data/A/y/a.txt" << "Docs/y/a.txt" << "Docs/y" << "Safe: Docs/y/a.txt";
}

void TestSyncAction::pathsAreComposed()
{
    QFETCH(QString, localDir);
    QFETCH(QString, remoteDir);
    QFETCH(QString, dirPath);
    QFETCH(QString, name);
    SyncAction action;
    action.localDir = localDir;
    action.remoteDir = remoteDir;
    action.dirPath = dirPath;
    action.name = name;
    // The safe name is the same for all rows and shows up only in the display path.
    action.safeName = QStringLiteral("Safe");
    QTEST(action.relativePath(), "relativePath");
    QTEST(action.localFilePath(), "localFilePath");
    QTEST(action.remoteFilePath(), "remoteFilePath");
    QTEST(action.remoteDirPath(), "remoteDirPath");
    QTEST(action.displayPath(), "displayPath");
}

// Chained QString::arg calls would replace markers that came in with an earlier value: "%1/%2"
// filled with "/data/%2" and then "%3" would give "/data/%3/%3". The paths must be joined so that
// such names pass through unchanged.
void TestSyncAction::percentSignsInNamesStayLiteral()
{
    SyncAction action;
    action.localDir = QStringLiteral("/data/%2");
    action.remoteDir = QStringLiteral("/R%1");
    action.dirPath = QStringLiteral("%3");
    action.name = QStringLiteral("%1 done");
    action.oldDirPath = QStringLiteral("%2");
    action.oldName = QStringLiteral("%3.txt");
    QCOMPARE(action.localFilePath(), QStringLiteral("/data/%2/%3/%1 done"));
    QCOMPARE(action.remoteFilePath(), QStringLiteral("R%1/%3/%1 done"));
    // The child path is built from remoteDir and the argument alone; the dirPath "%3" of the
    // action does not appear in it.
    QCOMPARE(action.remoteChildPath(QStringLiteral("%2")), QStringLiteral("R%1/%2"));
    // Uses the same local root as the current path, but takes the folder and name from the old
    // pair.
    QCOMPARE(action.oldLocalFilePath(), QStringLiteral("/data/%2/%2/%3.txt"));
    QCOMPARE(action.localDirPath(), QStringLiteral("/data/%2/%3"));
}

void TestSyncAction::messagesAndResults()
{
    SyncAction action;
    action.appendMessage(QStringLiteral("(D)"));
    // Messages are joined by a comma without a space, and the first one gets no comma in front.
    action.appendMessage(QStringLiteral("(X) skip (exclude)"));
    QCOMPARE(action.reason, QStringLiteral("(D),(X) skip (exclude)"));
    // setAction replaces type and status but appends its reason, so the earlier reasons stay
    // readable in order.
    action.setAction(SyncAction::UploadFile, SyncAction::STATUS_TODO, QStringLiteral("(Y)"));
    QCOMPARE(action.actionType, SyncAction::UploadFile);
    QCOMPARE(action.status, SyncAction::STATUS_TODO);
    QCOMPARE(action.reason, QStringLiteral("(D),(X) skip (exclude),(Y)"));

    action.requested = true;
    // Setting a result marks the action as executed and withdraws the pending request, on failure
    // as well as on success.
    action.setResult(SyncAction::ERR_FILE_UPLOAD, QStringLiteral("Upload failed"), QStringLiteral("disk"));
    // The second call replaces the message, but its empty details leave the "disk" of the first
    // call in place.
    action.setResult(SyncAction::ERR_FILE_UPLOAD, QStringLiteral("Again"), QString());
    QVERIFY(action.executed);
    QVERIFY(!action.requested);
    QCOMPARE(action.status, SyncAction::ERR_FILE_UPLOAD);
    QCOMPARE(action.execErrMsg, QStringLiteral("Again"));
    QCOMPARE(action.execErrDetails, QStringLiteral("disk"));

    SyncSetting setting = SyncTest::setting(QStringLiteral("/data/A"), QStringLiteral("/Docs"));
    // Takes the local and remote roots and the three safe fields from the setting; the expected
    // safe values are those the SyncTest helper fills in.
    action.setSetting(setting);
    QCOMPARE(action.localDir, QStringLiteral("/data/A"));
    QCOMPARE(action.remoteDir, QStringLiteral("/Docs"));
    QCOMPARE(action.safeId, QStringLiteral("safe-1"));
    QCOMPARE(action.safeName, QStringLiteral("Team"));
    QCOMPARE(action.safeType, QStringLiteral("TEAMSAFE"));
    // The path is split at its last slash: "x/y/z" gives the name "z" and the folder "x/y".
    action.setObject(SyncTest::folder(QStringLiteral("x/y/z")));
    QCOMPARE(action.name, QStringLiteral("z"));
    QCOMPARE(action.dirPath, QStringLiteral("x/y"));
    QCOMPARE(action.type, FsObject::typeDir);
}

void TestSyncAction::sizeTimeAndChecksumFromFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("a.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("abc");
    // Closing writes out the buffered bytes; before that the size and checksum on disk might not
    // yet cover them.
    file.close();

    SyncAction action;
    action.localDir = dir.path();
    action.name = QStringLiteral("a.txt");
    // A size of -1 means that none is known, so it is read from the file, here the three bytes of
    // "abc".
    action.updateLocalSizeFromFile(-1);
    QCOMPARE(action.localSize, 3);
    // A known size is taken as given, even though the file still has 3 bytes.
    action.updateLocalSizeFromFile(7);
    QCOMPARE(action.localSize, 7);
    // A null time asks for the modification time of the file in the same way.
    action.updateLocalMtimeFromFile(QDateTime());
    QCOMPARE(action.localMtime, QFileInfo(file.fileName()).lastModified());
    // An empty argument makes the action compute the checksum itself, with the "sha256:" prefix in
    // front of the hex digest. A given checksum is stored as it is, whatever its prefix, and the
    // file is not consulted.
    action.updateChecksum(QString());
    QCOMPARE(action.localChecksum,
             QStringLiteral("sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    action.updateChecksum(QStringLiteral("md5:00"));
    QCOMPARE(action.localChecksum, QStringLiteral("md5:00"));

    // The fields still hold 7, a valid time and "md5:00". With the file missing they must be reset
    // to 0, null and empty, so that no stale value stays behind.
    action.name = QStringLiteral("missing.txt");
    action.updateLocalSizeFromFile(-1);
    QCOMPARE(action.localSize, 0);
    action.updateLocalMtimeFromFile(QDateTime());
    QVERIFY(action.localMtime.isNull());
    // Only the checksum step logs a warning for the missing file; the size and time steps before
    // it fall back without a message.
    QTest::ignoreMessage(QtWarningMsg, "FileUtil::calculateCheckSum: Failed to open local file");
    action.updateChecksum(QString());
    QVERIFY(action.localChecksum.isEmpty());
}

void TestSyncAction::toFsObjectCarriesTheRelativePath()
{
    SyncAction action;
    action.objectId = QStringLiteral("o7");
    action.dirPath = QStringLiteral("x");
    action.name = QStringLiteral("a.txt");
    action.localSize = 12;
    action.localMtime = SyncTest::at(5);
    action.remoteMtime = SyncTest::at(6);
    action.access = QStringLiteral("r");
    action.type = FsObject::typeFile;
    action.localChecksum = QStringLiteral("sha256:cc");
    action.remoteChecksum = QStringLiteral("sha256:dd");
    const FsObject object = action.toFsObject();
    QCOMPARE(object.objectId(), QStringLiteral("o7"));
    QCOMPARE(object.path(), QStringLiteral("x/a.txt"));
    // Size and checksum come from the local side: the result holds "sha256:cc" and not the remote
    // "sha256:dd".
    QCOMPARE(object.size(), 12);
    QCOMPARE(object.localMtime(), SyncTest::at(5));
    QCOMPARE(object.remoteMtime(), SyncTest::at(6));
    QCOMPARE(object.access(), QStringLiteral("r"));
    QCOMPARE(object.type(), FsObject::typeFile);
    QCOMPARE(object.checksum(), QStringLiteral("sha256:cc"));
    // The action has no parent id to pass on, so code that needs one has to find it by other
    // means.
    QVERIFY(object.parentId().isEmpty());
}

void TestSyncAction::moveRenameActionKeepsTargetAndNamesSource()
{
    // The target has neither an object id nor a local checksum, so both have to be filled in by
    // the factory.
    SyncAction target;
    target.name = QStringLiteral("new.txt");
    target.dirPath = QStringLiteral("b");
    target.remoteChecksum = QStringLiteral("sha256:ee");
    target.status = SyncAction::STATUS_TODO;
    target.shoid = 9;
    const SyncAction move = SyncAction::makeMoveRenameAction(target, SyncAction::MoveRenameRemoteFile, 33,
                                                             QStringLiteral("src-id"), QStringLiteral("old.txt"),
                                                             QStringLiteral("a"));
    QCOMPARE(move.actionType, SyncAction::MoveRenameRemoteFile);
    // The missing id is taken from the source object, and the missing local checksum from the
    // remote one of the target.
    QCOMPARE(move.objectId, QStringLiteral("src-id"));
    QCOMPARE(move.localChecksum, QStringLiteral("sha256:ee"));
    QCOMPARE(move.localSize, 33);
    QCOMPARE(move.relativePath(), QStringLiteral("b/new.txt"));
    QCOMPARE(move.oldRelativePath(), QStringLiteral("a/old.txt"));
    QCOMPARE(move.oldObjectId, QStringLiteral("src-id"));
    QCOMPARE(move.status, SyncAction::STATUS_TODO);
    // The move keeps the temporary id, the status and the shoid of the target, so it takes the
    // target's place and is not a new action.
    QCOMPARE(move.tempId, target.tempId);
    QCOMPARE(move.shoid, 9);

    // Values the target already has win over the fallbacks: its own id and local checksum stay,
    // while the source id still goes to oldObjectId.
    target.objectId = QStringLiteral("own-id");
    target.localChecksum = QStringLiteral("sha256:ff");
    const SyncAction kept = SyncAction::makeMoveRenameAction(target, SyncAction::MoveRenameLocalFile, 1,
                                                             QStringLiteral("src-id"), QString(), QString());
    QCOMPARE(kept.objectId, QStringLiteral("own-id"));
    QCOMPARE(kept.oldObjectId, QStringLiteral("src-id"));
    QCOMPARE(kept.localChecksum, QStringLiteral("sha256:ff"));
}

void TestSyncAction::uploadSizeDelta_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("localSize");
    QTest::addColumn<qint64>("remoteSize");
    QTest::addColumn<qint64>("delta");
    // A remote size of -1 must not enter the sum: the delta is 100, not 101. The casts give each
    // value the exact type of its column.
    QTest::newRow("new upload") << int(SyncAction::UploadFile) << qint64(100) << qint64(-1) << qint64(100);
    // An update counts the difference, 100 - 250 = -150, so a shrinking file gives a negative
    // delta.
    QTest::newRow("shrinking update") << int(SyncAction::UpdateRemoteFile) << qint64(100) << qint64(250)
                                      << qint64(-150);
    // A download adds nothing on the remote side, so its sizes do not matter.
    QTest::newRow("download") << int(SyncAction::DownloadFile) << qint64(100) << qint64(5) << qint64(0);
}

void TestSyncAction::uploadSizeDelta()
{
    QFETCH(int, type);
    SyncAction action;
    action.actionType = static_cast<SyncAction::ActionType>(type);
    QFETCH(qint64, localSize);
    QFETCH(qint64, remoteSize);
    action.localSize = localSize;
    action.remoteSize = remoteSize;
    QTEST(action.uploadSizeDelta(), "delta");
}

void TestSyncAction::metaTypesAreRegisteredByName()
{
    // Looking up a type by name finds only registered types, so the registration has to come
    // before the loop. The names are spelled in normalized form, without a space before the star.
    registerSyncActionMetaTypes();
    for (const char *name : {"SyncAction", "SyncAction*", "QList<SyncAction>", "QList<SyncAction*>"})
        QVERIFY2(QMetaType::fromName(name).isValid(), name);
    SyncAction action;
    action.name = QStringLiteral("carried");
    // The variant holds its own copy of the action, and the name must survive the way in and out.
    const QVariant carried = QVariant::fromValue(action);
    QCOMPARE(carried.value<SyncAction>().name, QStringLiteral("carried"));
}

// Runs with a QCoreApplication and without a display. The moc include below belongs to the
// Q_OBJECT class declared in this source file.
QTEST_GUILESS_MAIN(TestSyncAction)
#include "tst_syncaction.moc"
