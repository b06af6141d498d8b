#include <QtTest>

#include "StringUtil.h"
#include "SyncRunFixture.h"

using namespace StoreTestSupport;

namespace {

// Large enough that a transfer is still under way when its first progress report comes.
const QByteArray bigOld(6 * 1024 * 1024, 'o');

QString nfd(const char *text)
{
    return QString::fromUtf8(text).normalized(QString::NormalizationForm_D);
}

QString composed(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

QString composed(const char *text)
{
    return composed(QString::fromUtf8(text));
}

} // namespace

// Whole runs of the real client parts where the user's files meet what a run does not expect: a
// symbolic link in the synchronised folder, a file saved while it is transferred, a server change
// that keeps size and second, a folder gone on the server while the user fills it, names in
// decomposed Unicode form. After the runs no file of the user's is lost or changed behind a link,
// and the three trees agree.
class TestSyncGuards : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SyncRunFixture> fixture;

    SyncRunFixture::Pair &pair() { return fixture->pairs.first(); }

    QString remoteId(const QString &relative)
    {
        const auto found = fixture->fake().objectAt(pair().safeId, pair().remotePath(relative));
        return found ? found->id : QString();
    }

    QByteArray remoteContent(const QString &relative) { return fixture->fake().content(remoteId(relative)); }

    // The server keeps a name in the form it was given.
    QString remoteIdInEitherForm(const QString &relative)
    {
        const QString id = remoteId(relative);
        return id.isEmpty() ? remoteId(composed(relative)) : id;
    }

    // Runs one series over the pair and gives its run.
    SyncRunFixture::Run sync()
    {
        const SyncRunFixture::Series series = fixture->runSeries();
        return series.runs.value(0);
    }

    // A series that finishes without a failed action, after which the three trees agree.
    void syncAndAgree()
    {
        const SyncRunFixture::Run run = sync();
        QVERIFY2(run.analyzedOk, qPrintable(run.message));
        QCOMPARE(run.executedAll, 1);
        QVERIFY2(run.nFailed == 0, qPrintable(failedActions(run)));
        const QString disagreement = fixture->disagreement(pair());
        QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
    }

    static QString failedActions(const SyncRunFixture::Run &run)
    {
        QStringList lines;
        for (const SyncAction &action : run.actions) {
            if (action.isError())
                lines << QStringLiteral("%1 %2 %3 %4")
                             .arg(action.actionTypeText(true), action.statusText(true), action.relativePath(),
                                  action.execErrMsg);
        }
        return lines.join(QLatin1Char('\n'));
    }

    static SyncAction::ActionStatus statusOf(const SyncRunFixture::Run &run, const QString &relative)
    {
        for (const SyncAction &action : run.actions) {
            if (action.relativePath() == relative)
                return action.status;
        }
        return SyncAction::STATUS_UNDEFINED;
    }

    // Every entry below the folder with the content of each file.
    static QMap<QString, QByteArray> contentsBelow(const QString &folder)
    {
        QMap<QString, QByteArray> contents;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            contents.insert(QDir(folder).relativeFilePath(it.filePath()),
                            it.fileInfo().isFile() ? SyncRunFixture::read(it.filePath()) : QByteArray("<folder>"));
        }
        return contents;
    }

    // The server's objects of the pair: path and content.
    QMap<QString, QByteArray> remoteContents()
    {
        QMap<QString, QByteArray> contents;
        for (const FakeObject &object : fixture->fake().objects(pair().safeId))
            contents.insert(object.path, object.type == QLatin1String("d") ? QByteArray("<folder>")
                                                                           : fixture->fake().content(object.id));
        return contents;
    }

    // Rewrites the file in place, as an editor that saves into the same file does.
    static void saveInPlace(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            qWarning("could not save %s", qPrintable(path));
    }

    // Runs a series in which the user saves once the first bytes of the transfer (reported with the
    // message) have gone; false when no such transfer ran.
    bool syncSavingDuring(const char *transferMessage, const std::function<void()> &save)
    {
        bool saved = false;
        fixture->onProgress = [&](const ProgressInfo &info) {
            if (saved || info.message != QLatin1String(transferMessage) || info.bytesDone <= 0)
                return;
            saved = true;
            save();
        };
        sync();
        fixture->onProgress = nullptr;
        return saved;
    }

    // Writes over the file from its start without cutting it short first, as a program that
    // updates a file in place does.
    static void overwriteInPlace(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || file.write(content) != content.size())
            qWarning("could not overwrite %s", qPrintable(path));
    }

private slots:
    void initTestCase() { SyncRunFixture::prepareProcess(QStringLiteral("kelvara-tst-syncguards")); }

    void init()
    {
        fixture = std::make_unique<SyncRunFixture>();
        QVERIFY(fixture->loggedIn);
        fixture->addPair(QStringLiteral("/"));
    }

    void cleanup() { fixture.reset(); }

    // A folder linked into the synchronised folder is neither written through nor taken as emptied:
    // nothing outside the folder changes and nothing is deleted on the server.
    void linkInTheFolderIsNeverFollowed_data()
    {
        QTest::addColumn<bool>("syncedBeforeTheLink");
        QTest::newRow("server folder of the link's name") << false;
        QTest::newRow("synchronised folder replaced by a link") << true;
    }

    void linkInTheFolderIsNeverFollowed()
    {
        QFETCH(bool, syncedBeforeTheLink);
        QTemporaryDir elsewhere;
        SyncRunFixture::write(elsewhere.filePath("theirs.txt"), "the linked folder's own file");
        const QString link = pair().localPath("link");
        if (syncedBeforeTheLink) {
            SyncRunFixture::write(pair().localPath("link/a.txt"), "synchronised before");
            SyncRunFixture::write(pair().localPath("link/theirs.txt"), "synchronised before, too");
            syncAndAgree();
            QVERIFY(QDir(link).removeRecursively());
        } else {
            fixture->fake().addFolder(pair().safeId, "/link");
            fixture->fake().addFile(pair().safeId, "/link/a.txt", "the server's a");
            fixture->fake().addFile(pair().safeId, "/link/theirs.txt", "the server's file of the same name");
            fixture->fake().addFolder(pair().safeId, "/link/sub");
        }
        QVERIFY(QFile::link(elsewhere.path(), link));
        const QMap<QString, QByteArray> outside = contentsBelow(elsewhere.path());
        const QMap<QString, QByteArray> onServer = remoteContents();
        const int deletionsBefore = int(fixture->fake().deletions().size());

        for (int run = 0; run < 2; ++run) {
            const SyncRunFixture::Run done = sync();
            QVERIFY2(done.analyzedOk, qPrintable(done.message));
            QCOMPARE(contentsBelow(elsewhere.path()), outside);
            QCOMPARE(remoteContents(), onServer);
            QCOMPARE(int(fixture->fake().deletions().size()), deletionsBefore);
            QVERIFY(QFileInfo(link).isSymLink());
            // Each path behind the link is reported, and nothing else went wrong.
            if (run == 0)
                QCOMPARE(statusOf(done, "link/a.txt"), SyncAction::WARN_SKIPPED);
            QVERIFY2(failedActions(done).isEmpty(), qPrintable(failedActions(done)));
        }
    }

    // The user saves a file again, in place, while it is uploaded: the server's copy is a mix of
    // both versions. The next run puts the user's file over it; it never becomes a conflict copy.
    void fileSavedDuringItsUploadReachesTheServer_data()
    {
        QTest::addColumn<bool>("knownBefore");
        QTest::newRow("new file") << false;
        QTest::newRow("changed file") << true;
    }

    void fileSavedDuringItsUploadReachesTheServer()
    {
        QFETCH(bool, knownBefore);
        const QString path = pair().localPath("report.bin");
        if (knownBefore) {
            SyncRunFixture::write(path, "the first version");
            syncAndAgree();
        }
        saveInPlace(path, bigOld);
        const QByteArray saved(bigOld.size(), 's');
        QVERIFY(syncSavingDuring("Uploading ...", [&]() { overwriteInPlace(path, saved); }));

        syncAndAgree();
        QCOMPARE(remoteContent("report.bin"), saved);
        QCOMPARE(SyncRunFixture::read(path), saved);
        QCOMPARE(SyncRunFixture::allLocalEntries(pair()), QStringList{"report.bin"});
        fixture->service().clearReceivedRequests();
        syncAndAgree();
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Upload), 0);
    }

    // The user saves a file while the server's version of it comes down: the download never takes
    // the saved file's place; the next run keeps both versions.
    void fileSavedDuringItsDownloadIsKept_data()
    {
        QTest::addColumn<bool>("knownBefore");
        QTest::newRow("changed on the server") << true;
        QTest::newRow("new on the server") << false;
    }

    void fileSavedDuringItsDownloadIsKept()
    {
        QFETCH(bool, knownBefore);
        const QString path = pair().localPath("plan.bin");
        const QByteArray users("the user's fresh save");
        if (knownBefore) {
            SyncRunFixture::write(path, "the first version");
            syncAndAgree();
            fixture->fake().replaceContent(remoteId("plan.bin"), bigOld);
        } else {
            fixture->fake().addFile(pair().safeId, "/plan.bin", bigOld);
        }
        QVERIFY(syncSavingDuring("Downloading ...", [&]() { saveInPlace(path, users); }));
        QCOMPARE(SyncRunFixture::read(path), users);

        syncAndAgree();
        QCOMPARE(SyncRunFixture::read(path), bigOld);
        QCOMPARE(SyncRunFixture::read(pair().localPath("plan(PC7's conflicted copy 2026-12-17).bin")), users);
        QCOMPARE(remoteContent("plan.bin"), bigOld);
    }

    // Another device changes a file within the second of the last run and keeps its size: the
    // listed checksum shows the change, and the new content comes down.
    void sameSecondSameSizeServerChangeComesDown()
    {
        const QString path = pair().localPath("notes.txt");
        SyncRunFixture::write(path, "version one");
        syncAndAgree();
        const QString id = remoteId("notes.txt");
        fixture->fake().replaceContent(id, "version two");
        // The stored state as a run in the very second of the change left it.
        const SyncSetting setting = fixture->settings->getSetting(pair().settingId);
        const FsObject stored = fixture->objects->loadObject("notes.txt", setting);
        QVERIFY(stored.hasPath());
        const QDateTime changed = StringUtil::parseDateTime(fixture->fake().object(id)->mtime);
        QVERIFY(changed.isValid());
        fixture->objects->remove("notes.txt", setting);
        fixture->objects->store(FsObject(stored.objectId(), stored.path(), stored.size(), stored.localMtime(), changed,
                                         stored.access(), stored.type(), stored.checksum(), QString()),
                                stored.parentId(), setting);

        syncAndAgree();
        QCOMPARE(SyncRunFixture::read(path), QByteArray("version two"));
        // A later edit of the user's goes on top of the other device's version.
        SyncRunFixture::write(path, "version three, the user's");
        syncAndAgree();
        QCOMPARE(remoteContent("notes.txt"), QByteArray("version three, the user's"));
    }

    // The server renames or deletes a folder while the user adds a file to it: the folder stays,
    // comes back on the server with the new file, and one run settles it.
    void folderGoneOnTheServerWhileAFileIsAddedSettles_data()
    {
        QTest::addColumn<bool>("renamed");
        QTest::newRow("renamed on the server") << true;
        QTest::newRow("deleted on the server") << false;
    }

    void folderGoneOnTheServerWhileAFileIsAddedSettles()
    {
        QFETCH(bool, renamed);
        SyncRunFixture::write(pair().localPath("F/old.txt"), "in the folder before");
        SyncRunFixture::write(pair().localPath("F/sub/deep.txt"), "deeper in the folder");
        syncAndAgree();
        if (renamed)
            fixture->fake().moveObject(remoteId("F"), "/G");
        else
            fixture->fake().removeObject(remoteId("F"));
        SyncRunFixture::write(pair().localPath("F/sub/new.txt"), "added by the user");

        syncAndAgree();
        QCOMPARE(remoteContent("F/sub/new.txt"), QByteArray("added by the user"));
        QCOMPARE(SyncRunFixture::read(pair().localPath("F/sub/new.txt")), QByteArray("added by the user"));
        if (renamed) {
            QCOMPARE(SyncRunFixture::read(pair().localPath("G/old.txt")), QByteArray("in the folder before"));
            QCOMPARE(SyncRunFixture::read(pair().localPath("G/sub/deep.txt")), QByteArray("deeper in the folder"));
        }
        fixture->service().clearReceivedRequests();
        syncAndAgree();
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Upload), 0);
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Download), 0);
    }

    // Names in decomposed form, as another system's disk or an archive brings them, synchronise
    // both ways; a file keeps the name it has on the disk and never gets a composed twin.
    void decomposedNamesSyncBothWays_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("new local file") << "local";
        QTest::newRow("new server file") << "server";
        QTest::newRow("on both sides, equal") << "both equal";
        QTest::newRow("on both sides, different") << "both different";
        QTest::newRow("edited locally later") << "local edit";
        QTest::newRow("edited on the server later") << "server edit";
        QTest::newRow("deleted on the server later") << "server delete";
        QTest::newRow("in a decomposed folder") << "folder";
    }

    void decomposedNamesSyncBothWays()
    {
        QFETCH(QString, where);
        const QString name = nfd("Café Zürich.txt");
        QVERIFY(name != composed(name));
        const QString local = pair().localPath(name);
        // A file the server brings first is named as the stored state keys it.
        QString onDisk = name;
        QByteArray expected = "the user's café";
        QStringList expectedEntries{composed(name)};
        if (where == QLatin1String("server")) {
            expected = "the server's café";
            onDisk = composed(name);
            fixture->fake().addFile(pair().safeId, QLatin1Char('/') + name, expected);
        } else if (where == QLatin1String("folder")) {
            const QString folder = nfd("Müller");
            onDisk = folder + QLatin1Char('/') + name;
            SyncRunFixture::write(pair().localPath(onDisk), expected);
            expectedEntries = QStringList{composed(folder), composed(onDisk)};
        } else {
            SyncRunFixture::write(local, expected);
            if (where == QLatin1String("both equal"))
                fixture->fake().addFile(pair().safeId, QLatin1Char('/') + name, expected);
            if (where == QLatin1String("both different")) {
                fixture->fake().addFile(pair().safeId, QLatin1Char('/') + name, "the server's longer café");
                expectedEntries =
                    QStringList{composed("Café Zürich(PC7's conflicted copy 2026-12-17).txt"), composed(name)};
                expected = "the server's longer café";
            }
        }
        syncAndAgree();
        if (where == QLatin1String("local edit")) {
            expected = "the user's café, edited";
            saveInPlace(local, expected);
            syncAndAgree();
        } else if (where == QLatin1String("server edit")) {
            expected = "the server's café, edited";
            fixture->fake().replaceContent(remoteIdInEitherForm(name), expected);
            syncAndAgree();
        } else if (where == QLatin1String("server delete")) {
            fixture->fake().removeObject(remoteIdInEitherForm(name));
            syncAndAgree();
            expectedEntries.clear();
        }
        // Each name once, in the form it has on the disk: no twin in the other form beside it.
        QStringList entries;
        for (const QString &entry : SyncRunFixture::allLocalEntries(pair()))
            entries << composed(entry);
        entries.sort();
        QCOMPARE(entries, expectedEntries);
        if (!expectedEntries.isEmpty())
            QCOMPARE(SyncRunFixture::read(pair().localPath(onDisk)), expected);
        fixture->service().clearReceivedRequests();
        syncAndAgree();
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Upload), 0);
        QCOMPARE(fixture->requestsOfKind(FakeRequestKind::Download), 0);
    }
};

QTEST_MAIN(TestSyncGuards)
#include "tst_syncguards.moc"
