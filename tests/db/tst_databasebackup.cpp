/*
 * Checks how SQLite backups are copied, rotated and kept private, using real files in a temporary
 * folder that the sqlite3 program writes and reads. Before each test, init() empties the folder,
 * clears the in-memory settings and writes a database holding "day 0". The rotation tests pass
 * their own time to tryBackup(), so days go by without waiting, and then compare the state in each
 * backup, the files present and the stored rotation time. Later tests drive
 * DatabaseBackupTemporaryFile directly and look at permission bits.
 */
#include <QtTest>

#include "DatabaseTestSupport.h"

#include "DatabaseBackup.h"
#include "DatabaseBackupTemporaryFile.h"

#include <QTemporaryDir>

using namespace DatabaseTestSupport;

namespace {
// Times are in seconds, as tryBackup() takes them; only the distance from start matters to the
// tests.
constexpr qint64 day = 86400;
constexpr qint64 start = 1750000000;
// On Unix the owner and user bits fall together, so this is mode 0600.
const QFileDevice::Permissions ownerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
} // namespace

// Each database is a real SQLite file whose one stored text stands for the database state of one day.
class TestDatabaseBackup : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Set again by init() before each test; the backup names are derived from it.
    QString m_db;
    MemoryAppConfig m_config;

    void writeDatabase(const QByteArray &content) { writeDatabaseAt(m_db, content); }

    // The script prints nothing when it succeeds, so an empty output is the proof of success; a
    // failure comes back as text starting with "sqlite3 failed". The DELETE keeps the table at one
    // row however often a test writes.
    static void writeDatabaseAt(const QString &path, const QByteArray &content)
    {
        const QString script = QStringLiteral("CREATE TABLE IF NOT EXISTS state (day TEXT); DELETE FROM state; "
                                              "INSERT INTO state VALUES ('%1');")
                                   .arg(QString::fromLatin1(content));
        QCOMPARE(sqlite3(path, script), QString());
    }

    static QByteArray contentOf(const QString &path)
    {
        // A missing file gets its own marker, so a failed comparison shows that the file is absent
        // instead of an error text from the command line.
        if (!QFile::exists(path)) {
            return QByteArray("<missing>");
        }
        return sqlite3(path, QStringLiteral("SELECT day FROM state;")).trimmed().toLatin1();
    }

    // Overwrites a page in the middle of a table of several pages, as a failing disk would.
    void damageDatabase()
    {
        // The 2000 rows and their index make the file large enough that a page can be overwritten
        // without touching the first ones, which hold the schema.
        const QString filler = QStringLiteral(
            "PRAGMA page_size=4096; CREATE TABLE IF NOT EXISTS filler (id INTEGER PRIMARY KEY, payload TEXT); "
            "CREATE INDEX IF NOT EXISTS filler_payload ON filler(payload); "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 2000) "
            "INSERT INTO filler (payload) SELECT printf('%08d-payload-text', i) FROM n;");
        QCOMPARE(sqlite3(m_db, filler), QString());
        QFile file(m_db);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The overwritten range runs from byte 16384 to 20480, and a file of more than 32768 bytes
        // has it well inside. Without this check the write could just lengthen a short file and
        // damage nothing.
        QVERIFY(file.size() > 8 * 4096);
        QVERIFY(file.seek(4 * 4096));
        QVERIFY(file.write(QByteArray(4096, '\x5a')) == 4096);
    }

    QString generation(int n) const { return DatabaseBackup::numberedBackupPath(m_db, n); }
    QString newest() const { return m_db + QStringLiteral(".bak"); }

    // The list includes the database itself and would also show a temporary copy left behind,
    // which the tests on failures rely on.
    QStringList filesBesideDatabase() const { return QDir(m_dir.path()).entryList(QDir::Files, QDir::Name); }

private slots:
    void initTestCase()
    {
        // The predictable temporary name tested further down is built from the application name.
        QCoreApplication::setApplicationName(QStringLiteral("kelvara"));
        QVERIFY(m_dir.isValid());
    }

    // QtTest calls this before each test function, so no backup or rotation time is carried from
    // one test to the next.
    void init()
    {
        QDir dir(m_dir.path());
        for (const QString &name : dir.entryList(QDir::Files)) {
            dir.remove(name);
        }
        m_db = m_dir.filePath(QStringLiteral("example.halvorn.kelvara.db3"));
        m_config.values.clear();
        writeDatabase("day 0");
    }

    // With no rotation time stored a rotation is due, but there is no older backup to move. The
    // stored time is therefore the only sign of it, and generation 1 stays absent.
    void firstBackupRotatesAndStoresTheTime()
    {
        QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start));
        QCOMPARE(contentOf(newest()), QByteArray("day 0"));
        QVERIFY(!QFile::exists(generation(1)));
        QCOMPARE(m_config.values.value(QStringLiteral("app/last_db_rotation_timestamp")).toLongLong(), start);
    }

    void backupWithinADayOnlyReplacesTheNewest()
    {
        QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start));
        writeDatabase("later that day");
        // One second short of a full day: 86399 seconds after the rotation. The newest backup is
        // replaced, and the stored time stays at the first backup, so the day is counted from the
        // last rotation and not from the last backup.
        QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start + day - 1));
        QCOMPARE(contentOf(newest()), QByteArray("later that day"));
        QVERIFY(!QFile::exists(generation(1)));
        QCOMPARE(m_config.values.value(QStringLiteral("app/last_db_rotation_timestamp")).toLongLong(), start);
    }

    void backupsRotateOverDays()
    {
        // One backup a day for seven days: day 6 is the newest, days 5..1 are generations 1..5,
        // and the seventh rotation has dropped day 0.
        for (int d = 0; d <= 6; ++d) {
            writeDatabase("day " + QByteArray::number(d));
            // The backups are exactly 86400 seconds apart, so this also shows that a full day is
            // already enough for a rotation.
            QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start + d * day));
            // Generation n holds day 5 - n at this point, so the last slot has day 0 just before
            // the next rotation drops it.
            if (d == 5) {
                QCOMPARE(contentOf(generation(5)), QByteArray("day 0"));
            }
        }
        QCOMPARE(contentOf(newest()), QByteArray("day 6"));
        for (int n = 1; n <= 5; ++n) {
            // After day 6, generation 1 holds day 5 and generation 5 holds day 1.
            QCOMPARE(contentOf(generation(n)), "day " + QByteArray::number(6 - n));
        }
        QVERIFY(!QFile::exists(DatabaseBackup::numberedBackupPath(m_db, 6)));
        QCOMPARE(m_config.values.value(QStringLiteral("app/last_db_rotation_timestamp")).toLongLong(), start + 6 * day);
    }

    void rotationTimeInTheFutureHoldsRotationBack()
    {
        // Seen from the second backup, the stored time is still nine days ahead. The elapsed time
        // is negative, so both backups only replace the newest one.
        m_config.values.insert(QStringLiteral("app/last_db_rotation_timestamp"), start + 10 * day);
        QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start));
        writeDatabase("day 1");
        QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start + day));
        QVERIFY(!QFile::exists(generation(1)));
        QCOMPARE(contentOf(newest()), QByteArray("day 1"));
    }

    void negativeRotationTimeForcesRotation()
    {
        QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start));
        // Only an hour has passed since the last rotation, so the negative value alone makes "day
        // 0" move to generation 1.
        m_config.values.insert(QStringLiteral("app/last_db_rotation_timestamp"), qint64(-1));
        writeDatabase("an hour later");
        QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start + 3600));
        QCOMPARE(contentOf(generation(1)), QByteArray("day 0"));
        QCOMPARE(contentOf(newest()), QByteArray("an hour later"));
    }

    void nonNumericRotationTimeReadsAsZero()
    {
        // The text converts to 0, which lies far more than a day before start, so a rotation is
        // due and a proper number replaces the text.
        m_config.values.insert(QStringLiteral("app/last_db_rotation_timestamp"), QStringLiteral("yesterday"));
        QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start));
        QCOMPARE(m_config.values.value(QStringLiteral("app/last_db_rotation_timestamp")).toLongLong(), start);
    }

    void damagedDatabaseLeavesTheBackupsAlone()
    {
        QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start));
        writeDatabase("day 1");
        QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start + day));
        damageDatabase();

        // An announced message that does not appear fails the test, so these two lines also demand
        // that the damage is logged.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^DatabaseCopyCheck::isIntact: quick check failed"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^DatabaseBackup::tryBackup: The copy of .* is damaged"));
        // A rotation would be due here, a day after the last one. The copy must be checked before
        // anything is moved, or the good backups would shift and the damaged state would become
        // the newest.
        QVERIFY(!DatabaseBackup::tryBackup(&m_config, m_db, start + 2 * day));
        QCOMPARE(contentOf(newest()), QByteArray("day 1"));
        QCOMPARE(contentOf(generation(1)), QByteArray("day 0"));
        QVERIFY(!QFile::exists(generation(2)));
        QCOMPARE(m_config.values.value(QStringLiteral("app/last_db_rotation_timestamp")).toLongLong(), start + day);
        // The database, the newest backup and generation 1; a fourth file would be a leftover
        // temporary copy.
        QCOMPARE(filesBesideDatabase().size(), 3);
    }

    void missingDatabaseChangesNothing()
    {
        QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start));
        QFile::remove(m_db);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^DatabaseBackupTemporaryFile: Failed to back up"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^DatabaseBackup::tryBackup: Failed to create a temp"));
        // Two days have passed, so a rotation would be due, but without a copy neither the files
        // nor the stored time may change.
        QVERIFY(!DatabaseBackup::tryBackup(&m_config, m_db, start + 2 * day));
        QCOMPARE(contentOf(newest()), QByteArray("day 0"));
        QVERIFY(!QFile::exists(generation(1)));
        QCOMPARE(m_config.values.value(QStringLiteral("app/last_db_rotation_timestamp")).toLongLong(), start);
        QCOMPARE(filesBesideDatabase(), QStringList{QFileInfo(newest()).fileName()});
    }

    void backupsArePrivateAndLeaveNoTemporaryCopy()
    {
        for (int d = 0; d <= 2; ++d) {
            QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start + d * day));
        }
        QCOMPARE(unixMode(newest()), 0600);
        QCOMPARE(unixMode(generation(1)), 0600);
        QCOMPARE(unixMode(generation(2)), 0600);
        const QStringList expected{QFileInfo(m_db).fileName(), QFileInfo(generation(1)).fileName(),
                                   QFileInfo(generation(2)).fileName(), QFileInfo(newest()).fileName()};
        // Both lists get the same sort, so the comparison does not depend on the order in which
        // QDir returns the names.
        QStringList files = filesBesideDatabase();
        files.sort();
        QStringList sorted = expected;
        sorted.sort();
        QCOMPARE(files, sorted);
    }

    void temporaryCopyIsUniqueAndPrivateBesideTheDatabase()
    {
        writeDatabase("state");
        // A file of the old predictable name in the shared temporary folder must not be used.
        const QString predictable = QDir::tempPath() + QDir::separator() + QCoreApplication::applicationName() +
                                    QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".db.bkp");
        {
            QFile planted(predictable);
            QVERIFY(planted.open(QIODevice::WriteOnly));
            planted.write("planted");
        }

        DatabaseBackupTemporaryFile first(m_db);
        DatabaseBackupTemporaryFile second(m_db);
        QVERIFY(first.isValid());
        QVERIFY(second.isValid());
        QVERIFY(first.fileName() != second.fileName());
        // In the same folder the later move stays within one file system and can be a plain
        // rename.
        QCOMPARE(QFileInfo(first.fileName()).absolutePath(), QFileInfo(m_db).absolutePath());
        QCOMPARE(unixMode(first.fileName()), 0600);
        QCOMPARE(contentOf(first.fileName()), QByteArray("state"));

        QVERIFY(first.renameTo(newest()));
        QCOMPARE(contentOf(newest()), QByteArray("state"));
        QFile planted(predictable);
        QVERIFY(planted.open(QIODevice::ReadOnly));
        QCOMPARE(planted.readAll(), QByteArray("planted"));
        // This file lies outside the test's own folder, so init() would not clear it away.
        planted.remove();
    }

    void temporaryCopyIsRemovedWhenNotMoved()
    {
        QString name;
        {
            DatabaseBackupTemporaryFile temporary(m_db);
            QVERIFY(temporary.isValid());
            name = temporary.fileName();
            QVERIFY(QFile::exists(name));
        }
        // The end of the block destroyed the object, and its destructor removes a copy that was
        // not moved.
        QVERIFY(!QFile::exists(name));
    }

    void failedRenameKeepsTheNewestBackup()
    {
        writeDatabase("today");
        writeDatabaseAt(newest(), "yesterday");
        DatabaseBackupTemporaryFile temporary(m_db);
        QVERIFY(temporary.isValid());
        // The copy vanishing before the move makes the rename fail while an older backup is in place.
        QVERIFY(QFile::remove(temporary.fileName()));

        QVERIFY(!temporary.renameTo(newest()));
        QCOMPARE(contentOf(newest()), QByteArray("yesterday"));
        // isValid() tells that the copy was made, not that its file still exists, so it stays true
        // here.
        QVERIFY(temporary.isValid());
    }

    void copyThatFailedMovesNothing()
    {
        writeDatabase("yesterday");
        // Moving the database away leaves nothing to copy, and puts an older backup where the move
        // would go.
        QVERIFY(QFile::rename(m_db, newest()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^DatabaseBackupTemporaryFile: Failed to back up"));
        DatabaseBackupTemporaryFile temporary(m_db);
        QVERIFY(!temporary.isValid());

        QVERIFY(!temporary.renameTo(newest()));
        QCOMPARE(contentOf(newest()), QByteArray("yesterday"));
    }

    void updatePermissionsTightensEveryCopy()
    {
        // Together with the owner bits this is mode 0644, so a result of 0600 must come from
        // updatePermissions().
        const QFileDevice::Permissions open = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QStringList paths{m_db, newest()};
        for (int n = 1; n <= 5; ++n) {
            paths << generation(n);
        }
        for (const QString &path : paths) {
            QFile file(path);
            // Opening for writing creates the missing backups and empties the database; only the
            // permissions count in this test.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QVERIFY(QFile::setPermissions(path, open));
        }
        QVERIFY(DatabaseBackup::updatePermissions(m_db));
        for (const QString &path : paths) {
            QCOMPARE(unixMode(path), 0600);
        }
    }

    void updatePermissionsWithoutFilesChangesNothing()
    {
        QFile::remove(m_db);
        // Files that do not exist count as success, and none may be created on the way.
        QVERIFY(DatabaseBackup::updatePermissions(m_db));
        QVERIFY(filesBesideDatabase().isEmpty());
    }
};

// The main function without a GUI sets up a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestDatabaseBackup)
#include "tst_databasebackup.moc"
