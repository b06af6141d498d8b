// Switches the local encryption of a tree of 10,000 files and 1 GiB on and off in place through the drive
// manager and the daemon, and prints each time beside "cp -a" of the same tree into and out of the same
// mount in the same run (target: at most 1.5 times), then the client's peak memory for that tree beside
// the same for a tenth of it (target: the same).
// Run as root (or with /dev/fuse usable) inside a keyring session:
//   scripts/with-keyring.sh build-rel/bin/conversion_bench [folder for the data, default /tmp]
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
#include "ThreadUtil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <sys/resource.h>

namespace {
constexpr qint64 kGiB = 1LL << 30;
constexpr int kFiles = 10000;
constexpr int kFilesPerFolder = 100;

// Presses Continue in the confirmation, as a person would.
class Confirmer : public IMessageBoxAnswerer
{
public:
    QString answer(const MessageBoxDialog &box) override
    {
        const QPointer<PushButton> button = box.button(MessageBoxDialog::StandardButton::Continue);
        return button ? button->text() : QString();
    }
};

// The reference tree gets names of its own: every name the drive meets for the first time costs a record
// of its name index, for the conversion as for cp -a.
bool buildTree(const QString &root, int files, qint64 bytes, const QString &prefix)
{
    const QByteArray block(int(bytes / files), 'c');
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

double timed(const std::function<bool()> &work, bool *ok)
{
    QElapsedTimer timer;
    timer.start();
    *ok = work() && *ok;
    return timer.nsecsElapsed() / 1e9;
}

bool copyTree(const QString &from, const QString &to)
{
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}) == 0;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// With --phases, the conversion's steps are printed with the time since the start.
QElapsedTimer phaseClock;
void phaseLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.startsWith(QLatin1String("SafeConverter state:")) || message.contains(QLatin1String("count")) ||
        message.contains(QLatin1String("copyElements start")) || message.contains(QLatin1String("copyElements end")))
        std::fprintf(stderr, "%8.3f %s\n", phaseClock.nsecsElapsed() / 1e9, qPrintable(message));
}

// One tree, in this process: prints the four times and "PEAK <KiB>".
int runOne(const QString &base, int files, qint64 bytes)
{
    DatabaseTestSupport::createClientConfig(QStringLiteral("kelvara-conversion-bench"));
    auto database = DatabaseTestSupport::openFreshDatabase();
    StoreTestSupport::logIn(database.get(), "bench");
    SyncSettingsDao dao(database.get());
    ConversionFixture::addTeamSafe(database.get(), "Bench");
    DaemonCleanup cleanup;
    FileSystemDriverManager manager(
        &dao, [](const SyncSetting &setting, QObject *parent) -> IDaemonProcess * { return new DaemonProcess(setting, parent); },
        &cleanup, true, nullptr);
    LocalServer server(&manager, nullptr);
    QObject::connect(&server, &LocalServer::newClient, &manager, &FileSystemDriverManager::observeClient);
    server.start(QStringLiteral("\\\\.\\pipe\\") + ClientConfig::instance()->appNameInternal);
    manager.start();

    QTemporaryDir root(base + "/kelvara-conversion-bench-XXXXXX");
    const QString local = root.filePath("Bench");
    const QString reference = root.filePath("reference");
    if (!buildTree(local, files, bytes, QString()) || !buildTree(reference, files, bytes, QStringLiteral("cp "))) {
        std::fprintf(stderr, "cannot write the trees\n");
        return 1;
    }
    SyncSetting setting = ConversionFixture::plainSetting("Bench", local + "/");
    dao.add(setting);

    if (qEnvironmentVariableIsSet("KELVARA_BENCH_PHASES")) {
        phaseClock.start();
        qInstallMessageHandler(phaseLog);
    }
    Confirmer confirmer;
    MessageBoxDialog::setAnswerer(&confirmer);
    QWidget window;
    bool ok = true;
    const double encrypt = timed(
        [&] { return SafeConverter::startConversion(&manager, &dao, dao.getSetting(setting.id()), &window) != 0; }, &ok);
    const double copyIn = timed([&] { return copyTree(reference, local + "/copied"); }, &ok);
    const double copyOut = timed([&] { return copyTree(local + "/copied", root.filePath("out")); }, &ok);
    ok = QDir(local + "/copied").removeRecursively() && QDir(root.filePath("out")).removeRecursively() && ok;
    const double decrypt = timed(
        [&] { return SafeConverter::startConversion(&manager, &dao, dao.getSetting(setting.id()), &window) != 0; }, &ok);
    MessageBoxDialog::setAnswerer(nullptr);
    manager.on_quit();
    for (int i = 0; i < 100 && !manager.allProcessesStable(); ++i)
        ThreadUtil::waitWithEventLoop(100);
    if (!ok) {
        std::fprintf(stderr, "a step failed\n");
        return 1;
    }
    std::printf("%d files, %.0f MiB:\n", files, bytes / 1048576.0);
    std::printf("  encrypt in place %8.2f s   cp -a into the mount  %8.2f s   ratio %.2f (target <= 1.5)\n", encrypt,
                copyIn, encrypt / copyIn);
    std::printf("  decrypt in place %8.2f s   cp -a out of the mount %7.2f s   ratio %.2f (target <= 1.5)\n", decrypt,
                copyOut, decrypt / copyOut);
    std::printf("PEAK %ld\n", peakResidentKiB());
    std::fflush(stdout);
    return 0;
}

long runChild(const QString &program, const QString &base, int files, qint64 bytes)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--one"), base, QString::number(files), QString::number(bytes)});
    child.waitForFinished(-1);
    long peak = -1;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("PEAK "))
            peak = line.mid(5).toLong();
        else if (!line.isEmpty())
            std::printf("%s\n", line.constData());
    }
    return child.exitCode() == 0 ? peak : -1;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments.at(1) == "--one")
        return runOne(arguments.at(2), arguments.at(3).toInt(), arguments.at(4).toLongLong());

    const QString base = arguments.size() > 1 ? arguments.at(1) : QStringLiteral("/tmp");
    // The daemon of this build first, and a home of the bench's own.
    QTemporaryDir home;
    qputenv("PATH", QFile::encodeName(QStringLiteral(KELVARA_DAEMON_DIR)) + ":" + qgetenv("PATH"));
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(home.filePath(QString::fromLatin1(name))));
    const long tenth = runChild(app.applicationFilePath(), base, kFiles / 10, kGiB / 10);
    const long whole = runChild(app.applicationFilePath(), base, kFiles, kGiB);
    if (tenth < 0 || whole < 0)
        return 1;
    std::printf("client peak memory: %.1f MiB for the whole tree, %.1f MiB for a tenth of it, ratio %.2f "
                "(target: the same)\n",
                whole / 1024.0, tenth / 1024.0, double(whole) / double(tenth));
    return 0;
}
