/*
 * Runs sync actions through an execution rig with the process configured as the bank edition, and
 * checks what the returned queue and the fake server hold afterwards. Every test builds its own
 * rig, so the tests share just the client configuration, which has to exist before the first rig
 * does. One data-driven test expects refusals; the other two mark the limits of that refusal, by
 * direction (a download passes) and by safe type (a private safe takes an upload).
 */
#include <QtTest>

#include "ConfigManager.h"
#include "SyncherExecutionRig.h"

using namespace StoreTestSupport;

// The bank edition's team safes are postboxes: the client only receives from them.
class TestSyncherPostbox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The brand is read once, when the configuration is made: this program runs as the bank edition.
        QCoreApplication::setOrganizationName(QStringLiteral("Halvorn"));
        QCoreApplication::setApplicationName(QStringLiteral("kelvara"));
        // Static, so that the pointer handed to ClientConfig::create() stays valid after this
        // function returns.
        static ConfigManager tree;
        tree.load(QStringLiteral(":/config.json"));
        // Written after load(), so these values win over the resource's, and before create(),
        // after which a changed brand would go unnoticed.
        tree.writeString(QStringLiteral("brand/appNameInternal"), QStringLiteral("kelvara-tst-syncherpostbox"));
        tree.writeString(QStringLiteral("brand/brand"), QStringLiteral("brisel"));
        ClientConfig::create(&tree);
        QVERIFY(ClientConfig::instance()->isBriselBrand());
        ISyncher::registerMetaTypes();
    }

    // Every write to the server is refused, moves and renames included; downloads still come.
    void teamSafeRefusesEveryRemoteWrite_data()
    {
        QTest::addColumn<SyncAction::ActionType>("type");
        QTest::addColumn<bool>("folder");
        QTest::newRow("upload") << SyncAction::UploadFile << false;
        QTest::newRow("update") << SyncAction::UpdateRemoteFile << false;
        QTest::newRow("delete") << SyncAction::DeleteRemoteFile << false;
        QTest::newRow("folder create") << SyncAction::CreateRemoteDir << true;
        QTest::newRow("folder delete") << SyncAction::DeleteRemoteDir << true;
        QTest::newRow("file move") << SyncAction::MoveRenameRemoteFile << false;
        QTest::newRow("folder move") << SyncAction::MoveRenameRemoteDir << true;
    }

    void teamSafeRefusesEveryRemoteWrite()
    {
        QFETCH(SyncAction::ActionType, type);
        QFETCH(bool, folder);
        SyncherExecutionRig rig;
        rig.writeLocal(QStringLiteral("f.txt"), "content");
        SyncAction action = folder ? rig.folderAction(type, QStringLiteral("dir"), QStringLiteral("obj-1"))
                                   : rig.fileAction(type, QStringLiteral("f.txt"), QStringLiteral("obj-1"));
        // Only the move rows have an earlier name; setting it on every row spares the test a
        // branch.
        action.oldName = QStringLiteral("old");
        const auto run = rig.execute({action});
        // value(0) gives a default-constructed action for an empty queue, so a lost action cannot
        // cause an out-of-range access here.
        QCOMPARE(run.queue.value(0).status, SyncAction::WARN_POSTBOX_UPLOAD);
        QCOMPARE(run.queue.value(0).execErrMsg, QStringLiteral("Upload to postbox prohibited"));
        QVERIFY(run.queue.value(0).reason.endsWith(QLatin1String("(X) skip (Brisel postbox)")));
        // The refusal comes before any file request goes out, and as a warning it does not count
        // as a failed action.
        QCOMPARE(rig.fileRequestCount(), 0);
        QCOMPARE(run.nFailed, 0);
    }

    void teamSafeStillDownloads()
    {
        SyncherExecutionRig rig;
        const QString id = rig.fake().addFile(rig.safeId, QStringLiteral("/in.txt"), "incoming");
        // The final 8 is the byte length of "incoming", the content just added to the fake.
        SyncAction action = rig.fileAction(SyncAction::DownloadFile, QStringLiteral("in.txt"), id, 8);
        action.remoteMtime = QDateTime::currentDateTimeUtc();
        const auto run = rig.execute({action});
        QCOMPARE(run.queue.value(0).status, SyncAction::STATUS_OK);
        QCOMPARE(rig.readLocal(QStringLiteral("in.txt")), QByteArray("incoming"));
    }

    void otherSafeTypesUpload()
    {
        SyncherExecutionRig rig(QStringLiteral("/"), QStringLiteral("PRIVATESAFE"));
        rig.writeLocal(QStringLiteral("f.txt"), "content");
        const auto run = rig.execute({rig.fileAction(SyncAction::UploadFile, QStringLiteral("f.txt"))});
        QCOMPARE(run.queue.value(0).status, SyncAction::STATUS_OK);
        QVERIFY(rig.fake().objectAt(rig.safeId, QStringLiteral("/f.txt")).has_value());
    }
};

QTEST_MAIN(TestSyncherPostbox)
#include "tst_syncherpostbox.moc"
