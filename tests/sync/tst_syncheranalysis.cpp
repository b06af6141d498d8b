/*
 * Runs the analysis step of a sync against a fake service and checks how it ends. The tests build
 * a SyncherRig, shape the remote listing, the local folder or the stored rows, call analyze() and
 * read the Outcome. A run ends in one of two ways: as analyzed, with ok, a message and the planned
 * actions, or with an error code in failures and analyzedCount at zero. listingCount() tells
 * whether the server was asked at all. Everything a run depends on must be set on the rig before
 * analyze(), and initTestCase() must have run before the first rig is built.
 */
#include <QtTest>

#include <algorithm>

#include "SyncherRig.h"

using namespace StoreTestSupport;

class TestSyncherAnalysis : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the rigs find the client configuration and
    // the registered signal types in place.
    void initTestCase()
    {
        createClientConfig(QStringLiteral("kelvara-tst-syncheranalysis"));
        ISyncher::registerMetaTypes();
    }

    // Two base folders times two path forms, "/Docs/a.txt" and "Docs/a.txt". The leading slash
    // must make no difference to the plan, so the expected result depends on remoteDir alone.
    void listedSafeIsPlannedInExecutionOrder_data()
    {
        QTest::addColumn<QString>("remoteDir");
        QTest::addColumn<bool>("withoutLeadingSlash");
        QTest::newRow("root, /-paths") << "/" << false;
        QTest::newRow("root, bare paths") << "/" << true;
        QTest::newRow("Docs, /-paths") << "/Docs" << false;
        QTest::newRow("Docs, bare paths") << "/Docs" << true;
    }
    // Five remote objects and one local file are planned from two bases. With "/" the planned
    // paths keep "Docs/" and the folder itself has to be created. With "/Docs" that folder is the
    // base, so the prefix drops out and "sub" is the one folder to create.
    void listedSafeIsPlannedInExecutionOrder()
    {
        QFETCH(QString, remoteDir);
        QFETCH(bool, withoutLeadingSlash);
        SyncherRig rig(remoteDir);
        rig.fake().setListWithoutLeadingSlash(withoutLeadingSlash);
        rig.fake().addFolder(rig.safeId, "/Docs");
        rig.fake().addFolder(rig.safeId, "/Docs/sub");
        rig.fake().addFile(rig.safeId, "/Docs/b.txt", "bb");
        rig.fake().addFile(rig.safeId, "/Docs/a.txt", "a");
        rig.fake().addFile(rig.safeId, "/Docs/sub/c.txt", "ccc");
        rig.writeLocal("mine.txt", "local");

        const SyncherRig::Outcome outcome = rig.analyze();
        QCOMPARE(outcome.signalCount(), 1);
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        const QString prefix = remoteDir == "/" ? "Docs/" : "";
        // Written in text order because it is compared with a sorted copy of the result: downloads
        // before the upload, then by path.
        QStringList expected{"DownloadFile " + prefix + "a.txt", "DownloadFile " + prefix + "b.txt",
                             "DownloadFile " + prefix + "sub/c.txt", "UploadFile mine.txt"};
        QStringList folders{"CreateLocalDir " + prefix + "sub"};
        if (remoteDir == "/")
            folders.prepend("CreateLocalDir Docs");
        QStringList got = SyncherRig::describe(outcome.actions);
        // removeOne() takes out a single match, so a folder planned twice would stay in the list
        // and break the comparison of the file actions below.
        for (const QString &folder : folders)
            QVERIFY2(got.removeOne(folder), qPrintable(folder));
        QStringList sortedGot = got;
        sortedGot.sort();
        QCOMPARE(sortedGot, expected);
        // The texts were sorted for the comparison and say nothing about order, so the execution
        // order is checked on the untouched action list.
        QVERIFY(std::is_sorted(outcome.actions.cbegin(), outcome.actions.cend(), &SyncAction::lessThan));
        // The remote object ids travel with the planned downloads.
        for (const SyncAction &action : outcome.actions) {
            if (action.actionType == SyncAction::DownloadFile)
                QVERIFY(!action.objectId.isEmpty());
        }
    }

    // Once the setting is synced at "ev-1" the listing is skipped, and a.txt, which is on the
    // server alone, does not turn into a download. Two empty events are equal as text too, but
    // they mean that nothing is known, so the safe has to be listed.
    void unchangedSafeIsNotListedAgainButAnEmptyEventIs()
    {
        SyncherRig rig;
        rig.fake().addFile(rig.safeId, "/a.txt", "a");
        QVERIFY(rig.settings->setSynced(rig.setting.id(), QStringLiteral("ev-1")));
        SyncherRig::Outcome outcome = rig.analyze();
        QCOMPARE(rig.listingCount(), 0);
        QVERIFY(outcome.ok);
        // The stored state stands for the remote side: nothing is known, nothing planned.
        QVERIFY(outcome.actions.isEmpty());

        // A safe without a last event and a setting that was never synced: two empty texts.
        FilesafeTO safe = rig.safes->getFileSafe(rig.safeId);
        safe.lastMod.clear();
        rig.safes->updateFileSafe(safe);
        // The event is cleared on a copy that goes straight to analyze(). The stored setting is
        // not updated here.
        SyncSetting never = rig.settings->getSetting(rig.setting.id());
        never.setSyncedLastEvent(QString());
        outcome = rig.analyze(never);
        // Zero listings after the first run and one now: it was this second run that asked the
        // server.
        QCOMPARE(rig.listingCount(), 1);
        QCOMPARE(SyncherRig::describe(outcome.actions), QStringList{"DownloadFile a.txt"});
    }

    // A setting that points to an unknown safe still ends through the analyzed signal, with ok
    // false and a message. It must not end as a failure code, and no listing may be sent for it.
    void missingSafeIsReportedWithoutRequest()
    {
        SyncherRig rig;
        SyncSetting other = rig.settings->getSetting(rig.setting.id());
        other.setSafeId(QStringLiteral("no-such-safe"));
        const SyncherRig::Outcome outcome = rig.analyze(other);
        QCOMPARE(outcome.signalCount(), 1);
        QCOMPARE(outcome.analyzedCount, 1);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, QStringLiteral("FileSafe does not exists."));
        QVERIFY(outcome.actions.isEmpty());
        QCOMPARE(rig.listingCount(), 0);
    }

    void missingRemoteFolderIsARecordedResolve()
    {
        SyncherRig rig(QStringLiteral("/Gone"));
        // The refusal comes with HTTP status 200 and code 10904 in the body, so it has to be read
        // from the envelope and not from the HTTP status.
        rig.service->service().script(rig.objectsPath(),
                                      FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 200));
        const SyncherRig::Outcome outcome = rig.analyze();
        QCOMPARE(outcome.signalCount(), 1);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.actions.size(), 1);
        QCOMPARE(outcome.actions.first().actionType, SyncAction::Resolve);
        QCOMPARE(outcome.actions.first().status, SyncAction::ERR_GET_FILESFE_OBJECTS);
        // The result is kept in two places: the setting is marked as deleted on the remote side,
        // and the history gets one row for the Resolve action.
        QCOMPARE(rig.settings->getSetting(rig.setting.id()).remoteState(), int(SyncSetting::RemoteDeleted));
        QCOMPARE(count(QStringLiteral("select count(*) from sync_history_object where state = %1 and action = %2")
                           .arg(int(SyncAction::ERR_GET_FILESFE_OBJECTS)).arg(int(SyncAction::Resolve))),
                 1);
    }

    // The counterpart of the missing folder: code 10500 comes with the same HTTP status, but the
    // plan holds a NoAction, the history stays empty and the setting still counts the folder as
    // existing. An unspecific error must not be taken for a deletion.
    void otherListingErrorIsNotRecorded()
    {
        SyncherRig rig;
        rig.service->service().script(rig.objectsPath(), FakeReply::errorEnvelope(QStringLiteral("Broken"), 10500, 200));
        SyncherRig::Outcome outcome = rig.analyze();
        QCOMPARE(outcome.failures, QList<int>{});
        QCOMPARE(outcome.analyzedCount, 1);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.actions.size(), 1);
        QCOMPARE(outcome.actions.first().actionType, SyncAction::NoAction);
        QCOMPARE(outcome.actions.first().status, SyncAction::ERR_GET_FILESFE_OBJECTS);
        QCOMPARE(count(QStringLiteral("select count(*) from sync_history_object")), 0);
        QCOMPARE(rig.settings->getSetting(rig.setting.id()).remoteState(), int(SyncSetting::RemoteExists));
    }

    void networkFailureStopsTheSeries()
    {
        // The scheduler stops the series on this code: the analysis then ends as cancelled.
        SyncherRig rig;
        // Code 0 with HTTP status 500 is no answer of the service's own, and it is reported as
        // ERR_NETWORK_FAILURE instead of as an analyzed result.
        rig.service->service().script(rig.objectsPath(), FakeReply::errorEnvelope(QStringLiteral("Broken"), 0, 500));
        // Serves as the context of the connection. It is declared after the rig and so destroyed
        // before it, which ends the connection while the rig captured by the lambda still exists.
        QObject stopper;
        QObject::connect(rig.syncher.data(), &ISyncher::syncFailed, &stopper, [&rig](ErrorCode) {
            rig.syncher->requestToStop();
        });
        const SyncherRig::Outcome outcome = rig.analyze();
        QCOMPARE(outcome.failures, QList<int>{int(ERR_NETWORK_FAILURE)});
        QCOMPARE(outcome.analyzedCount, 0);
        // The pointer turns null when the syncher is gone, which may take further turns of the
        // event loop. QTRY_VERIFY keeps the loop running while it waits.
        QTRY_VERIFY(rig.syncher.isNull());
        // A stopped run is listed again next time.
        QVERIFY(rig.settings->getSetting(rig.setting.id()).syncedLastEvent().isEmpty());
    }

    // "/Docs/../x" begins with "/Docs/", so comparing the beginning of the text would let it
    // through. "/a/../../x" climbs above the root, and "./x" would stay inside it but is refused
    // for its dot part all the same.
    void recordOutsideTheBaseRefusesTheAnalysis_data()
    {
        QTest::addColumn<QString>("remoteDir");
        QTest::addColumn<QString>("path");
        QTest::newRow("other folder") << "/Docs" << "/Other/x";
        QTest::newRow("dot-dot below Docs") << "/Docs" << "/Docs/../x";
        QTest::newRow("dot-dot under root") << "/" << "/a/../../x";
        QTest::newRow("dot part under root") << "/" << "./x";
    }
    // One bad record refuses the whole analysis: the result is a single action with
    // ERR_OBJECT_NOT_IN_BASE, and the message names both the path and the base.
    void recordOutsideTheBaseRefusesTheAnalysis()
    {
        QFETCH(QString, remoteDir);
        QFETCH(QString, path);
        SyncherRig rig(remoteDir);
        // Complete apart from the path under test, so that no missing field can be the cause of
        // the refusal.
        const QJsonObject record{{"object_id", "o-1"}, {"path", path},          {"size", 1.0},
                                 {"mtime", "2026-01-01 10:00:00"}, {"access", "rw"}, {"type", "f"},
                                 {"checksum", "c"}};
        rig.service->service().script(rig.objectsPath(),
                                      FakeReply::success(QJsonObject{{"filesafe_objects", QJsonArray{record}}}));
        const SyncherRig::Outcome outcome = rig.analyze();
        QCOMPARE(outcome.signalCount(), 1);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, QStringLiteral("Object path '%1' is not below base path '%2'").arg(path, remoteDir));
        QCOMPARE(outcome.actions.size(), 1);
        QCOMPARE(outcome.actions.first().status, SyncAction::ERR_OBJECT_NOT_IN_BASE);
    }

    // With the table gone the last synced state cannot be read. The run has to fail, because going
    // on with an empty state would make a synced folder look like a new one.
    void storedStateThatCannotBeLoadedEndsWith37()
    {
        SyncherRig rig;
        QVERIFY(run(QStringLiteral("drop table fs_object")));
        const SyncherRig::Outcome outcome = rig.analyze();
        QCOMPARE(outcome.analyzedCount, 0);
        QCOMPARE(outcome.failures, QList<int>{int(ERR_LOCAL_DATA)});
    }

    void localViewThatCannotBeBuiltEndsWith36()
    {
        // A missing local folder, and the drive of an encrypted setting whose daemon went down: the
        // server's files stay, no deletion is planned.
        SyncherRig rig;
        rig.fake().addFile(rig.safeId, "/a.txt", "a");
        SyncSetting gone = rig.settings->getSetting(rig.setting.id());
        // Changed on a copy passed to analyze(), so the second half of the test starts again from
        // the stored setting with its existing folder.
        gone.setLocalDir(rig.local.filePath(QStringLiteral("missing/")));
        SyncherRig::Outcome outcome = rig.analyze(gone);
        QCOMPARE(outcome.analyzedCount, 0);
        QCOMPARE(outcome.failures, QList<int>{int(ERR_LOCAL_SCAN)});

        SyncSetting encrypted = rig.settings->getSetting(rig.setting.id());
        encrypted.setEncryptionValue(1);
        QVERIFY(encrypted.isEncrypted());
        int probed = 0;
        // Answering false plays the daemon that is down. The counter shows that the probe was
        // asked exactly once, so the failure does not come from some other check.
        rig.syncher->setDaemonProbe([&probed](const SyncSetting &) {
            ++probed;
            return false;
        });
        outcome = rig.analyze(encrypted);
        QCOMPARE(probed, 1);
        QCOMPARE(outcome.analyzedCount, 0);
        QCOMPARE(outcome.failures, QList<int>{int(ERR_LOCAL_SCAN)});
    }

    // "full" leaves 1000 bytes for a run whose one file has 9, and it still ends with 34: the
    // check asks for more free space than the file's size. An invalid volume ends with 36,
    // whatever number it reports as available.
    void diskCheckFailureEndsWithItsCode_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("available");
        QTest::addColumn<int>("code");
        QTest::newRow("full") << true << qint64(1000) << 34;
        QTest::newRow("invalid volume") << false << qint64(1) << 36;
    }
    void diskCheckFailureEndsWithItsCode()
    {
        QFETCH(bool, valid);
        QFETCH(qint64, available);
        QFETCH(int, code);
        SyncherRig rig;
        rig.writeLocal("up.txt", "upload me");
        rig.volume = StorageUtil::VolumeState{valid, true, true, available};
        const SyncherRig::Outcome outcome = rig.analyze();
        QCOMPARE(outcome.analyzedCount, 0);
        QCOMPARE(outcome.failures, QList<int>{code});
    }
};

// Generates main() for this test class. The .moc include after it is needed because a Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestSyncherAnalysis)
#include "tst_syncheranalysis.moc"
