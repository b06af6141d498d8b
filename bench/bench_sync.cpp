// Runs whole sync series through the scheduler against the fake service in a child process (this
// program with --serve), and prints each figure beside a reference measured in the same run:
//   - large-file upload and download in MB/s, as a ratio to `openssl speed -evp aes-256-cbc` on one
//     core, with the client's and the fake's CPU seconds, the client's CPU seconds per GB and its peak
//     memory after each size;
//   - the first upload of many small files: files per second, beside as many bare requests;
//   - a sync without changes: its time beside `find <tree> -printf '%s %T@\n'`, and the peak memory
//     per file, at the small count and again at the full count.
// The tree of the full count is not uploaded first: its stored state is written directly, as a complete
// last run would have left it, so only the run without changes is timed on it.
// Run: build-rel/bin/bench_sync [--small 10000] [--files 100000] [--large-mib 128]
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
#include <functional>
#include <fcntl.h>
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
#include "StoreTestSupport.h"
#include "SyncHistoryDao.h"
#include "SyncState.h"
#include "SyncSettingsDao.h"
#include "Syncher.h"
#include "SyncherFactory.h"
#include "platform/FreedBuffers.h"

namespace {

constexpr int filesPerFolder = 100;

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

int serve(const QString &folder, const QByteArray &key)
{
    // glibc maps every large block afresh and gives freed memory back to the system at once, so the
    // fake's mebibyte pieces would each be faulted in and zeroed page by page, and each return would
    // stop its other threads for a TLB flush. Fixed thresholds keep the pieces in the heap.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    FakeService service;
    if (!service.start(folder + QStringLiteral("/certificates"))) {
        QTextStream(stderr) << service.errorString() << Qt::endl;
        return 1;
    }
    service.fileSafes().setSessionKey(key);
    const QString treeSafe = service.fileSafes().addSafe(QStringLiteral("PRIVATE"), QStringLiteral("Tree"));
    // One safe per large size, so each size's runs move that one file and nothing left by the size before.
    QStringList largeSafes;
    for (const QString &name : {QStringLiteral("Large"), QStringLiteral("Larger")})
        largeSafes << service.fileSafes().addSafe(QStringLiteral("PRIVATE"), name, QJsonObject{{"storage_quota", 1e12}});
    QTextStream(stdout) << "READY " << service.port() << ' ' << service.certificates().caCertificatePath() << ' '
                        << treeSafe << ' ' << largeSafes.join(QLatin1Char(' ')) << Qt::endl;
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
    Bench(const QString &baseUrl, const QByteArray &key, qint64 fakePid)
        : m_session(baseUrl), m_fakePid(fakePid)
    {
        using namespace StoreTestSupport;
        m_database = openFreshDatabase();
        if (!m_database)
            return;
        StoreTestSupport::useFreshKey(logIn(m_database.get(), QStringLiteral("bench")));
        m_session.setSessionKey(key);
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
                                      object.size(), object.localMtime(), object.localMtime(), QString(),
                                      object.type(), object.checksum(), QString()),
                             QString(), setting);
        }
        m_database->commitWriteGroup();
        return !lastMod.isEmpty() && m_settings->setSynced(settingId, lastMod);
    }

    SeriesCost sync(int settingId)
    {
        SeriesCost cost;
        QEventLoop loop;
        const QMetaObject::Connection finished = QObject::connect(
            m_scheduler.get(), &MultiSyncher::syncFinished, &loop, [&](int done, int failed, QList<SyncAction>) {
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
    const QCommandLineOption smallOption(QStringLiteral("small"), QStringLiteral("Files of the first upload."),
                                         QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption filesOption(QStringLiteral("files"), QStringLiteral("Files of the full tree."),
                                         QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption largeOption(QStringLiteral("large-mib"), QStringLiteral("Largest file in MiB."),
                                         QStringLiteral("n"), QStringLiteral("128"));
    parser.addOptions({serveOption, keyOption, smallOption, filesOption, largeOption});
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
        return serve(parser.value(serveOption), QByteArray::fromHex(parser.value(keyOption).toLatin1()));

    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    StoreTestSupport::createClientConfig(QStringLiteral("kelvara-bench-sync"));
    ISyncher::registerMetaTypes();
    Syncher::ensureExcludePatternsLoaded();

    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), key.size() / 4);
    QProcess server;
    // The fake stores what it receives in temporary folders of its own and is killed at the end, so
    // they are made inside this run's folder, which goes with the run.
    const QString fakeTemp = home.filePath(QStringLiteral("fake-tmp"));
    QDir().mkpath(fakeTemp);
    QProcessEnvironment fakeEnvironment = QProcessEnvironment::systemEnvironment();
    fakeEnvironment.insert(QStringLiteral("TMPDIR"), fakeTemp);
    server.setProcessEnvironment(fakeEnvironment);
    const QStringList ready = startFakeServiceChild(
        server, {QStringLiteral("--serve"), home.path(), QStringLiteral("--key"), QString::fromLatin1(key.toHex())},
        "bench_sync", 5);
    if (ready.isEmpty())
        return 1;
    Bench bench(QStringLiteral("https://127.0.0.1:%1").arg(ready.at(0)), key, server.processId());
    if (!bench.isReady()) {
        QTextStream(stderr) << "bench_sync: no database or no safe list" << Qt::endl;
        return 1;
    }
    QTextStream out(stdout);
    int failures = 0;

    // Large files, up and down, against one core of AES.
    const double aes = opensslAesBytesPerSecond();
    out << "openssl speed -evp aes-256-cbc, one core: " << fixed(aes / 1e6, 0) << " MB/s" << Qt::endl;
    out << "size MiB | up MB/s | ratio | client CPU s | fake CPU s | client CPU s/GB | down MB/s | ratio | client CPU s "
           "| fake CPU s | client CPU s/GB | identical | client peak MiB"
        << Qt::endl;
    const qint64 largest = qMax(1, parser.value(largeOption).toInt());
    QList<qint64> sizes{qMin<qint64>(32, largest), largest};
    if (sizes.first() == sizes.last())
        sizes.removeLast();
    for (qsizetype index = 0; index < sizes.size(); ++index) {
        const qint64 mib = sizes.at(index);
        const QString largeSafe = ready.at(3 + index);
        const QString upFolder = home.filePath(QStringLiteral("up-%1").arg(mib));
        const QString downFolder = home.filePath(QStringLiteral("down-%1").arg(mib));
        QDir().mkpath(upFolder);
        QDir().mkpath(downFolder);
        const qint64 size = mib * 1024 * 1024;
        const QString source = upFolder + QStringLiteral("/large-%1.bin").arg(mib);
        if (!writeLargeFile(source, size))
            return 1;
        // Each size its own safe and folder pair: the upload moves only this file, the download side starts empty.
        const int upSetting = bench.addSetting(largeSafe, upFolder);
        const SeriesCost up = bench.sync(upSetting);
        const int downSetting = bench.addSetting(largeSafe, downFolder);
        const SeriesCost down = bench.sync(downSetting);
        const QString target = downFolder + QStringLiteral("/large-%1.bin").arg(mib);
        const bool identical = up.finished && down.finished && up.failed == 0 && down.failed == 0 &&
                               FileUtil::calculateCheckSum(FileUtil::Sha256, target) ==
                                   FileUtil::calculateCheckSum(FileUtil::Sha256, source);
        failures += identical ? 0 : 1;
        const double gigabytes = size / 1e9;
        const auto rate = [&](const SeriesCost &cost) { return cost.seconds > 0 ? size / cost.seconds : 0; };
        out << QString::number(mib).rightJustified(8) << " | " << fixed(rate(up) / 1e6, 1).rightJustified(7) << " | "
            << fixed(aes > 0 ? rate(up) / aes : 0, 2).rightJustified(5) << " | "
            << fixed(up.clientCpu, 2).rightJustified(12) << " | " << fixed(up.fakeCpu, 2).rightJustified(10) << " | "
            << fixed(up.clientCpu / gigabytes, 2).rightJustified(15) << " | "
            << fixed(rate(down) / 1e6, 1).rightJustified(9) << " | "
            << fixed(aes > 0 ? rate(down) / aes : 0, 2).rightJustified(5) << " | "
            << fixed(down.clientCpu, 2).rightJustified(12) << " | " << fixed(down.fakeCpu, 2).rightJustified(10)
            << " | " << fixed(down.clientCpu / gigabytes, 2).rightJustified(15) << " | "
            << (identical ? "yes      " : "NO       ") << " | " << BenchMeasures::statusKiB("VmHWM:") / 1024 << Qt::endl;
        QDir(upFolder).removeRecursively();
        QDir(downFolder).removeRecursively();
    }

    // Many small files: the first upload, then runs without changes, at the small and the full count.
    const int small = qMax(1, parser.value(smallOption).toInt());
    const int all = qMax(small, parser.value(filesOption).toInt());
    const QString tree = home.filePath(QStringLiteral("tree"));
    QDir().mkpath(tree);
    if (!growTree(tree, 0, small))
        return 1;
    int treeSetting = bench.addSetting(ready.at(2), tree);
    const double bare = bench.bareRequests(small);
    const SeriesCost firstUpload = bench.sync(treeSetting);
    failures += firstUpload.finished && firstUpload.failed == 0 ? 0 : 1;
    out << "first upload of " << small << " small files: " << fixed(small / firstUpload.seconds, 0)
        << " files/s; " << small << " bare requests: " << fixed(small / bare, 0) << " requests/s; ratio "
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
            << fixed(double(peak - before) / files, 2) << " KiB per file above the size before the runs"
            << Qt::endl;
    };
    noChange(small);
    if (all > small) {
        // The full tree in a folder of its own, with the state a complete last run left.
        const QString full = home.filePath(QStringLiteral("full"));
        if (!QDir().mkpath(full) || !growTree(full, 0, all))
            return 1;
        treeSetting = bench.addSetting(ready.at(2), full);
        if (!bench.storeCompleteState(treeSetting))
            return 1;
        noChange(all);
    }
    out << "fake peak " << BenchMeasures::statusKiB("VmHWM:", server.processId()) / 1024 << " MiB" << Qt::endl;
    server.kill();
    server.waitForFinished();
    if (failures)
        out << failures << " runs failed or gave wrong results" << Qt::endl;
    return failures == 0 ? 0 : 1;
}
