/*
 * Checks the rules that change or refuse a plan before it is executed: uploads below folders gone
 * on the server, the storage quota, local changes in a Mail-In safe, and .iv_list files.
 * failUploadsToDeletedFolders() and checkSafeQuota() are called directly on hand-made lists, which
 * they change in place, while the other tests go through rig.analyze(). Where a notice is
 * expected, a ScriptedNotices object must exist before the analysis, because its constructor
 * installs it as the presenter. The one-time warnings keep their state in the app config or in the
 * setting's row, so those tests run several analyses on one rig.
 */
#include <QtTest>

#include "DatabaseTestSupport.h"
#include "MailInSyncUtil.h"
#include "StringUtil.h"
#include "SyncherRig.h"

using namespace StoreTestSupport;

namespace {

// Builds a file action of the given type, an upload by default. "a/b/x.txt" gives the name "x.txt"
// and the dirPath "a/b"; a bare "a" gives an empty dirPath. The default remoteSize of -1 means no
// remote file, and the quota rows below show that it counts as zero bytes.
SyncAction upload(const QString &path, qint64 localSize, qint64 remoteSize = -1,
                  SyncAction::ActionType type = SyncAction::UploadFile)
{
    SyncAction action;
    action.actionType = type;
    action.status = SyncAction::STATUS_TODO;
    action.localDir = QStringLiteral("/data/");
    action.name = path.section(QLatin1Char('/'), -1);
    action.dirPath = path.section(QLatin1Char('/'), 0, -2);
    action.type = QStringLiteral("f");
    action.localSize = localSize;
    action.remoteSize = remoteSize;
    return action;
}

// Answers each notice as a user closing the box, remembering what it showed.
class ScriptedNotices : public ISyncNotices
{
public:
    // Installs itself as the presenter and takes itself out again in the destructor, so no pointer
    // to a finished test's object is left behind. Two of these must not overlap, since the first
    // to go would clear the presenter for both.
    ScriptedNotices() { setPresenter(this); }
    ~ScriptedNotices() override { setPresenter(nullptr); }
    // Returns at once, so the analysis goes on without a dialog waiting for a user.
    void showCritical(const Notice &notice) override { shown << notice; }
    QList<Notice> shown;
};

} // namespace

class TestSyncherChecks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        createClientConfig(QStringLiteral("kelvara-tst-syncherchecks"));
        ISyncher::registerMetaTypes();
    }

    // "a/bc" begins with the text "a/b" but does not lie below it, so its upload must stay as
    // planned. Below "a/b" an upload, an update and a folder creation fail at whatever depth,
    // while a download from there is left alone.
    void uploadsIntoDeletedFoldersFail()
    {
        SyncherRig rig;
        QList<SyncAction> actions{upload("a/b/x.txt", 1), upload("a/bc/y.txt", 1),
                                  upload("a/b/new", 0, -1, SyncAction::CreateRemoteDir),
                                  upload("a/b/deep/z.txt", 1, 0, SyncAction::UpdateRemoteFile),
                                  upload("a/b/down.txt", 1, 1, SyncAction::DownloadFile)};
        // The gone folders are given as absolute paths without a closing slash: localDir "/data/"
        // followed by "a/b".
        rig.syncher->failUploadsToDeletedFolders(actions, {QStringLiteral("/data/a/b")});
        QList<int> statuses;
        for (const SyncAction &action : actions)
            statuses << action.status;
        QCOMPARE(statuses, (QList<int>{SyncAction::ERR_PARENT_DIR_MISSING, SyncAction::STATUS_TODO,
                                       SyncAction::ERR_PARENT_DIR_MISSING, SyncAction::ERR_PARENT_DIR_MISSING,
                                       SyncAction::STATUS_TODO}));
        // The error is set in the plan only. The action does not count as carried out, so the
        // execution still has it to report.
        QVERIFY(!actions.first().executed);
    }

    // A folder the server no longer has, to which the user added something, is kept and created on
    // the server again, with every gone folder above it; its other gone sub-folders still go.
    void foldersGoneOnTheServerStayForNewLocalObjects()
    {
        SyncherRig rig;
        // Gives the folder an object id that can be recognised. A deletion turned into a creation
        // must lose that id, since the object no longer exists, and one that stays a deletion must
        // keep it.
        const auto deletion = [](const QString &path) {
            SyncAction action = upload(path, 0, -1, SyncAction::DeleteLocalDir);
            action.type = QStringLiteral("d");
            action.objectId = QStringLiteral("gone-") + path;
            return action;
        };
        // Unlike the test above, the list holds the deletions of the gone folders themselves.
        // new.txt lies below "a/b" and "a", so both become creations and the upload stays to be
        // done. "a/c" and "z" hold nothing new and are still deleted, and the deletion of old.txt
        // does not count as something added.
        QList<SyncAction> actions{deletion("a"),
                                  deletion("a/b"),
                                  deletion("a/c"),
                                  upload("a/b/new.txt", 1),
                                  upload("a/old.txt", 1, 1, SyncAction::DeleteLocalFile),
                                  deletion("z")};
        rig.syncher->failUploadsToDeletedFolders(actions, {QStringLiteral("/data/a"), QStringLiteral("/data/a/b"),
                                                           QStringLiteral("/data/a/c"), QStringLiteral("/data/z")});
        QStringList planned;
        // The object id closes the text, so a line that ends in a blank stands for an action
        // without one.
        for (const SyncAction &action : actions)
            planned << QStringLiteral("%1 %2 %3 %4")
                           .arg(action.relativePath(), action.actionTypeText(true), action.statusText(true),
                                action.objectId);
        QCOMPARE(planned,
                 (QStringList{
                     "a CreateRemoteDir[5] STATUS_TODO[10] ", "a/b CreateRemoteDir[5] STATUS_TODO[10] ",
                     "a/c DeleteLocalDir[12] STATUS_TODO[10] gone-a/c", "a/b/new.txt UploadFile[8] STATUS_TODO[10] ",
                     "a/old.txt DeleteLocalFile[10] STATUS_TODO[10] ", "z DeleteLocalDir[12] STATUS_TODO[10] gone-z"}));
        QVERIFY(actions.first().reason.contains(QLatin1String("(Kn)")));
        QVERIFY(!actions.first().executed);
    }

    void quotaGoesToTheActionsThatRunFirst_data()
    {
        QTest::addColumn<qint64>("quota");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<QList<SyncAction>>("actions");
        QTest::addColumn<QList<int>>("failed");
        QTest::addColumn<qint64>("growth");
        const QList<SyncAction> three{upload("a", 6), upload("b", 4), upload("c", 1)};
        // 10 bytes are free: 6 and 4 fill them exactly and pass, then the single byte of "c" no
        // longer fits. Index 2 fails and the planned growth is 10.
        QTest::newRow("exactly at the limit") << qint64(100) << qint64(90) << three << QList<int>{2} << qint64(10);
        // "s" shrinks from 10 to 5, so 15 bytes are free after it. 6, 4, 1 and 4 use them up, and
        // "e" at index 5 fails. The growth is -5 + 6 + 4 + 1 + 4 = 10.
        QList<SyncAction> shrinkFirst{upload("s", 5, 10)};
        shrinkFirst << three << upload("d", 4) << upload("e", 1);
        QTest::newRow("a shrinking file makes room") << qint64(100) << qint64(90) << shrinkFirst << QList<int>{5}
                                                     << qint64(10);
        // Zero is a real limit and does not mean unlimited: one new byte fails, while an action
        // that adds nothing passes.
        QTest::newRow("quota 0") << qint64(0) << qint64(0) << QList<SyncAction>{upload("a", 1), upload("b", 0, 0)}
                                 << QList<int>{0} << qint64(0);
        // A negative quota or a negative used size switches the check off. Nothing fails, and the
        // planned growth stays 0 as well.
        QTest::newRow("negative quota disables") << qint64(-1) << qint64(0) << three << QList<int>{} << qint64(0);
        QTest::newRow("negative used disables") << qint64(10) << qint64(-1) << three << QList<int>{} << qint64(0);
        // Three actions of 50 bytes that will not be sent. If one of them counted, the last upload
        // of 10 bytes would not fit the 10 that are free.
        SyncAction failed = upload("x", 50);
        failed.status = SyncAction::ERR_FILE_NOT_READABLE;
        SyncAction warned = upload("y", 50);
        warned.status = SyncAction::WARN_FILE_TOO_BIG;
        SyncAction none = upload("z", 50);
        none.actionType = SyncAction::NoAction;
        QTest::newRow("errors, warnings and no-actions do not count")
            << qint64(100) << qint64(90) << QList<SyncAction>{failed, warned, none, upload("a", 10)} << QList<int>{}
            << qint64(10);
    }
    void quotaGoesToTheActionsThatRunFirst()
    {
        QFETCH(qint64, quota);
        QFETCH(qint64, used);
        QFETCH(QList<SyncAction>, actions);
        QFETCH(QList<int>, failed);
        QFETCH(qint64, growth);
        SyncherRig rig;
        FilesafeTO safe;
        safe.storageQuota = quota;
        safe.storageUsed = used;
        // checkSafeQuota() takes its limits from the run's safe, so the safe has to be handed over
        // first.
        rig.syncher->setRun(rig.setting, SyncHistory(), safe);
        // The check works on the list in place, so a copy is needed to show that the other actions
        // keep their status, including the ones planned with an error or a warning.
        const QList<SyncAction> before = actions;
        rig.syncher->checkSafeQuota(actions);
        QList<int> got;
        for (int i = 0; i < actions.size(); ++i) {
            if (actions.at(i).status == SyncAction::ERR_QUOTA_EXCEEDED) {
                got << i;
                QVERIFY(actions.at(i).executed);
                QCOMPARE(actions.at(i).execErrMsg, QStringLiteral("Storage quota exceeded."));
            } else {
                QCOMPARE(actions.at(i).status, before.at(i).status);
            }
        }
        QCOMPARE(got, failed);
        QCOMPARE(rig.syncher->progress().plannedUploadGrowth, growth);
    }

    // The same numbers through a whole analysis: of 10 free bytes a.txt takes 6 and b.txt 4, so
    // c.txt is held back. Unlike a refused plan, the outcome is still ok.
    void quotaHoldsBackTheUploadsOfAnAnalysis()
    {
        SyncherRig rig;
        FilesafeTO safe = rig.safes->getFileSafe(rig.safeId);
        safe.storageQuota = 100;
        safe.storageUsed = 90;
        rig.safes->updateFileSafe(safe);
        rig.writeLocal("a.txt", QByteArray(6, 'a'));
        rig.writeLocal("b.txt", QByteArray(4, 'b'));
        rig.writeLocal("c.txt", QByteArray(1, 'c'));
        const SyncherRig::Outcome outcome = rig.analyze();
        QVERIFY(outcome.ok);
        QStringList over;
        for (const SyncAction &action : outcome.actions) {
            if (action.status == SyncAction::ERR_QUOTA_EXCEEDED)
                over << action.relativePath();
        }
        QCOMPARE(over, QStringList{"c.txt"});
    }

    void mailInSafeIsRefusedOnceThenNot()
    {
        // Both are declared before the rig and so destroyed after it. The syncher is handed a
        // plain pointer to the config.
        ScriptedNotices notices;
        DatabaseTestSupport::MemoryAppConfig config;
        SyncherRig rig(QStringLiteral("/"), QStringLiteral("MAIL_IN"));
        rig.syncher->setAppConfig(&config);
        rig.writeLocal("added.txt", "new");
        SyncherRig::Outcome outcome = rig.analyze();
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, QStringLiteral("Local changes in Mail-In safe are not allowed"));
        // The refused plan is still delivered with the outcome, not emptied.
        QCOMPARE(SyncherRig::describe(outcome.actions), QStringList{"UploadFile added.txt"});
        QCOMPARE(notices.shown.size(), 1);
        QCOMPARE(notices.shown.first().title, QStringLiteral("Prohibited operation"));
        QCOMPARE(notices.shown.first().header, QStringLiteral("Mail-in cannot be synchronised"));
        QVERIFY(notices.shown.first().breakLines);
        // The stored false is what remembers that the warning was given. The second analysis finds
        // the same local file, but it is neither refused nor announced.
        QCOMPARE(config.values.value(MailInSyncUtil::warningKey), QVariant(false));

        outcome = rig.analyze();
        QVERIFY(outcome.ok);
        QCOMPARE(notices.shown.size(), 1);
    }

    // A download changes nothing on the remote side, so there is nothing to refuse. The key must
    // stay absent, or the warning would be used up before the first real local change.
    void mailInSafeWithOnlyDownloadsIsNotRefused()
    {
        ScriptedNotices notices;
        DatabaseTestSupport::MemoryAppConfig config;
        SyncherRig rig(QStringLiteral("/"), QStringLiteral("MAIL_IN"));
        rig.syncher->setAppConfig(&config);
        rig.fake().addFile(rig.safeId, "/mail.eml", "m");
        const SyncherRig::Outcome outcome = rig.analyze();
        QVERIFY(outcome.ok);
        QVERIFY(notices.shown.isEmpty());
        QVERIFY(!config.values.contains(MailInSyncUtil::warningKey));
    }

    void ivListNoticeOncePerStreak()
    {
        ScriptedNotices notices;
        SyncherRig rig(QStringLiteral("/Docs"), QStringLiteral("PRIVATE"));
        rig.fake().addFolder(rig.safeId, "/Docs");
        rig.writeLocal(".iv_list", "index");
        rig.writeLocal("sub/.iv_list", "index");
        // Reads the column straight from the database, so the checks see what was saved and not
        // what an object in memory holds.
        const auto flag = [&rig]() {
            return count(QStringLiteral("select iv_list_warning_shown from sync_setting where id = %1")
                             .arg(rig.setting.id()));
        };
        SyncherRig::Outcome outcome = rig.analyze();
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, QStringLiteral(".iv_list found"));
        int marked = 0;
        // Both files, the nested one too, must carry the error, although they lead to a single
        // notice. The comparison adds 1 for each match.
        for (const SyncAction &action : outcome.actions)
            marked += action.name == ".iv_list" && action.status == SyncAction::ERR_FILE_BAD_NAME;
        QCOMPARE(marked, 2);
        QCOMPARE(notices.shown.size(), 1);
        // The path is escaped because the notice text is read as Markdown, where characters of a
        // folder name could turn into formatting.
        QCOMPARE(notices.shown.first().lines.first(),
                 QStringLiteral("The Private Safe '%1' contains encrypted files")
                     .arg(StringUtil::escapeMarkdown(rig.settings->getSetting(rig.setting.id()).displayRemotePath())));
        QCOMPARE(flag(), 1);

        // The files are still there, so the analysis is refused again. The flag saved by the first
        // run keeps the notice from coming back.
        outcome = rig.analyze();
        QVERIFY(!outcome.ok);
        QCOMPARE(notices.shown.size(), 1);
        QCOMPARE(flag(), 1);

        // An analysis without these files ends the streak and clears the flag.
        QVERIFY(QFile::remove(rig.local.filePath(".iv_list")));
        QVERIFY(QFile::remove(rig.local.filePath("sub/.iv_list")));
        outcome = rig.analyze();
        QVERIFY(outcome.ok);
        QCOMPARE(flag(), 0);

        // A file that turns up after the clean run starts a new streak, and the notice is shown a
        // second time.
        rig.writeLocal(".iv_list", "again");
        outcome = rig.analyze();
        QVERIFY(!outcome.ok);
        QCOMPARE(notices.shown.size(), 2);
    }
};

QTEST_MAIN(TestSyncherChecks)
#include "tst_syncherchecks.moc"
