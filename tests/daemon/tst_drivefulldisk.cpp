// The drive over a storage folder whose file system fills up: a write that finds no room fails with ENOSPC, also
// the first write of a new file whose IV finds none; the drive keeps serving, every file written before reads back
// exactly, and once room is made again new files land and a new daemon over the same storage folder lists and
// reads them all.
#include "MountedDaemon.h"

#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Writes the bytes through the system calls and closes the file; the first errno of a call that failed, or 0.
int writeWhole(const QString &path, const QByteArray &content)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return errno;
    int failed = 0;
    for (qsizetype done = 0; done < content.size() && failed == 0;) {
        const ssize_t written = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (written < 0)
            failed = errno;
        else
            done += written;
    }
    if (failed == 0 && ::fsync(fd) != 0)
        failed = errno;
    if (::close(fd) != 0 && failed == 0)
        failed = errno;
    return failed;
}

QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort();
    return names;
}
} // namespace

class TestDriveFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing here: the drive cannot be mounted");
    }

    void aFullStorageFailsTheWriteAndKeepsTheRest()
    {
        MountedDaemon daemon;
        // A file system of its own for the storage folder, 1 MiB: mounting it takes root, as CI runs.
        const QByteArray storage = QFile::encodeName(daemon.storagePath());
        if (::mount("tmpfs", storage.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") != 0)
            QSKIP(qPrintable(QStringLiteral("no small file system for the storage folder: %1").arg(qt_error_string())));
        const auto unmountStorage = qScopeGuard([&]() { ::umount2(storage.constData(), MNT_DETACH); });
        QVERIFY2(daemon.startMounted(), qPrintable(daemon.log()));

        const QByteArray before(10000, 'b');
        QCOMPARE(writeWhole(daemon.mountPath() + "/before.txt", before), 0);
        // Four times what the storage can hold.
        QCOMPARE(writeWhole(daemon.mountPath() + "/big.bin", QByteArray(4 << 20, 'x')), ENOSPC);
        QCOMPARE(readFile(daemon.mountPath() + "/before.txt"), before);
        const QByteArray cut = readFile(daemon.mountPath() + "/big.bin");
        QVERIFY2(cut.size() < (4 << 20) && cut.count('x') == cut.size(), qPrintable(QString::number(cut.size())));

        // A new file while the storage is full: its writes fail as the disk does, not as a fault of the drive.
        const int whileFull = writeWhole(daemon.mountPath() + "/while full.txt", QByteArray(5000, 'f'));
        QCOMPARE(whileFull, ENOSPC);
        // Created before its first write failed, as on any full disk: empty, nothing of the write in it.
        QCOMPARE(readFile(daemon.mountPath() + "/while full.txt"), QByteArray());

        // Room again: the cut file goes, a new one lands.
        QVERIFY(QFile::remove(daemon.mountPath() + "/big.bin"));
        const QByteArray after(20000, 'a');
        QCOMPARE(writeWhole(daemon.mountPath() + "/after.txt", after), 0);
        QCOMPARE(entries(daemon.mountPath()), (QStringList{"after.txt", "before.txt", "while full.txt"}));
        QVERIFY(daemon.client.sendEvent({{"event", "exit"}}));
        QCOMPARE(daemon.waitForExit(), 4);

        // A new daemon over the same storage folder finds both, whole.
        MountedDaemon again("kelvara-drive-test-again");
        QProcessEnvironment reused = again.environment();
        reused.insert("KELVARA_STORAGE", daemon.storagePath());
        again.start(reused);
        QVERIFY2(again.client.waitForReady().has_value() && isMounted(again.mountPath()), qPrintable(again.log()));
        QCOMPARE(entries(again.mountPath()), (QStringList{"after.txt", "before.txt", "while full.txt"}));
        QCOMPARE(readFile(again.mountPath() + "/while full.txt"), QByteArray());
        QCOMPARE(readFile(again.mountPath() + "/before.txt"), before);
        QCOMPARE(readFile(again.mountPath() + "/after.txt"), after);
        QVERIFY(again.client.sendEvent({{"event", "exit"}}));
        QCOMPARE(again.waitForExit(), 4);
    }
};

QTEST_GUILESS_MAIN(TestDriveFullDisk)
#include "tst_drivefulldisk.moc"
