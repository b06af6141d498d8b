// Scans a tree of 100,000 files with the sync engine's local scan and prints the time beside the
// time `find <tree> -printf '%s %T@\n'` takes on the same tree in the same run (the scan should stay
// within 1.5 times that figure), the peak memory per scanned object, and how many unchanged paths
// per second the change classification plans.
// Run: build/bin/sync_scan_bench [folder to build the tree in, default a temporary folder]
#include "BenchMeasures.h"
#include "ExcludePatterns.h"
#include "ExclusionMatcher.h"
#include "SyncAction.h"
#include "SyncSetting.h"
#include "SyncState.h"
#include "Syncher.h"
#include "SynchronizedFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kRounds = 3;

// Plain system calls, so building the tree leaves the heap as it was.
bool buildTree(const QString &root)
{
    const QByteArray base = QFile::encodeName(root);
    for (int folder = 0; folder < kFolders; ++folder) {
        const QByteArray folderPath = base + "/folder" + QByteArray::number(folder);
        if (::mkdir(folderPath.constData(), 0755) != 0)
            return false;
        for (int file = 0; file < kFilesPerFolder; ++file) {
            const QByteArray filePath = folderPath + "/file" + QByteArray::number(file) + ".txt";
            const int fd = ::open(filePath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                return false;
            const QByteArray content = filePath.right(12);
            const bool written = ::write(fd, content.constData(), content.size()) == content.size();
            ::close(fd);
            if (!written)
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString parent = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const QString root = QDir(parent).filePath(QStringLiteral("tree"));
    QDir().mkpath(root);
    std::printf("building %d files in %s\n", kFolders * kFilesPerFolder, qPrintable(root));
    if (!buildTree(root)) {
        std::printf("could not build the tree\n");
        return 1;
    }

    double bestScan = 1e18;
    double bestFind = 1e18;
    SyncState::ScanResult scanned;
    qint64 peakGrowthKb = 0;
    for (int round = 0; round < kRounds; ++round) {
        bestFind = qMin(bestFind, BenchMeasures::findMilliseconds(root));
        scanned = SyncState::ScanResult();
        const qint64 residentBefore = BenchMeasures::statusKiB("VmRSS:");
        BenchMeasures::resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        scanned = SyncState::scan(root + QLatin1Char('/'));
        const double scanMs = timer.nsecsElapsed() / 1e6;
        std::printf("round %d: scan %.1f ms\n", round + 1, scanMs);
        bestScan = qMin(bestScan, scanMs);
        peakGrowthKb = qMax(peakGrowthKb, BenchMeasures::statusKiB("VmHWM:") - residentBefore);
    }
    if (!scanned.ok) {
        std::printf("the scan failed\n");
        return 1;
    }
    const int objects = scanned.state.size();
    std::printf("scan of %d objects: %.1f ms, find: %.1f ms, ratio %.2f (at most 1.50)\n", objects, bestScan,
                bestFind, bestScan / bestFind);
    std::printf("peak memory of the scan: %.0f bytes per object\n", peakGrowthKb * 1024.0 / objects);

    // Every path unchanged since the last run and on the server.
    Syncher::ensureExcludePatternsLoaded();
    SyncSetting setting(1);
    setting.setLocalDir(root + QLatin1Char('/'));
    QList<SynchronizedFile> files;
    files.reserve(objects);
    for (const FsObject &local : scanned.state.objects()) {
        const QString checksum = local.isFile() ? QStringLiteral("sha256:00") : QString();
        const FsObject stored(QStringLiteral("id"), local.path(), local.size(), local.localMtime(), local.localMtime(),
                              QString(), local.type(), checksum, QString());
        const FsObject remote(QStringLiteral("id"), local.path(), local.size(), QDateTime(), local.localMtime(),
                              QString(), local.type(), checksum, QString());
        files.append(SynchronizedFile(local.path(), local, stored, remote));
    }
    // Compiled once per run, as the syncher does.
    const ExclusionMatcher silentExclusions(silentExcludePatterns);
    QElapsedTimer timer;
    timer.start();
    int unchanged = 0;
    for (SynchronizedFile &file : files) {
        SyncAction action;
        action.setSetting(setting);
        if (file.checkTypes(action) == 1 && file.defineSyncAction(action, silentExclusions, setting) &&
            action.actionType == SyncAction::NoAction && action.status == SyncAction::STATUS_OK) {
            ++unchanged;
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("classification: %d of %lld unchanged paths planned in %.1f ms, %.0f paths per second\n", unchanged,
                static_cast<long long>(files.size()), seconds * 1000.0, files.size() / seconds);
    return unchanged == objects ? 0 : 1;
}
