// Uploads and downloads files of growing size through the fake service over HTTPS and prints MB/s
// each way and the client's peak memory after each size: bench_transfers [--max-mib N]
// The fake runs in a child process (this program with --serve), so the figures are the client's own.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>

#include "BenchMeasures.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "FakeService.h"
#include "FakeServiceChild.h"
#include "FileUtil.h"
#include "FilesafeRI.h"
#include "LoopbackSession.h"
#include "ServiceFixture.h"
#include "platform/FreedBuffers.h"

namespace {

// On Linux ru_maxrss is in KiB and is the high-water mark of the whole process life. It never
// falls, so a later reading shows a new figure only when the work since then needed more than
// everything before it.
long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The child's side: it brings up the service, registers the key with a login, adds one safe, then
// prints a single READY line and stays in the event loop until the parent kills it. The parent
// picks the fields by position (port 0, root folder 2, session id 3, token 4), so their order must
// match main(). The flush in Qt::endl matters, because exec() does not return to write the buffer
// out.
int serve(const QString &folder, const QByteArray &key)
{
    FakeService service;
    if (!service.start(folder + QStringLiteral("/certificates"))) {
        QTextStream(stderr) << service.errorString() << Qt::endl;
        return 1;
    }
    const FakeService::DirectLogin login = service.logInDirectly(key);
    const QString safeId = service.fileSafes().addSafe(QStringLiteral("PRIVATE"), QStringLiteral("bench"));
    QTextStream(stdout) << "READY " << service.port() << ' ' << service.certificates().caCertificatePath() << ' '
                        << service.fileSafes().rootFolderId(safeId) << ' ' << login.sessionId << ' ' << login.xsrfToken
                        << Qt::endl;
    return QCoreApplication::exec();
}

QString hashOf(const QString &path)
{
    return FileUtil::calculateCheckSum(FileUtil::Sha256, path);
}

// Writes size bytes of a repeating random block, a mebibyte at a time; returns its checksum text.
QString writeSource(const QString &path, qint64 size)
{
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    // fillRange counts 32-bit words, not bytes: 1,048,576 / 4 = 262,144. It overwrites the whole
    // uninitialized block.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // A size of 0 skips the loop and leaves an empty file. A size of 2.5 MiB would write pieces of
    // 1, 1 and 0.5 MiB.
    for (qint64 written = 0; written < size;) {
        const qint64 piece = qMin<qint64>(block.size(), size - written);
        file.write(block.constData(), piece);
        written += piece;
    }
    // Closing flushes QFile's buffer; the checksum reads the file again by its path and would
    // otherwise miss the tail.
    file.close();
    return hashOf(path);
}

// Runs a plain event loop until the result arrives: polling with sleeps in between would throttle
// the transfer itself.
class Waiter : public QObject
{
public:
    void onUpload(const Result<FilesafeObjectsTO> &result)
    {
        // Stored before the loop is told to quit, as main() reads the result as soon as wait()
        // returns.
        uploaded = result;
        m_loop.quit();
    }
    void onDownload(const Result<qint64> &result)
    {
        downloaded = result;
        m_loop.quit();
    }
    // Returns false only when the 30-minute limit ends the loop. quit() affects only a running
    // loop, so the result has to be delivered while exec() runs. After a timeout the stored result
    // is still that of an earlier transfer, hence callers test wait() first.
    bool wait()
    {
        QTimer limit;
        limit.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&limit, &QTimer::timeout, &m_loop, [&]() {
            timedOut = true;
            m_loop.quit();
        });
        limit.start(30 * 60 * 1000);
        m_loop.exec();
        return !timedOut;
    }

    Result<FilesafeObjectsTO> uploaded;
    Result<qint64> downloaded;

private:
    QEventLoop m_loop;
};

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
    const QCommandLineOption maxOption(QStringLiteral("max-mib"), QStringLiteral("Largest file in MiB."),
                                       QStringLiteral("n"), QStringLiteral("200"));
    parser.addOptions({serveOption, keyOption, maxOption});
    parser.addHelpOption();
    parser.process(application);

    qSetMessagePattern(QString());
    // Debug, info and warning messages are dropped. This is installed before the --serve branch,
    // so it holds in the child as well.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            QTextStream(stderr) << message << Qt::endl;
    });

    // Branches off before any client setup, so the child runs none of the transfer code below.
    if (parser.isSet(serveOption))
        return serve(parser.value(serveOption), QByteArray::fromHex(parser.value(keyOption).toLatin1()));

    static ConfigManager builtIn;
    builtIn.load(QStringLiteral(":/config.json"));
    ClientConfig::create(&builtIn);

    QTemporaryDir folder;
    QByteArray key(32, Qt::Uninitialized);
    // 32 bytes are filled as 8 words. The child gets this key as hex on its command line and the
    // session gets it raw, so both ends hold the same one.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), key.size() / 4);
    QProcess server;
    const QStringList ready = startFakeServiceChild(
        server, {QStringLiteral("--serve"), folder.path(), QStringLiteral("--key"), QString::fromLatin1(key.toHex())},
        "bench_transfers", 5);
    if (ready.isEmpty())
        return 1;
    LoopbackSession session(QStringLiteral("https://127.0.0.1:%1").arg(ready.at(0)));
    session.adoptServerSession(ready.at(3).toLatin1(), ready.at(4).toLatin1(), key);
    FilesafeRI files(&session, nullptr);
    const QString rootId = ready.at(2);

    // Text that is not a number converts to 0, which is raised to 1 MiB here.
    const qint64 maxMiB = qMax(1, parser.value(maxOption).toInt());
    QList<qint64> sizes{0, 1024 * 1024};
    for (qint64 mib : {8, 32, 64, 128, 200}) {
        if (mib <= maxMiB)
            sizes << mib * 1024 * 1024;
    }
    // Adds the limit itself when it is not one of the fixed steps: 50 gives 0, 1, 8, 32, 50 MiB,
    // while 32 is already there and is not repeated. The list stays ascending, which the peak
    // figures rely on, since a large file first would hide the peaks of smaller ones.
    if (!sizes.contains(maxMiB * 1024 * 1024))
        sizes << maxMiB * 1024 * 1024;

    QTextStream out(stdout);
    out << "peak memory before the first transfer: " << peakResidentKiB() / 1024 << " MiB" << Qt::endl;
    out << "size MiB | upload MB/s | download MB/s | identical | client peak MiB (after up / down) | fake peak MiB"
        << Qt::endl;
    Waiter waiter;
    int failures = 0;
    for (qint64 size : sizes) {
        const QString source = folder.filePath(QStringLiteral("source-%1.bin").arg(size));
        const QString target = folder.filePath(QStringLiteral("target-%1.bin").arg(size));
        const QString sourceHash = writeSource(source, size);

        QElapsedTimer clock;
        clock.start();
        // The order of the conditions matters: an upload that did not start skips the wait, and
        // the value is looked at only after success. Requiring exactly one object makes first()
        // below valid.
        if (!files.uploadFile(QString(), source, rootId, Callback<FilesafeObjectsTO>(&waiter, &Waiter::onUpload),
                              nullptr) ||
            !waiter.wait() || !waiter.uploaded.isSuccess() || waiter.uploaded.value().count() != 1) {
            out << "upload of " << size << " bytes failed: " << waiter.uploaded.message() << Qt::endl;
            ++failures;
            continue;
        }
        const double upSeconds = clock.nsecsElapsed() / 1e9;
        // Read before the download starts, because afterwards the two directions could no longer
        // be told apart.
        const long peakAfterUpload = peakResidentKiB();
        const QString objectId = waiter.uploaded.value().objects.first().objectId;

        clock.restart();
        files.downloadFile(objectId, target, size, Callback<qint64>(&waiter, &Waiter::onDownload), nullptr);
        if (!waiter.wait() || !waiter.downloaded.isSuccess()) {
            out << "download of " << size << " bytes failed: " << waiter.downloaded.message() << Qt::endl;
            ++failures;
            continue;
        }
        // Taken before the target is hashed, so checking the content does not count as download
        // time.
        const double downSeconds = clock.nsecsElapsed() / 1e9;
        const bool identical = hashOf(target) == sourceHash;
        // A mismatch still prints its row, but makes the exit code 1.
        failures += identical ? 0 : 1;
        // Speeds use decimal megabytes while the size column uses MiB: 8 MiB is 8.39 MB, so half a
        // second gives 16.8 MB/s.
        const double megabytes = size / 1e6;
        out << QString::number(size / (1024.0 * 1024.0), 'f', 0).rightJustified(8) << " | "
            << QString::number(upSeconds > 0 ? megabytes / upSeconds : 0, 'f', 1).rightJustified(11) << " | "
            << QString::number(downSeconds > 0 ? megabytes / downSeconds : 0, 'f', 1).rightJustified(13) << " | "
            << (identical ? "yes" : "NO ") << "       | " << QString::number(peakAfterUpload / 1024).rightJustified(10)
            << " / " << QString::number(peakResidentKiB() / 1024).rightJustified(4) << " | "
            << QString::number(BenchMeasures::statusKiB("VmHWM:", server.processId()) / 1024).rightJustified(13)
            << Qt::endl;
        // Removed after each row, so that finished pairs do not pile up on the disk; pairs left by
        // a failed transfer go with the temporary folder.
        QFile::remove(source);
        QFile::remove(target);
    }
    // The child's event loop has no end of its own, so it is killed, then waited for before the
    // QProcess is destroyed.
    server.kill();
    server.waitForFinished();
    return failures == 0 ? 0 : 1;
}
