// Switches the local encryption of a tree of 1,000 files (102 MiB) and of 10,000 files (1 GiB) on and off in
// place through the drive manager and the daemon, and prints each time beside two references measured in
// the same run on the same mount: "cp -a" of the same tree into and out of it, and "cp -a" followed by
// "sync -f" (target: the conversion at most 1.5 times that). The conversion flushes what it copied before
// it removes the old copy, so the flushed copy is its measure; the copy into the mount lands in the storage
// folder, whose file system the reference flushes. Then the fixed cost, the conversion of an empty folder
// both ways, beside a bare daemon start-and-mount and stop-and-unmount (target: at most 1.2 times), and the
// client's and the daemon's peak memory for each tree (target: the same for both trees).
// Run as root (or with /dev/fuse usable) inside a keyring session, best on a quiet machine:
//   scripts/with-keyring.sh build-rel/bin/conversion_bench [--rounds N] [folder for the data, default /tmp]
// KELVARA_BENCH_PHASES=1 prints the conversion's steps with the time since its start on standard error, and
// KELVARA_BENCH_PHASES=all every message of the client.
#include "BenchMeasures.h"
#include "ClientConnection.h"
#include "ConversionFixture.h"
#include "DaemonCleanup.h"
#include "DaemonProcess.h"
#include "DatabaseTestSupport.h"
#include "FileSafeDao.h"
#include "FileSystemDriverManager.h"
#include "FilesafeTO.h"
#include "LocalServer.h"
#include "MessageBoxDialog.h"
#include "PushButton.h"
#include "SafeConverter.h"
#include "StoreTestSupport.h"
#include "SyncSettingsDao.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {
constexpr qint64 kGiB = 1LL << 30;
constexpr int kFilesPerFolder = 100;
constexpr int kFixedCostRounds = 7;

// Presses Continue in the confirmation, as a person would, and notes when.
class Confirmer : public IMessageBoxAnswerer
{
public:
    QString answer(const MessageBoxDialog &box) override
    {
        pressed.start();
        const QPointer<PushButton> button = box.button(MessageBoxDialog::StandardButton::Continue);
        return button ? button->text() : QString();
    }
    QElapsedTimer pressed;
};

// The reference tree gets names of its own: every name the drive meets for the first time costs a record
// of its name index, for the conversion as for cp -a.
bool buildTree(const QString &root, int files, qint64 bytes, const QString &prefix)
{
    if (!QDir().mkpath(root))
        return false;
    const QByteArray block(int(bytes / qMax(files, 1)), 'c');
    for (int i = 0; i < files; ++i) {
        const QString folder = QStringLiteral("%1/%2folder %3").arg(root, prefix).arg(i / kFilesPerFolder);
        if (i % kFilesPerFolder == 0 && !QDir().mkpath(folder))
            return false;
        QFile file(QStringLiteral("%1/%2file %3.bin").arg(folder, prefix).arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(block) != block.size())
            return false;
    }
    return true;
}

bool run(const QString &program, const QStringList &arguments)
{
    return QProcess::execute(program, arguments) == 0;
}

// Seconds of the work; ok turns false when it fails.
double timed(const std::function<bool()> &work, bool &ok)
{
    QElapsedTimer timer;
    timer.start();
    ok = work() && ok;
    return timer.nsecsElapsed() / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values.at(values.size() / 2);
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Keeps the peak resident size the daemon reached; the kernel's own peak of a process only grows, so the
// last look before the daemon ends holds it.
class DaemonPeakWatch
{
public:
    DaemonPeakWatch()
        : m_thread([this] {
              while (!m_stop) {
                  if (const qint64 pid = m_pid)
                      m_peak = std::max(m_peak.load(), BenchMeasures::statusKiB("VmHWM:", pid));
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~DaemonPeakWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    void watch(qint64 pid) { m_pid = pid; }
    // Looks once more first.
    long peakKiB()
    {
        if (const qint64 pid = m_pid)
            m_peak = std::max(m_peak.load(), BenchMeasures::statusKiB("VmHWM:", pid));
        return m_peak;
    }

private:
    std::atomic<qint64> m_pid{0};
    std::atomic<long> m_peak{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// With KELVARA_BENCH_PHASES, the conversion's steps are printed with the time since the start; other
// and warnings with them; other messages are dropped (the application log keeps what its level asks for).
QElapsedTimer phaseClock;
bool printPhases = false;
bool printAll = false;
void benchLog(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const bool phase = message.startsWith(QLatin1String("SafeConverter state:")) ||
                       message.contains(QLatin1String("count")) || message.contains(QLatin1String("copyElements "));
    const bool problem = type == QtCriticalMsg || type == QtFatalMsg;
    if (printAll || (printPhases && (phase || type == QtWarningMsg)) || problem)
        std::fprintf(stderr, "%8.3f %s\n", phaseClock.isValid() ? phaseClock.nsecsElapsed() / 1e9 : 0.0,
                     qPrintable(message));
}

// The drive control of the client with a daemon of this build, as the application wires it.
struct Drives
{
    Drives()
    {
        DatabaseTestSupport::createClientConfig(QStringLiteral("kelvara-conversion-bench"));
        database = DatabaseTestSupport::openFreshDatabase();
        StoreTestSupport::logIn(database.get(), "bench");
        dao = std::make_unique<SyncSettingsDao>(database.get());
        ConversionFixture::addTeamSafe(database.get(), "Bench");
        manager = std::make_unique<FileSystemDriverManager>(
            dao.get(),
            [this](const SyncSetting &setting, QObject *parent) -> IDaemonProcess * {
                auto *process = new DaemonProcess(setting, parent);
                QObject::connect(process, &IDaemonProcess::daemonStatusChanged, process,
                                 [this](const SyncSetting &, halvorn::daemon::api::status, qlonglong pid) {
                                     if (pid > 0)
                                         daemonPeak.watch(pid);
                                 });
                return process;
            },
            &cleanup, true, nullptr);
        server = std::make_unique<LocalServer>(manager.get(), nullptr);
        QObject::connect(server.get(), &LocalServer::newClient, manager.get(), &FileSystemDriverManager::observeClient);
        server->start(QStringLiteral("\\\\.\\pipe\\") + ClientConfig::instance()->appNameInternal);
        manager->start();
    }
    ~Drives()
    {
        manager->on_quit();
        waitUntil([this] { return manager->allProcessesStable(); });
    }

    int addPlainSetting(const QString &localFolder)
    {
        SyncSetting setting = ConversionFixture::plainSetting("Bench", localFolder + "/");
        dao->add(setting);
        return setting.id();
    }

    // The setting as the window holds it when the user switches, read before the timing starts.
    bool convert(const SyncSetting &setting)
    {
        return SafeConverter::startConversion(manager.get(), dao.get(), setting, &window) != 0;
    }

    // Runs the event loop until the condition holds, asking at every change of a daemon's status.
    bool waitUntil(const std::function<bool()> &condition)
    {
        QEventLoop loop;
        QObject::connect(manager.get(), &IFileSystemDriverManager::daemonStatusChanged, &loop, [&] {
            QTimer::singleShot(0, &loop, [&] {
                if (condition())
                    loop.quit();
            });
        });
        QTimer limit;
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(30000);
        if (!condition())
            loop.exec();
        return condition();
    }

    DaemonCleanup cleanup;
    std::unique_ptr<DravoDatabase> database;
    std::unique_ptr<SyncSettingsDao> dao;
    std::unique_ptr<FileSystemDriverManager> manager;
    std::unique_ptr<LocalServer> server;
    QWidget window;
    DaemonPeakWatch daemonPeak;
};

void printTimes(const char *what, double conversion, const char *reference, double copy, double flush)
{
    std::printf("  %s in place %7.2f s   %s %6.2f s, + sync -f %6.2f s   ratio %.2f / %.2f (target <= 1.5 with "
                "the flush)\n",
                what, conversion, reference, copy, copy + flush, conversion / copy, conversion / (copy + flush));
}

// One tree, in this process: prints the times and "PEAK <client KiB> <daemon KiB after the encryption>
// <daemon KiB for the whole run>".
int runTree(const QString &base, int files, qint64 bytes)
{
    Drives drives;
    QTemporaryDir root(base + "/kelvara-conversion-bench-XXXXXX");
    const QString local = root.filePath("Bench");
    const QString reference = root.filePath("reference");
    const QString storage = root.filePath(".Bench-encrypted");
    if (!buildTree(local, files, bytes, QString()) || !buildTree(reference, files, bytes, QStringLiteral("cp "))) {
        std::fprintf(stderr, "cannot write the trees\n");
        return 1;
    }
    const int settingId = drives.addPlainSetting(local);
    // A user's folder is on the disk: the conversion's flush does not write out the bench's trees.
    bool ok = run("sync", {"-f", root.path()});

    Confirmer confirmer;
    MessageBoxDialog::setAnswerer(&confirmer);
    phaseClock.start();
    SyncSetting setting = drives.dao->getSetting(settingId);
    const double encrypt = timed([&] { return drives.convert(setting); }, ok);
    // The daemon's peak so far is that of the conversion; cp -a into the mount adds names of its own.
    const long daemonAfterEncryption = drives.daemonPeak.peakKiB();
    // Each figure starts on a settled disk: what the step before left to the file system's journal (the
    // removal of the plain copy) is not charged to the next.
    ok = run("sync", {"-f", root.path()}) && ok;
    const double copyIn = timed([&] { return run("cp", {"-a", reference, local + "/copied"}); }, ok);
    const double flushIn = timed([&] { return run("sync", {"-f", storage}); }, ok);
    const double copyOut = timed([&] { return run("cp", {"-a", local + "/copied", root.filePath("out")}); }, ok);
    const double flushOut = timed([&] { return run("sync", {"-f", root.filePath("out")}); }, ok);
    ok = QDir(local + "/copied").removeRecursively() && QDir(root.filePath("out")).removeRecursively() && ok;
    ok = run("sync", {"-f", root.path()}) && ok;
    setting = drives.dao->getSetting(settingId);
    phaseClock.start();
    const double decrypt = timed([&] { return drives.convert(setting); }, ok);
    MessageBoxDialog::setAnswerer(nullptr);
    if (!ok) {
        std::fprintf(stderr, "a step failed\n");
        return 1;
    }
    std::printf("%d files, %.0f MiB (load %s):\n", files, bytes / 1048576.0, qPrintable(loadAverage()));
    printTimes("encrypt", encrypt, "cp -a into the mount  ", copyIn, flushIn);
    printTimes("decrypt", decrypt, "cp -a out of the mount", copyOut, flushOut);
    std::printf("PEAK %ld %ld %ld\n", BenchMeasures::statusKiB("VmHWM:"), daemonAfterEncryption,
                drives.daemonPeak.peakKiB());
    std::fflush(stdout);
    return 0;
}

// The conversion of an empty folder both ways, beside a bare start-and-mount and stop-and-unmount of the
// daemon, the medians of a few rounds.
int runFixedCost(const QString &base)
{
    Drives drives;
    QTemporaryDir root(base + "/kelvara-conversion-bench-XXXXXX");
    const QString empty = root.filePath("Bench");
    const QString bare = root.filePath("Bare");
    bool ok = QDir().mkpath(empty) && QDir().mkpath(bare);
    const int settingId = drives.addPlainSetting(empty);
    SyncSetting bareSetting = drives.dao->getSetting(drives.addPlainSetting(bare));
    bareSetting.setEncryption(2);
    Confirmer confirmer;
    MessageBoxDialog::setAnswerer(&confirmer);
    std::vector<double> encrypt;
    std::vector<double> decrypt;
    std::vector<double> encryptAfterContinue;
    std::vector<double> decryptAfterContinue;
    std::vector<double> start;
    std::vector<double> stop;
    for (int round = 0; round < kFixedCostRounds && ok; ++round) {
        SyncSetting setting = drives.dao->getSetting(settingId);
        phaseClock.start();
        encrypt.push_back(timed([&] { return drives.convert(setting); }, ok));
        encryptAfterContinue.push_back(confirmer.pressed.nsecsElapsed() / 1e9);
        setting = drives.dao->getSetting(settingId);
        phaseClock.start();
        decrypt.push_back(timed([&] { return drives.convert(setting); }, ok));
        decryptAfterContinue.push_back(confirmer.pressed.nsecsElapsed() / 1e9);
        start.push_back(timed(
            [&] {
                drives.manager->addSetting(bareSetting, true);
                return drives.waitUntil(
                    [&] { return drives.manager->getDaemonStatus(bareSetting) == halvorn::daemon::api::Running; });
            },
            ok));
        stop.push_back(timed(
            [&] {
                drives.manager->removeSetting(bareSetting);
                return drives.waitUntil([&] {
                    return drives.manager->allProcessesStable() && !QFileInfo::exists(bare) &&
                           !QFileInfo::exists(bareSetting.encryptedLocalDir());
                });
            },
            ok));
    }
    MessageBoxDialog::setAnswerer(nullptr);
    if (!ok) {
        std::fprintf(stderr, "a step failed\n");
        return 1;
    }
    std::printf("fixed cost, medians of %d (load %s):\n", kFixedCostRounds, qPrintable(loadAverage()));
    // The whole call counts, the confirmation's and the progress box's drawing included.
    std::printf("  encrypt an empty folder %7.1f ms (%.1f ms after Continue)   bare daemon start-and-mount %6.1f ms   "
                "ratio %.2f (target <= 1.2)\n",
                median(encrypt) * 1000, median(encryptAfterContinue) * 1000, median(start) * 1000,
                median(encrypt) / median(start));
    std::printf("  decrypt an empty folder %7.1f ms (%.1f ms after Continue)   bare daemon stop-and-unmount %5.1f ms   "
                "ratio %.2f (target <= 1.2)\n",
                median(decrypt) * 1000, median(decryptAfterContinue) * 1000, median(stop) * 1000,
                median(decrypt) / median(stop));
    std::fflush(stdout);
    return 0;
}

// Runs a part in a child process of its own, so that each peak memory is that part's; forwards its lines
// and answers the "PEAK" line's figures.
struct Peaks
{
    long client = -1;
    long daemonAfterEncryption = -1;
    long daemon = -1;
};

bool runChild(const QString &program, const QStringList &arguments, Peaks *peaks = nullptr)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    child.waitForFinished(-1);
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("PEAK ")) {
            const QList<QByteArray> figures = line.mid(5).split(' ');
            if (peaks)
                *peaks = Peaks{figures.value(0).toLong(), figures.value(1).toLong(), figures.value(2).toLong()};
        } else if (!line.isEmpty()) {
            std::printf("%s\n", line.constData());
        }
    }
    std::fflush(stdout);
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    printPhases = qEnvironmentVariableIsSet("KELVARA_BENCH_PHASES");
    printAll = qgetenv("KELVARA_BENCH_PHASES") == "all";
    qInstallMessageHandler(benchLog);
    QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments.at(1) == "--tree")
        return runTree(arguments.at(2), arguments.at(3).toInt(), arguments.at(4).toLongLong());
    if (arguments.size() == 3 && arguments.at(1) == "--fixed")
        return runFixedCost(arguments.at(2));

    int rounds = 1;
    if (arguments.size() > 2 && arguments.at(1) == "--rounds") {
        rounds = qMax(1, arguments.at(2).toInt());
        arguments.remove(1, 2);
    }
    const QString base = arguments.size() > 1 ? arguments.at(1) : QStringLiteral("/tmp");
    // The daemon of this build first, and a home of the bench's own.
    QTemporaryDir home;
    qputenv("PATH", QFile::encodeName(QStringLiteral(KELVARA_DAEMON_DIR)) + ":" + qgetenv("PATH"));
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(home.filePath(QString::fromLatin1(name))));
    const QString program = app.applicationFilePath();
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d of %d\n", round, rounds);
        Peaks small;
        Peaks large;
        if (!runChild(program, {"--tree", base, "1000", QString::number(kGiB / 10)}, &small) ||
            !runChild(program, {"--tree", base, "10000", QString::number(kGiB)}, &large) ||
            !runChild(program, {"--fixed", base}))
            return 1;
        const auto ratio = [](long a, long b) { return double(a) / double(b); };
        std::printf("peak memory, 10,000 files beside 1,000 (target: the same): client %.1f / %.1f MiB, ratio %.2f; "
                    "daemon %.1f / %.1f MiB, ratio %.2f, after the encryption alone %.1f / %.1f MiB, ratio %.2f\n",
                    large.client / 1024.0, small.client / 1024.0, ratio(large.client, small.client),
                    large.daemon / 1024.0, small.daemon / 1024.0, ratio(large.daemon, small.daemon),
                    large.daemonAfterEncryption / 1024.0, small.daemonAfterEncryption / 1024.0,
                    ratio(large.daemonAfterEncryption, small.daemonAfterEncryption));
        std::fflush(stdout);
    }
    return 0;
}
