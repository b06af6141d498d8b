// Runs whole sync series through the scheduler against the fake service in a child process (this
// program with --serve), and prints each figure beside a reference measured in the same run:
//   - large-file upload and download in MB/s, as a ratio to `openssl speed -evp aes-256-cbc` on one
//     core, with the client's and the fake's CPU seconds, the client's CPU seconds per GB and its peak
//     memory after each size; each size in rounds against the fake holding everything in memory and
//     against one that keeps it in a data folder as the local service does (its store and content
//     files, written out to the disk), and the best figures of the two side by side (both fakes keep
//     every round's files until the end: about 2 x rounds x 160 MiB of disk);
//   - the fixed cost of a transfer on its own: a run with nothing to do, a 1 MiB upload and its
//     download, each the best of three, beside one bare request;
//   - the first upload of many small files: files per second, beside as many bare requests;
//   - a sync without changes: its time beside `find <tree> -printf '%s %T@\n'`, and the peak memory
//     per file, at the small count and again at the full count.
// The tree of the full count is not uploaded first: its stored state is written directly, as a complete
// last run would have left it, so only the run without changes is timed on it.
// Run: build-rel/bin/bench_sync [--small 10000] [--files 100000] [--large-mib 128] [--rounds 3]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include "BenchMeasures.h"
#include "DravoDatabase.h"
#include "FakeService.h"
#include "FakeServiceChild.h"
#include "FileObjectDao.h"
#include "FileSafeDao.h"
#include "FileUtil.h"
#include "FilesafeRI.h"
#include "LoopbackSession.h"
#include "MultiSyncher.h"
#include "NoDaemonDriverManager.h"
#include "Nothing.h"
#include "Request.h"
#include "ServiceStore.h"
#include "StoreTestSupport.h"
#include "SyncHistoryDao.h"
#include "SyncSettingsDao.h"
#include "SyncState.h"
#include "Syncher.h"
#include "SyncherFactory.h"
#include "platform/FreedBuffers.h"

namespace {

constexpr int filesPerFolder = 100;
// Rounds of the fixed cost of a transfer; each has a safe of its own.
constexpr int probeRounds = 3;

double cpuSecondsOfSelf()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User and system time of another process, from /proc; 0 when unreadable.
double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

bool writeFile(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    return written;
}

// Files from..to-1 of the tree: folders of a hundred small files each.
bool growTree(const QString &root, int from, int to)
{
    for (int i = from; i < to; ++i) {
        const QString folder = root + QStringLiteral("/folder%1").arg(i / filesPerFolder);
        if (i % filesPerFolder == 0 && !QDir().mkpath(folder))
            return false;
        if (!writeFile(QFile::encodeName(folder) + "/file" + QByteArray::number(i % filesPerFolder) + ".txt",
                       "small file number " + QByteArray::number(i)))
            return false;
    }
    return true;
}

bool writeLargeFile(const QString &path, qint64 size)
{
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (qint64 written = 0; written < size;) {
        // Each mebibyte differs from the one before, so no two pieces of the file are alike.
        block[0] = char(written >> 20);
        const qint64 piece = qMin<qint64>(block.size(), size - written);
        if (file.write(block.constData(), piece) != piece)
            return false;
        written += piece;
    }
    return true;
}

// AES-256-CBC encryption on one core as `openssl speed` measures it, in bytes per second of its
// largest block size; 0 when it cannot be run.
double opensslAesBytesPerSecond()
{
    QProcess speed;
    speed.setProcessChannelMode(QProcess::SeparateChannels);
    speed.start(QStringLiteral("taskset"), {QStringLiteral("-c"), QStringLiteral("0"), QStringLiteral("openssl"),
                                            QStringLiteral("speed"), QStringLiteral("-seconds"), QStringLiteral("2"),
                                            QStringLiteral("-evp"), QStringLiteral("aes-256-cbc")});
    if (!speed.waitForFinished(120000))
        return 0;
    // The last line: "AES-256-CBC  <16 bytes>k ... <16384 bytes>k", in thousands of bytes per second.
    const QStringList lines = QString::fromLatin1(speed.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    const QString last = lines.value(lines.size() - 1).trimmed();
    QString value = last.section(QRegularExpression(QStringLiteral("\\s+")), -1);
    value.remove(QLatin1Char('k'));
    return value.toDouble() * 1000.0;
}

// The fake service; with a data folder, it keeps its state there as the local service does. It logs
// one session in with the key and prints its cookie and token, then the safes: the tree's, and
// largeSafes for the large files.
int serve(const QString &folder, const QByteArray &key, const QString &dataFolder, int largeSafeCount)
{
    // glibc maps every large block afresh and gives freed memory back to the system at once, so the
    // fake's mebibyte pieces would each be faulted in and zeroed page by page, and each return would
    // stop its other threads for a TLB flush. Fixed thresholds keep the pieces in the heap.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    ServiceStore store(dataFolder + QStringLiteral("/store.db"));
    FakeService service;
    if (!dataFolder.isEmpty() && (!QDir().mkpath(dataFolder) || store.open(true) != ServiceStore::Status::Opened ||
                                  !service.persistTo(&store, dataFolder + QStringLiteral("/contents")))) {
        QTextStream(stderr) << "no store in " << dataFolder << ": " << store.errorString() << Qt::endl;
        return 1;
    }
    if (!service.start(folder + QStringLiteral("/certificates"))) {
        QTextStream(stderr) << service.errorString() << Qt::endl;
        return 1;
    }
    const FakeService::DirectLogin login = service.logInDirectly(key);
    const QString treeSafe = service.fileSafes().addSafe(QStringLiteral("PRIVATE"), QStringLiteral("Tree"));
    // One safe per large size and round, so each run moves that one file and nothing left by a run before.
    QStringList largeSafes;
    for (int i = 0; i < largeSafeCount; ++i)
        largeSafes << service.fileSafes().addSafe(QStringLiteral("PRIVATE"), QStringLiteral("Large %1").arg(i),
                                                  QJsonObject{{"storage_quota", 1e12}});
    QTextStream(stdout) << "READY " << service.port() << ' ' << service.certificates().caCertificatePath() << ' '
                        << login.sessionId << ' ' << login.xsrfToken << ' ' << treeSafe << ' '
                        << largeSafes.join(QLatin1Char(' ')) << Qt::endl;
    return QCoreApplication::exec();
}

// Hands each result to a function: the bench's callbacks are short.
template <typename T> class ResultRelay : public QObject
{
public:
    explicit ResultRelay(std::function<void(const Result<T> &)> then) : m_then(std::move(then)) {}
    void onResult(const Result<T> &result) { m_then(result); }
    Callback<T> callback() { return Callback<T>(this, &ResultRelay::onResult); }

private:
    std::function<void(const Result<T> &)> m_then;
};

// What one series cost.
struct SeriesCost
{
    double seconds = 0;
    double clientCpu = 0;
    double fakeCpu = 0;
    int done = 0;
    int failed = 0;
    bool finished = false;
};

// The client's side: a database, the scheduler with the real syncher, and the settings of the bench.
class Bench
{
public:
    // The fake of the child process, as it answered: its port, CA, session and safes.
    struct Fake
    {
        QStringList ready;
        qint64 pid = 0;
        QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(ready.at(0)); }
        QByteArray sessionId() const { return ready.at(2).toLatin1(); }
        QByteArray xsrfToken() const { return ready.at(3).toLatin1(); }
        QString treeSafe() const { return ready.at(4); }
        QString largeSafe(int index) const { return ready.at(5 + index); }
    };

    Bench(const Fake &fake, const QByteArray &key) : m_session(fake.baseUrl()), m_fakePid(fake.pid)
    {
        using namespace StoreTestSupport;
        m_database = openFreshDatabase();
        if (!m_database)
            return;
        StoreTestSupport::useFreshKey(logIn(m_database.get(), QStringLiteral("bench")));
        m_session.adoptServerSession(fake.sessionId(), fake.xsrfToken(), key);
        m_files = std::make_unique<FilesafeRI>(&m_session, nullptr);
        m_objects = std::make_unique<FileObjectDao>(m_database.get());
        m_histories = std::make_unique<SyncHistoryDao>(m_database.get());
        m_safes = std::make_unique<FileSafeDao>(m_database.get(), m_files.get());
        m_settings = std::make_unique<SyncSettingsDao>(m_database.get());
        m_factory = std::make_unique<SyncherFactory>(&m_drives);
        m_scheduler = std::make_unique<MultiSyncher>(m_factory.get(), m_objects.get(), m_histories.get(), &m_drives,
                                                     m_safes.get(), m_files.get(), m_settings.get());
        m_ready = refreshSafes();
    }

    bool isReady() const { return m_ready; }
    QString localDir(int settingId) { return m_settings->getSetting(settingId).localDir(); }

    // A manual setting of the safe over the local folder; its id, 0 on failure.
    int addSetting(const QString &safeId, const QString &localDir)
    {
        QString rootFolderId;
        QString name;
        for (const FilesafeTO &safe : m_safes->getFileSafes()) {
            if (safe.safeId == safeId) {
                rootFolderId = safe.rootFolderId;
                name = safe.safeName;
            }
        }
        SyncSetting setting;
        setting.setSafeId(safeId);
        setting.setSafeName(name);
        setting.setSafeType(QStringLiteral("PRIVATE"));
        setting.setRemoteDir(QStringLiteral("/"));
        setting.setRootFolderId(rootFolderId);
        setting.setLocalDir(localDir + QLatin1Char('/'));
        setting.setMode(1);
        return m_settings->add(setting) ? setting.id() : 0;
    }

    // The stored state of a complete last run over the setting's local folder, and the safe's present
    // last event as the synced one: the next run needs no listing and finds nothing to do.
    bool storeCompleteState(int settingId)
    {
        const SyncSetting setting = m_settings->getSetting(settingId);
        QString lastMod;
        for (const FilesafeTO &safe : m_safes->getFileSafes()) {
            if (safe.safeId == setting.safeId())
                lastMod = safe.lastMod;
        }
        const SyncState::ScanResult scanned = SyncState::scan(setting.localDir());
        // One commit for the whole state, as it is only the starting point of the measured runs.
        m_database->beginWriteGroup();
        int id = 0;
        for (const FsObject &object : scanned.state.objects()) {
            m_objects->store(FsObject(QStringLiteral("state-%1-%2").arg(settingId).arg(++id), object.path(),
                                      object.size(), object.localMtime(), object.localMtime(), QString(), object.type(),
                                      object.checksum(), QString()),
                             QString(), setting);
        }
        m_database->commitWriteGroup();
        return !lastMod.isEmpty() && m_settings->setSynced(settingId, lastMod);
    }

    SeriesCost sync(int settingId)
    {
        SeriesCost cost;
        QEventLoop loop;
        const QMetaObject::Connection finished = QObject::connect(m_scheduler.get(), &MultiSyncher::syncFinished, &loop,
                                                                  [&](int done, int failed, QList<SyncAction>) {
                                                                      cost.done = done;
                                                                      cost.failed = failed;
                                                                      cost.finished = true;
                                                                      loop.quit();
                                                                  });
        const QMetaObject::Connection failed =
            QObject::connect(m_scheduler.get(), &MultiSyncher::syncFailed, &loop, [&](ErrorCode code, bool, int) {
                QTextStream(stderr) << "sync failed: " << int(code) << Qt::endl;
                loop.quit();
            });
        const double clientBefore = cpuSecondsOfSelf();
        const double fakeBefore = cpuSecondsOf(m_fakePid);
        QElapsedTimer clock;
        clock.start();
        m_scheduler->startSync(settingId);
        loop.exec();
        cost.seconds = clock.nsecsElapsed() / 1e9;
        cost.clientCpu = cpuSecondsOfSelf() - clientBefore;
        cost.fakeCpu = cpuSecondsOf(m_fakePid) - fakeBefore;
        QObject::disconnect(finished);
        QObject::disconnect(failed);
        return cost;
    }

    // count small requests one after another, as a run sends its requests; seconds in all.
    double bareRequests(int count)
    {
        int left = count;
        QEventLoop loop;
        std::function<void()> next;
        ResultRelay<Nothing> relay([&](const EmptyResult &) {
            if (--left > 0)
                next();
            else
                loop.quit();
        });
        next = [&]() {
            Request::get(FakeService::syncApiPath(QStringLiteral("/account/clientvalidation")))
                ->execute(&m_session, relay.callback());
        };
        QElapsedTimer clock;
        clock.start();
        next();
        loop.exec();
        return clock.nsecsElapsed() / 1e9;
    }

private:
    bool refreshSafes()
    {
        bool ok = false;
        QEventLoop loop;
        ResultRelay<FileSafes> relay([&](const Result<FileSafes> &result) {
            ok = result.isSuccess();
            loop.quit();
        });
        m_safes->fetchFileSafes(relay.callback());
        loop.exec();
        return ok;
    }

    LoopbackSession m_session;
    qint64 m_fakePid;
    std::unique_ptr<DravoDatabase> m_database;
    std::unique_ptr<FilesafeRI> m_files;
    std::unique_ptr<FileObjectDao> m_objects;
    std::unique_ptr<SyncHistoryDao> m_histories;
    std::unique_ptr<FileSafeDao> m_safes;
    std::unique_ptr<SyncSettingsDao> m_settings;
    NoDaemonDriverManager m_drives;
    std::unique_ptr<SyncherFactory> m_factory;
    std::unique_ptr<MultiSyncher> m_scheduler;
    bool m_ready = false;
};

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// One large-file run of a size through one fake: up, then down into an empty folder.
struct LargeRun
{
    SeriesCost up;
    SeriesCost down;
    bool identical = false;
    long clientPeakMiB = 0;
};

LargeRun runLarge(Bench &bench, const QString &safeId, const QString &folder, qint64 mib)
{
    LargeRun run;
    const QString upFolder = folder + QStringLiteral("/up");
    const QString downFolder = folder + QStringLiteral("/down");
    QDir().mkpath(upFolder);
    QDir().mkpath(downFolder);
    const QString source = upFolder + QStringLiteral("/large-%1.bin").arg(mib);
    if (!writeLargeFile(source, mib * 1024 * 1024))
        return run;
    // The upload moves only this file, and the download side starts empty.
    run.up = bench.sync(bench.addSetting(safeId, upFolder));
    run.down = bench.sync(bench.addSetting(safeId, downFolder));
    const QString target = downFolder + QStringLiteral("/large-%1.bin").arg(mib);
    run.identical =
        run.up.finished && run.down.finished && run.up.failed == 0 && run.down.failed == 0 &&
        FileUtil::calculateCheckSum(FileUtil::Sha256, target) == FileUtil::calculateCheckSum(FileUtil::Sha256, source);
    run.clientPeakMiB = BenchMeasures::statusKiB("VmHWM:") / 1024;
    QDir(folder).removeRecursively();
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    // As the desktop client's main() does.
    FreedBuffers::keepForReuse();
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption serveOption(QStringLiteral("serve"), QStringLiteral("Run the fake service (internal)."),
                                         QStringLiteral("folder"));
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("Session key in hex (internal)."),
                                       QStringLiteral("hex"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("The fake's data folder (internal)."),
                                        QStringLiteral("folder"));
    const QCommandLineOption safesOption(QStringLiteral("large-safes"),
                                         QStringLiteral("Safes for the large files (internal)."), QStringLiteral("n"));
    const QCommandLineOption smallOption(QStringLiteral("small"), QStringLiteral("Files of the first upload."),
                                         QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption filesOption(QStringLiteral("files"), QStringLiteral("Files of the full tree."),
                                         QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption largeOption(QStringLiteral("large-mib"), QStringLiteral("Largest file in MiB."),
                                         QStringLiteral("n"), QStringLiteral("128"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("Rounds of the large files through each fake."),
                                          QStringLiteral("n"), QStringLiteral("3"));
    parser.addOptions(
        {serveOption, keyOption, dataOption, safesOption, smallOption, filesOption, largeOption, roundsOption});
    parser.addHelpOption();
    parser.process(application);

    // With KELVARA_BENCH_LOG set, every log line goes to stderr with its time, to see where a run waits.
    static const bool logAll = qEnvironmentVariableIsSet("KELVARA_BENCH_LOG");
    static QElapsedTimer logClock;
    logClock.start();
    qSetMessagePattern(QString());
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (logAll)
            std::fprintf(stderr, "%9.3f %s\n", logClock.nsecsElapsed() / 1e6, qPrintable(message));
        else if (type == QtCriticalMsg || type == QtFatalMsg)
            QTextStream(stderr) << message << Qt::endl;
    });
    if (parser.isSet(serveOption))
        return serve(parser.value(serveOption), QByteArray::fromHex(parser.value(keyOption).toLatin1()),
                     parser.value(dataOption), parser.value(safesOption).toInt());

    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    StoreTestSupport::createClientConfig(QStringLiteral("kelvara-bench-sync"));
    ISyncher::registerMetaTypes();
    Syncher::ensureExcludePatternsLoaded();

    const qint64 largest = qMax(1, parser.value(largeOption).toInt());
    QList<qint64> sizes{qMin<qint64>(32, largest), largest};
    if (sizes.first() == sizes.last())
        sizes.removeLast();
    const int rounds = qMax(1, parser.value(roundsOption).toInt());

    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), key.size() / 4);
    // The fakes store what they receive in temporary folders of their own and are killed at the end,
    // so they are made inside this run's folder, which goes with the run.
    const QString fakeTemp = home.filePath(QStringLiteral("fake-tmp"));
    QDir().mkpath(fakeTemp);
    QProcessEnvironment fakeEnvironment = QProcessEnvironment::systemEnvironment();
    fakeEnvironment.insert(QStringLiteral("TMPDIR"), fakeTemp);
    // The fake in memory, and the one with a data folder.
    const QStringList fakeNames{QStringLiteral("memory"), QStringLiteral("store")};
    QProcess servers[2];
    Bench::Fake fakes[2];
    for (int which = 0; which < 2; ++which) {
        QStringList arguments{QStringLiteral("--serve"),       home.filePath(fakeNames.at(which)),
                              QStringLiteral("--key"),         QString::fromLatin1(key.toHex()),
                              QStringLiteral("--large-safes"), QString::number(rounds * sizes.size() + probeRounds)};
        if (which == 1)
            arguments << QStringLiteral("--data") << home.filePath(QStringLiteral("store-data"));
        servers[which].setProcessEnvironment(fakeEnvironment);
        fakes[which].ready =
            startFakeServiceChild(servers[which], arguments, "bench_sync", 5 + rounds * sizes.size() + probeRounds);
        if (fakes[which].ready.isEmpty())
            return 1;
        fakes[which].pid = servers[which].processId();
    }
    QTextStream out(stdout);
    int failures = 0;

    // The fixed cost of a transfer, through the fake in memory.
    {
        Bench bench(fakes[0], key);
        if (!bench.isReady()) {
            QTextStream(stderr) << "bench_sync: no database or no safe list" << Qt::endl;
            return 1;
        }
        double idle = 1e18;
        double up = 1e18;
        double down = 1e18;
        const QString probe = home.filePath(QStringLiteral("probe"));
        for (int round = 0; round < probeRounds; ++round) {
            const QString upFolder = probe + QStringLiteral("/up");
            const QString downFolder = probe + QStringLiteral("/down");
            QDir().mkpath(upFolder);
            QDir().mkpath(downFolder);
            const QString safe = fakes[0].largeSafe(int(rounds * sizes.size()) + round);
            // The safe and the folder are empty: the run finds nothing to do.
            const int upSetting = bench.addSetting(safe, upFolder);
            const SeriesCost nothing = bench.sync(upSetting);
            const QString source = upFolder + QStringLiteral("/probe.bin");
            if (!writeLargeFile(source, 1024 * 1024))
                return 1;
            const SeriesCost sent = bench.sync(upSetting);
            const SeriesCost received = bench.sync(bench.addSetting(safe, downFolder));
            const bool identical =
                sent.done == 1 && received.done == 1 && sent.failed == 0 && received.failed == 0 &&
                FileUtil::calculateCheckSum(FileUtil::Sha256, downFolder + QStringLiteral("/probe.bin")) ==
                    FileUtil::calculateCheckSum(FileUtil::Sha256, source);
            failures += nothing.finished && identical ? 0 : 1;
            idle = qMin(idle, nothing.seconds);
            up = qMin(up, sent.seconds);
            down = qMin(down, received.seconds);
            QDir(probe).removeRecursively();
        }
        const double bare = bench.bareRequests(100) / 100;
        out << "fixed cost, best of " << probeRounds << ": run with nothing to do " << fixed(idle * 1000, 2)
            << " ms; 1 MiB up " << fixed(up * 1000, 2) << " ms, down " << fixed(down * 1000, 2)
            << " ms; one bare request " << fixed(bare * 1000, 2) << " ms" << Qt::endl;
    }

    // Large files, up and down, against one core of AES; the rounds take turns between the two fakes.
    const double aes = opensslAesBytesPerSecond();
    out << "openssl speed -evp aes-256-cbc, one core: " << fixed(aes / 1e6, 0) << " MB/s" << Qt::endl;
    out << "fake   | size MiB | up MB/s | ratio | client CPU s | fake CPU s | client CPU s/GB | down MB/s | ratio | "
           "client CPU s | fake CPU s | client CPU s/GB | identical | client peak MiB"
        << Qt::endl;
    // The best rates of each fake and size, up and down.
    QMap<QPair<int, qint64>, QPair<double, double>> best;
    for (int round = 0; round < rounds; ++round) {
        for (int which = 0; which < 2; ++which) {
            Bench bench(fakes[which], key);
            if (!bench.isReady()) {
                QTextStream(stderr) << "bench_sync: no database or no safe list" << Qt::endl;
                return 1;
            }
            for (qsizetype index = 0; index < sizes.size(); ++index) {
                const qint64 mib = sizes.at(index);
                const LargeRun run = runLarge(bench, fakes[which].largeSafe(int(round * sizes.size() + index)),
                                              home.filePath(QStringLiteral("large")), mib);
                failures += run.identical ? 0 : 1;
                const qint64 size = mib * 1024 * 1024;
                const double gigabytes = size / 1e9;
                const auto rate = [&](const SeriesCost &cost) { return cost.seconds > 0 ? size / cost.seconds : 0; };
                QPair<double, double> &top = best[{which, mib}];
                top.first = qMax(top.first, rate(run.up));
                top.second = qMax(top.second, rate(run.down));
                out << fakeNames.at(which).leftJustified(6) << " | " << QString::number(mib).rightJustified(8) << " | "
                    << fixed(rate(run.up) / 1e6, 1).rightJustified(7) << " | "
                    << fixed(aes > 0 ? rate(run.up) / aes : 0, 2).rightJustified(5) << " | "
                    << fixed(run.up.clientCpu, 2).rightJustified(12) << " | "
                    << fixed(run.up.fakeCpu, 2).rightJustified(10) << " | "
                    << fixed(run.up.clientCpu / gigabytes, 2).rightJustified(15) << " | "
                    << fixed(rate(run.down) / 1e6, 1).rightJustified(9) << " | "
                    << fixed(aes > 0 ? rate(run.down) / aes : 0, 2).rightJustified(5) << " | "
                    << fixed(run.down.clientCpu, 2).rightJustified(12) << " | "
                    << fixed(run.down.fakeCpu, 2).rightJustified(10) << " | "
                    << fixed(run.down.clientCpu / gigabytes, 2).rightJustified(15) << " | "
                    << (run.identical ? "yes      " : "NO       ") << " | " << run.clientPeakMiB << Qt::endl;
            }
        }
    }
    for (const qint64 mib : sizes) {
        const QPair<double, double> memory = best.value({0, mib});
        const QPair<double, double> stored = best.value({1, mib});
        out << "best of " << rounds << ", " << mib << " MiB, store / memory: up " << fixed(stored.first / 1e6, 1)
            << " / " << fixed(memory.first / 1e6, 1) << " MB/s = " << fixed(stored.first / memory.first, 2) << ", down "
            << fixed(stored.second / 1e6, 1) << " / " << fixed(memory.second / 1e6, 1)
            << " MB/s = " << fixed(stored.second / memory.second, 2) << Qt::endl;
    }
    out << "store peak " << BenchMeasures::statusKiB("VmHWM:", fakes[1].pid) / 1024 << " MiB" << Qt::endl;
    servers[1].kill();
    servers[1].waitForFinished();

    Bench bench(fakes[0], key);
    if (!bench.isReady()) {
        QTextStream(stderr) << "bench_sync: no database or no safe list" << Qt::endl;
        return 1;
    }
    QProcess &server = servers[0];

    // Many small files: the first upload, then runs without changes, at the small and the full count.
    const int small = qMax(1, parser.value(smallOption).toInt());
    const int all = qMax(small, parser.value(filesOption).toInt());
    const QString tree = home.filePath(QStringLiteral("tree"));
    QDir().mkpath(tree);
    if (!growTree(tree, 0, small))
        return 1;
    int treeSetting = bench.addSetting(fakes[0].treeSafe(), tree);
    const double bare = bench.bareRequests(small);
    const SeriesCost firstUpload = bench.sync(treeSetting);
    failures += firstUpload.finished && firstUpload.failed == 0 ? 0 : 1;
    out << "first upload of " << small << " small files: " << fixed(small / firstUpload.seconds, 0) << " files/s; "
        << small << " bare requests: " << fixed(small / bare, 0) << " requests/s; ratio "
        << fixed(firstUpload.seconds / bare, 2) << " (client CPU " << fixed(firstUpload.clientCpu, 1) << " s, fake CPU "
        << fixed(firstUpload.fakeCpu, 1) << " s, done " << firstUpload.done << ", failed " << firstUpload.failed << ")"
        << Qt::endl;

    const auto noChange = [&](int files) {
        // Heap freed by the runs before stays with the process and counts in the size before, and
        // the measured runs would partly reuse it: handed back first, the figure is what they need.
        malloc_trim(0);
        BenchMeasures::resetPeakMemory();
        const long before = BenchMeasures::statusKiB("VmRSS:");
        double bestSync = 1e18;
        double bestFind = 1e18;
        SeriesCost last;
        for (int round = 0; round < 3; ++round) {
            bestFind = qMin(bestFind, BenchMeasures::findMilliseconds(bench.localDir(treeSetting)));
            last = bench.sync(treeSetting);
            bestSync = qMin(bestSync, last.seconds * 1000);
        }
        failures += last.finished && last.done == 0 && last.failed == 0 ? 0 : 1;
        const long peak = BenchMeasures::statusKiB("VmHWM:");
        out << "no-change sync of " << files << " files: " << fixed(bestSync, 0) << " ms, find " << fixed(bestFind, 0)
            << " ms, ratio " << fixed(bestSync / bestFind, 2) << "; client peak " << peak / 1024 << " MiB, "
            << fixed(double(peak - before) / files, 2) << " KiB per file above the size before the runs" << Qt::endl;
    };
    noChange(small);
    if (all > small) {
        // The full tree in a folder of its own, with the state a complete last run left.
        const QString full = home.filePath(QStringLiteral("full"));
        if (!QDir().mkpath(full) || !growTree(full, 0, all))
            return 1;
        treeSetting = bench.addSetting(fakes[0].treeSafe(), full);
        if (!bench.storeCompleteState(treeSetting))
            return 1;
        noChange(all);
    }
    out << "memory fake peak " << BenchMeasures::statusKiB("VmHWM:", server.processId()) / 1024 << " MiB" << Qt::endl;
    server.kill();
    server.waitForFinished();
    if (failures)
        out << failures << " runs failed or gave wrong results" << Qt::endl;
    return failures == 0 ? 0 : 1;
}
