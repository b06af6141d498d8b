// Runs both passes of the move and rename detection over the action list of a run and prints their
// time beside the time std::sort with SyncAction::lessThan takes on the same list in the same run,
// for a run of 10,000 and one of 100,000 paths. The larger run holds 10,000 renamed files and 100
// moved folders (the smaller one a tenth of each), half of them changed locally, half on the server.
// The ratio of the two figures should not grow with the run.
// Run: build/bin/moverename_bench
#include "FsObject.h"
#include "MoveRename.h"
#include "SyncAction.h"
#include "SyncState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

// Builds synthetic action lists in memory and times the detection on them, checking its counts as
// well as its speed. A RunBuilder fills a Run with the actions, the last known state, the paths
// and the number of moves planted in them. measure then gives the detection and the sort fresh
// copies of that list, and main prints the best times. Wrong counts, not slow times, make the exit
// status 1.
constexpr int kFilesPerFolder = 100;
constexpr int kFilesPerMovedFolder = 20;
constexpr int kRounds = 3;

// The state knows unchanged items and old names only, while paths holds the old and the new name
// of everything moved.
struct Run
{
    QList<SyncAction> actions;
    SyncState last;
    QStringList paths;
    int expectedFileMoves = 0;
    int expectedFolderMoves = 0;
};

// Good for one build: the members only grow, so a second call would carry the first run's actions,
// paths and state into the next.
class RunBuilder
{
public:
    explicit RunBuilder(quint32 seed) : m_random(seed) {}

    Run build(int pathCount, int renamedFiles, int movedFolders)
    {
        // Moved folders come first and take 42 paths each, two folder names and two names for each
        // of 20 files. Ten of them use 420 of the 10,000 paths, and the loop below fills up the
        // rest.
        for (int folder = 0; folder < movedFolders; ++folder)
            addMovedFolder(folder, folder % 2 == 0);
        int folder = 0;
        int renamed = 0;
        while (m_paths.size() < pathCount) {
            const QString folderPath = QStringLiteral("folder%1").arg(folder++, 5, 10, QLatin1Char('0'));
            addUnchanged(folderPath, false);
            for (int file = 0; file < kFilesPerFolder && m_paths.size() < pathCount; ++file) {
                const QString name = QStringLiteral("%1/file%2.txt").arg(folderPath).arg(file);
                // A rename adds two paths, so it needs room for both. With 9,999 of 10,000 paths
                // taken, 9,999 + 1 < 10,000 fails and one unchanged file fills the last place,
                // which keeps the run at exactly pathCount.
                if (renamed < renamedFiles && m_paths.size() + 1 < pathCount) {
                    addRenamedFile(name, QStringLiteral("%1/renamed%2.txt").arg(folderPath).arg(file),
                                   renamed % 2 == 0);
                    ++renamed;
                } else {
                    addUnchanged(name, true);
                }
            }
        }
        Run run;
        run.actions = m_actions;
        run.last = SyncState(m_last);
        run.paths = m_paths.values();
        // A QSet has no fixed order; sorting gives the same list on every run.
        std::sort(run.paths.begin(), run.paths.end());
        // Files inside moved folders count as file moves too: 1,000 + 10 * 20 = 1,200 in the
        // smaller run.
        run.expectedFileMoves = renamed + movedFolders * kFilesPerMovedFolder;
        run.expectedFolderMoves = movedFolders;
        return run;
    }

private:
    // Also records the path in m_paths. As every call here passes a new path, a run has as many
    // actions as paths.
    SyncAction action(SyncAction::ActionType type, const QString &path, bool isFile)
    {
        SyncAction planned;
        planned.setObject(FsObject(QString(), path, 0, QDateTime(), QDateTime(), QString(),
                                   isFile ? FsObject::typeFile : FsObject::typeDir, QString(), QString()));
        planned.actionType = type;
        planned.status = type == SyncAction::NoAction ? SyncAction::STATUS_OK : SyncAction::STATUS_TODO;
        planned.localDir = QStringLiteral("/nonexistent");
        m_paths.insert(path);
        return planned;
    }

    // Stores only id, path and type; size, times and checksum stay empty, so content to pair by is
    // found in the actions alone.
    void remember(const QString &path, bool isFile, const QString &objectId)
    {
        m_last.insert(path, FsObject(objectId, path, 0, QDateTime(), QDateTime(), QString(),
                                     isFile ? FsObject::typeFile : FsObject::typeDir, QString(), QString()));
    }

    QString nextObjectId() { return QStringLiteral("obj%1").arg(++m_objects); }

    void addUnchanged(const QString &path, bool isFile)
    {
        m_actions << action(SyncAction::NoAction, path, isFile);
        remember(path, isFile, nextObjectId());
    }

    // A file known under its old name, now found under its new one: local renames pair by content,
    // server renames by the object id the server kept.
    void addRenamedFile(const QString &oldPath, const QString &newPath, bool local)
    {
        const QString objectId = nextObjectId();
        const qint64 size = 1 + m_random.bounded(1000000000);
        // Derived from the counter that nextObjectId has just raised, so it must come after that
        // call. Each renamed file gets a checksum of its own, the number in hex padded to 64
        // digits, and can pair with one partner only.
        const QString checksum = QStringLiteral("sha256:%1").arg(m_objects, 64, 16, QLatin1Char('0'));
        SyncAction deletion = action(local ? SyncAction::DeleteRemoteFile : SyncAction::DeleteLocalFile, oldPath, true);
        SyncAction transfer = action(local ? SyncAction::UploadFile : SyncAction::DownloadFile, newPath, true);
        deletion.objectId = objectId;
        deletion.localSize = deletion.remoteSize = transfer.localSize = transfer.remoteSize = size;
        deletion.localChecksum = deletion.remoteChecksum = checksum;
        transfer.localChecksum = transfer.remoteChecksum = checksum;
        // An upload gets no object id, which leaves size and checksum as its only link to the
        // deletion.
        if (!local)
            transfer.objectId = objectId;
        m_actions << deletion << transfer;
        // Only the old path enters the last state; the new one is unknown to it.
        remember(oldPath, true, objectId);
    }

    // The files inside change on the same side as their folder and keep their names, so each
    // folder move is backed by 20 file moves from the old folder to the new one.
    void addMovedFolder(int index, bool local)
    {
        const QString oldFolder = QStringLiteral("moved%1").arg(index, 4, 10, QLatin1Char('0'));
        const QString newFolder = QStringLiteral("arrived%1").arg(index, 4, 10, QLatin1Char('0'));
        SyncAction deletion =
            action(local ? SyncAction::DeleteRemoteDir : SyncAction::DeleteLocalDir, oldFolder, false);
        deletion.objectId = nextObjectId();
        SyncAction create = action(local ? SyncAction::CreateRemoteDir : SyncAction::CreateLocalDir, newFolder, false);
        if (!local)
            create.objectId = deletion.objectId;
        m_actions << deletion << create;
        remember(oldFolder, false, deletion.objectId);
        for (int file = 0; file < kFilesPerMovedFolder; ++file) {
            const QString name = QStringLiteral("/doc%1.txt").arg(file);
            addRenamedFile(oldFolder + name, newFolder + name, local);
        }
    }

    QRandomGenerator m_random;
    QList<SyncAction> m_actions;
    QMap<QString, FsObject> m_last;
    QSet<QString> m_paths;
    int m_objects = 0;
};

// The detection writes a few lines per move; the bench keeps them out of its figures.
void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

struct Figures
{
    double passesMs = 0;
    double sortMs = 0;
    int fileMoves = 0;
    int folderMoves = 0;
    qsizetype actionsAfter = 0;
};

// Keeps the shortest time of the rounds for each figure, as other load on the machine can only
// lengthen one. The counts are those of the last round.
Figures measure(const Run &run)
{
    Figures best;
    best.passesMs = best.sortMs = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        QList<SyncAction> actions = run.actions;
        // The copy shares its data with run.actions until it is first changed. Detaching here does
        // the copying before the clock starts.
        actions.detach();
        QElapsedTimer timer;
        timer.start();
        MoveRename detection;
        const int fileMoves = detection.findFileMoves(actions);
        // The folder pass runs second, on the list the file pass has worked on. It is skipped if
        // no file move was found, which leaves 0 folder moves and fails the check in main.
        const int folderMoves = fileMoves > 0 ? detection.findFolderMoves(actions, run.last, run.paths) : 0;
        best.passesMs = std::min(best.passesMs, timer.nsecsElapsed() / 1e6);
        best.fileMoves = fileMoves;
        best.folderMoves = folderMoves;
        best.actionsAfter = actions.size();

        QList<SyncAction> sorted = run.actions;
        // The sort also gets a copy detached ahead of its timing, in the unsorted order the
        // builder left.
        sorted.detach();
        timer.restart();
        std::sort(sorted.begin(), sorted.end(), &SyncAction::lessThan);
        best.sortMs = std::min(best.sortMs, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    struct Size
    {
        int paths, renamed, folders;
    };
    const Size sizes[] = {{10000, 1000, 10}, {100000, 10000, 100}};
    std::printf("%-8s %8s %8s %9s %9s %12s %10s %7s\n", "paths", "actions", "renamed", "folders", "passes ms",
                "std::sort ms", "ratio", "ok");
    bool allOk = true;
    for (const Size &size : sizes) {
        // The fixed seed gives the same file sizes each time, so figures from separate runs
        // compare.
        const Run run = RunBuilder(20261217).build(size.paths, size.renamed, size.folders);
        qInstallMessageHandler(dropMessages);
        const Figures figures = measure(run);
        // A null handler brings back Qt's default one, so messages are dropped only while
        // measuring.
        qInstallMessageHandler(nullptr);
        const bool ok = figures.fileMoves == run.expectedFileMoves && figures.folderMoves == run.expectedFolderMoves;
        allOk = allOk && ok;
        std::printf("%-8lld %8lld %8d %9d %9.1f %12.1f %10.2f %7s\n", static_cast<long long>(run.paths.size()),
                    static_cast<long long>(run.actions.size()), size.renamed, size.folders, figures.passesMs,
                    figures.sortMs, figures.passesMs / figures.sortMs, ok ? "yes" : "NO");
        if (!ok)
            std::printf("  expected %d file and %d folder moves, found %d and %d\n", run.expectedFileMoves,
                        run.expectedFolderMoves, figures.fileMoves, figures.folderMoves);
    }
    return allOk ? 0 : 1;
}
