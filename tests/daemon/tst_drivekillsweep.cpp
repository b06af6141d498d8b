// The drive daemon killed with SIGKILL at the n-th write, rename or unlink in its storage folder, or at the
// n-th append to its name index, swept over n, while a tree is copied into the mounted folder the way the
// sync client lands files (a passing name, then a rename; an older file removed). After a new daemon mounts
// the same storage folder, every file closed before the kill reads back exactly, the one being written is
// absent, empty or a beginning of its content, and the listing names nothing but the tree's entries.
// KELVARA_DRIVE_KILL_KIND runs one kind alone, so that the kinds run as tests of their own.
#include "../KillSweepPoints.h"
#include "MountedDaemon.h"

#include <QDirIterator>
#include <QtTest>

#include <sys/mount.h>

using json = nlohmann::json;

namespace {
constexpr int pointsPerKind = 10;

// The tree copied in, in the order it is copied: folders are made as their first file needs them.
QList<QPair<QString, QByteArray>> treeFiles()
{
    QList<QPair<QString, QByteArray>> files;
    for (int i = 0; i < 10; ++i) {
        const QString folder = i % 3 == 0 ? QString() : QStringLiteral("f%1/").arg(i % 3);
        files.append({folder + QStringLiteral("file %1.bin").arg(i), QByteArray(1000 + 37000 * i, char('a' + i))});
    }
    return files;
}

// The file each copied file replaces: the old one is removed before its successor lands.
const QString oldFile = QStringLiteral("old.txt");

struct Copy
{
    QStringList closed;
    QString open;        // the file under way when the drive went, if any
    QStringList removed; // files of the tree removed again, as a sync removes what was deleted elsewhere
    QString removing;
};

bool writeWhole(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (qsizetype at = 0; at < content.size(); at += 65536) {
        const QByteArray piece = content.mid(at, 65536);
        if (file.write(piece) != piece.size() || !file.flush())
            return false;
    }
    file.close();
    return file.error() == QFileDevice::NoError;
}

// Copies the tree in until the first failure.
Copy copyIn(const QString &mount)
{
    Copy copy;
    if (!writeWhole(mount + "/" + oldFile, "an old file"))
        return copy;
    for (const auto &[name, content] : treeFiles()) {
        copy.open = name;
        const QString target = mount + "/" + name;
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !writeWhole(target + ".part", content) ||
            !QFile::rename(target + ".part", target))
            return copy;
        copy.closed << name;
        copy.open.clear();
    }
    if (!QFile::remove(mount + "/" + oldFile))
        return copy;
    const auto files = treeFiles();
    for (int i = 0; i < files.size(); i += 3) {
        copy.removing = files.at(i).first;
        if (!QFile::remove(mount + "/" + copy.removing))
            return copy;
        copy.removed << copy.removing;
        copy.removing.clear();
    }
    return copy;
}

QProcessEnvironment underPreload(const MountedDaemon &daemon, const QString &watched, const QString &killAt,
                                 const QString &countsFile)
{
    QProcessEnvironment environment = daemon.environment();
    environment.insert("LD_PRELOAD", QStringLiteral(KELVARA_KILL_AT_CALL));
    environment.insert("KELVARA_KILL_IN", watched);
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0:detect_leaks=0");
    if (!killAt.isEmpty())
        environment.insert("KELVARA_KILL_AT", killAt);
    if (!countsFile.isEmpty())
        environment.insert("KELVARA_CALL_COUNTS", countsFile);
    return environment;
}

// The calls counted for the kind: appends to the index are its writes.
QString watchedPath(const MountedDaemon &daemon, const QString &kind)
{
    const QString storage = QDir(daemon.storagePath()).canonicalPath();
    return kind == QLatin1String("append") ? storage + "/.iv_list" : storage;
}

QString preloadKind(const QString &kind)
{
    return kind == QLatin1String("append") ? QStringLiteral("write") : kind;
}
} // namespace

class TestDriveKillSweep : public QObject
{
    Q_OBJECT

    long callsOfACopy(const QString &kind)
    {
        MountedDaemon daemon("kelvara-drive-killsweep");
        QTemporaryDir countsFolder;
        const QString counts = countsFolder.filePath("counts");
        daemon.start(underPreload(daemon, watchedPath(daemon, kind), QString(), counts));
        if (!daemon.client.waitForReady().has_value() || !isMounted(daemon.mountPath()))
            return -1;
        const Copy copy = copyIn(daemon.mountPath());
        if (copy.closed.size() != treeFiles().size() || !copy.removing.isEmpty() ||
            !daemon.client.sendEvent(json{{"event", "exit"}}) || daemon.waitForExit() < 0)
            return -1;
        QFile file(counts);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2 && QString::fromLatin1(parts.at(0)) == preloadKind(kind))
                return parts.at(1).toLong();
        }
        return -1;
    }

    // What a new daemon over the storage folder shows.
    void checkAfterRestart(MountedDaemon &killed, const Copy &copy, const QString &point)
    {
        MountedDaemon next("kelvara-drive-killsweep-next");
        QVERIFY(QDir(next.storagePath()).removeRecursively());
        QVERIFY(QDir().rename(killed.storagePath(), next.storagePath()));
        QVERIFY2(next.startMounted(), qPrintable(point));
        const auto files = treeFiles();
        QMap<QString, QByteArray> expected;
        for (const auto &[name, content] : files)
            expected.insert(name, content);
        for (const QString &name : copy.closed) {
            if (!copy.removed.contains(name) && name != copy.removing)
                QVERIFY2(fileContent(next.mountPath() + "/" + name) == expected.value(name),
                         qPrintable(point + ": " + name));
        }
        QStringList listed;
        QDirIterator it(next.mountPath(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            listed << QDir(next.mountPath()).relativeFilePath(it.next());
        for (const QString &entry : listed) {
            if (QFileInfo(next.mountPath() + "/" + entry).isDir()) {
                QVERIFY2(entry == "f1" || entry == "f2", qPrintable(point + ": " + entry));
                continue;
            }
            QString name = entry;
            const bool passing = name.endsWith(".part");
            if (passing)
                name.chop(5);
            if (name == oldFile)
                continue;
            QVERIFY2(expected.contains(name), qPrintable(point + ": " + entry));
            const QByteArray content = fileContent(next.mountPath() + "/" + entry);
            QVERIFY2(!copy.removed.contains(name) || passing, qPrintable(point + ": removed, still there: " + entry));
            if (copy.closed.contains(name) && !passing) {
                // The one being removed is there whole, or gone.
                QVERIFY2(name != copy.removing || content == expected.value(name), qPrintable(point + ": " + entry));
                continue;
            }
            // The file under way: old (absent), new, or new cut short.
            QVERIFY2(name == copy.open, qPrintable(point + ": " + entry));
            QVERIFY2(expected.value(name).startsWith(content), qPrintable(point + ": " + entry));
        }
        for (const QString &name : copy.closed) {
            if (!copy.removed.contains(name) && name != copy.removing)
                QVERIFY2(listed.contains(name), qPrintable(point + ": " + name));
        }
        QVERIFY(next.client.sendEvent(json{{"event", "exit"}}));
        QVERIFY(next.waitForExit() >= 0);
    }

    static QByteArray fileContent(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

private slots:
    void initTestCase()
    {
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing: no drive can be mounted");
        QVERIFY(QFileInfo::exists(QStringLiteral(KELVARA_KILL_AT_CALL)));
    }

    void killedWhileATreeIsCopiedIn_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"write", "rename", "unlink", "append"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void killedWhileATreeIsCopiedIn()
    {
        QFETCH(QString, kind);
        const QString only = qEnvironmentVariable("KELVARA_DRIVE_KILL_KIND");
        if (!only.isEmpty() && only != kind)
            QSKIP("another test sweeps this kind");
        const long calls = callsOfACopy(kind);
        QVERIFY2(calls > 0, qPrintable(QStringLiteral("copying in makes no %1 call to sweep").arg(kind)));
        const QList<long> points = killSweepPoints(calls, pointsPerKind);
        for (const long n : points) {
            const QString point = QStringLiteral("%1 %2 of %3").arg(kind).arg(n).arg(calls);
            MountedDaemon daemon("kelvara-drive-killsweep");
            daemon.start(underPreload(daemon, watchedPath(daemon, kind),
                                      QStringLiteral("%1:%2").arg(preloadKind(kind)).arg(n), QString()));
            Copy copy;
            if (daemon.client.waitForReady().has_value() && isMounted(daemon.mountPath()))
                copy = copyIn(daemon.mountPath());
            // Killed at the call: the copy stopped there.
            QVERIFY2(daemon.process.waitForFinished(30000), qPrintable(point));
            QVERIFY2(daemon.process.exitStatus() == QProcess::CrashExit, qPrintable(point));
            ::umount2(QFile::encodeName(daemon.mountPath()).constData(), MNT_DETACH);
            checkAfterRestart(daemon, copy, point);
            if (QTest::currentTestFailed())
                return;
            qInfo("killed at %s: %lld files closed before, nothing lost", qPrintable(point),
                  static_cast<long long>(copy.closed.size()));
        }
    }
};

QTEST_MAIN(TestDriveKillSweep)
#include "tst_drivekillsweep.moc"
