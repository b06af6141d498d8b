// Mounts the drive daemon with a fake client and prints each figure beside the same work, with the
// same calls, on a plain folder of the same disk in the same run: writing and reading 1 GiB in
// 1 MiB calls (targets: at least 0.45 of the plain speed), 1 GiB in 4 KiB writes (at least 0.25),
// creating 10,000 files of 1 KiB (at most 10 times the time), listing them with a status call per
// entry (at most 2 times), the mean of 1,000 renames (at most 1.5 ms), and the daemon's peak memory
// after copying in 100 MiB and then 1 GiB (to stay within 8 MiB). Listing a folder of 10 entries
// 1,000 times shows what a large folder's way of listing costs a small one. A tree of 50 folders of
// 100 files is walked with a status call per entry after the page cache, the entries and the inodes
// were dropped (the median of 3 walks, at most 2 times), and a folder holding 1,000 files is renamed
// (the mean of 20 renames, each to a new name: at most 1 time), by the system call and by the mv
// command; beside them the time of one request that goes to the daemon and back. Then three figures
// each measured right after the caches were dropped, the median of 3 rounds, each round the median
// of a few runs of each side taking turns: `ls -R` of the tree (5 runs, at most 1.4 times), `rm -rf`
// of a tree like it (3 runs, at most 1.5 times) and rename(2) of a folder of 1,000 files to a new
// name (5 runs, at most 2.5 times).
// Run as root (or with /dev/fuse usable): build/bin/drive_bench [--files] [--tree] [--cold] [folder for the data,
// default /tmp] KELVARA_BENCH_DAEMON names another daemon program to measure in place of the one built beside it.
// --files runs only the figures of many small files (create, list, rename), --tree only the cold walk,
// the folder rename and the three cold figures, --cold only the three cold figures (any of them
// together run each). For profiling, --list-passes N lists the folder N times more afterwards,
// --cold-passes N walks the tree cold N times more with the daemon's processor time and disk reads
// and runs each of the three cold figures N times more on the drive, and --rename-passes N renames
// the drive's folder 20 N times more.
#include "FakeClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

extern char **environ;

namespace {
constexpr qint64 kMiB = 1 << 20;
constexpr qint64 kGiB = 1024 * kMiB;
constexpr int kSmallFiles = 10000;
constexpr int kRenames = 1000;
constexpr int kSmallFolderEntries = 10;
constexpr int kSmallFolderPasses = 1000;
constexpr int kTreeFolders = 50;
constexpr int kTreeFilesPerFolder = 100;
constexpr int kRenamedFolderFiles = 1000;
constexpr int kFolderRenames = 20;
constexpr int kColdRounds = 3;
constexpr int kColdListingsPerRound = 5;
constexpr int kColdRemovalsPerRound = 3;
constexpr int kColdRenamesPerRound = 5;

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
        const int fd =
            ::open(QFile::encodeName(folder + QString("/file-%1.txt").arg(i)), O_WRONLY | O_CREAT | O_EXCL, 0644);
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

// Writes the dirty pages out and drops the page cache, the entries and the inodes, as a first
// listing after a restart meets them; false when the system refuses (not root).
bool dropCaches()
{
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY);
    if (fd < 0)
        return false;
    const bool dropped = ::write(fd, "3", 1) == 1;
    ::close(fd);
    return dropped;
}

void createTree(const QString &tree)
{
    const std::vector<char> content(1024, 't');
    for (int folder = 0; folder < kTreeFolders; ++folder) {
        const QString path = tree + QString("/folder-%1").arg(folder);
        QDir().mkpath(path);
        for (int file = 0; file < kTreeFilesPerFolder; ++file) {
            const int fd =
                ::open(QFile::encodeName(path + QString("/file-%1.txt").arg(file)), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ::write(fd, content.data(), content.size());
            ::close(fd);
        }
    }
}

// What `ls -lR` does: every folder's entries with a status call each, and down into each folder.
int walkTree(int parentFd, const char *name)
{
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!listing)
        return 0;
    int count = 0;
    std::vector<std::string> folders;
    while (const dirent *entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat status;
        if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
            folders.emplace_back(entry->d_name);
        ++count;
    }
    for (const std::string &folder : folders)
        count += walkTree(fd, folder.c_str());
    ::closedir(listing);
    return count;
}

// The seconds of one cold walk of the tree, or -1 when the caches cannot be dropped.
double coldWalk(const QString &tree)
{
    if (!dropCaches())
        return -1;
    QElapsedTimer timer;
    timer.start();
    const int count = walkTree(AT_FDCWD, QFile::encodeName(tree).constData());
    const double taken = seconds(timer);
    constexpr int expected = kTreeFolders * (kTreeFilesPerFolder + 1);
    if (count != expected)
        std::fprintf(stderr, "walked %d entries of %d\n", count, expected);
    return taken;
}

// A folder holding many files, to be renamed: its first name.
QString makeFolderToRename(const QString &parent, const QString &prefix = QStringLiteral("renamed-folder-"))
{
    const QString first = parent + "/" + prefix + "0";
    QDir().mkpath(first);
    for (int i = 0; i < kRenamedFolderFiles; ++i)
        QFile(first + QString("/file-%1").arg(i)).open(QIODevice::WriteOnly);
    ::sync();
    return first;
}

// Runs a command found on the PATH, its output thrown away; true when it ended with 0.
bool runCommand(std::vector<const char *> arguments)
{
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned =
        ::posix_spawnp(&child, arguments.front(), &actions, nullptr, const_cast<char **>(arguments.data()), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool runMove(const QByteArray &from, const QByteArray &to)
{
    return runCommand({"mv", "--", from.constData(), to.constData()});
}

// The mean of a few renames of the folder, each to a name not used before: by the system call
// alone, or by the mv command as a user runs it. The folder's name numbers go on from first.
double meanFolderRenameMs(const QString &parent, int first, bool byCommand)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = first; i < first + kFolderRenames; ++i) {
        const QByteArray from = QFile::encodeName(parent + QString("/renamed-folder-%1").arg(i));
        const QByteArray to = QFile::encodeName(parent + QString("/renamed-folder-%1").arg(i + 1));
        if (byCommand ? !runMove(from, to) : ::rename(from, to) != 0)
            std::fprintf(stderr, "could not rename %s\n", from.constData());
    }
    return seconds(timer) * 1000.0 / kFolderRenames;
}

// The mean of status calls on a name that is not there: the kernel keeps no answer for it, so each
// one is a request to the daemon and back.
double meanMissingStatusMs(const QString &parent)
{
    constexpr int calls = 1000;
    const QByteArray missing = QFile::encodeName(parent + "/not-there");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i) {
        struct stat status;
        ::stat(missing.constData(), &status);
    }
    return seconds(timer) * 1000.0 / calls;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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

// The bytes the process has had read from the disk so far.
qint64 readBytes(qint64 pid)
{
    QFile io(QString("/proc/%1/io").arg(pid));
    io.open(QIODevice::ReadOnly);
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("read_bytes:"))
            return line.mid(11).trimmed().toLongLong();
    }
    return -1;
}

// The processor time all threads of the process have used so far, in seconds, to the nanosecond.
// The process's clock counts a thread that is running now up to this moment, where the threads'
// own records lag behind until the thread next stops.
double threadsProcessorSeconds(qint64 pid)
{
    clockid_t clock;
    timespec used;
    if (::clock_getcpuclockid(pid_t(pid), &clock) != 0 || ::clock_gettime(clock, &used) != 0)
        return -1;
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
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

void printMsRatio(const char *what, double drive, double plain, const char *target)
{
    std::printf("%-44s drive %8.4f ms plain %8.4f ms ratio %6.2f  %s\n", what, drive, plain, drive / plain, target);
}

void treeFigures(const QString &mount, const QString &plain, int extraColdPasses, int extraRenamePasses,
                 qint64 daemonPid)
{
    // Each round drops the caches before each walk; the order alternates, so that neither side
    // always follows the other's reading of the disk.
    std::vector<double> plainWalks;
    std::vector<double> driveWalks;
    for (int round = 0; round < kColdRounds; ++round) {
        if (round % 2 == 0) {
            plainWalks.push_back(coldWalk(plain + "/tree"));
            driveWalks.push_back(coldWalk(mount + "/tree"));
        } else {
            driveWalks.push_back(coldWalk(mount + "/tree"));
            plainWalks.push_back(coldWalk(plain + "/tree"));
        }
    }
    if (plainWalks.front() < 0 || driveWalks.front() < 0)
        std::printf("%-44s skipped: the caches cannot be dropped (run as root)\n", "cold walk of 50 x 100 files");
    else
        printRatio("cold walk of 50 x 100 files, median of 3", median(driveWalks), median(plainWalks), "at most 2");
    for (int pass = 0; pass < extraColdPasses; ++pass) {
        const qint64 ownBefore = readBytes(::getpid());
        const double plainWalk = coldWalk(plain + "/tree");
        const qint64 ownRead = readBytes(::getpid()) - ownBefore;
        const double daemonBefore = threadsProcessorSeconds(daemonPid);
        const qint64 daemonReadBefore = readBytes(daemonPid);
        const double driveWalk = coldWalk(mount + "/tree");
        std::printf(
            "%-44s drive %8.3f s  plain %8.3f s  daemon processor %6.3f s, read %lld KiB, plain read %lld KiB\n",
            "  walked cold again", driveWalk, plainWalk, threadsProcessorSeconds(daemonPid) - daemonBefore,
            static_cast<long long>((readBytes(daemonPid) - daemonReadBefore) / 1024),
            static_cast<long long>(ownRead / 1024));
    }

    makeFolderToRename(plain);
    makeFolderToRename(mount);
    const double plainRename = meanFolderRenameMs(plain, 0, false);
    const double daemonBefore = threadsProcessorSeconds(daemonPid);
    const double driveRename = meanFolderRenameMs(mount, 0, false);
    const double daemonPerRename = (threadsProcessorSeconds(daemonPid) - daemonBefore) * 1000.0 / kFolderRenames;
    printMsRatio("rename a folder of 1,000 files, mean of 20", driveRename, plainRename, "(at most 1)");
    std::printf("%-44s %8.4f ms\n", "  the daemon's processor time in each", daemonPerRename);
    // The command's program, dropped from the page cache with the rest, is read in before either runs.
    QDir().mkpath(plain + "/warm-up");
    runMove(QFile::encodeName(plain + "/warm-up"), QFile::encodeName(plain + "/warmed-up"));
    const double plainMove = meanFolderRenameMs(plain, kFolderRenames, true);
    const double driveMove = meanFolderRenameMs(mount, kFolderRenames, true);
    printMsRatio("  the same by the mv command", driveMove, plainMove, "");
    for (int pass = 0; pass < extraRenamePasses; ++pass)
        std::printf("%-44s drive %8.4f ms\n", "  renamed again",
                    meanFolderRenameMs(mount, (pass + 2) * kFolderRenames, false));
    printMsRatio("  status of a missing name, mean of 1,000", meanMissingStatusMs(mount), meanMissingStatusMs(plain),
                 "(one request to the daemon)");
}

// A command run after the caches were dropped; its own program is read in again first (by its
// --version), so that what is timed is the reading of the tree. The seconds, or -1 when the caches
// cannot be dropped.
double coldCommand(const std::vector<const char *> &command)
{
    if (!dropCaches())
        return -1;
    runCommand({command.front(), "--version"});
    QElapsedTimer timer;
    timer.start();
    const bool succeeded = runCommand(command);
    const double taken = seconds(timer);
    if (!succeeded)
        std::fprintf(stderr, "%s failed\n", command.front());
    return taken;
}

double coldListing(const QString &tree)
{
    const QByteArray path = QFile::encodeName(tree);
    return coldCommand({"ls", "-R", path.constData()});
}

// A new tree of 50 folders of 100 files, removed cold by rm -rf.
double coldRemoval(const QString &tree)
{
    createTree(tree);
    const QByteArray path = QFile::encodeName(tree);
    const double taken = coldCommand({"rm", "-rf", "--", path.constData()});
    if (QFileInfo::exists(tree))
        std::fprintf(stderr, "rm -rf left %s\n", path.constData());
    return taken;
}

// One rename(2) of the folder from its name numbered at to the next, in milliseconds, or -1 when
// the caches cannot be dropped.
double coldFolderRenameMs(const QString &parent, int at)
{
    if (!dropCaches())
        return -1;
    const QByteArray from = QFile::encodeName(parent + QString("/cold-renamed-folder-%1").arg(at));
    const QByteArray to = QFile::encodeName(parent + QString("/cold-renamed-folder-%1").arg(at + 1));
    QElapsedTimer timer;
    timer.start();
    if (::rename(from, to) != 0)
        std::fprintf(stderr, "could not rename %s: %s\n", from.constData(), std::strerror(errno));
    return seconds(timer) * 1000.0;
}

// Each side's value of each round, the median of its runs in the round: runs of a fraction of a
// millisecond are within the reach of any other program's work. Within a round the two sides take
// turns run by run, and the side that goes first alternates, so that neither always follows the
// other's reading of the disk.
struct Rounds
{
    std::vector<double> drive;
    std::vector<double> plain;
    int runs = 1;

    // measureRun(drive, run) measures one run of a side; run counts on across the rounds.
    template <typename Measure> static Rounds measure(int runsPerRound, Measure measureRun)
    {
        Rounds rounds;
        rounds.runs = runsPerRound;
        int run = 0;
        for (int round = 0; round < kColdRounds; ++round) {
            std::vector<double> drive;
            std::vector<double> plain;
            for (int i = 0; i < runsPerRound; ++i, ++run) {
                if (run % 2 == 0) {
                    plain.push_back(measureRun(false, run));
                    drive.push_back(measureRun(true, run));
                } else {
                    drive.push_back(measureRun(true, run));
                    plain.push_back(measureRun(false, run));
                }
            }
            rounds.drive.push_back(median(drive));
            rounds.plain.push_back(median(plain));
        }
        return rounds;
    }

    bool skipped() const { return drive.front() < 0 || plain.front() < 0; }

    // The medians with their ratio, then each round's ratio.
    void print(const char *what, const char *unit, const char *target) const
    {
        const QByteArray title = QString("%1, %2 rounds of %3").arg(what).arg(kColdRounds).arg(runs).toUtf8();
        if (skipped()) {
            std::printf("%-44s skipped: the caches cannot be dropped (run as root)\n", title.constData());
            return;
        }
        const double driveMedian = median(drive);
        const double plainMedian = median(plain);
        std::printf("%-44s drive %8.3f %s plain %8.3f %s ratio %6.2f  (%s), rounds", title.constData(), driveMedian,
                    unit, plainMedian, unit, driveMedian / plainMedian, target);
        for (std::size_t round = 0; round < drive.size(); ++round)
            std::printf(" %.2f", drive[round] / plain[round]);
        std::printf("\n");
    }
};

// The three metadata figures after the caches were dropped: ls -R of the tree, rm -rf of a tree
// like it, rename(2) of a folder of 1,000 files; the medians of three rounds. For profiling,
// extraPasses more of each on the drive with the daemon's processor time.
void coldMetadataFigures(const QString &mount, const QString &plain, int extraPasses, qint64 daemonPid)
{
    const auto sideOf = [&](bool drive) { return drive ? mount : plain; };
    Rounds::measure(kColdListingsPerRound, [&](bool drive, int) {
        return coldListing(sideOf(drive) + "/tree");
    }).print("ls -R of 50 x 100 files, cold", "s ", "at most 1.4");
    Rounds::measure(kColdRemovalsPerRound, [&](bool drive, int run) {
        return coldRemoval(sideOf(drive) + QString("/removed-tree-%1").arg(run));
    }).print("rm -rf of such a tree, cold", "s ", "at most 1.5");
    makeFolderToRename(plain, "cold-renamed-folder-");
    makeFolderToRename(mount, "cold-renamed-folder-");
    Rounds::measure(kColdRenamesPerRound, [&](bool drive, int run) {
        return coldFolderRenameMs(sideOf(drive), run);
    }).print("rename(2) a folder of 1,000 files, cold", "ms", "at most 2.5");

    const auto daemonTime = [daemonPid](const char *what, const auto &measure) {
        const double before = threadsProcessorSeconds(daemonPid);
        const double taken = measure();
        std::printf("%-44s drive %8.4f     daemon processor %8.4f s\n", what, taken,
                    threadsProcessorSeconds(daemonPid) - before);
    };
    for (int pass = 0; pass < extraPasses; ++pass) {
        daemonTime("  ls -R cold again, s", [&] { return coldListing(mount + "/tree"); });
        daemonTime("  rm -rf cold again, s", [&] {
            return coldRemoval(mount + QString("/removed-tree-%1").arg(kColdRounds * kColdRemovalsPerRound + pass));
        });
        daemonTime("  rename(2) cold again, ms",
                   [&] { return coldFolderRenameMs(mount, kColdRounds * kColdRenamesPerRound + pass); });
    }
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
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured, also into a file
    QStringList arguments = application.arguments().mid(1);
    const bool onlySmallFiles = arguments.removeAll(QStringLiteral("--files")) > 0;
    const bool onlyTree = arguments.removeAll(QStringLiteral("--tree")) > 0;
    const bool onlyCold = arguments.removeAll(QStringLiteral("--cold")) > 0;
    const auto countOption = [&arguments](const QString &name) {
        int count = 0;
        if (const int at = arguments.indexOf(name); at >= 0 && at + 1 < arguments.size()) {
            count = arguments.at(at + 1).toInt();
            arguments.remove(at, 2);
        }
        return count;
    };
    const int extraListPasses = countOption(QStringLiteral("--list-passes"));
    const int extraColdPasses = countOption(QStringLiteral("--cold-passes"));
    const int extraRenamePasses = countOption(QStringLiteral("--rename-passes"));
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
    const QString program = qEnvironmentVariableIsSet("KELVARA_BENCH_DAEMON")
                                ? qEnvironmentVariable("KELVARA_BENCH_DAEMON")
                                : QStringLiteral(KELVARA_DAEMON_PROGRAM);
    daemon.start(program, {});
    if (!client.waitForReady()) {
        std::fprintf(stderr, "the daemon did not mount\n");
        return 1;
    }
    std::printf("drive bench: %s (plain folder beside it), daemon %lld\n", qPrintable(root.path()),
                static_cast<long long>(daemon.processId()));

    const bool everything = !onlySmallFiles && !onlyTree && !onlyCold;
    if (everything)
        largeFileFigures(mount, plain);
    if (everything || onlySmallFiles)
        smallFileFigures(mount, plain, extraListPasses);
    if (everything || onlyTree || onlyCold) {
        createTree(plain + "/tree");
        createTree(mount + "/tree");
    }
    if (everything || onlyTree)
        treeFigures(mount, plain, extraColdPasses, extraRenamePasses, daemon.processId());
    if (everything || onlyTree || onlyCold)
        coldMetadataFigures(mount, plain, extraColdPasses, daemon.processId());
    if (everything)
        peakMemoryFigure(mount, daemon.processId());
    std::printf("%-44s %8.2f s\n", "daemon processor time, all of the above", processorSeconds(daemon.processId()));

    client.sendEvent({{"event", "exit_clean"}});
    daemon.waitForFinished(60000);
    std::printf("daemon ended with %d\n", daemon.exitCode());
    if (QFileInfo(mount).exists())
        ::umount2(QFile::encodeName(mount).constData(), MNT_DETACH);
    return 0;
}
