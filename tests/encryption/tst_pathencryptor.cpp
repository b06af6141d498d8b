// The client's side of the name index: the one-time migration of a storage folder with clear names, checked
// by the drive daemon that serves it afterwards and by an independent reader, and the clean-up of an index
// that a running daemon keeps appending to.
#include "../daemon/NameIndexBytes.h"
#include "Cesu8.h"
#include "DatabaseTestSupport.h"
#include "DravoDatabase.h"
#include "FileNameEncryptionMigration.h"
#include "NameIndexTestSupport.h"
#include "PathEncryptor.h"
#include "TestDrive.h"

#include <QApplication>
#include <QtTest>

#include <atomic>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

using namespace NameIndexTestSupport;

namespace {
const QByteArray key128 = QByteArray::fromHex("00112233445566778899aabbccddeeff");
const QByteArray key256 = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// Builds a setting from a folder, a kind and a key. Kinds 1 and 2 are the encrypted ones in these
// tests, with a 16 and a 32 byte key, and kind 0 stands for a plain setting.
SyncSetting settingAt(const QString &localDir, int kind, const QByteArray &key)
{
    SyncSetting setting(7);
    setting.setLocalDir(localDir);
    setting.setEncryptionValue(kind);
    setting.setAESKey(key);
    return setting;
}

// The tree of the tests, as the user sees it through the drive.
const QMap<QString, QByteArray> &userTree()
{
    // Eight files in three folders give 11 entries but 10 distinct names, because a.txt occurs
    // twice. The map is static, so iterators from separate calls belong to the same container.
    static const QMap<QString, QByteArray> tree{
        {QStringLiteral("a.txt"), "top a"},
        {QStringLiteral("sub/a.txt"), "the same name below"},
        {QStringLiteral("Case.txt"), "upper"},
        {QStringLiteral("case.txt"), "lower"},
        {QStringLiteral("Übergrößen/Grüße.txt"), "umlauts"},
        {QStringLiteral("emoji \U0001F600/\U0001D11E notes.txt"), "outside the BMP"},
        {QStringLiteral(".hidden"), "hidden"},
        {QStringLiteral("empty"), ""},
    };
    return tree;
}

// Turns a numbered storage folder back into the layout of older versions: clear names, no index.
bool toClearNames(const QString &storage, int kind, const QByteArray &key)
{
    QFile indexFile(storage + ".iv_list");
    if (!indexFile.open(QIODevice::ReadOnly))
        return false;
    // Maps the number under which an entry is stored, as text, to its clear name. One number can
    // serve several entries, since equal names in different folders share a record.
    QMap<QString, QString> names;
    AESGCMCalculator cipher(nameKey(kind, key));
    for (const NameRecord &record : NameIndexFile::parse(indexFile.readAll(), 0, nameKey(kind, key)).records) {
        QByteArray clear;
        bool ok = false;
        cipher.decrypt(record.ciphertext, clear, record.iv);
        names.insert(QString::number(record.number), Cesu8::toText(clear, &ok));
    }
    indexFile.close();
    // The index has to go as well: migrate() takes a folder that has one as already migrated and
    // does nothing.
    QFile::remove(storage + ".iv_list");
    QStringList entries;
    QDirIterator it(storage, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // The paths are collected before the first rename, so the iterator never walks a tree that is
    // changing under it.
    while (it.hasNext())
        entries.append(it.next());
    // Deepest first, so a folder is renamed after everything inside it.
    std::sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // Sorting by length is enough for this, as a path inside a folder is longer than the folder's
    // own: storage/3/5 comes before storage/3.
    for (const QString &path : entries) {
        const QFileInfo info(path);
        // An entry without a record in the index ends the conversion with false, and the tree is
        // then partly renamed.
        if (!names.contains(info.fileName()) || !QFile::rename(path, info.dir().filePath(names[info.fileName()])))
            return false;
    }
    return true;
}

// Returns the names that are not plain numbers, leaving out the index itself. An empty set
// therefore means that the whole tree is stored under numbers.
QSet<QString> numberedNamesOnly(const QString &storage)
{
    QSet<QString> odd;
    QDirIterator it(storage, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        bool number = false;
        name.toUInt(&number);
        if (!number && name != ".iv_list")
            odd.insert(name);
    }
    return odd;
}

// The part that runs in the child process started by runCleanupAsAnotherUser. The environment
// variable carries the local folder, and the result 0 says that the clean-up returned, not that it
// changed anything.
int runCleanupChild()
{
    const SyncSetting setting = settingAt(qEnvironmentVariable("KELVARA_CLEANUP_CHILD"), 2, key256);
    PathEncryptor(setting).tryToCleanup({QStringLiteral("kept.txt")});
    return 0;
}
} // namespace

// Tests that mount a drive skip themselves without /dev/fuse. The others work on storage folders
// and index files written by hand, and run PathEncryptor on them directly.
class TestPathEncryptor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root{QDir::tempPath() + "/kelvara-names-XXXXXX"};
    // Counted up for each drive, so a second daemon in the same test gets a pipe name of its own.
    // The process id in the name keeps parallel runs apart.
    int m_pipeNumber = 0;

    QString localDir() const { return m_root.filePath("Safe") + "/"; }
    // The storage folder lies beside the local one, with a leading dot and "-encrypted" added.
    // Both helpers end in a slash, so the tests append relative names directly.
    QString storageDir() const { return m_root.filePath(".Safe-encrypted") + "/"; }

    std::unique_ptr<TestDrive> drive(int kind, const QByteArray &key)
    {
        return std::make_unique<TestDrive>(QStringLiteral("kelvara-names-%1-%2").arg(getpid()).arg(++m_pipeNumber),
                                           storageDir(), localDir(), kind, key, m_root.filePath("daemon.log"));
    }

    // Writes records for these names and then unused ones up to at least the size, as a daemon that
    // has seen many names would have; returns the records of the given names.
    QList<NameRecord> writeIndex(const QStringList &names, qint64 size, quint32 firstUnused)
    {
        // The storage folder must exist already. Append creates a missing index and extends one
        // that is there.
        QFile file(storageDir() + ".iv_list");
        file.open(QIODevice::Append);
        QList<NameRecord> records;
        quint32 number = 1;
        for (const QString &name : names) {
            records.append(makeRecord(number++, name, key256));
            NameIndexFile::write(file, records.last());
        }
        // The caller must pick a first number beyond the given names, which are numbered from 1.
        // With three names and 1000, the numbers 4 to 999 stay free.
        for (quint32 unused = firstUnused; file.size() < size; ++unused)
            NameIndexFile::write(file, makeRecord(unused, QStringLiteral("unused name %1 of a while ago").arg(unused),
                                                  key256));
        return records;
    }

    // The clean-up of kept.txt's setting in a child process of the unprivileged user nobody; its exit code.
    int runCleanupAsAnotherUser()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Makes main() of the restarted program run the clean-up instead of the tests.
        environment.insert("KELVARA_CLEANUP_CHILD", localDir());
        environment.insert("HOME", m_root.path());
        // The runtime folder belongs to the user running the tests, so the child is not pointed at
        // it.
        environment.remove("XDG_RUNTIME_DIR");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start("setpriv",
                    {"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath()});
        // A child that does not end within two minutes or that crashes gives -1, so comparing with
        // 0 catches both.
        return child.waitForFinished(120000) && child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        DatabaseTestSupport::createClientConfig(QStringLiteral("kelvara-tst-pathencryptor"));
        QVERIFY(m_root.isValid());
    }

    // Removes the two standard folders after each test. Tests that create further folders under
    // the root remove those themselves.
    void cleanup()
    {
        QDir(localDir()).removeRecursively();
        QDir(storageDir()).removeRecursively();
    }

    void cesu8Bytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("a.txt") << QByteArray("a.txt");
        QTest::newRow("umlaut") << QStringLiteral("Grüße") << QStringLiteral("Grüße").toUtf8();
        QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\xE2\x82\xAC");
        // Each half of the surrogate pair is written as three bytes of its own: D83D becomes ED A0
        // BD and DE00 becomes ED B8 80. Plain UTF-8 would use the four bytes F0 9F 98 80.
        QTest::newRow("outside the BMP") << QStringLiteral("\U0001F600")
                                         << QByteArray("\xED\xA0\xBD\xED\xB8\x80");
    }
    void cesu8Bytes()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Cesu8::fromText(name), bytes);
        bool ok = false;
        QCOMPARE(Cesu8::toText(bytes, &ok), name);
        QVERIFY(ok);
    }

    void cesu8ReadsTheFourByteFormAndRefusesMalformedBytes()
    {
        bool ok = false;
        // Reading is more lenient than writing: fromText produces the six-byte form, while toText
        // also takes ordinary UTF-8 for the same character.
        QCOMPARE(Cesu8::toText(QStringLiteral("x\U0001F600").toUtf8(), &ok), QStringLiteral("x\U0001F600"));
        QVERIFY(ok);
        // In turn: a lead byte with nothing after it, a byte that never occurs in UTF-8, the
        // overlong two-byte form of NUL, and a three-byte character cut short after a valid
        // letter.
        for (const QByteArray &bad : {QByteArray("\xC3"), QByteArray("\xFF"), QByteArray("\xC0\x80"),
                                      QByteArray("a\xE2\x82")}) {
            Cesu8::toText(bad, &ok);
            QVERIFY2(!ok, bad.toHex().constData());
        }
    }

    void migratedStorageIsServedByTheDaemon_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("kind 1") << 1 << key128;
        QTest::newRow("kind 2") << 2 << key256;
    }
    void migratedStorageIsServedByTheDaemon()
    {
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing: no drive can be mounted");
        QFETCH(int, kind);
        QFETCH(QByteArray, key);
        {
            // Lives in a block of its own, so the first daemon is stopped and destroyed before its
            // storage is rewritten.
            auto first = drive(kind, key);
            QVERIFY(first->start());
            for (auto it = userTree().cbegin(); it != userTree().cend(); ++it)
                QVERIFY2(writeFile(localDir() + it.key(), it.value()), qPrintable(it.key()));
            QVERIFY(first->stop(false));
        }
        QVERIFY(toClearNames(storageDir(), kind, key));
        // Proves that clear names are really there. Without this, the later check for an empty set
        // could pass with nothing migrated.
        QVERIFY(!numberedNamesOnly(storageDir()).isEmpty());

        const SyncSetting setting = settingAt(localDir(), kind, key);
        const int entries = PathEncryptor(setting).countStorageFiles();
        QCOMPARE(entries, 11); // 8 files and 3 folders
        DravoDatabase sink;
        QSignalSpy progress(&sink, &DravoDatabase::encryptDatabaseProgress);
        // Progress starts at 5 and goes up by one for each entry, so the result is 5 + 11 = 16. A
        // start value lets several settings share one running count.
        QCOMPARE(PathEncryptor(&sink, setting, 5, 5 + entries).migrate(), 5 + entries);
        QCOMPARE(progress.count(), entries);
        QCOMPARE(numberedNamesOnly(storageDir()), QSet<QString>());
        // The temporary folder took the storage folder's place; the mount point stays.
        QCOMPARE(QDir(m_root.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({".Safe-encrypted", "Safe"}));

        // The independent reader: one record per distinct name, numbered from 1 in the walk's order.
        const QList<IndexEntry> records = readWithPython(storageDir() + ".iv_list", key);
        QStringList names;
        for (const IndexEntry &record : records) {
            QVERIFY(record.checksumOk);
            QCOMPARE(record.number, quint32(names.size() + 1));
            names.append(record.name);
        }
        // A folder's name is numbered before its contents, and those before the next sibling: the
        // emoji folder is 5, the file in it 6, and "empty" follows as 7. The a.txt inside "sub"
        // reuses record 3 and does not appear again.
        QCOMPARE(names, QStringList({".hidden", "Case.txt", "a.txt", "case.txt", "emoji \U0001F600",
                                     "\U0001D11E notes.txt", "empty", "sub", "Übergrößen", "Grüße.txt"}));

        // A second start finds the index and leaves everything as it is.
        const auto migrated = treeOf(storageDir());
        // With nothing to do the result is the unchanged start value, here 0.
        QCOMPARE(PathEncryptor(setting).migrate(), 0);
        QCOMPARE(treeOf(storageDir()), migrated);

        auto second = drive(kind, key);
        QVERIFY(second->start());
        // The three folders count along with the files, so this must equal the number of storage
        // entries.
        QCOMPARE(treeOf(localDir()).keys().size(), entries);
        for (auto it = userTree().cbegin(); it != userTree().cend(); ++it)
            QCOMPARE(treeOf(localDir()).value(it.key()), it.value());
        // Names the daemon met again got no new records.
        QCOMPARE(readWithPython(storageDir() + ".iv_list", key).size(), records.size());
        QVERIFY(second->stop(false));
    }

    void migrationIsDueOnlyAfterAnUpgradeFromAnOldVersion_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("due");
        // For both editions the rows close in on the limit from either side: 2.5.9 is due and
        // 2.6.0 is not, and likewise 1.2.9 and 1.3.0.
        QTest::newRow("own edition from 2.5.9") << "halvorn" << "2.5.9" << true;
        QTest::newRow("own edition from 2.6.0") << "halvorn" << "2.6.0" << false;
        // Version parts must be compared as numbers. As text, "2.10.0" would sort before "2.6.0"
        // and make the migration due.
        QTest::newRow("own edition from 2.10.0") << "halvorn" << "2.10.0" << false;
        QTest::newRow("bank edition from 1.2.9") << "brisel" << "1.2.9" << true;
        QTest::newRow("bank edition from 1.3.0") << "brisel" << "1.3.0" << false;
        // An empty last version means there was no earlier start, so there are no old names to
        // convert.
        QTest::newRow("first start") << "halvorn" << "" << false;
        // Newer than the running version 2.25.1 that the test passes in.
        QTest::newRow("downgrade") << "halvorn" << "3.0.0" << false;
        QTest::newRow("other edition") << "vrk" << "1.0.0" << false;
    }
    void migrationIsDueOnlyAfterAnUpgradeFromAnOldVersion()
    {
        QFETCH(QString, brand);
        QFETCH(QString, last);
        QFETCH(bool, due);
        QCOMPARE(FileNameEncryptionMigration::isDue(brand, "2.25.1", last), due);
    }

    void startUpMigrationTakesEveryEncryptedSettingUnderTheNotice()
    {
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing: no drive can be mounted");
        {
            auto first = drive(2, key256);
            QVERIFY(first->start());
            for (auto it = userTree().cbegin(); it != userTree().cend(); ++it)
                QVERIFY(writeFile(localDir() + it.key(), it.value()));
            QVERIFY(first->stop(false));
        }
        QVERIFY(toClearNames(storageDir(), 2, key256));
        // A plain setting's folder beside it is no storage folder and stays as it is.
        const QString plainLocal = m_root.filePath("Plain") + "/";
        QVERIFY(writeFile(m_root.filePath(".Plain-encrypted/clear.txt"), "clear"));
        const auto plainBefore = treeOf(m_root.filePath(".Plain-encrypted"));

        DravoDatabase database;
        QSignalSpy started(&database, &DravoDatabase::encryptDatabase);
        QSignalSpy total(&database, &DravoDatabase::encryptDatabaseCountIncrement);
        QSignalSpy progress(&database, &DravoDatabase::encryptDatabaseProgress);
        QSignalSpy finished(&database, &DravoDatabase::databaseEncrypted);
        const SyncSetting plain = settingAt(plainLocal, 0, QByteArray());
        // The result counts the encrypted setting's 11 entries alone. The plain setting adds
        // nothing, although a folder with a storage-like name lies beside it.
        QCOMPARE(FileNameEncryptionMigration::run(&database, {plain, settingAt(localDir(), 2, key256)}, "Header", "Text"),
                 11);
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.at(0).at(0).toString(), QStringLiteral("Header"));
        // The total is announced once as 11, and progress then arrives in 11 single steps, so a
        // display can run exactly to its end.
        QCOMPARE(total.count(), 1);
        QCOMPARE(total.at(0).at(0).toLongLong(), 11);
        QCOMPARE(progress.count(), 11);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(treeOf(m_root.filePath(".Plain-encrypted")), plainBefore);
        QCOMPARE(numberedNamesOnly(storageDir()), QSet<QString>());

        auto served = drive(2, key256);
        QVERIFY(served->start());
        for (auto it = userTree().cbegin(); it != userTree().cend(); ++it)
            QCOMPARE(treeOf(localDir()).value(it.key()), it.value());
        QVERIFY(served->stop(false));
        // cleanup() does not know this folder, and the tests below that list the root would find
        // it.
        QDir(m_root.filePath(".Plain-encrypted")).removeRecursively();
    }

    void emptyOldStorageBecomesAnEmptyFolder()
    {
        QVERIFY(QDir().mkpath(storageDir()));
        QCOMPARE(PathEncryptor(settingAt(localDir(), 2, key256)).migrate(), 0);
        QVERIFY(QFileInfo(storageDir()).isDir());
        QCOMPARE(treeOf(storageDir()), (QMap<QString, QByteArray>()));
        // No temporary folder is left over, and the missing mount point was not created either.
        QCOMPARE(QDir(m_root.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({".Safe-encrypted"}));
    }

    void aWalkFailingMidwayRollsEveryFileBack()
    {
        // A file on another file system cannot be renamed into the new tree: the walk fails there.
        QVERIFY(writeFile(storageDir() + "a.txt", "a"));
        QVERIFY(writeFile(storageDir() + "b/c.txt", "c"));
        QVERIFY(writeFile(storageDir() + "b/d/e.txt", "e"));
        QVERIFY(writeFile(storageDir() + "b/d/f.txt", "f"));
        QVERIFY(QDir().mkpath(storageDir() + "b/empty"));
        QVERIFY(QDir().mkpath(storageDir() + "z"));
        const QByteArray other = QFile::encodeName(storageDir() + "z");
        // A rename cannot cross file systems, so mounting one on "z" makes moving its file fail
        // after the entries before it have been moved. Mounting needs root, hence the skip.
        if (::mount("tmpfs", other.constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP("no tmpfs can be mounted here (not root)");
        // Runs on every way out of the test, also when a check returns early. Detaching works even
        // while something still uses the mount, and cleanup() can then remove the folder.
        const auto unmount = qScopeGuard([&] { ::umount2(other.constData(), MNT_DETACH); });
        QVERIFY(writeFile(storageDir() + "z/g.txt", "g"));
        // Taken after the mount and the last file, so g.txt belongs to what has to be there
        // afterwards.
        const auto before = treeOf(storageDir());

        PathEncryptor(settingAt(localDir(), 2, key256)).migrate();
        QCOMPARE(treeOf(storageDir()), before);
        // The new tree keeps only its index: every folder the walk made is gone again.
        const QStringList besides = QDir(m_root.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(besides.size(), 2);
        // The test does not rely on the temporary folder's exact name: of the two folders left, it
        // is the one that is not the storage folder.
        const QString temporary = m_root.filePath(besides.at(0) == ".Safe-encrypted" ? besides.at(1) : besides.at(0));
        QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({".iv_list"}));
        QDir(temporary).removeRecursively();
    }

    void aLinkTheWalkLeavesOutKeepsTheOldTree()
    {
        QVERIFY(writeFile(storageDir() + "a.txt", "a"));
        QVERIFY(writeFile(storageDir() + "b/c.txt", "c"));
        // The target is relative to "b", so the link points at the storage folder's own a.txt.
        QVERIFY(QFile::link("../a.txt", storageDir() + "b/link"));
        const auto before = treeOf(storageDir());
        PathEncryptor(settingAt(localDir(), 2, key256)).migrate();
        // a.txt and c.txt could have been moved, but had the new tree taken over, the link would
        // be lost. Everything is therefore back under its clear name.
        QCOMPARE(treeOf(storageDir()), before);
        QVERIFY(QFileInfo(storageDir() + "b/link").isSymLink());
        // An index here would make the next migrate() take this clear-named folder as finished.
        QVERIFY(!QFileInfo::exists(storageDir() + ".iv_list"));
        for (const QString &name : QDir(m_root.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (name.startsWith(".Safe-encrypted") && name != ".Safe-encrypted")
                QDir(m_root.filePath(name)).removeRecursively();
        }
    }

    void cleanupKeepsTheUsedRecordsWhileTheDaemonAppends()
    {
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing: no drive can be mounted");
        QVERIFY(QDir().mkpath(storageDir()));
        const QStringList used{"kept.txt", "folder", "inner.txt"};
        // Half a million bytes over the limit of 10,000,000, up to which the clean-up leaves an
        // index untouched. Unused numbers start at 1000, so 999 is free for the record added
        // below.
        writeIndex(used, 10500000, 1000);
        // A name the paths do not know, whose number still names a stored entry, stays too.
        const quint32 orphanNumber = 999;
        {
            QFile file(storageDir() + ".iv_list");
            QVERIFY(file.open(QIODevice::Append));
            NameIndexFile::write(file, makeRecord(orphanNumber, "still stored", key256));
        }
        // An entry with this number in the storage folder is what protects the record, as none of
        // the paths given to the clean-up mentions its name.
        QVERIFY(writeFile(storageDir() + QString::number(orphanNumber), QByteArray(8, '\0')));
        QVERIFY(QFileInfo(storageDir() + ".iv_list").size() > 10000000);

        auto running = drive(2, key256);
        QVERIFY(running->start());
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        // Writes through the mounted drive, so each new file makes the daemon append a record. The
        // thread leaves its loop when a write fails or when stop is set, and the counter tells how
        // many files were completed.
        std::thread writer([&] {
            while (!stop) {
                if (!writeFile(localDir() + QStringLiteral("new %1.txt").arg(written.load()), "new"))
                    break;
                ++written;
            }
        });
        // Let the daemon append while the clean-up reads and decrypts.
        while (written < 20)
            QThread::msleep(10);
        // The paths are split into names, so "folder/inner.txt" covers two records. The doubled
        // slash in the last one must not count as an empty name.
        PathEncryptor(settingAt(localDir(), 2, key256))
            .tryToCleanup({"kept.txt", "folder", "folder/inner.txt", "folder//"});
        const int writtenDuring = written;
        QThread::msleep(200);
        stop = true;
        writer.join();
        // The daemon went on taking new names after the index had been replaced.
        QVERIFY(written > writtenDuring);

        QSet<QString> expected(used.cbegin(), used.cend());
        expected.insert("still stored");
        // These names were not passed to the clean-up either. They must survive because the daemon
        // has stored entries under their numbers, including those added while the index was being
        // rewritten.
        for (int i = 0; i < written; ++i)
            expected.insert(QStringLiteral("new %1.txt").arg(i));
        int trailing = -1;
        const QList<IndexEntry> records = readWithPython(storageDir() + ".iv_list", key256, &trailing);
        // No bytes are left after the last record, so no append was cut in half by the exchange.
        QCOMPARE(trailing, 0);
        QSet<QString> names;
        for (const IndexEntry &record : records)
            names.insert(record.name);
        QCOMPARE(names, expected);
        // The set above hides repeats; equal counts show that no name has two records.
        QCOMPARE(records.size(), expected.size());
        // The second pattern needs at least one more character after the name, so together they
        // would reveal a temporary or backup copy of the index.
        QCOMPARE(QDir(storageDir()).entryList({"*.iv_list*", ".iv_list?*"}, QDir::Files | QDir::Hidden),
                 QStringList({".iv_list"}));

        // The running daemon took the new index over: the names it shows are clear, also after a restart.
        QVERIFY(QFileInfo::exists(localDir() + "new 0.txt"));
        QVERIFY(running->stop(false));
        auto again = drive(2, key256);
        QVERIFY(again->start());
        for (int i = 0; i < written; ++i)
            QVERIFY(QFileInfo::exists(localDir() + QStringLiteral("new %1.txt").arg(i)));
        QVERIFY(again->stop(false));
    }

    void indexesAtTheLimitOrWithoutNamesStayAsTheyAre()
    {
        QVERIFY(QDir().mkpath(storageDir()));
        // 100-byte records: 48 name bytes each.
        {
            QFile file(storageDir() + ".iv_list");
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (quint32 n = 1; n <= 100000; ++n)
                NameIndexFile::write(file, makeRecord(n, QStringLiteral("%1").arg(n, 48, 10, QLatin1Char('x')), key256));
        }
        // 100,000 records of 100 bytes hit the limit exactly. The clean-up acts above it, not at
        // it, so the call below must change nothing.
        QCOMPARE(QFileInfo(storageDir() + ".iv_list").size(), 10000000);
        const QByteArray before = [&] {
            QFile file(storageDir() + ".iv_list");
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        const SyncSetting setting = settingAt(localDir(), 2, key256);
        PathEncryptor(setting).tryToCleanup({"kept.txt"});
        QCOMPARE(treeOf(storageDir()).value(".iv_list"), before);

        {
            QFile file(storageDir() + ".iv_list");
            QVERIFY(file.open(QIODevice::Append));
            NameIndexFile::write(file, makeRecord(100001, "one more", key256));
        }
        const QByteArray larger = treeOf(storageDir()).value(".iv_list");
        // These paths consist of slashes and yield no names at all. An empty list of names must
        // not be taken to mean that every record is unused.
        PathEncryptor(setting).tryToCleanup({"/", "//"});
        QCOMPARE(treeOf(storageDir()).value(".iv_list"), larger);
        PathEncryptor(setting).tryToCleanup({"kept.txt"});
        // One real name is enough to start the clean-up. No record carries it and the folder has
        // no numbered entries, so every record goes and an empty index remains.
        QCOMPARE(treeOf(storageDir()).value(".iv_list").size(), 0);
    }

    // The same damaged bytes as the daemon's own test reads them: the client takes the same records.
    void theClientReadsTheRecordsTheDaemonReads_data()
    {
        using NameIndexBytes::Damage;
        // The enum value travels as an int, a type the test table can hold, and is turned back
        // before use.
        QTest::addColumn<int>("damage");
        QTest::addColumn<QStringList>("names");
        // The damage hits the second of three records. With a wrong length the reader must still
        // recover that record and find the start of the third.
        QTest::newRow("length far past the end")
            << int(Damage::LengthFarTooLarge) << QStringList{"first", "second", "third"};
        QTest::newRow("length one short") << int(Damage::LengthOneShort) << QStringList{"first", "second", "third"};
        // The cipher works byte by byte like a stream, so a changed ciphertext byte changes the
        // same clear byte: "second" reads as "Recond" and the record is still taken.
        QTest::newRow("a name byte") << int(Damage::NameByte) << QStringList{"first", "Recond", "third"};
        QTest::newRow("a checksum byte") << int(Damage::ChecksumByte) << QStringList{"first", "second", "third"};
        // With bytes gone the second record cannot be recovered, but reading must pick up again at
        // the third.
        QTest::newRow("bytes missing") << int(Damage::BytesMissing) << QStringList{"first", "third"};
    }
    void theClientReadsTheRecordsTheDaemonReads()
    {
        QFETCH(int, damage);
        QFETCH(QStringList, names);
        QByteArray index;
        quint32 number = 0;
        // The byte builder takes the key as hex text, whereas the cipher below takes the raw
        // bytes.
        for (const char *name : {"first", "second", "third"})
            index += NameIndexBytes::record(++number, name, key256.toHex());
        index =
            NameIndexBytes::damaged(index, NameIndexBytes::recordOffsets(index).at(1), NameIndexBytes::Damage(damage));
        QVERIFY(writeFile(storageDir() + ".iv_list", index));
        QStringList read;
        AESGCMCalculator cipher(key256);
        for (const NameRecord &record : PathEncryptor(settingAt(localDir(), 2, key256)).loadNameEncryptionData()) {
            QByteArray clear;
            QVERIFY(cipher.decrypt(record.ciphertext, clear, record.iv));
            read.append(QString::fromUtf8(clear));
        }
        QCOMPARE(read, names);
    }

    // Unreadable bytes are no unused name: the clean-up would lose them, and the records after them with
    // a reader that stops there.
    void aCleanupLeavesAnIndexWithUnreadableBytesAsItIs()
    {
        QVERIFY(QDir().mkpath(storageDir()));
        writeIndex({"kept.txt"}, 10500000, 10);
        const QString index = storageDir() + ".iv_list";
        const QByteArray intact = treeOf(storageDir()).value(".iv_list");
        const QList<qsizetype> offsets = NameIndexBytes::recordOffsets(intact);
        // Damaged in the middle, with many readable records on both sides, so a reader that
        // stopped at the gap would lose about half of the index.
        const QByteArray broken =
            NameIndexBytes::damaged(intact, offsets.at(offsets.size() / 2), NameIndexBytes::Damage::BytesMissing);
        QVERIFY(writeFile(index, broken));
        PathEncryptor(settingAt(localDir(), 2, key256)).tryToCleanup({"kept.txt"});
        QCOMPARE(treeOf(storageDir()).value(".iv_list"), broken);
        // The abandoned attempt must not leave a half-written copy beside the index.
        QCOMPARE(QDir(storageDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({".iv_list"}));
    }

    // The clean-up keeps every record whose number names a stored entry: a folder it cannot list keeps
    // those numbers from it, so the index stays as it is.
    void aStorageFolderThatCannotBeListedStopsTheCleanup()
    {
        QVERIFY(QDir().mkpath(storageDir()));
        writeIndex({"kept.txt"}, 10100000, 10);
        // Both 500 and the 11 inside it are numbers of unused names, as those start at 10. A
        // clean-up that ignored the folder it cannot list would drop record 11 while its entry
        // still exists.
        const QString closed = storageDir() + "500";
        QVERIFY(writeFile(closed + "/11", "stored under a name no path uses"));
        QCOMPARE(::chmod(QFile::encodeName(closed).constData(), 0700), 0);
        // The child can write in these folders, so an unchanged index is not merely the result of
        // missing rights to replace it.
        for (const QString &folder : {m_root.path(), storageDir()})
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        const QByteArray before = treeOf(storageDir()).value(".iv_list");
        QCOMPARE(runCleanupAsAnotherUser(), 0);
        QCOMPARE(treeOf(storageDir()).value(".iv_list"), before);
    }

    void anUnreadableIndexStaysAsItWas()
    {
        // The clean-up runs as an unprivileged user who may replace the index but cannot read it.
        QVERIFY(QDir().mkpath(storageDir()));
        writeIndex({"kept.txt"}, 10100000, 10);
        const QString index = storageDir() + ".iv_list";
        const QByteArray before = treeOf(storageDir()).value(".iv_list");
        // Leaves the owner the right to write and nobody the right to read by mode. The index is
        // also over the size limit, so the clean-up does get as far as trying to read it.
        QVERIFY(QFile::setPermissions(index, QFileDevice::WriteOwner));
        for (const QString &folder : {m_root.path(), storageDir()})
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);

        QCOMPARE(runCleanupAsAnotherUser(), 0);

        // Restores the owner's read permission, which the comparison needs when the tests do not
        // run as root.
        QVERIFY(QFile::setPermissions(index, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(treeOf(storageDir()).value(".iv_list"), before);
        QCOMPARE(QDir(storageDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({".iv_list"}));
    }
};

// Written out instead of using a Qt Test macro, because the same program also serves as the
// clean-up child. That case is decided before the test object exists, so the child creates no
// temporary root folder of its own.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (qEnvironmentVariableIsSet("KELVARA_CLEANUP_CHILD"))
        return runCleanupChild();
    TestPathEncryptor test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pathencryptor.moc"
