#include <QtTest>

#include <QJsonDocument>

#include "SyncRunFixture.h"

using namespace StoreTestSupport;

// Series of real runs over two settings (the remote folders "/" and "/Docs"): after every series the
// local folder, the server's folder and the stored state agree.
class TestSyncEndToEnd : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SyncRunFixture> fixture;

    // Runs a series, checks that every run finished without failure and that the trees agree.
    SyncRunFixture::Series syncAndAgree(int expectedFailures = 0)
    {
        const SyncRunFixture::Series series = fixture->runSeries();
        [&]() {
            QVERIFY(!series.stopped);
            QCOMPARE(series.runs.size(), fixture->pairs.size());
            int failures = 0;
            for (const SyncRunFixture::Run &run : series.runs) {
                QVERIFY2(run.analyzedOk, qPrintable(run.message));
                QCOMPARE(run.executedAll, 1);
                failures += run.nFailed;
            }
            QCOMPARE(failures, expectedFailures);
            const QString disagreement = fixture->disagreement();
            QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
        }();
        return series;
    }

    QString remoteId(const SyncRunFixture::Pair &pair, const QString &relative)
    {
        const auto found = fixture->fake().objectAt(pair.safeId, pair.remotePath(relative));
        return found ? found->id : QString();
    }

    QByteArray remoteContent(const SyncRunFixture::Pair &pair, const QString &relative)
    {
        return fixture->fake().content(remoteId(pair, relative));
    }

    // The move requests of the last series: their bodies (empty for a rename in place) and names.
    QStringList moveRequests()
    {
        QStringList lines;
        for (const ReceivedRequest &request : fixture->lastSeriesRequests) {
            if (FakeFileSafes::requestKind(request) != FakeRequestKind::Move)
                continue;
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(
                request.hasHeader("X-Filename") ? request.header("X-Filename") : request.header("X-Foldername")));
            lines << QStringLiteral("%1 path=%2 name=%3 keys=%4")
                         .arg(request.path.contains(QLatin1String("/folder/")) ? "folder" : "file",
                              body.value(QStringLiteral("path")).toString(), name,
                              QStringList(body.keys()).join(QLatin1Char(',')));
        }
        lines.sort();
        return lines;
    }

    // The safes' last events now, one per pair: what a series that starts now reads from the safe list.
    QStringList lastEvents()
    {
        QStringList events;
        for (const SyncRunFixture::Pair &pair : std::as_const(fixture->pairs))
            events << fixture->fake().lastMod(pair.safeId);
        return events;
    }

    QString syncedLastEvent(const SyncRunFixture::Pair &pair)
    {
        return fixture->settings->getSetting(pair.settingId).syncedLastEvent();
    }

    static const SyncAction *actionAt(const SyncRunFixture::Run &run, const QString &relative)
    {
        for (const SyncAction &action : run.actions) {
            if (action.relativePath() == relative)
                return &action;
        }
        return nullptr;
    }

    // Action type and status of the path in the run, as "UploadFile[8] STATUS_OK[1]".
    static QString outcome(const SyncRunFixture::Run &run, const QString &relative)
    {
        const SyncAction *action = actionAt(run, relative);
        if (!action)
            return QStringLiteral("no action");
        return action->actionTypeText(true) + QLatin1Char(' ') + action->statusText(true);
    }

    // Nothing changed since: the series after our own changes lists once more and transfers nothing; the one
    // after it sends nothing after the safe list.
    void nextSeriesAreQuiet()
    {
        syncAndAgree();
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Upload), 0);
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Download), 0);
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Delete), 0);
        const auto quiet = syncAndAgree();
        QCOMPARE(quiet.requestsAfterSafeList, 0);
    }

private slots:
    void initTestCase()
    {
        SyncRunFixture::prepareProcess(QStringLiteral("kelvara-tst-syncendtoend"));
    }

    void init()
    {
        fixture = std::make_unique<SyncRunFixture>();
        QVERIFY(fixture->loggedIn);
        fixture->addTwoPairs();
    }

    void cleanup() { fixture.reset(); }

    void bothSidesThroughAWholeLife()
    {
        auto &pairs = fixture->pairs;
        // New on each side.
        for (const auto &pair : pairs) {
            SyncRunFixture::write(pair.localPath("a.txt"), "local a");
            SyncRunFixture::write(pair.localPath("sub/b.txt"), "local b in sub");
            QDir().mkpath(pair.localPath("empty"));
            fixture->fake().addFile(pair.safeId, pair.remotePath("r.txt"), "remote r");
            fixture->fake().addFolder(pair.safeId, pair.remotePath("rsub"));
            fixture->fake().addFile(pair.safeId, pair.remotePath("rsub/c.txt"), "remote c in rsub");
            fixture->fake().addFolder(pair.safeId, pair.remotePath("rempty"));
        }
        syncAndAgree();
        for (const auto &pair : pairs) {
            QCOMPARE(remoteContent(pair, "sub/b.txt"), QByteArray("local b in sub"));
            QCOMPARE(SyncRunFixture::read(pair.localPath("rsub/c.txt")), QByteArray("remote c in rsub"));
            QVERIFY(QFileInfo(pair.localPath("rempty")).isDir());
        }
        // Our own changes moved the safes' last events: the next series lists once more and finds
        // nothing; the one after it sends nothing after the safe list.
        syncAndAgree();
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Upload), 0);
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Download), 0);
        const auto quiet = syncAndAgree();
        QCOMPARE(quiet.requestsAfterSafeList, 0);

        // Edited on each side, and more new objects.
        for (const auto &pair : pairs) {
            SyncRunFixture::write(pair.localPath("a.txt"), "local a, edited locally");
            fixture->fake().replaceContent(remoteId(pair, "r.txt"), "remote r, edited on the server");
            SyncRunFixture::write(pair.localPath("nd/n1.txt"), "new local in new folder");
            fixture->fake().addFolder(pair.safeId, pair.remotePath("rn"));
            fixture->fake().addFile(pair.safeId, pair.remotePath("rn/m1.txt"), "new remote in new folder");
        }
        syncAndAgree();
        for (const auto &pair : pairs) {
            QCOMPARE(remoteContent(pair, "a.txt"), QByteArray("local a, edited locally"));
            QCOMPARE(SyncRunFixture::read(pair.localPath("r.txt")), QByteArray("remote r, edited on the server"));
            QCOMPARE(remoteContent(pair, "nd/n1.txt"), QByteArray("new local in new folder"));
        }

        // Renames and moves on each side go as moves, never as transfers.
        for (const auto &pair : pairs) {
            QVERIFY(QFile::rename(pair.localPath("sub/b.txt"), pair.localPath("sub/b2.txt")));
            QVERIFY(QDir().rename(pair.localPath("nd"), pair.localPath("sub/nd")));
            fixture->fake().moveObject(remoteId(pair, "rsub/c.txt"), pair.remotePath("rsub/c2.txt"));
            fixture->fake().moveObject(remoteId(pair, "rn"), pair.remotePath("rsub/rn"));
        }
        fixture->service().clearReceivedRequests();
        syncAndAgree();
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Upload), 0);
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Download), 0);
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Delete), 0);
        QCOMPARE(moveRequests(), (QStringList{"file path= name=b2.txt keys=",
                                              "file path= name=b2.txt keys=",
                                              "folder path=Docs/sub name= keys=id,path,rootFolderId,safeId",
                                              "folder path=sub name= keys=id,path,rootFolderId,safeId"}));
        for (const auto &pair : pairs) {
            QCOMPARE(remoteContent(pair, "sub/nd/n1.txt"), QByteArray("new local in new folder"));
            QCOMPARE(SyncRunFixture::read(pair.localPath("rsub/rn/m1.txt")), QByteArray("new remote in new folder"));
            QCOMPARE(SyncRunFixture::read(pair.localPath("rsub/c2.txt")), QByteArray("remote c in rsub"));
        }

        // Deleted on each side: the server's deletes go to the safe's trash, local ones to the desktop's.
        QStringList deletedIds;
        for (const auto &pair : pairs) {
            deletedIds << remoteId(pair, "a.txt") << remoteId(pair, "empty");
            QVERIFY(QFile::remove(pair.localPath("a.txt")));
            QVERIFY(QDir().rmdir(pair.localPath("empty")));
            fixture->fake().removeObject(remoteId(pair, "r.txt"));
            fixture->fake().removeObject(remoteId(pair, "rempty"));
        }
        const int deletionsBefore = int(fixture->fake().deletions().size());
        syncAndAgree();
        const auto deletions = fixture->fake().deletions().mid(deletionsBefore);
        QCOMPARE(deletions.size(), 4);
        for (const auto &deletion : deletions) {
            QVERIFY(deletedIds.contains(deletion.first));
            QCOMPARE(deletion.second, QStringLiteral("trash"));
        }
        QVERIFY(SyncRunFixture::isInTrash(QStringLiteral("r.txt")));
        for (const auto &pair : pairs)
            QVERIFY(!QFileInfo::exists(pair.localPath("r.txt")));

        // Edited on both sides: the server's version takes the name, the user's stays beside it.
        for (const auto &pair : pairs) {
            SyncRunFixture::write(pair.localPath("sub/b2.txt"), "user's edit of b2");
            fixture->fake().replaceContent(remoteId(pair, "sub/b2.txt"), "server's edit of b2, longer");
        }
        syncAndAgree();
        for (const auto &pair : pairs) {
            QCOMPARE(SyncRunFixture::read(pair.localPath("sub/b2.txt")), QByteArray("server's edit of b2, longer"));
            QCOMPARE(SyncRunFixture::read(pair.localPath("sub/b2(PC7's conflicted copy 2026-12-17).txt")),
                     QByteArray("user's edit of b2"));
            QCOMPARE(remoteContent(pair, "sub/b2.txt"), QByteArray("server's edit of b2, longer"));
            for (const FakeObject &object : fixture->fake().objects(pair.safeId))
                QVERIFY2(!object.path.contains(QLatin1String("conflicted copy")), qPrintable(object.path));
        }
        // The conflict copy stays where it is in later runs, and nothing more is sent.
        syncAndAgree();
        const auto after = syncAndAgree();
        QCOMPARE(after.requestsAfterSafeList, 0);
        for (const auto &pair : pairs)
            QVERIFY(QFileInfo::exists(pair.localPath("sub/b2(PC7's conflicted copy 2026-12-17).txt")));
    }

    // A file the server lost (deleted there, or renamed away) while the user edited it goes up again as a new file:
    // the run ends without a failure and keeps the safe's last event, and the next edit is an ordinary new version.
    void fileEditedAfterTheServerLostItGoesUpAgain()
    {
        auto &pairs = fixture->pairs;
        for (const auto &pair : pairs) {
            SyncRunFixture::write(pair.localPath("notes/deleted.txt"), "first version");
            SyncRunFixture::write(pair.localPath("notes/renamed.txt"), "first version of the other");
        }
        syncAndAgree();
        syncAndAgree();
        QStringList lostIds;
        for (const auto &pair : pairs) {
            lostIds << remoteId(pair, "notes/deleted.txt") << remoteId(pair, "notes/renamed.txt");
            fixture->fake().removeObject(remoteId(pair, "notes/deleted.txt"));
            fixture->fake().moveObject(remoteId(pair, "notes/renamed.txt"), pair.remotePath("notes/elsewhere.txt"));
            SyncRunFixture::write(pair.localPath("notes/deleted.txt"), "edited after the server deleted it");
            SyncRunFixture::write(pair.localPath("notes/renamed.txt"), "edited after the server renamed it");
        }
        const QStringList events = lastEvents();
        const auto series = syncAndAgree();
        for (int i = 0; i < pairs.size(); ++i) {
            const auto &pair = pairs.at(i);
            const SyncRunFixture::Run &run = series.runs.at(i);
            QCOMPARE(outcome(run, "notes/deleted.txt"), QStringLiteral("UploadFile[8] STATUS_OK[1]"));
            QCOMPARE(outcome(run, "notes/renamed.txt"), QStringLiteral("UploadFile[8] STATUS_OK[1]"));
            QCOMPARE(remoteContent(pair, "notes/deleted.txt"), QByteArray("edited after the server deleted it"));
            QCOMPARE(remoteContent(pair, "notes/renamed.txt"), QByteArray("edited after the server renamed it"));
            QCOMPARE(SyncRunFixture::read(pair.localPath("notes/elsewhere.txt")),
                     QByteArray("first version of the other"));
            for (const QString &path : {QStringLiteral("notes/deleted.txt"), QStringLiteral("notes/renamed.txt")}) {
                const QString id = remoteId(pair, path);
                QVERIFY(!lostIds.contains(id));
                QCOMPARE(fixture->objects->loadObject(path, fixture->settings->getSetting(pair.settingId)).objectId(),
                         id);
            }
            QVERIFY(!events.at(i).isEmpty());
            QCOMPARE(syncedLastEvent(pair), events.at(i));
        }

        // Edited once more before the next run: a new version of the file the run sent, not a conflict.
        for (const auto &pair : pairs)
            SyncRunFixture::write(pair.localPath("notes/deleted.txt"), "edited once more, before the next run");
        const auto next = syncAndAgree();
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Download), 0);
        for (int i = 0; i < pairs.size(); ++i) {
            const auto &pair = pairs.at(i);
            QCOMPARE(outcome(next.runs.at(i), "notes/deleted.txt"), QStringLiteral("UpdateRemoteFile[9] STATUS_OK[1]"));
            QCOMPARE(remoteContent(pair, "notes/deleted.txt"), QByteArray("edited once more, before the next run"));
            for (const QString &entry : SyncRunFixture::allLocalEntries(pair))
                QVERIFY2(!entry.contains(QLatin1String("conflicted copy")), qPrintable(entry));
        }
        nextSeriesAreQuiet();
    }

    // A folder deleted on the server while the user added to it and edited in it is created there again with
    // its new and edited files; its unchanged file goes as the server said. No failure, and the next runs are quiet.
    void folderDeletedOnTheServerWhileFilledLocallyIsCreatedAgain()
    {
        auto &pairs = fixture->pairs;
        for (const auto &pair : pairs) {
            SyncRunFixture::write(pair.localPath("team/edited.txt"), "first version");
            SyncRunFixture::write(pair.localPath("team/unchanged.txt"), "left alone");
        }
        syncAndAgree();
        syncAndAgree();
        QStringList lostIds;
        for (const auto &pair : pairs) {
            lostIds << remoteId(pair, "team") << remoteId(pair, "team/edited.txt");
            fixture->fake().removeObject(remoteId(pair, "team"));
            SyncRunFixture::write(pair.localPath("team/edited.txt"), "edited after the server deleted the folder");
            SyncRunFixture::write(pair.localPath("team/new.txt"), "new in the deleted folder");
        }
        const QStringList events = lastEvents();
        const auto series = syncAndAgree();
        for (int i = 0; i < pairs.size(); ++i) {
            const auto &pair = pairs.at(i);
            const SyncRunFixture::Run &run = series.runs.at(i);
            QCOMPARE(outcome(run, "team"), QStringLiteral("CreateRemoteDir[5] STATUS_OK[1]"));
            QCOMPARE(outcome(run, "team/edited.txt"), QStringLiteral("UploadFile[8] STATUS_OK[1]"));
            QCOMPARE(outcome(run, "team/new.txt"), QStringLiteral("UploadFile[8] STATUS_OK[1]"));
            QCOMPARE(remoteContent(pair, "team/edited.txt"), QByteArray("edited after the server deleted the folder"));
            QCOMPARE(remoteContent(pair, "team/new.txt"), QByteArray("new in the deleted folder"));
            QVERIFY(!QFileInfo::exists(pair.localPath("team/unchanged.txt")));
            QVERIFY(!lostIds.contains(remoteId(pair, "team")));
            QVERIFY(!lostIds.contains(remoteId(pair, "team/edited.txt")));
            QVERIFY(!events.at(i).isEmpty());
            QCOMPARE(syncedLastEvent(pair), events.at(i));
        }
        nextSeriesAreQuiet();
    }

    // With read access only, nothing local reaches the server; downloads still come.
    void readOnlySafeRefusesEveryWrite()
    {
        auto &pair = fixture->pairs.first();
        SyncRunFixture::write(pair.localPath("keep.txt"), "kept");
        SyncRunFixture::write(pair.localPath("move.txt"), "to be moved");
        const auto first = fixture->runSeries();
        QVERIFY(!first.stopped);
        fixture->fake().setAccess(pair.safeId, QStringLiteral("r"));
        SyncRunFixture::write(pair.localPath("new.txt"), "new");
        QVERIFY(QFile::remove(pair.localPath("keep.txt")));
        QVERIFY(QFile::rename(pair.localPath("move.txt"), pair.localPath("moved.txt")));
        fixture->fake().addFile(pair.safeId, pair.remotePath("in.txt"), "incoming");
        fixture->service().clearReceivedRequests();
        const auto series = fixture->runSeries();
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Upload), 0);
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Delete), 0);
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Move), 0);
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Download), 1);
        QMap<QString, int> statuses;
        for (const SyncAction &action : series.runs.value(0).actions)
            statuses.insert(action.relativePath(), action.status);
        QCOMPARE(statuses.value("new.txt"), int(SyncAction::ERR_FILE_UPLOAD_DENIED));
        QCOMPARE(statuses.value("in.txt"), int(SyncAction::STATUS_OK));
        QVERIFY(fixture->fake().objectAt(pair.safeId, pair.remotePath("keep.txt")).has_value());
        QVERIFY(fixture->fake().objectAt(pair.safeId, pair.remotePath("move.txt")).has_value());
        QCOMPARE(SyncRunFixture::read(pair.localPath("in.txt")), QByteArray("incoming"));
    }

    // The server refuses uploads over the quota: the series reports it once, and nothing is stored.
    void serverQuotaIsReportedOnce()
    {
        auto &pair = fixture->pairs.first();
        for (int i = 0; i < 3; ++i)
            SyncRunFixture::write(pair.localPath(QStringLiteral("q%1.bin").arg(i)), QByteArray(1000, 'q'));
        // The safe list said there was room; another client took it meanwhile.
        bool shrunk = false;
        fixture->onProgress = [&](const ProgressInfo &) {
            if (!shrunk) {
                shrunk = true;
                fixture->fake().setStorageQuota(pair.safeId, 10);
            }
        };
        const auto series = fixture->runSeries();
        fixture->onProgress = nullptr;
        QCOMPARE(series.runs.value(0).quotaExceeded, 1);
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Upload), 3);
        int refused = 0;
        for (const SyncAction &action : series.runs.value(0).actions)
            refused += action.status == SyncAction::ERR_QUOTA_EXCEEDED ? 1 : 0;
        QCOMPARE(refused, 3);
        QVERIFY(fixture->storedTree(pair).isEmpty());
        QVERIFY(fixture->remoteTree(pair).isEmpty());
    }

    // Throttling ends the series: the setting after the refused one is not run.
    void tooManyRequestsEndsTheSeries()
    {
        SyncRunFixture::write(fixture->pairs.at(0).localPath("a.txt"), "a");
        SyncRunFixture::write(fixture->pairs.at(1).localPath("b.txt"), "b");
        fixture->service().faults().plan(FakeRequestKind::Upload, 1, FakeFault::tooManyRequests("30"));
        const auto series = fixture->runSeries();
        QVERIFY(series.stopped);
        QCOMPARE(series.runs.size(), 1);
        QCOMPARE(series.runs.first().failures, QList<int>{ERR_TOO_MANY_REQUESTS});
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Upload), 1);
        // The delay the server asked for holds back the requests of the next start.
        QVERIFY(Request::syncDelayTimer()->isActive());
        QVERIFY(Request::syncDelayTimer()->remainingTime() > 20000);
        Request::syncDelayTimer()->stop();
        syncAndAgree();
    }
};

QTEST_MAIN(TestSyncEndToEnd)
#include "tst_syncendtoend.moc"
