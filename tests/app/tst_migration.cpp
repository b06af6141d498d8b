/*
 * Old databases and log files are planted, the migration is run, and the contents on disk are
 * compared. The rule for databases is that none is lost: one moves to a free place, is renamed
 * with ".old" when the place is taken, and stays put when that name is taken as well. Old logs are
 * simply deleted. Some tests use the configured paths and others call the single steps in one
 * temporary folder; both places are shared between tests, so leftovers of one can change the
 * outcome of a later one.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "BrandApplicationNames.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "Migration.h"

namespace {
bool writeFile(const QString &path, const QByteArray &content)
{
    // The folders of the configured paths need not exist yet, and opening a file doesn't create
    // them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing file reads as empty, so comparing with non-empty content also proves that the file
    // exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestMigration : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_folder;
    QString path(const char *name) const { return m_folder.filePath(QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        // The tree is handed on by address and the configuration is used by later tests, so it
        // must outlive this function.
        static ConfigManager tree;
        tree.load(QStringLiteral(":/config.json"));
        setBrandApplicationNames(tree);
        ClientConfig::create(&tree);
    }

    void oldestDatabaseMovesIntoPlace()
    {
        const ClientConfig &config = *ClientConfig::instance();
        QVERIFY(writeFile(config.legacyDatabasePath(), "oldest"));
        // The move needs a free destination. With a database already there, the old one would be
        // renamed instead and this test would check the wrong case.
        QVERIFY(!QFile::exists(config.databasePath()));
        Migration::run(config);
        QCOMPARE(readFile(config.databasePath()), QByteArrayLiteral("oldest"));
        QVERIFY(!QFile::exists(config.legacyDatabasePath()));

        // A second start finds nothing left to do and deletes nothing.
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression(QStringLiteral("nothing to do, .*\\.kelvara\\.db3 already migrated")));
        Migration::run(config);
        QCOMPARE(readFile(config.databasePath()), QByteArrayLiteral("oldest"));
        // Removed again because the configured path is shared with the next tests.
        QVERIFY(QFile::remove(config.databasePath()));
    }

    void oldestDatabaseBesideTheCurrentOneIsKept()
    {
        // Here the older location is the current one, so the user's newer database is already in place.
        const ClientConfig &config = *ClientConfig::instance();
        const QString oldest = config.legacyDatabasePath();
        QVERIFY(writeFile(oldest, "oldest"));
        QVERIFY(writeFile(config.databasePath(), "current"));
        Migration::run(config);
        QCOMPARE(readFile(config.databasePath()), QByteArrayLiteral("current"));
        QVERIFY(!QFile::exists(oldest));
        // The older file gives way: it keeps its folder and full name and gets ".old" added. The
        // database in use isn't touched.
        QCOMPARE(readFile(oldest + QStringLiteral(".old")), QByteArrayLiteral("oldest"));

        // A second start leaves everything as it is.
        Migration::run(config);
        QCOMPARE(readFile(config.databasePath()), QByteArrayLiteral("current"));
        QCOMPARE(readFile(oldest + QStringLiteral(".old")), QByteArrayLiteral("oldest"));
        QVERIFY(QFile::remove(config.databasePath()));
        QVERIFY(QFile::remove(oldest + QStringLiteral(".old")));
    }

    void eitherOrderOfTwoOldDatabasesDeletesNone_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QByteArray>("current");
        // The file migrated first takes the place, whatever its age: with "older.db3" first the
        // current database reads "older", with "oldest.db3" first it reads "oldest".
        QTest::newRow("most recent first") << "older.db3"
                                           << "oldest.db3" << QByteArrayLiteral("older");
        QTest::newRow("oldest first") << "oldest.db3"
                                      << "older.db3" << QByteArrayLiteral("oldest");
    }

    void eitherOrderOfTwoOldDatabasesDeletesNone()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QByteArray, current);
        QVERIFY(writeFile(path("oldest.db3"), "oldest"));
        QVERIFY(writeFile(path("older.db3"), "older"));
        // Read before the migration, since afterwards the file no longer exists under this name.
        const QByteArray secondContent = readFile(m_folder.filePath(second));
        Migration::migrateFile(m_folder.filePath(first), path("current.db3"));
        Migration::migrateFile(m_folder.filePath(second), path("current.db3"));
        QCOMPARE(readFile(path("current.db3")), current);
        // The one that found the place taken is kept beside its old place.
        QCOMPARE(readFile(m_folder.filePath(second + QStringLiteral(".old"))), secondContent);
        QVERIFY(!QFile::exists(path("oldest.db3")));
        QVERIFY(!QFile::exists(path("older.db3")));
        QVERIFY(QFile::remove(path("current.db3")));
        QVERIFY(QFile::remove(m_folder.filePath(second + QStringLiteral(".old"))));
    }

    void keptCopyIsNeverOverwritten()
    {
        QVERIFY(writeFile(path("old.db3"), "second"));
        QVERIFY(writeFile(path("old.db3.old"), "first"));
        QVERIFY(writeFile(path("current.db3"), "current"));
        // The destination and the ".old" name are both taken, so there is nowhere to put the old
        // database without destroying something. All three files must stay as they were.
        Migration::migrateFile(path("old.db3"), path("current.db3"));
        QCOMPARE(readFile(path("old.db3")), QByteArrayLiteral("second"));
        QCOMPARE(readFile(path("old.db3.old")), QByteArrayLiteral("first"));
        QCOMPARE(readFile(path("current.db3")), QByteArrayLiteral("current"));
        QVERIFY(QFile::remove(path("old.db3")));
        // This one has to go, because a later test migrates the same "old.db3" and needs the
        // ".old" name to be free.
        QVERIFY(QFile::remove(path("old.db3.old")));
        QVERIFY(QFile::remove(path("current.db3")));
    }

    void oldLogFilesAreRemoved()
    {
        const ClientConfig &config = *ClientConfig::instance();
        QVERIFY(writeFile(config.legacyLogFilePath(), "old log"));
        // Rotated copies carry the log's full name plus a number, and they must be removed
        // together with the log.
        QVERIFY(writeFile(config.legacyLogFilePath() + QStringLiteral(".1.log"), "copy"));
        QVERIFY(writeFile(config.oldCacheLogFilePath(), "older log"));
        QVERIFY(writeFile(config.logFilePath(), "current"));
        Migration::run(config);
        QVERIFY(!QFile::exists(config.legacyLogFilePath()));
        QVERIFY(!QFile::exists(config.legacyLogFilePath() + QStringLiteral(".1.log")));
        QVERIFY(!QFile::exists(config.oldCacheLogFilePath()));
        // The log in use lies at its own path and must survive the clean-up.
        QCOMPARE(readFile(config.logFilePath()), QByteArrayLiteral("current"));
    }

    void oldDatabaseBesideTheCurrentOneIsRenamed()
    {
        QVERIFY(writeFile(path("old.db3"), "old"));
        QVERIFY(writeFile(path("current.db3"), "current"));
        Migration::migrateFile(path("old.db3"), path("current.db3"));
        QCOMPARE(readFile(path("current.db3")), QByteArrayLiteral("current"));
        QVERIFY(!QFile::exists(path("old.db3")));
        // Here the ".old" name is free, so the rename takes place, unlike in the test with a kept
        // copy.
        QCOMPARE(readFile(path("old.db3.old")), QByteArrayLiteral("old"));
    }

    void databaseMovesIntoAFolderThatDoesNotExistYet()
    {
        QVERIFY(writeFile(path("legacy.db3"), "data"));
        // Neither "new" nor "new/folder" exists, and a rename doesn't create folders, so
        // migrateFile has to make them first.
        Migration::migrateFile(path("legacy.db3"), path("new/folder/current.db3"));
        QCOMPARE(readFile(path("new/folder/current.db3")), QByteArrayLiteral("data"));
    }

    void sameLocationIsLeftAlone()
    {
        QVERIFY(writeFile(path("same.db3"), "keep"));
        QTest::ignoreMessage(QtInfoMsg, "Migration::migrateFile: nothing to do, source = destination");
        // Without a check for equal paths the destination would count as taken, and the only
        // database would be renamed to "same.db3.old", out of the program's reach.
        Migration::migrateFile(path("same.db3"), path("same.db3"));
        QVERIFY(writeFile(path("same.log"), "keep"));
        // The same holds for logs, where the mistake would delete the current log.
        Migration::removeOldLogFiles(path("same.log"), path("same.log"));
        QCOMPARE(readFile(path("same.db3")), QByteArrayLiteral("keep"));
        QCOMPARE(readFile(path("same.log")), QByteArrayLiteral("keep"));
    }
};

QTEST_GUILESS_MAIN(TestMigration)
#include "tst_migration.moc"
