/*
 * Hands ready-made sync actions straight to the syncher's updateSyncState() and checks what lands
 * in the object store and the history table, with no transfer taking place. Before each test
 * init() builds a rig and gives its syncher a setting and a started history run; a test then seeds
 * rows, sets the three views the syncher consults and records an action. Results are read back
 * through the store, by SQL, and from the action itself, which recording may change in place.
 */
#include <QtTest>

#include "SyncTestSupport.h"
#include "SyncherRig.h"

using namespace StoreTestSupport;
using SyncTest::at;

namespace {

// One recorded action and what the stored state and the history hold afterwards.
struct RecordCase
{
    const char *tag;
    SyncAction::ActionType type;
    SyncAction::ActionStatus status;
    // Whether a.txt is in the first view passed to setViews(), the local one.
    bool inLocalView;
    QStringList storedAfter; // "path=objectId", sorted
    // Either 0 or 1; with 1 the row's state and action are compared as well.
    int historyRows;
    // Differs from status only for "state updated", where recording turns STATUS_TODO into
    // STATUS_OK.
    SyncAction::ActionStatus statusAfter;
};

// Splits the path at its last slash: "sub/moved.txt" gives name "moved.txt" and dirPath "sub",
// while "a.txt" leaves dirPath empty. Size, times and checksum equal those storeRow() writes, so
// the object id is what tells an old row from a new one.
SyncAction fileAction(SyncAction::ActionType type, SyncAction::ActionStatus status, const QString &path,
                      const QString &objectId)
{
    SyncAction action;
    action.actionType = type;
    action.status = status;
    action.localDir = QStringLiteral("/data/");
    action.safeName = QStringLiteral("Team");
    action.name = path.section(QLatin1Char('/'), -1);
    action.dirPath = path.section(QLatin1Char('/'), 0, -2);
    action.type = QStringLiteral("f");
    action.objectId = objectId;
    action.localSize = 3;
    action.localMtime = at(1000);
    action.remoteMtime = at(2000);
    action.localChecksum = QStringLiteral("sum");
    return action;
}

} // namespace

class TestSyncherRecording : public QObject
{
    Q_OBJECT
private:
    // Replaced for each test and each table case; the row counts below rely on a new rig starting
    // with empty tables.
    std::unique_ptr<SyncherRig> rig;

    // load() returns a hash keyed by path, so two rows for one path would show as a single entry
    // here. Row counts therefore need a separate query.
    QStringList stored()
    {
        QStringList rows;
        const QHash<QString, FsObject> objects = rig->objects->load(rig->setting);
        for (auto it = objects.cbegin(); it != objects.cend(); ++it)
            rows << it.key() + QLatin1Char('=') + it.value().objectId();
        // QHash iterates in no fixed order; sorting makes the list comparable with the expected
        // one.
        rows.sort();
        return rows;
    }
    int historyRows() { return count(QStringLiteral("select count(*) from sync_history_object")); }

    // The parent is fixed to "root"; a row below another folder has to be stored directly.
    void storeRow(const QString &path, const QString &objectId, const QString &type = QStringLiteral("f"))
    {
        rig->objects->store(FsObject(objectId, path, 3, at(1000), at(2000), QString(), type, QStringLiteral("sum"),
                                     QString()),
                            QStringLiteral("root"), rig->setting);
    }

private slots:
    void initTestCase()
    {
        createClientConfig(QStringLiteral("kelvara-tst-syncherrecording"));
        ISyncher::registerMetaTypes();
    }

    void init()
    {
        rig = std::make_unique<SyncherRig>();
        // The run has to be set before anything is recorded, so init() does it for every test.
        rig->syncher->setRun(rig->settings->getSetting(rig->setting.id()), rig->histories->startSync());
    }
    void cleanup() { rig.reset(); }

    // Every case starts with a.txt=old and keep=k and records an action on a.txt carrying the id
    // "new". Afterwards a.txt=new means the action's state was taken over, a.txt=old that it was
    // left alone, and no a.txt that the row was removed. keep=k shows that an unrelated row
    // survives.
    void eachTypeAndStatusLeavesItsRows()
    {
        // The a.txt=old row is stored even for "download, new path", where only the local view
        // lacks the file. Status decides as much as type: a remote delete in STATUS_TODO drops the
        // row, a failed one keeps it, and UpdateSyncState with STATUS_OK changes no stored row yet
        // still writes history.
        const QList<RecordCase> cases{
            {"download, new path", SyncAction::DownloadFile, SyncAction::STATUS_OK, false, {"a.txt=new", "keep=k"}, 1,
             SyncAction::STATUS_OK},
            {"download over a scanned path", SyncAction::DownloadFile, SyncAction::STATUS_OK, true,
             {"a.txt=new", "keep=k"}, 1, SyncAction::STATUS_OK},
            {"download failed", SyncAction::DownloadFile, SyncAction::ERR_FILE_DOWNLOAD, true, {"a.txt=old", "keep=k"},
             1, SyncAction::ERR_FILE_DOWNLOAD},
            {"remote delete still to do", SyncAction::DeleteRemoteFile, SyncAction::STATUS_TODO, true, {"keep=k"}, 1,
             SyncAction::STATUS_TODO},
            {"remote delete failed", SyncAction::DeleteRemoteFile, SyncAction::ERR_REMOTE_FILE_DELETE, true,
             {"a.txt=old", "keep=k"}, 1, SyncAction::ERR_REMOTE_FILE_DELETE},
            {"state removed", SyncAction::RemoveSyncState, SyncAction::STATUS_TODO, false, {"keep=k"}, 1,
             SyncAction::STATUS_TODO},
            {"state updated", SyncAction::UpdateSyncState, SyncAction::STATUS_TODO, true, {"a.txt=new", "keep=k"}, 1,
             SyncAction::STATUS_OK},
            {"state update in a wrong status", SyncAction::UpdateSyncState, SyncAction::STATUS_OK, true,
             {"a.txt=old", "keep=k"}, 1, SyncAction::STATUS_OK},
            {"backup resolved", SyncAction::BackupDownloadFile, SyncAction::WARN_AUTO_RESOLVED, true,
             {"a.txt=new", "keep=k"}, 1, SyncAction::WARN_AUTO_RESOLVED},
            {"backup failed", SyncAction::BackupDownloadFile, SyncAction::ERR_FILE_DOWNLOAD, true,
             {"a.txt=old", "keep=k"}, 1, SyncAction::ERR_FILE_DOWNLOAD},
            {"update local file", SyncAction::UpdateLocalFile, SyncAction::STATUS_OK, true, {"a.txt=old", "keep=k"}, 1,
             SyncAction::STATUS_OK},
            {"no action, ok", SyncAction::NoAction, SyncAction::STATUS_OK, true, {"a.txt=old", "keep=k"}, 0,
             SyncAction::STATUS_OK},
            {"no action, error", SyncAction::NoAction, SyncAction::ERR_GET_FILESFE_OBJECTS, true,
             {"a.txt=old", "keep=k"}, 1, SyncAction::ERR_GET_FILESFE_OBJECTS},
            {"undefined status", SyncAction::DownloadFile, SyncAction::STATUS_UNDEFINED, true, {"a.txt=old", "keep=k"},
             0, SyncAction::STATUS_UNDEFINED},
        };
        for (const RecordCase &c : cases) {
            // QtTest runs init() and cleanup() once per test function, so the loop repeats them
            // for each case. cleanup() goes first because init() alone would construct the new rig
            // while the old one still exists.
            cleanup();
            init();
            storeRow(QStringLiteral("a.txt"), QStringLiteral("old"));
            storeRow(QStringLiteral("keep"), QStringLiteral("k"));
            SyncState local;
            if (c.inLocalView)
                local = SyncState(QMap<QString, FsObject>{{"a.txt", SyncTest::file("a.txt", 3, at(1000))}});
            rig->syncher->setViews(local, SyncState(), SyncState());
            SyncAction action = fileAction(c.type, c.status, QStringLiteral("a.txt"), QStringLiteral("new"));
            rig->syncher->updateSyncState(&action);
            // QVERIFY2 rather than QCOMPARE, so that a failure names the case.
            QVERIFY2(stored() == c.storedAfter, qPrintable(QStringLiteral("%1: %2").arg(c.tag, stored().join(' '))));
            // The table has no uniqueness on the path: a second row for it would show here only.
            QVERIFY2(count(QStringLiteral("select count(*) from fs_object")) == c.storedAfter.size(), c.tag);
            QVERIFY2(historyRows() == c.historyRows, c.tag);
            QVERIFY2(action.status == c.statusAfter, c.tag);
            if (c.historyRows == 1) {
                // count() serves here to read an integer column, which is meaningful only because
                // the table holds exactly one row.
                QCOMPARE(count(QStringLiteral("select state from sync_history_object")), int(c.statusAfter));
                QCOMPARE(count(QStringLiteral("select action from sync_history_object")), int(c.type));
            }
        }
    }

    // When a folder's id changes from dir-old to dir-new, its child must follow, or the child's
    // parentId would name a folder id the store no longer holds.
    void folderStateUpdateRepointsItsChildren()
    {
        storeRow(QStringLiteral("dir"), QStringLiteral("dir-old"), QStringLiteral("d"));
        rig->objects->store(FsObject(QStringLiteral("c1"), QStringLiteral("dir/c.txt"), 3, at(1000), at(2000), QString(),
                                     QStringLiteral("f"), QStringLiteral("sum"), QString()),
                            QStringLiteral("dir-old"), rig->setting);
        // Both views still hold the folder under dir-old; only the action brings dir-new.
        const FsObject folder = SyncTest::folder(QStringLiteral("dir"), QStringLiteral("dir-old"));
        rig->syncher->setViews(SyncState(QMap<QString, FsObject>{{"dir", folder}}),
                               SyncState(QMap<QString, FsObject>{{"dir", folder}}), SyncState());
        SyncAction action = fileAction(SyncAction::UpdateSyncState, SyncAction::STATUS_TODO, QStringLiteral("dir"),
                                       QStringLiteral("dir-new"));
        // fileAction() sets "f", so a folder action has to override it.
        action.type = QStringLiteral("d");
        rig->syncher->updateSyncState(&action);
        QCOMPARE(action.status, SyncAction::STATUS_OK);
        QCOMPARE(rig->objects->loadObject(QStringLiteral("dir/c.txt"), rig->setting).parentId(), QStringLiteral("dir-new"));
    }

    // The two moves build on each other: the first leaves new.txt=o1, which the second moves on.
    // Each must replace the row, since a leftover at the old path would show in stored().
    void movesCarryTheirRowsAndRemoteTime()
    {
        storeRow(QStringLiteral("old.txt"), QStringLiteral("o1"));
        rig->syncher->setViews(SyncState(QMap<QString, FsObject>{{"new.txt", SyncTest::file("new.txt", 3)}}),
                               SyncState(),
                               SyncState(QMap<QString, FsObject>{
                                   {"old.txt", SyncTest::file("old.txt", 3, at(1000), at(4242), "sum", "o1")}}));
        SyncAction remote = fileAction(SyncAction::MoveRenameRemoteFile, SyncAction::STATUS_OK, QStringLiteral("new.txt"),
                                       QStringLiteral("o1"));
        remote.oldName = QStringLiteral("old.txt");
        remote.oldObjectId = QStringLiteral("o1");
        // With the action's own time cleared, the 4242 expected below can come only from the third
        // view; the stored row was written with 1000 and 2000.
        remote.remoteMtime = QDateTime();
        rig->syncher->updateSyncState(&remote);
        QCOMPARE(stored(), QStringList{"new.txt=o1"});
        QCOMPARE(remote.remoteMtime, at(4242));

        // A local move: the scan still sees the object at its old place.
        rig->syncher->setViews(SyncState(QMap<QString, FsObject>{{"new.txt", SyncTest::file("new.txt", 3)}}),
                               SyncState(), SyncState());
        SyncAction local = fileAction(SyncAction::MoveRenameLocalFile, SyncAction::STATUS_OK, QStringLiteral("sub/moved.txt"),
                                      QStringLiteral("o1"));
        local.oldName = QStringLiteral("new.txt");
        local.oldObjectId = QStringLiteral("o1");
        rig->syncher->updateSyncState(&local);
        QCOMPARE(stored(), QStringList{"sub/moved.txt=o1"});
    }

    void anActionRecordedTwiceHasOneHistoryRow()
    {
        // The same action object is recorded twice, so the shoid set by the first call is still on
        // it at the second.
        SyncAction action = fileAction(SyncAction::UploadFile, SyncAction::STATUS_IN_PROGRESS, QStringLiteral("u.txt"),
                                       QStringLiteral("u1"));
        rig->syncher->updateSyncState(&action);
        QVERIFY(action.shoid > 0);
        action.setResult(SyncAction::STATUS_OK, QString(), QString());
        rig->syncher->updateSyncState(&action);
        QCOMPARE(historyRows(), 1);
        // The one row went from STATUS_IN_PROGRESS to STATUS_OK, so it was updated in place.
        QCOMPARE(count(QStringLiteral("select state from sync_history_object")), int(SyncAction::STATUS_OK));
        QCOMPARE(stored(), QStringList{"u.txt=u1"});
    }
};

QTEST_MAIN(TestSyncherRecording)
#include "tst_syncherrecording.moc"
