// Prints the time of one PBKDF2-HMAC-SHA256 derivation at the iteration counts in use, of one full
// credential store and load, and the memory of a 100 MiB pass through the encrypting read device.
// The credential part needs the private Secret Service:  bash scripts/with-keyring.sh build/bench/crypto_bench
#include "AesCryptDevice.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DeviceInfo.h"
#include "Pbkdf2.h"
#include "UserCredUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {
QTextStream out(stdout);

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Keeps the fastest of three runs, the one least disturbed by other work on the machine; 1e30 is a
// start value that the first run replaces. The 128-byte password is longer than the 64-byte block
// of SHA-256, so HMAC hashes it down before use.
void benchPbkdf2(quint32 iterations, const char *use)
{
    QByteArray key(32, '\0');
    const QByteArray password(128, 'p');
    QElapsedTimer timer;
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        timer.start();
        pbkdf2HmacSha256(password, QByteArray(64, 's'), iterations, key);
        best = qMin(best, milliseconds(timer));
    }
    out << QStringLiteral("pbkdf2 %1 iterations (%2): %3 ms\n").arg(iterations).arg(use).arg(best, 0, 'f', 1);
}

// Reads the highest resident size the process has reached so far, in KiB, or -1 where it can't be
// read. The mark doesn't fall when memory is freed, so the difference of two readings shows growth
// past the earlier peak alone.
qint64 peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For a line such as "VmHWM:   5120 kB", mid(6) drops the label, trimmed() the padding,
        // and the first word left is 5120.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A source of the given length whose bytes are made while it is read.
class ZeroSource : public QIODevice
{
public:
    explicit ZeroSource(qint64 length) : m_length(length) {}
    // readData() works from pos(), which QIODevice tracks for random-access devices; on a
    // sequential one it stays 0 and the source would never end.
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, m_length - pos());
        // Past the end count can be 0 or less; the clamp keeps std::fill from getting a reversed
        // range. Each call fills its whole chunk with one value, the low byte of its start
        // position: 0x2c at position 300.
        std::fill(data, data + qMax<qint64>(count, 0), char(pos() & 0xff));
        return qMax<qint64>(count, 0);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_length;
};

void benchDevice()
{
    const qint64 length = 100 * 1024 * 1024;
    ZeroSource source(length);
    AesCryptDevice device(QByteArray(32, 'k'), QByteArray(16, 'i'), &source);
    device.open(QIODevice::ReadOnly);
    const qint64 before = peakRssKiB();
    // 65537 isn't a multiple of the 16-byte AES block, so the first read ends one byte into a
    // block. The buffer is made after the first memory reading and so may count in the growth.
    QByteArray buffer(65537, '\0');
    qint64 total = 0;
    QElapsedTimer timer;
    timer.start();
    while (!device.atEnd()) {
        const qint64 got = device.read(buffer.data(), buffer.size());
        // An error or an empty read ends the loop even if atEnd() stays false; the printed byte
        // count then shows how far the pass got.
        if (got <= 0)
            break;
        total += got;
    }
    out << QStringLiteral("encrypting device, 100 MiB in 64 KiB reads: %1 ms, %2 bytes, peak memory grew %3 KiB\n")
               .arg(milliseconds(timer), 0, 'f', 1)
               .arg(total)
               .arg(peakRssKiB() - before);
}

void benchCredentialStore()
{
    if (qgetenv("KELVARA_PRIVATE_BUS") != "1") {
        out << "credential store: skipped (run through scripts/with-keyring.sh)\n";
        return;
    }
    static ConfigManager tree;
    tree.load(QStringLiteral(":/config.json"));
    ClientConfig::create(&tree);
    // Real device parameters: an iteration count from 80000 to 149999 for each alternative copy.
    DeviceInfo::setCurrent(DeviceInfo("1", "bench", "bench", "2026-01-01", DeviceInfo::generateParameters()));
    QByteArray salt;
    const qint32 iterations = DeviceInfo::current().keyDerivationParameters(salt);
    UserCredUtil credentials;
    QElapsedTimer timer;
    timer.start();
    credentials.storePassword(QStringLiteral("PROD"), QStringLiteral("bench"), QStringLiteral("secret"));
    const double store = milliseconds(timer);
    timer.start();
    const QString back = credentials.retrievePassword(QStringLiteral("PROD"), QStringLiteral("bench"));
    const double load = milliseconds(timer);
    out << QStringLiteral("credential store (load + store of both copies, entropy at %1 iterations): %2 ms\n")
               .arg(iterations)
               .arg(store, 0, 'f', 1);
    // The password read back is compared with the one stored, so a quick load that failed is
    // marked in the output.
    out << QStringLiteral("credential load (both copies): %1 ms%2\n")
               .arg(load, 0, 'f', 1)
               .arg(back == QStringLiteral("secret") ? QString() : QStringLiteral(" (WRONG RESULT)"));
}
} // namespace

int main(int argc, char *argv[])
{
    // Keep the bench's key files and settings away from the user's own.
    QTemporaryDir sandbox;
    // These have to be set before anything looks up a config or data path, hence ahead of the
    // other setup.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(sandbox.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(sandbox.filePath("data")));
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorn"));
    QCoreApplication::setApplicationName(QStringLiteral("kelvara-bench"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    benchPbkdf2(100000, "password hasher");
    benchPbkdf2(80000, "credential entropy, fewest");
    benchPbkdf2(149999, "credential entropy, most");
    benchDevice();
    benchCredentialStore();
    out.flush();
    return 0;
}
