#include <QtTest>

#include "DatabaseTestSupport.h"

#include "DatabaseBackup.h"
#include "DatabaseBackupTemporaryFile.h"

#include <QTemporaryDir>

using namespace DatabaseTestSupport;

namespace {
constexpr qint64 day = 86400;
constexpr qint64 start = 1750000000;
const QFileDevice::Permissions ownerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
} // namespace

// The backup works on a plain file; its contents stand for the database state of one day.
class TestDatabaseBackup : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_db;
    MemoryAppConfig m_config;

    void writeDatabase(const QByteArray &content)
    {
        QFile file(m_db);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QString generation(int n) const { return DatabaseBackup::numberedBackupPath(m_db, n); }
    QString newest() const { return m_db + QStringLiteral(".bak"); }

    QStringList filesBesideDatabase() const { return QDir(m_dir.path()).entryList(QDir::Files, QDir::Name); }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("kelvara"));
        QVERIFY(m_dir.isValid());
    }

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
            QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start + d * day));
            if (d == 5) {
                QCOMPARE(contentOf(generation(5)), QByteArray("day 0"));
            }
        }
        QCOMPARE(contentOf(newest()), QByteArray("day 6"));
        for (int n = 1; n <= 5; ++n) {
            QCOMPARE(contentOf(generation(n)), "day " + QByteArray::number(6 - n));
        }
        QVERIFY(!QFile::exists(DatabaseBackup::numberedBackupPath(m_db, 6)));
        QCOMPARE(m_config.values.value(QStringLiteral("app/last_db_rotation_timestamp")).toLongLong(), start + 6 * day);
    }

    void rotationTimeInTheFutureHoldsRotationBack()
    {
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
        m_config.values.insert(QStringLiteral("app/last_db_rotation_timestamp"), qint64(-1));
        writeDatabase("an hour later");
        QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start + 3600));
        QCOMPARE(contentOf(generation(1)), QByteArray("day 0"));
        QCOMPARE(contentOf(newest()), QByteArray("an hour later"));
    }

    void nonNumericRotationTimeReadsAsZero()
    {
        m_config.values.insert(QStringLiteral("app/last_db_rotation_timestamp"), QStringLiteral("yesterday"));
        QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start));
        QCOMPARE(m_config.values.value(QStringLiteral("app/last_db_rotation_timestamp")).toLongLong(), start);
    }

    void missingDatabaseChangesNothing()
    {
        QVERIFY(DatabaseBackup::tryBackup(&m_config, m_db, start));
        QFile::remove(m_db);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^DatabaseBackupTemporaryFile: Failed to back up"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^DatabaseBackup::tryBackup: Failed to create a temp"));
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
        QCOMPARE(QFileInfo(first.fileName()).absolutePath(), QFileInfo(m_db).absolutePath());
        QCOMPARE(unixMode(first.fileName()), 0600);
        QCOMPARE(contentOf(first.fileName()), QByteArray("state"));

        QVERIFY(first.renameTo(newest()));
        QCOMPARE(contentOf(newest()), QByteArray("state"));
        QCOMPARE(contentOf(predictable), QByteArray("planted"));
        QFile::remove(predictable);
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
        QVERIFY(!QFile::exists(name));
    }

    void failedRenameKeepsTheNewestBackup()
    {
        writeDatabase("today");
        {
            QFile previous(newest());
            QVERIFY(previous.open(QIODevice::WriteOnly));
            previous.write("yesterday");
        }
        DatabaseBackupTemporaryFile temporary(m_db);
        QVERIFY(temporary.isValid());
        // The copy vanishing before the move makes the rename fail while an older backup is in place.
        QVERIFY(QFile::remove(temporary.fileName()));

        QVERIFY(!temporary.renameTo(newest()));
        QCOMPARE(contentOf(newest()), QByteArray("yesterday"));
        QVERIFY(temporary.isValid());
    }

    void copyThatFailedMovesNothing()
    {
        writeDatabase("yesterday");
        QVERIFY(QFile::rename(m_db, newest()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^DatabaseBackupTemporaryFile: Failed to back up"));
        DatabaseBackupTemporaryFile temporary(m_db);
        QVERIFY(!temporary.isValid());

        QVERIFY(!temporary.renameTo(newest()));
        QCOMPARE(contentOf(newest()), QByteArray("yesterday"));
    }

    void updatePermissionsTightensEveryCopy()
    {
        const QFileDevice::Permissions open = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QStringList paths{m_db, newest()};
        for (int n = 1; n <= 5; ++n) {
            paths << generation(n);
        }
        for (const QString &path : paths) {
            QFile file(path);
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
        QVERIFY(DatabaseBackup::updatePermissions(m_db));
        QVERIFY(filesBesideDatabase().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDatabaseBackup)
#include "tst_databasebackup.moc"
