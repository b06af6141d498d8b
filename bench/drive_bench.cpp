// Mounts the drive daemon with a fake client and prints each figure beside the same work, with the
// same calls, on a plain folder of the same disk in the same run: writing and reading 1 GiB in
// 1 MiB calls (targets: at least 0.45 of the plain speed), 1 GiB in 4 KiB writes (at least 0.25),
// creating 10,000 files of 1 KiB (at most 10 times the time), listing them with a status call per
// entry (at most 2 times), the mean of 1,000 renames (at most 1.5 ms), and the daemon's peak memory
// after copying in 100 MiB and then 1 GiB (to stay within 8 MiB). Listing a folder of 10 entries
// 1,000 times shows what a large folder's way of listing costs a small one.
// Run as root (or with /dev/fuse usable): build/bin/drive_bench [--files] [folder for the data, default /tmp]
// KELVARA_BENCH_DAEMON names another daemon program to measure in place of the one built beside it.
// --files runs only the figures of many small files (create, list, rename); --list-passes N lists
// the folder N times more afterwards, for profiling the listing.
#include "FakeClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 kMiB = 1 << 20;
constexpr qint64 kGiB = 1024 * kMiB;
constexpr int kSmallFiles = 10000;
constexpr int kRenames = 1000;
constexpr int kSmallFolderEntries = 10;
constexpr int kSmallFolderPasses = 1000;

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Writes total bytes in calls of chunk bytes, then fsync; the seconds taken.
double writeFile(const QString &path, qint64 total, qint64 chunk)
{
    std::vector<char> buffer(static_cast<std::size_t>(chunk));
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = char(i * 31 + 7);
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(QFile::encodeName(path), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (qint64 written = 0; written < total; written += chunk) {
        if (::write(fd, buffer.data(), std::size_t(chunk)) != chunk) {
            std::perror("write");
            std::exit(1);
        }
    }
    ::fsync(fd);
    ::close(fd);
    return seconds(timer);
}

// Drops the file's cached pages, then reads it in calls of chunk bytes; the seconds taken.
double readFile(const QString &path, qint64 chunk)
{
    const int fd = ::open(QFile::encodeName(path), O_RDONLY);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    std::vector<char> buffer(static_cast<std::size_t>(chunk));
    QElapsedTimer timer;
    timer.start();
    while (::read(fd, buffer.data(), std::size_t(chunk)) > 0) {
    }
    ::close(fd);
    return seconds(timer);
}

double createSmallFiles(const QString &folder)
{
    QDir().mkpath(folder);
    const std::vector<char> content(1024, 'k');
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kSmallFiles; ++i) {
        const int fd = ::open(QFile::encodeName(folder + QString("/file-%1.txt").arg(i)), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ::write(fd, content.data(), content.size());
        ::close(fd);
    }
    return seconds(timer);
}

// What `ls -l` does: the entries, and a status call for each.
double listFolder(const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    DIR *listing = ::opendir(QFile::encodeName(folder));
    int count = 0;
    while (const dirent *entry = ::readdir(listing)) {
        struct stat status;
        ::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW);
        ++count;
    }
    ::closedir(listing);
    if (count < kSmallFiles)
        std::fprintf(stderr, "listed only %d entries\n", count);
    return seconds(timer);
}

// A small folder listed many times: what opening a folder in a file manager costs.
double meanSmallListingMs(const QString &folder)
{
    QDir().mkpath(folder);
    for (int i = 0; i < kSmallFolderEntries; ++i)
        QFile(folder + QString("/entry-%1").arg(i)).open(QIODevice::WriteOnly);
    const QByteArray encoded = QFile::encodeName(folder);
    QElapsedTimer timer;
    timer.start();
    for (int pass = 0; pass < kSmallFolderPasses; ++pass) {
        DIR *listing = ::opendir(encoded);
        while (const dirent *entry = ::readdir(listing)) {
            struct stat status;
            ::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW);
        }
        ::closedir(listing);
    }
    return seconds(timer) * 1000.0 / kSmallFolderPasses;
}

double meanRenameMs(const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRenames; ++i) {
        const QByteArray from = QFile::encodeName(folder + QString("/file-%1.txt").arg(i));
        const QByteArray to = QFile::encodeName(folder + QString("/renamed-%1.txt").arg(i));
        ::rename(from, to);
    }
    return seconds(timer) * 1000.0 / kRenames;
}

qint64 peakMemoryKiB(qint64 pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The processor time the process has used so far, in seconds (user and system).
double processorSeconds(qint64 pid)
{
    QFile status(QString("/proc/%1/stat").arg(pid));
    status.open(QIODevice::ReadOnly);
    const QByteArray line = status.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

void printRatio(const char *what, double drive, double plain, const char *target)
{
    std::printf("%-44s drive %8.3f s  plain %8.3f s  ratio %6.2f  (%s)\n", what, drive, plain, drive / plain, target);
}

void printSpeed(const char *what, double drive, double plain, const char *target)
{
    std::printf("%-44s drive %8.3f s  plain %8.3f s  speed %6.2fx (%s)\n", what, drive, plain, plain / drive, target);
}

void largeFileFigures(const QString &mount, const QString &plain)
{
    const double plainWrite = writeFile(plain + "/big", kGiB, kMiB);
    const double driveWrite = writeFile(mount + "/big", kGiB, kMiB);
    printSpeed("write 1 GiB in 1 MiB calls", driveWrite, plainWrite, "at least 0.45x");
    const double plainRead = readFile(plain + "/big", kMiB);
    const double driveRead = readFile(mount + "/big", kMiB);
    printSpeed("read 1 GiB in 1 MiB calls", driveRead, plainRead, "at least 0.45x");
    QFile::remove(plain + "/big");
    QFile::remove(mount + "/big");

    const double plainSmallWrites = writeFile(plain + "/small-writes", kGiB, 4096);
    const double driveSmallWrites = writeFile(mount + "/small-writes", kGiB, 4096);
    printSpeed("write 1 GiB in 4 KiB calls", driveSmallWrites, plainSmallWrites, "at least 0.25x");
    QFile::remove(plain + "/small-writes");
    QFile::remove(mount + "/small-writes");
}

void smallFileFigures(const QString &mount, const QString &plain, int extraListPasses)
{
    const double plainCreate = createSmallFiles(plain + "/many");
    const double driveCreate = createSmallFiles(mount + "/many");
    printRatio("create 10,000 files of 1 KiB", driveCreate, plainCreate, "at most 10");
    const double plainList = listFolder(plain + "/many");
    const double driveList = listFolder(mount + "/many");
    printRatio("list them with a status call each", driveList, plainList, "at most 2");
    for (int pass = 0; pass < extraListPasses; ++pass)
        printRatio("  listed again", listFolder(mount + "/many"), listFolder(plain + "/many"), "");
    const double plainSmall = meanSmallListingMs(plain + "/small");
    const double driveSmall = meanSmallListingMs(mount + "/small");
    std::printf("%-44s drive %8.4f ms plain %8.4f ms ratio %6.2f\n", "list 10 entries with status, mean of 1,000",
                driveSmall, plainSmall, driveSmall / plainSmall);
    const double plainRename = meanRenameMs(plain + "/many");
    const double driveRename = meanRenameMs(mount + "/many");
    std::printf("%-44s drive %8.4f ms plain %8.4f ms ratio %6.2f  (at most 1.5 ms)\n", "rename, mean of 1,000",
                driveRename, plainRename, driveRename / plainRename);
}

void peakMemoryFigure(const QString &mount, qint64 daemonPid)
{
    writeFile(mount + "/copy-100", 100 * kMiB, kMiB);
    const qint64 after100 = peakMemoryKiB(daemonPid);
    writeFile(mount + "/copy-1024", kGiB, kMiB);
    const qint64 after1024 = peakMemoryKiB(daemonPid);
    std::printf("%-44s after 100 MiB %lld KiB, after 1 GiB more %lld KiB, growth %lld KiB (within 8192 KiB)\n",
                "daemon peak memory (VmHWM)", static_cast<long long>(after100), static_cast<long long>(after1024),
                static_cast<long long>(after1024 - after100));
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    const bool onlySmallFiles = arguments.removeAll(QStringLiteral("--files")) > 0;
    int extraListPasses = 0;
    if (const int at = arguments.indexOf(QStringLiteral("--list-passes")); at >= 0 && at + 1 < arguments.size()) {
        extraListPasses = arguments.at(at + 1).toInt();
        arguments.remove(at, 2);
    }
    const QString base = arguments.isEmpty() ? QDir::tempPath() : arguments.first();
    QTemporaryDir root(base + "/kelvara-drive-bench-XXXXXX");
    QTemporaryDir runtime(base + "/kelvara-drive-bench-run-XXXXXX");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QDir(root.path()).mkpath("storage");
    QDir(root.path()).mkpath("plain");
    const QString mount = root.filePath("mount");
    const QString plain = root.filePath("plain");

    FakeClient client("kelvara-drive-bench");
    QProcess daemon;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KELVARA_STORAGE", root.filePath("storage"));
    environment.insert("KELVARA_MOUNT", mount);
    environment.insert("KELVARA_METHOD", "AES_CTR_128");
    environment.insert("KELVARA_KEY", "00112233445566778899aabbccddeeff");
    environment.insert("KELVARA_NAME_INT", "kelvara-drive-bench");
    environment.insert("KELVARA_QUOTA", "1000000000000");
    environment.insert("KELVARA_LOG_LEVEL", "ERROR");
    daemon.setProcessEnvironment(environment);
    daemon.setProcessChannelMode(QProcess::ForwardedChannels);
    // Another build of the daemon can be measured against the same bench.
    const QString program = qEnvironmentVariableIsSet("KELVARA_BENCH_DAEMON") ? qEnvironmentVariable("KELVARA_BENCH_DAEMON")
                                                                               : QStringLiteral(KELVARA_DAEMON_PROGRAM);
    daemon.start(program, {});
    if (!client.waitForReady()) {
        std::fprintf(stderr, "the daemon did not mount\n");
        return 1;
    }
    std::printf("drive bench: %s (plain folder beside it)\n", qPrintable(root.path()));

    if (!onlySmallFiles)
        largeFileFigures(mount, plain);
    smallFileFigures(mount, plain, extraListPasses);
    if (!onlySmallFiles)
        peakMemoryFigure(mount, daemon.processId());
    std::printf("%-44s %8.2f s\n", "daemon processor time, all of the above", processorSeconds(daemon.processId()));

    client.sendEvent({{"event", "exit_clean"}});
    daemon.waitForFinished(60000);
    std::printf("daemon ended with %d\n", daemon.exitCode());
    if (QFileInfo(mount).exists())
        ::umount2(QFile::encodeName(mount).constData(), MNT_DETACH);
    return 0;
}
