/*
 * Builds up a synchronised state with pending changes, closes the database, damages its file on
 * disk and opens it again as the next start would. One series then runs over whatever is left, and
 * its result picks the checks. A completed series must have lost nothing. A failed one must be
 * explained by a report or by settings that are gone, after which a new database is set up and
 * both sides are merged. The local folders and the fake server stay with the fixture throughout,
 * so only the database changes between the two starts.
 */
#include <QtTest>

#include <QRandomGenerator>

#include "SyncFaultWorkload.h"

using namespace StoreTestSupport;

namespace {
const QString internalName = QStringLiteral("kelvara-tst-syncdamageddatabase");
// The damage is placed in multiples of this size, so "one page" below is a page of the file only
// while the database uses pages of 4096 bytes.
constexpr qint64 pageSize = 4096;

// The first six spoil the bytes of the file, the next two put another file in its place, and the
// last leaves a sound database that only names a different version.
enum class Damage {
    CutToHalf,
    CutToOnePage,
    CutToNothing,
    HeaderOverwritten,
    MiddlePageOverwritten,
    LastPageOverwritten,
    ForeignTextFile,
    ForeignSqliteFile,
    NewerVersion
};

// ReadWrite keeps the rest of the file, where WriteOnly alone would truncate it. The bytes are
// random, so they differ from run to run and the test must accept more than one outcome for a row.
bool overwrite(const QString &path, qint64 offset, qint64 length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset))
        return false;
    QByteArray garbage(int(length), '\0');
    for (char &byte : garbage)
        byte = char(QRandomGenerator::global()->bounded(256));
    return file.write(garbage) == garbage.size();
}

bool damage(const QString &path, Damage how)
{
    const qint64 size = QFileInfo(path).size();
    const qint64 pages = size / pageSize;
    switch (how) {
    case Damage::CutToHalf:
        // The extra 1000 bytes make the file end inside a page: 10 pages (40960 bytes) become 5 *
        // 4096 + 1000 = 21480.
        return QFile::resize(path, (pages / 2) * pageSize + 1000);
    case Damage::CutToOnePage:
        return QFile::resize(path, pageSize);
    case Damage::CutToNothing:
        // SQLite takes an empty file for a new, empty database, so this row can open whole and yet
        // have no settings.
        return QFile::resize(path, 0);
    case Damage::HeaderOverwritten:
        // SQLite's file header is the first 100 bytes; the remainder of the first page stays as it
        // was.
        return overwrite(path, 0, 100);
    case Damage::MiddlePageOverwritten:
        return overwrite(path, (pages / 2) * pageSize, pageSize);
    case Damage::LastPageOverwritten:
        return overwrite(path, (pages - 1) * pageSize, pageSize);
    case Damage::ForeignTextFile: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("not a database\n") > 0;
    }
    case Damage::ForeignSqliteFile:
        // Removed first, because sqlite3 would otherwise add the table to the existing database.
        // The result is a valid SQLite file with none of the client's tables.
        return QFile::remove(path) && QProcess::execute(QStringLiteral("sqlite3"),
                                                        {path, QStringLiteral("create table notes (id integer "
                                                                              "primary key, text TEXT); insert "
                                                                              "into notes (text) values ('x');")}) == 0;
    case Damage::NewerVersion:
        // A sqlite3 tool that cannot be started, or a statement that fails, gives a result other
        // than 0, so the test stops instead of going on with an unchanged file.
        return QProcess::execute(QStringLiteral("sqlite3"),
                                 {path, QStringLiteral("update db_info set db_version = '9.0.0';")}) == 0;
    }
    return false;
}
} // namespace

// Needed for the data column and QFETCH. The macro specialises a Qt template, so it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Damage)

// The database damaged between two runs of the client: cut short, a page overwritten, or another file in
// its place. The next start either goes on as the database allows or reports a clear error; nothing is
// lost locally, nothing is deleted on the server, and once the database is usable again (itself, or a
// new one with the settings made anew) the next series completes with the three trees agreeing.
class TestSyncDamagedDatabase : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SyncRunFixture> fixture;

    struct Start
    {
        bool opened = false;
        bool intact = false;
    };
    // What the database reported to the user since it was opened.
    QStringList reported;

    void closeDatabase()
    {
        // The objects built on the database go before the database itself, and the connection
        // last. All of it must happen before the file is damaged or removed.
        fixture->settings.reset();
        fixture->safes.reset();
        fixture->histories.reset();
        fixture->objects.reset();
        fixture->database.reset();
        dropConnection();
    }

    // As the program's next start does: the database opened and brought to the schema, the user logged in.
    Start openDatabase()
    {
        Start start;
        fixture->database = std::make_unique<DravoDatabase>();
        DravoDatabase *database = fixture->database.get();
        // Cleared and connected before init(), so that what init() itself reports is caught.
        reported.clear();
        connect(database, &DravoDatabase::unableToOpenDatabase, this,
                [this](const QString &text) { reported << QStringLiteral("unable to open: ") + text; });
        connect(database, &DravoDatabase::incompatibleDatabase, this, [this](const QString &current, const QString &) {
            reported << QStringLiteral("incompatible: ") + current;
        });
        connect(database, &DravoDatabase::sqlQueryFailure, this, [this](const QString &text) {
            reported << QStringLiteral("query failed: ") + text.section('\n', 0, 0);
        });
        start.opened = database->init();
        QSqlDatabase db = QSqlDatabase::database(DravoDatabase::connectionName, false);
        // An opened file can still be damaged inside, so it counts as intact only if the integrity
        // check passes as well.
        start.intact = start.opened && database->integrityCheck(db);
        // Goes on even when init() failed: the test wants to see how a series behaves over a
        // database that did not open. The key is set for the user id this login returns, so the
        // order matters.
        fixture->userId = logIn(database, QString::fromLatin1(LoginFixture::accountName));
        SyncRunFixture::useKey(fixture->userId);
        fixture->objects = std::make_unique<FileObjectDao>(database);
        fixture->histories = std::make_unique<SyncHistoryDao>(database);
        fixture->safes = std::make_unique<FileSafeDao>(database, fixture->files.get());
        fixture->settings = std::make_unique<SyncSettingsDao>(database);
        return start;
    }

    // What the reset of the local data leaves: a new database, in which the user sets the same folders up again.
    void startAfresh()
    {
        closeDatabase();
        removeDatabaseFiles();
        QVERIFY(openDatabase().opened);
        QVERIFY(fixture->refreshSafes());
        for (SyncRunFixture::Pair &pair : fixture->pairs) {
            SyncSetting setting;
            setting.setSafeId(pair.safeId);
            const QJsonObject record = fixture->fake().safeRecord(pair.safeId);
            setting.setSafeName(record.value(QStringLiteral("safe_name")).toString());
            setting.setSafeType(QStringLiteral("TEAMSAFE"));
            setting.setRemoteDir(pair.remoteDir);
            // A pair on "/" is tied to the safe's root folder, any other to the object found at
            // its remote folder.
            setting.setRootFolderId(pair.remoteDir == QLatin1String("/")
                                        ? fixture->fake().rootFolderId(pair.safeId)
                                        : fixture->fake().objectAt(pair.safeId, pair.remoteDir)->id);
            setting.setLocalDir(pair.local->path() + QLatin1Char('/'));
            QVERIFY(fixture->settings->add(setting));
            // The old id belonged to the removed database; later lookups through the pair need the
            // one given by add().
            pair.settingId = setting.id();
        }
    }

    bool seriesCompletes()
    {
        const auto series = fixture->runSeries();
        // Returns the result instead of asserting it, since a failed series is an allowed outcome
        // after damage. Comparing the number of runs keeps an empty series from passing as
        // complete.
        bool clean = !series.stopped && series.runs.size() == fixture->pairs.size();
        for (const auto &run : series.runs)
            clean = clean && run.analyzedOk && run.executedAll == 1 && run.nFailed == 0;
        return clean;
    }

    int deletesSince(int before)
    {
        int deletes = 0;
        // The argument is the length of the request log at an earlier moment: with 40 requests
        // then, mid(40) starts at the 41st. The log must not be cleared in between.
        for (const ReceivedRequest &request : fixture->service().receivedRequests().mid(before))
            deletes += FakeFileSafes::requestKind(request) == FakeRequestKind::Delete ? 1 : 0;
        return deletes;
    }

    QSet<QString> remotePaths()
    {
        QSet<QString> paths;
        for (const auto &pair : std::as_const(fixture->pairs)) {
            for (const FakeObject &object : fixture->fake().objects(pair.safeId))
                paths.insert(object.path);
        }
        return paths;
    }

    // Without a stored state both sides are merged: every file is kept on both sides, and where the two
    // differed the local version stays beside the server's as a conflict copy.
    void checkMerged()
    {
        const auto expected = SyncFaultWork::expectedFiles();
        for (const auto &pair : std::as_const(fixture->pairs)) {
            const QString disagreement = fixture->disagreement(pair, true);
            QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
            const QStringList entries = SyncRunFixture::allLocalEntries(pair);
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                const QFileInfo name(it.key());
                // For "sub/b.txt" this gives "sub/b(PC7's conflicted copy", and for "a.txt", whose
                // path is ".", just "a(PC7's conflicted copy". Only the start is compared because
                // more text follows in the name.
                const QString copyPrefix = (name.path() == QLatin1String(".") ? QString() : name.path() + '/') +
                                           name.completeBaseName() + QStringLiteral("(PC7's conflicted copy");
                // The expected content may sit under its own name or in any one of the conflict
                // copies.
                bool kept = SyncRunFixture::read(pair.localPath(it.key())) == it.value();
                for (const QString &entry : entries)
                    kept = kept ||
                           (entry.startsWith(copyPrefix) && SyncRunFixture::read(pair.localPath(entry)) == it.value());
                QVERIFY2(kept, qPrintable(it.key()));
            }
        }
    }

private slots:
    void initTestCase() { SyncRunFixture::prepareProcess(internalName); }

    void init()
    {
        fixture = std::make_unique<SyncRunFixture>();
        QVERIFY(fixture->loggedIn);
        fixture->addTwoPairs();
    }

    void cleanup() { fixture.reset(); }

    void damagedBetweenRuns_data()
    {
        QTest::addColumn<Damage>("how");
        const QList<QPair<const char *, Damage>> damages{{"cut to half", Damage::CutToHalf},
                                                         {"cut to one page", Damage::CutToOnePage},
                                                         {"cut to nothing", Damage::CutToNothing},
                                                         {"header overwritten", Damage::HeaderOverwritten},
                                                         {"middle page overwritten", Damage::MiddlePageOverwritten},
                                                         {"last page overwritten", Damage::LastPageOverwritten},
                                                         {"foreign text file", Damage::ForeignTextFile},
                                                         {"foreign SQLite file", Damage::ForeignSqliteFile},
                                                         {"newer version", Damage::NewerVersion}};
        // KELVARA_DAMAGE_SHARD="k/m" keeps the rows whose index is k modulo m.
        const QStringList shard = qEnvironmentVariable("KELVARA_DAMAGE_SHARD", QStringLiteral("0/1")).split('/');
        const int shardIndex = shard.value(0).toInt();
        // With "1/3" rows 1, 4 and 7 run, and the default "0/1" runs all nine. The lower bound of
        // 1 avoids a modulo by zero when the second part is missing or not a number.
        const int shardCount = qMax(1, shard.value(1).toInt());
        for (int row = 0; row < damages.size(); ++row) {
            if (row % shardCount == shardIndex)
                QTest::newRow(damages.at(row).first) << damages.at(row).second;
        }
    }

    void damagedBetweenRuns()
    {
        QFETCH(Damage, how);
        SyncFaultWorkload work(*fixture);
        work.prepare();
        // A failed check inside prepare() returns only from there, so the failure has to be asked
        // for here.
        if (QTest::currentTestFailed())
            return;
        closeDatabase();
        QVERIFY(damage(DatabaseTestSupport::databasePath(), how));
        const Start start = openDatabase();
        // Both flags end up false when one pair's setting survived and the other's did not.
        bool settingsKept = true;
        bool settingsGone = true;
        for (const auto &pair : std::as_const(fixture->pairs)) {
            const bool kept = !fixture->settings->getSetting(pair.settingId).isNew();
            settingsKept = settingsKept && kept;
            settingsGone = settingsGone && !kept;
        }
        // Taken after the reopening and right before the series, so the difference below shows
        // only what the series removed.
        const QSet<QString> before = remotePaths();
        const bool completed = seriesCompletes();
        qInfo("opened %d intact %d settings kept %d series completed %d reported '%s'", start.opened, start.intact,
              settingsKept, completed, qPrintable(reported.join("; ")));
        // The only files the series may take away on the server are those the user deleted or renamed.
        QSet<QString> removed = before - remotePaths();
        for (const auto &pair : std::as_const(fixture->pairs)) {
            // These two may be missing but need not be: a series that no longer knows the stored
            // state may leave them on the server.
            removed.remove(pair.remotePath(QStringLiteral("gone.txt")));
            removed.remove(pair.remotePath(QStringLiteral("m.txt")));
        }
        // Checked before the result is looked at, so a series that failed halfway is held to it as
        // well.
        QCOMPARE(removed, QSet<QString>());
        if (completed) {
            work.checkNothingLost();
            return;
        }
        // A database that opens whole without the settings is a new one, as for a missing file; otherwise
        // the damage is reported.
        if (start.intact)
            QVERIFY2(settingsGone, "the series failed over a database that looks whole");
        else
            QVERIFY2(!reported.isEmpty(), "the damage went unreported");
        startAfresh();
        const int afterReset = int(fixture->service().receivedRequests().size());
        QVERIFY(seriesCompletes());
        // Without a stored state a file found on one side only counts as new there, so the merge
        // copies it and has no reason to delete anything.
        QCOMPARE(deletesSince(afterReset), 0);
        checkMerged();
    }
};

QTEST_MAIN(TestSyncDamagedDatabase)
#include "tst_syncdamageddatabase.moc"
