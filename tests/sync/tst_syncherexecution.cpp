/*
 * Executes hand-made actions against a fake service and compares the finished action with what is
 * on disk, in the stored rows and on the server. Most tests call rig.execute(), which returns the
 * finished queue together with the signals and progress reports seen on the way. A run that gets
 * to its end raises executedAll, and if no action failed, the safe's last event is saved on the
 * setting. After a failure or a stop that event stays empty, which makes the next analysis list
 * the safe again. Local files and scripted replies must be in place before the run starts.
 */
#include <QtTest>

#include <QJsonArray>

#include "SyncTestSupport.h"
#include "SyncherExecutionRig.h"

using namespace StoreTestSupport;

// Lets the two enums travel in a QVariant, which addColumn() and QFETCH need. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(SyncAction::ActionType)
Q_DECLARE_METATYPE(SyncAction::ActionStatus)

namespace {

// One file as the server describes it in a reply. The path starts with a slash and counts from the
// root of the safe, and the size goes in as a double because JSON has no integer type of its own.
// Access, type and time are fixed, so the tests vary just what an upload reply is matched by.
QJsonObject record(const QString &id, const QString &path, qint64 size, const QString &checksum)
{
    return QJsonObject{{"object_id", id},
                       {"path", path},
                       {"size", double(size)},
                       {"mtime", "2026-12-01 10:00:00+0000"},
                       {"access", "rw"},
                       {"type", "f"},
                       {"checksum", checksum}};
}

// Wraps the records as a successful reply. An empty array is therefore a success that names no
// object, a case the syncher must not take for a finished upload or folder.
FakeReply objectsReply(const QJsonArray &records)
{
    return FakeReply::success(QJsonObject{{"filesafe_objects", records}});
}

} // namespace

// The execution of planned actions: skip rules, access checks, the remote requests with their
// completions, and the two ways a run ends.
class TestSyncherExecution : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        createClientConfig(QStringLiteral("kelvara-tst-syncherexecution"));
        ISyncher::registerMetaTypes();
        // The name of a conflict copy holds the host and the date. Both are fixed here so that a
        // test can expect "a(PC7's conflicted copy 2025-01-31).txt": of the host, the part before
        // the first dot is used.
        SyncAction::setConflictCopySource([]() { return QStringLiteral("PC7.example.org"); },
                                          []() { return QDate(2025, 1, 31); });
    }

    // An action already settled in the plan never enters the queue, yet the run has to finish in
    // the normal way: one executedAll, a closing report, and the safe's last event saved so that
    // the next analysis can skip the listing.
    void nothingToDoEndsUpToDateWithTheSafesLastEvent()
    {
        SyncherExecutionRig rig;
        SyncAction settled = rig.fileAction(SyncAction::NoAction, QStringLiteral("same.txt"));
        settled.status = SyncAction::STATUS_OK;
        const auto run = rig.execute({settled});
        QVERIFY(run.started);
        QCOMPARE(run.executedAll, 1);
        QCOMPARE(run.reports, (QStringList{"40 Synchronizing ...", "42 Up to date."}));
        QVERIFY(run.queue.isEmpty());
        QCOMPARE(rig.settings->getSetting(rig.setting.id()).syncedLastEvent(), QStringLiteral("ev-7"));
        // 3 is the state of a history that came to its end. The stopped runs further down leave 2.
        QCOMPARE(rig.historyState(), 3);
        QCOMPARE(rig.fileRequestCount(), 0);
    }

    // Two groups of rows: first the actions passed over for their name, size or parent folder,
    // then the ones refused for a letter missing in the safe's access. "planned" is the status the
    // action comes in with, "status" the one it must end with. An empty reasonEnd means that the
    // reason is not checked.
    void skipRulesAndRefusals_data()
    {
        QTest::addColumn<SyncAction::ActionType>("type");
        QTest::addColumn<QString>("type_");
        QTest::addColumn<QString>("name");
        QTest::addColumn<SyncAction::ActionStatus>("planned");
        QTest::addColumn<QString>("access");
        QTest::addColumn<SyncAction::ActionStatus>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reasonEnd");

        // One character more than folderNameOfTheLimitIsCreated() accepts.
        const QString longName = QString(129, QLatin1Char('n'));
        using A = SyncAction;
        QTest::newRow("excluded upload") << A::UploadFile << "f" << "bad:name.txt" << A::STATUS_TODO << "rcud"
                                         << A::WARN_EXCLUDED_BY_NAME << "Upload skipped" << "(X) skip (exclude)";
        // The name meets two rules at once: it is excluded and, with 8 + 129 = 137 characters,
        // also too long. The exclusion decides the status and the message, while the reason ends
        // with the text for the size.
        QTest::newRow("excluded beats too long") << A::UploadFile << "f" << ".kelvara" + longName << A::STATUS_TODO
                                                 << "rcud" << A::WARN_EXCLUDED_BY_NAME << "Upload skipped"
                                                 << "(X) skip (name size)";
        QTest::newRow("folder name too long") << A::CreateLocalDir << "d" << longName << A::STATUS_TODO << "rcud"
                                              << A::WARN_DIR_NAME_TOO_LONG << "Create folder skipped"
                                              << "(X) skip (name size)";
        // The size rules were settled in the plan, so the action arrives with its warning. The
        // execution keeps that status and adds the message and the reason.
        QTest::newRow("empty upload") << A::UploadFile << "f" << "e.txt" << A::WARN_FILE_EMPTY << "rcud"
                                      << A::WARN_FILE_EMPTY << "Upload skipped" << "(S) skip (file size)";
        QTest::newRow("big download") << A::DownloadFile << "f" << "b.bin" << A::WARN_FILE_TOO_BIG << "rcud"
                                      << A::WARN_FILE_TOO_BIG << "Download skipped" << "(S) skip (file size)";
        // The error set by the check for deleted folders arrives here unchanged. The execution
        // puts the same text into the message and the reason, and sends nothing.
        QTest::newRow("upload into removed folder")
            << A::UploadFile << "f" << "u.txt" << A::ERR_PARENT_DIR_MISSING << "rcud" << A::ERR_PARENT_DIR_MISSING
            << "Upload to a folder removed on the remote side" << "Upload to a folder removed on the remote side";
        // From here on the letters of the access text decide. An upload is refused with "r" alone,
        // and an update needs "u" even where "c" would allow a new file.
        QTest::newRow("read only upload") << A::UploadFile << "f" << "u.txt" << A::STATUS_TODO << "r"
                                          << A::ERR_FILE_UPLOAD_DENIED << "Upload denied" << "";
        QTest::newRow("update without u") << A::UpdateRemoteFile << "f" << "u.txt" << A::STATUS_TODO << "rc"
                                          << A::ERR_FILE_UPLOAD_DENIED << "Upload denied" << "";
        QTest::newRow("read only delete") << A::DeleteRemoteFile << "f" << "u.txt" << A::STATUS_TODO << "r"
                                          << A::ERR_REMOTE_FILE_DELETE_DENIED << "Delete file denied" << "";
        QTest::newRow("read only folder delete") << A::DeleteRemoteDir << "d" << "dir" << A::STATUS_TODO << "rc"
                                                 << A::ERR_REMOTE_DIR_DELETE_DENIED << "Delete folder denied" << "";
        QTest::newRow("read only folder create") << A::CreateRemoteDir << "d" << "dir" << A::STATUS_TODO << "rud"
                                                 << A::ERR_REMOTE_DIR_CREATE_DENIED << "Create folder denied" << "";
        // A move takes the object away from one place and creates it in another, so it needs both
        // "d" and "c". With "r" both are missing and the delete message wins; with "rd" just the
        // create message is left.
        QTest::newRow("read only folder move") << A::MoveRenameRemoteDir << "d" << "dir" << A::STATUS_TODO << "r"
                                               << A::ERR_REMOTE_MOVE_DENIED << "Delete folder denied" << "";
        QTest::newRow("folder move without c") << A::MoveRenameRemoteDir << "d" << "dir" << A::STATUS_TODO << "rd"
                                               << A::ERR_REMOTE_MOVE_DENIED << "Create folder denied" << "";
        QTest::newRow("file move without c") << A::MoveRenameRemoteFile << "f" << "f.txt" << A::STATUS_TODO << "rud"
                                             << A::ERR_REMOTE_MOVE_DENIED << "Create file denied" << "";
        QTest::newRow("download without r") << A::DownloadFile << "f" << "f.txt" << A::STATUS_TODO << "cud"
                                            << A::ERR_FILE_DOWNLOAD_DENIED << "Download denied" << "";
        // Settling a conflict begins with a download, so it needs "r" as well and is refused
        // before the user's file is touched.
        QTest::newRow("conflict without r") << A::BackupDownloadFile << "f" << "f.txt" << A::STATUS_TODO << "cud"
                                            << A::ERR_FILE_DOWNLOAD_DENIED << "Download denied" << "";
    }

    void skipRulesAndRefusals()
    {
        QFETCH(SyncAction::ActionType, type);
        QFETCH(QString, type_);
        QFETCH(QString, name);
        QFETCH(SyncAction::ActionStatus, planned);
        QFETCH(QString, access);
        QFETCH(SyncAction::ActionStatus, status);
        QFETCH(QString, message);
        QFETCH(QString, reasonEnd);

        SyncherExecutionRig rig;
        // Written for the rows that do not read it too. In the upload rows a missing file would
        // end as ERR_FILE_NOT_READABLE and hide the rule under test.
        rig.writeLocal(name, "content");
        rig.safe.access = access;
        SyncAction action = type_ == QLatin1String("d") ? rig.folderAction(type, name, QStringLiteral("obj-9"))
                                                        : rig.fileAction(type, name, QStringLiteral("obj-9"), 7);
        // Gives the move rows a source. The name is cut to 20 characters so that the old name
        // stays short even where the new one is over the limit.
        action.oldName = QStringLiteral("old-") + name.left(20);
        action.status = planned;
        const auto run = rig.execute({action});
        QCOMPARE(run.executedAll, 1);
        QCOMPARE(run.queue.size(), 1);
        const SyncAction &done = run.queue.first();
        QCOMPARE(done.status, status);
        QCOMPARE(done.execErrMsg, message);
        QVERIFY2(reasonEnd.isEmpty() || done.reason.endsWith(reasonEnd), qPrintable(done.reason));
        QVERIFY(done.executed);
        // Nothing refused or passed over goes to the server.
        QCOMPARE(rig.fileRequestCount(), 0);
        QCOMPARE(run.executedOne.size(), 1);
        // Warnings are not failures: an excluded or empty file leaves nFailed at 0 and lets the
        // last event be saved, while a refused access counts as 1.
        QCOMPARE(run.nFailed, SyncAction::isError(status) ? 1 : 0);
        // A failure leaves the synced last event empty: the next run lists the safe again.
        QCOMPARE(rig.settings->getSetting(rig.setting.id()).syncedLastEvent().isEmpty(), SyncAction::isError(status));
    }

    // Exactly 128 characters still pass: the folder is created on disk and stored as a row of type
    // "d".
    void folderNameOfTheLimitIsCreated()
    {
        SyncherExecutionRig rig;
        const QString name(128, QLatin1Char('n'));
        const auto run = rig.execute({rig.folderAction(SyncAction::CreateLocalDir, name)});
        // value(0) gives a default action when the queue is empty, so a run that queued nothing
        // fails this comparison instead of reading past the end of the list.
        QCOMPARE(run.queue.value(0).status, SyncAction::STATUS_OK);
        QVERIFY(QFileInfo(rig.local.filePath(name)).isDir());
        QCOMPARE(rig.objects->loadObject(name, rig.setting).type(), QStringLiteral("d"));
    }

    // Two uploads are held back, but quotaExceeded is raised once, for the first of them, so the
    // user does not get one message per file. Both still receive their own message and reason.
    void quotaHeldBackIsReportedOnce()
    {
        SyncherExecutionRig rig;
        rig.writeLocal(QStringLiteral("a.txt"), "aaa");
        rig.writeLocal(QStringLiteral("b.txt"), "bbb");
        QList<SyncAction> actions;
        for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")}) {
            SyncAction action = rig.fileAction(SyncAction::UploadFile, name);
            // The same status and message that checkSafeQuota() sets, but with executed put to
            // false below.
            action.setResult(SyncAction::ERR_QUOTA_EXCEEDED, QStringLiteral("Storage quota exceeded."), QString());
            action.executed = false;
            actions << action;
        }
        const auto run = rig.execute(actions);
        QCOMPARE(run.queue.size(), 2);
        QCOMPARE(run.queue.at(0).execErrMsg, QStringLiteral("Storage quota exceeded."));
        QVERIFY(run.queue.at(0).reason.endsWith(QLatin1String("Quota exceeded")));
        QCOMPARE(run.quotaExceeded.size(), 1);
        QCOMPARE(run.quotaExceeded.first().name, QStringLiteral("a.txt"));
        QCOMPARE(rig.fileRequestCount(), 0);
    }

    void uploadStoresWhatTheServerHolds()
    {
        SyncherExecutionRig rig(QStringLiteral("/Docs"));
        const QString docs = rig.fake().addFolder(rig.safeId, QStringLiteral("/Docs"));
        // The id goes into the rig's copy and into the stored row, so both name the same root
        // folder. It is this id that the uploaded file's row must carry as its parent.
        rig.setting.setRootFolderId(docs);
        rig.settings->updateRootFolderId(rig.setting.id(), docs);
        const QByteArray content(300000, 'u');
        rig.writeLocal(QStringLiteral("up.bin"), content);
        const auto run = rig.execute({rig.fileAction(SyncAction::UploadFile, QStringLiteral("up.bin"))});
        QCOMPARE(run.queue.value(0).status, SyncAction::STATUS_OK);
        // The relative name "up.bin" is sent below the setting's remote folder, so the server must
        // hold it as "/Docs/up.bin".
        const auto stored = rig.fake().objectAt(rig.safeId, QStringLiteral("/Docs/up.bin"));
        QVERIFY(stored.has_value());
        QCOMPARE(rig.fake().content(stored->id), content);
        const FsObject row = rig.objects->loadObject(QStringLiteral("up.bin"), rig.setting);
        // The row joins both sides: the object id comes from the server's reply, the checksum and
        // the size from the file that was sent.
        QCOMPARE(row.objectId(), stored->id);
        QCOMPARE(row.checksum(), SyncherExecutionRig::sha256(content));
        QCOMPARE(row.size(), qint64(content.size()));
        QCOMPARE(row.parentId(), docs);
        QCOMPARE(run.executedOne.size(), 1);
        QVERIFY(run.executedOne.first().isDone());
        QCOMPARE(rig.settings->getSetting(rig.setting.id()).syncedLastEvent(), QStringLiteral("ev-7"));
    }

    // What the server keeps of an upload that failed its check is recorded as this client's
    // unfinished upload: the server's object as the last state, and a local side older than the
    // file, so that the next run uploads the file over it. The file is never the synchronised one.
    static void checkRecordedAsUnfinished(SyncherExecutionRig &rig, const QString &path, const QString &objectId,
                                          qint64 serverSize, const QString &serverChecksum)
    {
        const FsObject row = rig.objects->loadObject(path, rig.setting);
        QVERIFY(row.hasPath());
        QCOMPARE(row.objectId(), objectId);
        QCOMPARE(row.size(), serverSize);
        QCOMPARE(row.checksum(), serverChecksum);
        const QFileInfo file(rig.local.filePath(path));
        // Compared in whole seconds, so the row must be older by a full step of the clock. A
        // difference of milliseconds would not count as a local change.
        QVERIFY(row.localMtime().toSecsSinceEpoch() < file.lastModified().toSecsSinceEpoch());
        // Exactly one row: the unfinished upload must not leave a second entry beside its own.
        QCOMPARE(rig.objects->load(rig.setting).size(), 1);
    }

    // An upload reply must describe exactly the file as it is: anything else fails, and only what
    // the server kept is recorded, as an unfinished upload.
    void uploadReplyThatDoesNotFitFails_data()
    {
        QTest::addColumn<QJsonArray>("records");
        QTest::addColumn<bool>("keptOnServer");
        // Must be the same text that the test writes to up.txt, since the sizes and checksums of
        // the rows are worked out from it.
        const QByteArray content("local content");
        const QString sum = SyncherExecutionRig::sha256(content);
        // The reply reports 12 bytes for a file of 13. It names the right path, though, so the
        // server does hold something there, and that has to be recorded.
        QTest::newRow("short") << QJsonArray{record("obj-50", "/up.txt", content.size() - 1, sum)} << true;
        QTest::newRow("other checksum") << QJsonArray{record("obj-50", "/up.txt", content.size(),
                                                             SyncherExecutionRig::sha256("other content"))}
                                        << true;
        // Size and checksum fit, but the path is not the one the file was sent to. Recording it
        // would tie up.txt to another file's object.
        QTest::newRow("another file's record")
            << QJsonArray{record("obj-50", "/other.txt", content.size(), sum)} << false;
        QTest::newRow("no record") << QJsonArray{} << false;
        // Both records fit the file, but nothing tells which object is the right one, so neither
        // is taken.
        QTest::newRow("two records") << QJsonArray{record("obj-50", "/up.txt", content.size(), sum),
                                                   record("obj-51", "/up.txt", content.size(), sum)}
                                     << false;
    }

    void uploadReplyThatDoesNotFitFails()
    {
        QFETCH(QJsonArray, records);
        QFETCH(bool, keptOnServer);
        SyncherExecutionRig rig;
        rig.writeLocal(QStringLiteral("up.txt"), "local content");
        // The scripted record is the only word on what the server kept, and the expected row is
        // read from it further down.
        rig.service->service().scriptOnce(rig.uploadPath(), objectsReply(records));
        const auto run = rig.execute({rig.fileAction(SyncAction::UploadFile, QStringLiteral("up.txt"))});
        QCOMPARE(run.queue.value(0).status, SyncAction::ERR_FILE_UPLOAD);
        QCOMPARE(run.queue.value(0).execErrMsg, QStringLiteral("Failed to upload file"));
        QCOMPARE(run.queue.value(0).execErrDetails, QStringLiteral("up.txt"));
        if (keptOnServer) {
            const QJsonObject kept = records.first().toObject();
            checkRecordedAsUnfinished(rig, QStringLiteral("up.txt"), kept.value("object_id").toString(),
                                      qint64(kept.value("size").toDouble()), kept.value("checksum").toString());
        } else {
            // Without a row the file still counts as new, so the next analysis can plan its upload
            // again.
            QVERIFY(rig.objects->load(rig.setting).isEmpty());
        }
        QCOMPARE(run.nFailed, 1);
        QVERIFY(rig.settings->getSetting(rig.setting.id()).syncedLastEvent().isEmpty());
    }

    // A file the server lost while it was edited here goes up as a new file, still carrying the lost object's id
    // from the stored state: the reply is matched by the path it was sent to, never by that id.
    void newFileWithTheLostObjectsIdIsMatchedByItsPath_data()
    {
        // "scripted" chooses between the service's normal reply and one that carries the lost id
        // at another path. The second would pass if the reply were matched by id.
        QTest::addColumn<bool>("scripted");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the service's own reply") << false << true;
        QTest::newRow("the lost id at another path") << true << false;
    }
    void newFileWithTheLostObjectsIdIsMatchedByItsPath()
    {
        QFETCH(bool, scripted);
        QFETCH(bool, accepted);
        SyncherExecutionRig rig;
        const QByteArray content("edited after the server lost it");
        rig.writeLocal(QStringLiteral("up.txt"), content);
        if (scripted)
            rig.service->service().scriptOnce(
                rig.uploadPath(),
                objectsReply({record("obj-lost", "/other.txt", content.size(), SyncherExecutionRig::sha256(content))}));
        // An UploadFile with an object id. A new file would usually come without one; here it is
        // left over from the stored state.
        const auto run = rig.execute({rig.fileAction(SyncAction::UploadFile, QStringLiteral("up.txt"), "obj-lost")});
        if (accepted) {
            const auto stored = rig.fake().objectAt(rig.safeId, QStringLiteral("/up.txt"));
            QVERIFY(stored.has_value());
            QCOMPARE(run.queue.value(0).status, SyncAction::STATUS_OK);
            QCOMPARE(rig.fake().content(stored->id), content);
            // The row has to take the id of the new object. Keeping the lost one would send the
            // next version to an object that is gone.
            QCOMPARE(rig.objects->loadObject(QStringLiteral("up.txt"), rig.setting).objectId(), stored->id);
            QCOMPARE(run.nFailed, 0);
        } else {
            QCOMPARE(run.queue.value(0).status, SyncAction::ERR_FILE_UPLOAD);
            QVERIFY(rig.objects->load(rig.setting).isEmpty());
            QCOMPARE(run.nFailed, 1);
        }
    }

    // The reply to a new version names another object: nothing of it is recorded, so that the file's next version
    // goes to its own object again and never over the other one.
    void newVersionReplyOfAnotherObjectRecordsNothing()
    {
        SyncherExecutionRig rig;
        const QString own = rig.fake().addFile(rig.safeId, QStringLiteral("/up.txt"), "the version before");
        const QString other = rig.fake().addFile(rig.safeId, QStringLiteral("/other.txt"), "another file");
        const QByteArray edited("the new version");
        rig.writeLocal(QStringLiteral("up.txt"), edited);
        // Size and checksum fit the new content, so the foreign id and path are all that can give
        // the reply away.
        rig.service->service().scriptOnce(
            rig.filePath(own),
            objectsReply({record(other, "/other.txt", edited.size(), SyncherExecutionRig::sha256(edited))}));
        // 18 is the length of "the version before", the content the server has before the update.
        const auto run =
            rig.execute({rig.fileAction(SyncAction::UpdateRemoteFile, QStringLiteral("up.txt"), own, 18)});
        QCOMPARE(run.queue.value(0).status, SyncAction::ERR_FILE_UPLOAD);
        QCOMPARE(run.queue.value(0).execErrMsg, QStringLiteral("Failed to upload file"));
        // Unlike a short reply to an upload, this one leaves no unfinished row behind: the row
        // would hold the other file's id.
        QVERIFY(rig.objects->load(rig.setting).isEmpty());
        // The foreign object still has its own content, so nothing was written over it.
        QCOMPARE(rig.fake().content(other), QByteArray("another file"));
        QCOMPARE(run.nFailed, 1);
    }

    // The file is rewritten, at the same size, after the server took the upload: what the server
    // holds is no longer the file, so it is recorded as an unfinished upload, never as synchronised.
    void fileEditedWhileItWasSentFails()
    {
        SyncherExecutionRig rig;
        // The first content is all "a" and the later one all "b" at the same length, so comparing
        // sizes alone would not show the edit.
        const QByteArray content(300000, 'a');
        rig.writeLocal(QStringLiteral("up.bin"), content);
        const QString path = rig.local.filePath(QStringLiteral("up.bin"));
        {
            // Written an hour ago, so the edit shows in the file's times whatever their resolution.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(
                file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        const QString upload = rig.uploadPath();
        // The handler rewrites the file when the service reports the upload request. By then the
        // syncher has begun sending the first content, so the change falls between the sending and
        // the check of the reply.
        QObject::connect(&rig.service->service(), &FakeService::requestReceived, [&](const QString &received) {
            if (received == upload)
                rig.writeLocal(QStringLiteral("up.bin"), QByteArray(content.size(), 'b'));
        });
        const auto run = rig.execute({rig.fileAction(SyncAction::UploadFile, QStringLiteral("up.bin"))});
        QCOMPARE(rig.fileRequestCount(), 1);
        QCOMPARE(run.queue.value(0).status, SyncAction::ERR_FILE_UPLOAD);
        const auto stored = rig.fake().objectAt(rig.safeId, QStringLiteral("/up.bin"));
        QVERIFY(stored.has_value());
        // The server must hold the first content. This shows that the upload itself went well and
        // that the failure comes from the local file having changed.
        QCOMPARE(stored->checksum, SyncherExecutionRig::sha256(content));
        checkRecordedAsUnfinished(rig, QStringLiteral("up.bin"), stored->id, content.size(), stored->checksum);
        QVERIFY(rig.settings->getSetting(rig.setting.id()).syncedLastEvent().isEmpty());
    }

    // The service may answer with a checksum in another algorithm than the one used for the stored
    // rows. Comparing the MD5 text with the SHA-256 would always differ, so the file has to be
    // hashed in the algorithm that the prefix names.
    void uploadReplyInAnotherAlgorithmIsCheckedInIt()
    {
        SyncherExecutionRig rig;
        const QByteArray content("local content");
        rig.writeLocal(QStringLiteral("up.txt"), content);
        const QString md5 = QStringLiteral("md5:") +
                            QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
        rig.service->service().scriptOnce(rig.uploadPath(),
                                          objectsReply({record("obj-50", "/up.txt", content.size(), md5)}));
        const auto run = rig.execute({rig.fileAction(SyncAction::UploadFile, QStringLiteral("up.txt"))});
        QCOMPARE(run.queue.value(0).status, SyncAction::STATUS_OK);
        // The stored checksum is the local file's own.
        QCOMPARE(rig.objects->loadObject(QStringLiteral("up.txt"), rig.setting).checksum(),
                 SyncherExecutionRig::sha256(content));
    }

    // The first three refusals arrive with HTTP status 200 and are told apart by the code in the
    // envelope. The last one has code 0 and status 500 and falls back to the general upload error.
    void uploadFailuresByServerCode_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("http");
        QTest::addColumn<SyncAction::ActionStatus>("status");
        QTest::newRow("quota") << 10907 << 200 << SyncAction::ERR_QUOTA_EXCEEDED;
        QTest::newRow("no module") << 10910 << 200 << SyncAction::ERR_NO_MODULE;
        QTest::newRow("no destination") << 10911 << 200 << SyncAction::ERR_DEST_NOT_FOUND;
        QTest::newRow("server error") << 0 << 500 << SyncAction::ERR_FILE_UPLOAD;
    }

    // The status depends on the code, but the message and the details stay the same. Of the four,
    // the quota error alone also raises quotaExceeded.
    void uploadFailuresByServerCode()
    {
        QFETCH(int, code);
        QFETCH(int, http);
        QFETCH(SyncAction::ActionStatus, status);
        SyncherExecutionRig rig;
        rig.writeLocal(QStringLiteral("up.txt"), "content");
        rig.service->service().scriptOnce(rig.uploadPath(), FakeReply::errorEnvelope("Refused", code, http));
        const auto run = rig.execute({rig.fileAction(SyncAction::UploadFile, QStringLiteral("up.txt"))});
        QCOMPARE(run.queue.value(0).status, status);
        QCOMPARE(run.queue.value(0).execErrMsg, QStringLiteral("Failed to upload file"));
        QCOMPARE(run.queue.value(0).execErrDetails, QStringLiteral("up.txt"));
        QCOMPARE(run.quotaExceeded.size(), status == SyncAction::ERR_QUOTA_EXCEEDED ? 1 : 0);
        QVERIFY(rig.objects->load(rig.setting).isEmpty());
    }

    // No file is written here on purpose. The upload fails before a request is made, and the run
    // still has to come to its regular end.
    void unreadableUploadIsNotSent()
    {
        SyncherExecutionRig rig;
        const auto run = rig.execute({rig.fileAction(SyncAction::UploadFile, QStringLiteral("gone.txt"))});
        QCOMPARE(run.queue.value(0).status, SyncAction::ERR_FILE_NOT_READABLE);
        QCOMPARE(run.queue.value(0).execErrMsg, QStringLiteral("File not readable"));
        QCOMPARE(rig.fileRequestCount(), 0);
        QCOMPARE(run.executedAll, 1);
    }

    void downloadRecordsTheLocalFile()
    {
        SyncherExecutionRig rig;
        const QByteArray content(200000, 'd');
        const QString id = rig.fake().addFile(rig.safeId, QStringLiteral("/down.bin"), content);
        SyncAction action = rig.fileAction(SyncAction::DownloadFile, QStringLiteral("down.bin"), id, content.size());
        action.remoteMtime = QDateTime::currentDateTimeUtc();
        const auto run = rig.execute({action});
        QCOMPARE(run.queue.value(0).status, SyncAction::STATUS_OK);
        QCOMPARE(rig.readLocal(QStringLiteral("down.bin")), content);
        const FsObject row = rig.objects->loadObject(QStringLiteral("down.bin"), rig.setting);
        // The checksum is that of the file as it now lies on disk. It goes into the row, and into
        // the finished action as well.
        QCOMPARE(row.checksum(), SyncherExecutionRig::sha256(content));
        QCOMPARE(row.size(), qint64(content.size()));
        QCOMPARE(run.queue.value(0).localChecksum, SyncherExecutionRig::sha256(content));
    }

    // The server's version of a conflicting file comes under a passing name first; the user's file
    // gives way to it only once it is whole.
    void conflictKeepsTheUsersVersionBesideTheServers()
    {
        SyncherExecutionRig rig;
        rig.writeLocal(QStringLiteral("docs/a.txt"), "mine");
        const QString id = rig.fake().addFile(rig.safeId, QStringLiteral("/docs/a.txt"), "theirs!");
        // 7 is the length of "theirs!", the size expected of the download.
        SyncAction action = rig.fileAction(SyncAction::BackupDownloadFile, QStringLiteral("docs/a.txt"), id, 7);
        action.remoteMtime = QDateTime::currentDateTimeUtc();
        // Shows that the callback met the download at least once. Without it the comparison inside
        // could be skipped unnoticed and the test would still pass.
        bool sawTemporary = false;
        const auto run = rig.execute({action}, [&](const ProgressInfo &info) {
            // While the download runs, the user's file is still in its place.
            if (info.message == QLatin1String("Downloading ...") && !info.action.executed) {
                sawTemporary = true;
                QCOMPARE(rig.readLocal(QStringLiteral("docs/a.txt")), QByteArray("mine"));
            }
        });
        QVERIFY(sawTemporary);
        // Ends as a warning and not as STATUS_OK, so the user can be told about the copy, while
        // nFailed stays 0.
        QCOMPARE(run.queue.value(0).status, SyncAction::WARN_AUTO_RESOLVED);
        QCOMPARE(run.queue.value(0).execErrMsg, QStringLiteral("Local backup file created"));
        // The complete list of entries, so a passing file left behind would show up as an extra
        // line. The copy lies beside the original and keeps its extension.
        QCOMPARE(rig.localEntries(),
                 (QStringList{"docs/", "docs/a(PC7's conflicted copy 2025-01-31).txt", "docs/a.txt"}));
        QCOMPARE(rig.readLocal(QStringLiteral("docs/a.txt")), QByteArray("theirs!"));
        QCOMPARE(rig.readLocal(QStringLiteral("docs/a(PC7's conflicted copy 2025-01-31).txt")), QByteArray("mine"));
        // The row describes the server's version, which now has the file's name. The user's copy
        // is not what was synchronised.
        QCOMPARE(rig.objects->loadObject(QStringLiteral("docs/a.txt"), rig.setting).checksum(),
                 SyncherExecutionRig::sha256("theirs!"));
        QCOMPARE(run.nFailed, 0);
    }

    void conflictWhoseDownloadFailsLeavesTheFile()
    {
        SyncherExecutionRig rig;
        rig.writeLocal(QStringLiteral("a.txt"), "mine");
        const QString id = rig.fake().addFile(rig.safeId, QStringLiteral("/a.txt"), "theirs!");
        rig.service->service().scriptOnce(rig.filePath(id), FakeReply::errorEnvelope("Broken", 0, 500));
        const auto run = rig.execute({rig.fileAction(SyncAction::BackupDownloadFile, QStringLiteral("a.txt"), id, 7)});
        QCOMPARE(run.queue.value(0).status, SyncAction::ERR_FILE_DOWNLOAD);
        // One entry, still with the user's text: the failed download left neither a passing file
        // nor a conflict copy behind.
        QCOMPARE(rig.localEntries(), QStringList{"a.txt"});
        QCOMPARE(rig.readLocal(QStringLiteral("a.txt")), QByteArray("mine"));
        QVERIFY(rig.objects->load(rig.setting).isEmpty());
    }

    void conflictCopyThatFailsDropsTheDownload()
    {
        SyncherExecutionRig rig;
        rig.writeLocal(QStringLiteral("a.txt"), "mine");
        const QString id = rig.fake().addFile(rig.safeId, QStringLiteral("/a.txt"), QByteArray(100000, 't'));
        SyncAction action = rig.fileAction(SyncAction::BackupDownloadFile, QStringLiteral("a.txt"), id, 100000);
        // The user removes the file while the server's version arrives: there is nothing to keep a copy of.
        const auto run = rig.execute({action}, [&](const ProgressInfo &info) {
            if (info.message == QLatin1String("Downloading ...") && !info.action.executed)
                QFile::remove(rig.local.filePath(QStringLiteral("a.txt")));
        });
        QCOMPARE(run.queue.value(0).status, SyncAction::ERR_FILE_MISSING);
        QCOMPARE(run.queue.value(0).execErrMsg, QStringLiteral("File to rename not found"));
        // The folder ends up empty: the finished download is dropped as well and not put in place,
        // because the conflict could not be settled as planned.
        QCOMPARE(rig.localEntries(), QStringList());
    }

    void moveWithoutDestinationFolderSendsNothing_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("file") << false;
        QTest::newRow("folder") << true;
    }

    // The target lies in "docs", for which neither a stored row nor a remote folder was set up, so
    // there is no id to move the object into. The action has to fail before a request is made.
    void moveWithoutDestinationFolderSendsNothing()
    {
        QFETCH(bool, folder);
        SyncherExecutionRig rig;
        SyncAction action = folder ? rig.folderAction(SyncAction::MoveRenameRemoteDir, QStringLiteral("docs/b"))
                                   : rig.fileAction(SyncAction::MoveRenameRemoteFile, QStringLiteral("docs/b.txt"));
        action.objectId = QStringLiteral("obj-3");
        action.oldName = action.name;
        const auto run = rig.execute({action});
        QCOMPARE(run.queue.value(0).status, folder ? SyncAction::ERR_MOVE_RENAME_DIR : SyncAction::ERR_MOVE_RENAME_FILE);
        QCOMPARE(run.queue.value(0).execErrMsg,
                 folder ? QStringLiteral("Unable to move folder") : QStringLiteral("Unable to move file"));
        // The details give the full relative path, not just the last part that the action keeps as
        // its name.
        QCOMPARE(run.queue.value(0).execErrDetails, folder ? QStringLiteral("docs/b") : QStringLiteral("docs/b.txt"));
        QCOMPARE(rig.fileRequestCount(), 0);
    }

    // Code 10909 has a status and a message of its own for files and for folders. Another code,
    // such as 10000, falls back to the general move error of the same kind.
    void moveReplyCodes_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("code");
        QTest::addColumn<SyncAction::ActionStatus>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("file exists") << false << 10909 << SyncAction::ERR_FILE_ALREADY_EXISTS
                                     << "The file already exists";
        QTest::newRow("folder exists") << true << 10909 << SyncAction::ERR_DIR_ALREADY_EXISTS
                                       << "The directory already exists";
        QTest::newRow("file other") << false << 10000 << SyncAction::ERR_MOVE_RENAME_FILE << "Unable to move file";
        QTest::newRow("folder other") << true << 10000 << SyncAction::ERR_MOVE_RENAME_DIR << "Unable to move folder";
    }

    void moveReplyCodes()
    {
        QFETCH(bool, folder);
        QFETCH(int, code);
        QFETCH(SyncAction::ActionStatus, status);
        QFETCH(QString, message);
        SyncherExecutionRig rig;
        SyncAction action = folder ? rig.folderAction(SyncAction::MoveRenameRemoteDir, QStringLiteral("b"))
                                   : rig.fileAction(SyncAction::MoveRenameRemoteFile, QStringLiteral("b.txt"));
        action.objectId = QStringLiteral("obj-3");
        action.oldName = QStringLiteral("a");
        // The request path ends in the object's id, so the reply has to be scripted under exactly
        // this path to be found.
        const QString segment = folder ? QStringLiteral("/files/folder/obj-3") : QStringLiteral("/files/file/obj-3");
        rig.service->service().scriptOnce(FakeService::syncApiPath(segment), FakeReply::errorEnvelope("No", code));
        QMap<QString, FsObject> last;
        // No analysis runs before this execution, so the state that knows "a" as obj-3 is handed
        // over by hand. The entry is a folder in the file rows too.
        last.insert(QStringLiteral("a"), SyncTest::folder(QStringLiteral("a"), QStringLiteral("obj-3")));
        rig.syncher->setViews(SyncState(), SyncState(last), SyncState());
        const auto run = rig.execute({action});
        QCOMPARE(run.queue.value(0).status, status);
        QCOMPARE(run.queue.value(0).execErrMsg, message);
        // One request went out, so the error comes from the reply and not from a check made
        // beforehand, as in the test without a destination folder.
        QCOMPARE(rig.fileRequestCount(), 1);
    }

    // The safe's hasTrash decides the mode sent with the deletion: "trash" if the safe has a trash
    // of its own, "trashToPrivate" if not.
    void remoteDeleteUsesTheSafesTrash_data()
    {
        QTest::addColumn<bool>("hasTrash");
        QTest::addColumn<QString>("mode");
        QTest::newRow("team safe") << true << "trash";
        QTest::newRow("no trash") << false << "trashToPrivate";
    }

    void remoteDeleteUsesTheSafesTrash()
    {
        QFETCH(bool, hasTrash);
        QFETCH(QString, mode);
        SyncherExecutionRig rig;
        // Set before execute(), since the mode is chosen while the actions run.
        rig.safe.hasTrash = hasTrash;
        const QString file = rig.fake().addFile(rig.safeId, QStringLiteral("/gone.txt"), "x");
        const QString folder = rig.fake().addFolder(rig.safeId, QStringLiteral("/old"));
        const auto run = rig.execute({rig.fileAction(SyncAction::DeleteRemoteFile, QStringLiteral("gone.txt"), file),
                                      rig.folderAction(SyncAction::DeleteRemoteDir, QStringLiteral("old"), folder)});
        QCOMPARE(run.queue.value(0).status, SyncAction::STATUS_OK);
        QCOMPARE(run.queue.value(1).status, SyncAction::STATUS_OK);
        // The list is compared in order: the file goes first, then the folder, both with the same
        // mode.
        QCOMPARE(rig.fake().deletions(), (QList<QPair<QString, QString>>{{file, mode}, {folder, mode}}));
    }

    // The id of the new folder is known only from the reply to the first action. It has to be
    // stored before the upload starts, or the file would have no parent to go to.
    void createdRemoteFolderParentsWhatFollows()
    {
        SyncherExecutionRig rig;
        rig.writeLocal(QStringLiteral("new/inner.txt"), "inner");
        const auto run = rig.execute({rig.folderAction(SyncAction::CreateRemoteDir, QStringLiteral("new")),
                                      rig.fileAction(SyncAction::UploadFile, QStringLiteral("new/inner.txt"))});
        QCOMPARE(run.queue.value(0).status, SyncAction::STATUS_OK);
        QCOMPARE(run.queue.value(1).status, SyncAction::STATUS_OK);
        const auto folder = rig.fake().objectAt(rig.safeId, QStringLiteral("/new"));
        QVERIFY(folder.has_value());
        QVERIFY(rig.fake().objectAt(rig.safeId, QStringLiteral("/new/inner.txt")).has_value());
        // The file's row must name the folder that the server created during this run.
        QCOMPARE(rig.objects->loadObject(QStringLiteral("new/inner.txt"), rig.setting).parentId(), folder->id);
    }

    void folderCreationWithoutRecordFails()
    {
        SyncherExecutionRig rig;
        // A success without a record gives no id for the folder. Later uploads could not be placed
        // in it, so the creation counts as failed and no row is written.
        rig.service->service().scriptOnce(FakeService::syncApiPath(QStringLiteral("/files/folder")),
                                          objectsReply(QJsonArray{}));
        const auto run = rig.execute({rig.folderAction(SyncAction::CreateRemoteDir, QStringLiteral("new"))});
        QCOMPARE(run.queue.value(0).status, SyncAction::ERR_REMOTE_DIR_CREATE);
        QCOMPARE(run.queue.value(0).execErrMsg, QStringLiteral("Unable to create folder"));
        QVERIFY(rig.objects->load(rig.setting).isEmpty());
    }

    // A network-level refusal ends the series: the scheduler stops the syncher at once.
    void tooManyRequestsEndsTheRunAsStopped()
    {
        SyncherExecutionRig rig;
        rig.writeLocal(QStringLiteral("a.txt"), "a");
        rig.writeLocal(QStringLiteral("b.txt"), "b");
        // HTTP status 429 with a delay header. The code in the envelope is 0, so it is the status
        // that leads to ERR_TOO_MANY_REQUESTS.
        rig.service->service().scriptOnce(
            rig.uploadPath(), FakeReply::errorEnvelope("Slow down", 0, 429).withHeader("X-SYNC-DELAY", "1"));
        // Plays the scheduler: it asks for a stop from inside the failure signal, before the
        // second upload can begin. It goes before the rig does, which ends the connection in time.
        QObject receiver;
        QObject::connect(rig.syncher.data(), &ISyncher::syncFailed, &receiver,
                         [&rig](ErrorCode) { rig.syncher->requestToStop(); });
        const auto run = rig.execute({rig.fileAction(SyncAction::UploadFile, QStringLiteral("a.txt")),
                                      rig.fileAction(SyncAction::UploadFile, QStringLiteral("b.txt"))});
        // The delay timer belongs to the Request class and is shared beyond this run. Left
        // running, it could hold back the requests of the tests that follow.
        Request::syncDelayTimer()->stop();
        QCOMPARE(run.failures, QList<int>{ERR_TOO_MANY_REQUESTS});
        QVERIFY(run.syncherGone);
        // A stopped run raises neither executedAll nor executedOne. The syncher goes away, and the
        // history is left in state 2.
        QCOMPARE(run.executedAll, 0);
        QVERIFY(run.executedOne.isEmpty());
        QCOMPARE(rig.historyState(), 2);
        // b.txt never reached the server: the stop takes effect before the next action.
        QVERIFY(!rig.fake().objectAt(rig.safeId, QStringLiteral("/b.txt")).has_value());
        QVERIFY(rig.objects->load(rig.setting).isEmpty());
    }

    void stopMidUploadLeavesTheRunStopped()
    {
        SyncherExecutionRig rig;
        // 24 MiB, large enough for progress to be reported while the upload is still under way.
        rig.writeLocal(QStringLiteral("big.bin"), QByteArray(24 * 1024 * 1024, 'b'));
        bool stopped = false;
        const auto run =
            rig.execute({rig.fileAction(SyncAction::UploadFile, QStringLiteral("big.bin"))}, [&](const ProgressInfo &info) {
                // bytesDone above 0 means that part of the body has already been sent. The flag
                // keeps later reports from asking for a stop again on a syncher that may be gone
                // by then.
                if (!stopped && info.message == QLatin1String("Uploading ...") && info.bytesDone > 0) {
                    stopped = true;
                    rig.syncher->requestToStop();
                }
            });
        QVERIFY(stopped);
        QVERIFY(run.syncherGone);
        QCOMPARE(run.executedAll, 0);
        QVERIFY(run.executedOne.isEmpty());
        QCOMPARE(rig.historyState(), 2);
        QVERIFY(rig.settings->getSetting(rig.setting.id()).syncedLastEvent().isEmpty());
        QVERIFY(rig.objects->load(rig.setting).isEmpty());
        // The action that was cut off leaves no trace: no history row, no stored object and no
        // saved event, so the next run plans the upload again.
        QCOMPARE(count(QStringLiteral("select count(*) from sync_history_object")), 0);
    }

    // Calls setRun() and syncExecute() itself, because it needs a setting with a chosen local size
    // and the size that syncExecutedAll reports.
    void localDeleteNeverDrivesTheLocalSizeBelowZero()
    {
        SyncherExecutionRig rig;
        rig.writeLocal(QStringLiteral("ten.txt"), "0123456789");
        SyncSetting setting = rig.settings->getSetting(rig.setting.id());
        // Smaller than the file on purpose: 4 - 10 would be -6, and the reported size has to stop
        // at 0.
        setting.setLocalSize(4);
        rig.syncher->setRun(setting, rig.histories->startSync(), rig.safe);
        // Stands for "not reported yet". The wait below ends at a value of 0 or more, so a
        // negative result would run into the ten-second limit and fail there.
        qlonglong size = -1;
        QObject receiver;
        QObject::connect(rig.syncher.data(), &ISyncher::syncExecutedAll, &receiver,
                         [&](int, int, int, const QList<SyncAction *> &, qlonglong localSize) { size = localSize; });
        rig.syncher->syncExecute({rig.fileAction(SyncAction::DeleteLocalFile, QStringLiteral("ten.txt"))});
        QVERIFY(QTest::qWaitFor([&]() { return size >= 0; }, 10000));
        QCOMPARE(size, 0);
        QVERIFY(!QFileInfo::exists(rig.local.filePath(QStringLiteral("ten.txt"))));
    }

    // Local actions are carried out one after another, each recorded and reported once.
    void manyLocalActionsAreEachReported()
    {
        SyncherExecutionRig rig;
        QList<SyncAction> actions;
        // Ten folders that do not depend on each other, so a report that is lost or comes twice
        // shows up in the counts.
        for (int i = 0; i < 10; ++i)
            actions << rig.folderAction(SyncAction::CreateLocalDir, QStringLiteral("d%1").arg(i));
        const auto run = rig.execute(actions);
        QCOMPARE(run.executedOne.size(), 10);
        QCOMPARE(run.nDone, 10);
        QCOMPARE(run.nTotal, 10);
        // One history row per action: the history must agree with the ten reports and with nDone.
        QCOMPARE(count(QStringLiteral("select count(*) from sync_history_object")), 10);
        QCOMPARE(run.reports.last(), QStringLiteral("42 4 Synchronizing files and folders ..."));
    }
};

QTEST_MAIN(TestSyncherExecution)
#include "tst_syncherexecution.moc"
