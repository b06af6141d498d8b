// Stored names under a mounted drive when the name index is damaged or gone: no stored file changes,
// the intact records keep their names, a new file gets a number no stored entry has, and a name that
// decodes to no single component is listed under its stored name beside the others; an index
// replaced while mounted is read anew.
#include "DaemonConfig.h"
#include "MountedDaemon.h"
#include "NameIndexBytes.h"
#include "PathEncryptor.h"

#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace halvorn::daemon;
using NameIndexBytes::Damage;

namespace {
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The names of a folder as readdir gives them, with the error that ended the listing (0 when none).
QStringList listing(const QString &folder, int *error)
{
    QStringList names;
    *error = 0;
    DIR *entries = ::opendir(QFile::encodeName(folder).constData());
    if (!entries) {
        *error = errno;
        return names;
    }
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(entries);
        if (!entry) {
            *error = errno;
            break;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(entries);
    names.sort();
    return names;
}

// Every stored file but the index, by its path in the storage folder, with its bytes.
QMap<QString, QByteArray> storedFiles(const QString &storage)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(storage, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(storage).relativeFilePath(path);
        if (relative != ".iv_list")
            files.insert(relative, NameIndexBytes::contentOf(path));
    }
    return files;
}

// The stored number of a name of the root, as the index gives it.
QString storedNumberOf(const QString &storage, const QString &name)
{
    DaemonConfig config;
    config.storage = QFile::encodeName(storage).toStdString() + "/";
    config.key = MountedDaemon::key;
    config.mode = EncryptionMode::AesCtr128;
    PathEncryptor names(config);
    return QString::fromStdString(names.encodePath(config.storage + name.toStdString())).mid(storage.size() + 1);
}
} // namespace

class TestDriveNames : public QObject
{
    Q_OBJECT

    int m_mounts = 0;

    // A daemon over the storage and mount folders of the first one.
    std::unique_ptr<MountedDaemon> mountAgain(const MountedDaemon &first)
    {
        auto again = std::make_unique<MountedDaemon>(QString("kelvara-names-%1-%2").arg(getpid()).arg(++m_mounts));
        QProcessEnvironment environment = again->environment();
        environment.insert("KELVARA_STORAGE", first.storagePath());
        environment.insert("KELVARA_MOUNT", first.mountPath());
        again->start(environment);
        if (!again->client.waitForReady().has_value())
            return nullptr;
        return again;
    }

    static bool unmount(MountedDaemon &daemon)
    {
        return daemon.client.sendEvent({{"event", "exit"}}) && daemon.waitForExit() == 4;
    }

    void replaceIndex(const MountedDaemon &daemon, const QByteArray &bytes)
    {
        QFile index(daemon.storagePath() + "/.iv_list");
        QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(index.write(bytes), bytes.size());
    }

private slots:
    void init()
    {
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing here: the drive cannot be mounted");
    }

    void aDamagedMiddleRecordChangesNoStoredFile_data()
    {
        QTest::addColumn<int>("damage");
        QTest::addColumn<bool>("middleNamed");
        QTest::newRow("length far past the end") << int(Damage::LengthFarTooLarge) << true;
        QTest::newRow("bytes missing") << int(Damage::BytesMissing) << false;
    }

    void aDamagedMiddleRecordChangesNoStoredFile()
    {
        QFETCH(int, damage);
        QFETCH(bool, middleNamed);
        MountedDaemon first(QString("kelvara-names-%1-first").arg(getpid()));
        QVERIFY2(first.startMounted(), qPrintable(first.log()));
        const QString m = first.mountPath();
        const QMap<QString, QByteArray> files{{"a.txt", "alpha"}, {"b.txt", "bravo"}, {"c.txt", "charlie"}};
        for (auto file = files.begin(); file != files.end(); ++file)
            QVERIFY(writeFile(m + "/" + file.key(), file.value()));
        QVERIFY(unmount(first));

        const QString middle = storedNumberOf(first.storagePath(), "b.txt");
        const QByteArray intact = NameIndexBytes::contentOf(first.storagePath() + "/.iv_list");
        qsizetype middleOffset = -1;
        for (const qsizetype offset : NameIndexBytes::recordOffsets(intact)) {
            if (qFromLittleEndian<quint32>(intact.constData() + offset) == middle.toUInt())
                middleOffset = offset;
        }
        QVERIFY(middleOffset > 0 && middleOffset + 100 < intact.size());
        const QByteArray broken = NameIndexBytes::damaged(intact, middleOffset, Damage(damage));
        replaceIndex(first, broken);
        const QMap<QString, QByteArray> stored = storedFiles(first.storagePath());

        QStringList expected{"a.txt", "c.txt", middleNamed ? "b.txt" : middle};
        expected.sort();
        for (int round = 0; round < 2; ++round) {
            const auto again = mountAgain(first);
            QVERIFY2(again, qPrintable(first.log()));
            int error = -1;
            QCOMPARE(listing(m, &error), expected);
            QCOMPARE(error, 0);
            for (const QString &name : {QString("a.txt"), QString("c.txt")})
                QCOMPARE(NameIndexBytes::contentOf(m + "/" + name), files[name]);
            if (middleNamed)
                QCOMPARE(NameIndexBytes::contentOf(m + "/b.txt"), files["b.txt"]);
            if (round == 0) {
                QVERIFY(writeFile(m + "/d.txt", "delta"));
                expected << "d.txt";
                expected.sort();
            }
            QCOMPARE(NameIndexBytes::contentOf(m + "/d.txt"), QByteArray("delta"));
            QVERIFY(unmount(*again));
        }
        // Every stored file as it was, the new one beside them; the index grew and lost nothing.
        QMap<QString, QByteArray> now = storedFiles(first.storagePath());
        QCOMPARE(now.size(), stored.size() + 1);
        for (auto file = stored.begin(); file != stored.end(); ++file)
            QVERIFY2(now.value(file.key()) == file.value(), qPrintable(file.key()));
        QVERIFY(NameIndexBytes::contentOf(first.storagePath() + "/.iv_list").startsWith(broken));
    }

    void aMissingIndexChangesNoStoredFile()
    {
        MountedDaemon first(QString("kelvara-names-%1-first").arg(getpid()));
        QVERIFY2(first.startMounted(), qPrintable(first.log()));
        const QString m = first.mountPath();
        QVERIFY(QDir(m).mkpath("sub"));
        QVERIFY(writeFile(m + "/a.txt", "alpha") && writeFile(m + "/sub/b.txt", "bravo"));
        QVERIFY(unmount(first));
        const QMap<QString, QByteArray> stored = storedFiles(first.storagePath());
        QCOMPARE(stored.size(), 2);
        QVERIFY(QFile::remove(first.storagePath() + "/.iv_list"));

        {
            const auto again = mountAgain(first);
            QVERIFY2(again, qPrintable(first.log()));
            int error = -1;
            // Without names the entries show their numbers.
            QCOMPARE(listing(m, &error).size(), 2);
            QCOMPARE(error, 0);
            QVERIFY(QDir(m).mkpath("new folder"));
            QVERIFY(writeFile(m + "/new.txt", "fresh") && writeFile(m + "/new folder/new.txt", "fresh below"));
            QVERIFY(unmount(*again));
        }
        const QMap<QString, QByteArray> now = storedFiles(first.storagePath());
        QCOMPARE(now.size(), stored.size() + 2);
        for (auto file = stored.begin(); file != stored.end(); ++file)
            QVERIFY2(now.value(file.key()) == file.value(), qPrintable(file.key()));
        const auto last = mountAgain(first);
        QVERIFY2(last, qPrintable(first.log()));
        QCOMPARE(NameIndexBytes::contentOf(m + "/new.txt"), QByteArray("fresh"));
        QCOMPARE(NameIndexBytes::contentOf(m + "/new folder/new.txt"), QByteArray("fresh below"));
        QVERIFY(unmount(*last));
    }

    // The client cleans the index up by renaming a new one into its place: a path the daemon
    // translated before is translated anew from the new index.
    void aReplacedIndexTranslatesAKnownPathAnew()
    {
        MountedDaemon daemon(QString("kelvara-names-%1-replaced").arg(getpid()));
        QVERIFY2(daemon.startMounted(), qPrintable(daemon.log()));
        const QString m = daemon.mountPath();
        QVERIFY(writeFile(m + "/a.txt", "alpha"));
        QCOMPARE(NameIndexBytes::contentOf(m + "/a.txt"), QByteArray("alpha"));
        const QStringList stored = QDir(daemon.storagePath()).entryList(QDir::Files);
        QCOMPARE(stored.size(), 1);
        const quint32 number = stored.first().toUInt();
        // In the new index the stored file is "b.txt", and "a.txt" names a number with no file.
        const QString replacement = daemon.storagePath() + "/.iv_list.new";
        QVERIFY(
            NameIndexBytes::append(replacement, NameIndexBytes::record(number, "b.txt", MountedDaemon::key) +
                                                    NameIndexBytes::record(number + 100, "a.txt", MountedDaemon::key)));
        QVERIFY(::rename(QFile::encodeName(replacement), QFile::encodeName(daemon.storagePath() + "/.iv_list")) == 0);

        QFile known(m + "/a.txt");
        QVERIFY(!known.open(QIODevice::ReadOnly));
        QCOMPARE(NameIndexBytes::contentOf(m + "/b.txt"), QByteArray("alpha"));
        int error = -1;
        QCOMPARE(listing(m, &error), QStringList({"b.txt"}));
        QCOMPARE(error, 0);
        QVERIFY(unmount(daemon));
    }

    // The kernel looks every name up before it acts on it: names that are not there get no number,
    // so a status call, an open, a removal or a rename that finds nothing leaves the index as it was.
    void aNameThatIsNotThereGetsNoRecord()
    {
        MountedDaemon daemon(QString("kelvara-names-%1-missing").arg(getpid()));
        QVERIFY2(daemon.startMounted(), qPrintable(daemon.log()));
        const QString m = daemon.mountPath();
        QVERIFY(QDir(m).mkpath("folder"));
        QVERIFY(writeFile(m + "/folder/here.txt", "here"));
        const QString index = daemon.storagePath() + "/.iv_list";
        const QByteArray before = NameIndexBytes::contentOf(index);
        QVERIFY(!before.isEmpty());

        const auto errnoOf = [](int result) { return result == 0 ? 0 : errno; };
        struct stat status;
        QCOMPARE(errnoOf(::stat(QFile::encodeName(m + "/missing.txt"), &status)), ENOENT);
        QCOMPARE(errnoOf(::stat(QFile::encodeName(m + "/folder/missing.txt"), &status)), ENOENT);
        QCOMPARE(errnoOf(::stat(QFile::encodeName(m + "/no folder/missing.txt"), &status)), ENOENT);
        QCOMPARE(::open(QFile::encodeName(m + "/unopened.txt"), O_RDONLY), -1);
        QCOMPARE(errno, ENOENT);
        QCOMPARE(errnoOf(::unlink(QFile::encodeName(m + "/folder/not removed.txt"))), ENOENT);
        QCOMPARE(errnoOf(::rmdir(QFile::encodeName(m + "/not a folder"))), ENOENT);
        QCOMPARE(errnoOf(::rename(QFile::encodeName(m + "/not moved.txt"), QFile::encodeName(m + "/target.txt"))),
                 ENOENT);
        QCOMPARE(NameIndexBytes::contentOf(index).size(), before.size());
        QCOMPARE(NameIndexBytes::contentOf(index), before);
        QCOMPARE(::stat(QFile::encodeName(m + "/folder/here.txt"), &status), 0);
        QCOMPARE(qint64(status.st_size), qint64(4));

        // A name made now gets its record, which a second daemon reads back.
        QVERIFY(writeFile(m + "/missing.txt", "now here"));
        QVERIFY(NameIndexBytes::contentOf(index).size() > before.size());
        QVERIFY(unmount(daemon));
        const auto again = mountAgain(daemon);
        QVERIFY2(again, qPrintable(daemon.log()));
        QCOMPARE(NameIndexBytes::contentOf(m + "/missing.txt"), QByteArray("now here"));
        QCOMPARE(NameIndexBytes::contentOf(m + "/folder/here.txt"), QByteArray("here"));
        QVERIFY(unmount(*again));
    }

    void aNameDecodedWithASeparatorListsBesideTheGoodOnes()
    {
        MountedDaemon first(QString("kelvara-names-%1-first").arg(getpid()));
        QVERIFY2(first.startMounted(), qPrintable(first.log()));
        const QString m = first.mountPath();
        QVERIFY(writeFile(m + "/good.txt", "good") && writeFile(m + "/other.txt", "other"));
        QVERIFY(QDir(m).mkpath("folder") && writeFile(m + "/folder/inner.txt", "inner"));
        QVERIFY(unmount(first));
        // A later record for the same number wins: the file's name now decodes to a path.
        const QString other = storedNumberOf(first.storagePath(), "other.txt");
        QVERIFY(NameIndexBytes::append(first.storagePath() + "/.iv_list",
                                       NameIndexBytes::record(other.toUInt(), "sub/other.txt", MountedDaemon::key)));

        const auto again = mountAgain(first);
        QVERIFY2(again, qPrintable(first.log()));
        int error = -1;
        QCOMPARE(listing(m, &error), QStringList({other, "folder", "good.txt"}));
        QCOMPARE(error, 0);
        QCOMPARE(NameIndexBytes::contentOf(m + "/good.txt"), QByteArray("good"));
        QCOMPARE(NameIndexBytes::contentOf(m + "/folder/inner.txt"), QByteArray("inner"));
        QVERIFY(unmount(*again));
    }
};

QTEST_GUILESS_MAIN(TestDriveNames)
#include "tst_drivenames.moc"
