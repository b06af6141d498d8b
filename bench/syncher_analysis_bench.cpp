// Times the analysis of one sync setting of 100,000 files whose safe did not change (the stored
// state stands for the server, no listing), once without a local change and once with 10,000 changed
// files, beside `find <tree> -printf '%s %T@\n'` on the same tree in the same run: the ratio is the figure.
// Run: build/bin/syncher_analysis_bench [number of files, default 100000]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "BenchMeasures.h"
#include "ServiceFixture.h"
#include "StoreTestSupport.h"

#include "ExcludePatterns.h"
#include "FileObjectDao.h"
#include "FileSafeDao.h"
#include "FilesafeRI.h"
#include "SyncHistoryDao.h"
#include "SyncSettingsDao.h"
#include "Syncher.h"

namespace {

// buildTree() and filePath() both divide by this, so a file's path always falls in a folder that
// was created.
constexpr int kFilesPerFolder = 100;
constexpr int kRounds = 3;

// Creates the file or replaces its whole content, which lets the same function build the tree and
// change files later. A failed open or a short write gives false.
bool writeFile(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // The result is kept until the descriptor is closed, so a failed write does not leak it.
    const bool written = ::write(fd, content.constData(), content.size()) == content.size();
    ::close(fd);
    return written;
}

// With 100 files per folder, index 1234 becomes folder12/file34.txt. The folder must exist before
// the path is written to.
QByteArray filePath(const QString &root, int index)
{
    return QFile::encodeName(root) + "/folder" + QByteArray::number(index / kFilesPerFolder) + "/file" +
           QByteArray::number(index % kFilesPerFolder) + ".txt";
}

bool buildTree(const QString &root, int files)
{
    // The condition rounds up, so a partly filled last folder is made too: 250 files need folders
    // 0, 1 and 2.
    for (int folder = 0; folder * kFilesPerFolder < files; ++folder) {
        if (!QDir().mkpath(root + QStringLiteral("/folder%1").arg(folder)))
            return false;
    }
    for (int i = 0; i < files; ++i) {
        if (!writeFile(filePath(root, i), "content " + QByteArray::number(i)))
            return false;
    }
    return true;
}

// The figures of one analysis. actions counts the whole list, changed only the entries other than
// NoAction, and listings every request the service received meanwhile, whatever its kind.
struct Analysis
{
    double ms = 0;
    int actions = 0;
    int changed = 0;
    int listings = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number becomes 0.
    const int files = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir home;
    // The three variables must be set before the configuration and the database are opened below,
    // so that lookups through them end in the temporary folder and not in the user's own data.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    // Debug and warning messages are dropped, so that printing them does not add to the measured
    // times.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    using namespace StoreTestSupport;
    createClientConfig(QStringLiteral("kelvara-syncher-analysis-bench"));
    ISyncher::registerMetaTypes();
    auto database = openFreshDatabase();
    if (!database) {
        std::printf("no database\n");
        return 1;
    }
    const qint64 user = logIn(database.get(), QStringLiteral("bench"));
    useFreshKey(user);
    ServiceFixture service;
    FilesafeRI filesafes(&service.session(), nullptr);
    FileObjectDao objects(database.get());
    SyncHistoryDao histories(database.get());
    FileSafeDao safes(database.get(), &filesafes);
    SyncSettingsDao settings(database.get());

    const QString root = home.filePath(QStringLiteral("tree"));
    std::printf("building %d files in %s\n", files, qPrintable(root));
    if (!buildTree(root, files)) {
        std::printf("could not build the tree\n");
        return 1;
    }
    const QString safeId = service.service().fileSafes().addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Bench"));
    FilesafeTO safe;
    safe.safeId = safeId;
    safe.safeType = QStringLiteral("TEAMSAFE");
    safe.safeName = QStringLiteral("Bench");
    safe.access = QStringLiteral("rcud");
    safe.storageQuota = Q_INT64_C(1) << 40;
    safe.lastMod = QStringLiteral("ev-1");
    safes.addFileSafe(safe);
    SyncSetting setting;
    setting.setSafeId(safeId);
    setting.setSafeName(safe.safeName);
    setting.setSafeType(safe.safeType);
    setting.setRemoteDir(QStringLiteral("/"));
    setting.setRootFolderId(QStringLiteral("root"));
    setting.setLocalDir(root + QLatin1Char('/'));
    settings.add(setting);
    // The setting is marked as synced at the safe's own lastMod, "ev-1". The two being equal is
    // what makes the safe count as unchanged.
    settings.setSynced(setting.id(), safe.lastMod);

    // The stored state of a complete last run: every scanned object with its server time and id.
    QElapsedTimer fill;
    fill.start();
    // Scanned with the same trailing slash as the setting's local folder, and outside the timed
    // analysis.
    const SyncState::ScanResult scanned = SyncState::scan(root + QLatin1Char('/'));
    int id = 0;
    // The bench's own database need not survive a power cut while it is filled.
    QSqlQuery(QSqlDatabase::database(DravoDatabase::connectionName)).exec(QStringLiteral("PRAGMA synchronous = OFF"));
    // The local time is stored as the server time too, and size and checksum come from the scan,
    // so the first report starts from a stored state equal to the disk. The ids o1, o2 and so on
    // keep the objects distinct.
    for (const FsObject &object : scanned.state.objects()) {
        objects.store(FsObject(QStringLiteral("o%1").arg(++id), object.path(), object.size(), object.localMtime(),
                               object.localMtime(), QString(), object.type(), object.checksum(), QString()),
                      QString(), setting);
    }
    std::printf("stored state of %d objects in %.0f ms\n", scanned.state.size(), fill.elapsed() * 1.0);

    // Runs one analysis on a new Syncher, so nothing held in that object carries over between
    // rounds, and waits for its outcome.
    const auto analyze = [&]() {
        Analysis result;
        // The service's request list keeps growing, so the requests of this run are the difference
        // between two sizes.
        const int before = int(service.service().receivedRequests().size());
        Syncher syncher(&objects, &histories, &safes, &filesafes, &settings);
        bool done = false;
        QObject::connect(&syncher, &ISyncher::syncAnalyzed, [&](bool, const QString &, const QList<SyncAction> &list) {
            done = true;
            result.actions = int(list.size());
            for (const SyncAction &action : list)
                result.changed += action.actionType != SyncAction::NoAction;
        });
        // Failure has to set done as well, or the wait below would never end. The result then
        // keeps its zero counts.
        QObject::connect(&syncher, &ISyncher::syncFailed, [&](ErrorCode code) {
            done = true;
            std::printf("analysis failed: %d\n", int(code));
        });
        QElapsedTimer timer;
        timer.start();
        syncher.syncAnalyze(settings.getSetting(setting.id()));
        // processEvents() returns once nothing is pending, so this loop polls and notices the end
        // promptly, at the price of a busy processor.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        result.ms = timer.nsecsElapsed() / 1e6;
        result.listings = int(service.service().receivedRequests().size()) - before;
        return result;
    };
    // Prints the best time of each side over the rounds, but the counts of the last round only.
    // find runs before each analysis, so both are timed on the tree in the same state.
    const auto report = [&](const char *label) {
        double bestAnalysis = 1e18;
        double bestFind = 1e18;
        Analysis last;
        for (int round = 0; round < kRounds; ++round) {
            bestFind = qMin(bestFind, BenchMeasures::findMilliseconds(root));
            last = analyze();
            bestAnalysis = qMin(bestAnalysis, last.ms);
        }
        std::printf("%s: analysis %.1f ms (%d actions, %d changed, %d server requests), find %.1f ms, ratio %.2f\n",
                    label, bestAnalysis, last.actions, last.changed, last.listings, bestFind, bestAnalysis / bestFind);
    };
    report("no change");
    // Every tenth file changes, ten in each full folder: i = 3 rewrites file 30, from "content 30"
    // to "changed content 3". The new text is longer in each case, so the size differs even where
    // the file time is too coarse to show the change.
    const int changedFiles = files / 10;
    for (int i = 0; i < changedFiles; ++i)
        writeFile(filePath(root, i * 10), "changed content " + QByteArray::number(i));
    std::printf("%d files changed\n", changedFiles);
    // The stored state still describes the tree before the rewrite, which is why these files now
    // show up as changes.
    report("with changed files");
    return 0;
}
