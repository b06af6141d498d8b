// Runs whole logins against the fake service over HTTPS and prints, per iteration count, the client's
// work per login beside the PBKDF2 derivations that work contains: bench_login [--logins N]
// Figures, the best of N runs each: the SRP work alone (every SrpController step of one login without a second factor),
// the client's whole CPU time for a real login (TLS and JSON included), and the same derivations alone. The fake runs
// in a child process (this program with --serve), so the figures are the client's own.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <ctime>

#include "ClientConfig.h"
#include "ConfigManager.h"
#include "FakeService.h"
#include "FakeServiceChild.h"
#include "LoginRI.h"
#include "LoopbackSession.h"
#include "Pbkdf2.h"
#include "RandomBytes.h"
#include "SrpController.h"

namespace {
const QString Password = QStringLiteral("bench password");
const QList<int> IterationCounts{10000, 100000};

QString accountFor(int iterations)
{
    return QStringLiteral("bench%1@example.org").arg(iterations);
}

const QByteArray &benchSalt()
{
    static const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    return salt;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The best of the runs: CPU time on a shared machine only ever grows by what others cause.
double best(const QList<double> &values)
{
    return values.isEmpty() ? 0 : *std::min_element(values.cbegin(), values.cend());
}

int serve(const QString &folder)
{
    FakeService service;
    if (!service.start(folder + QStringLiteral("/certificates"))) {
        QTextStream(stderr) << service.errorString() << Qt::endl;
        return 1;
    }
    for (int iterations : IterationCounts)
        service.login().addAccount(accountFor(iterations), Password, benchSalt(), {QString::number(iterations)});
    QTextStream(stdout) << "READY " << service.port() << ' ' << service.certificates().caCertificatePath() << Qt::endl;
    return QCoreApplication::exec();
}

class LoginWaiter : public QObject
{
public:
    void onResult(const EmptyResult &result)
    {
        last = result;
        m_loop.quit();
    }
    bool wait()
    {
        QTimer::singleShot(10 * 60 * 1000, &m_loop, &QEventLoop::quit);
        m_loop.exec();
        return true;
    }
    EmptyResult last{ERR_INTERNAL_ERROR, QStringLiteral("no result")};

private:
    QEventLoop m_loop;
};

// Every step SrpController takes in one login without a second factor, with the largest count twice.
double srpWorkSeconds(int iterations)
{
    // The server's B is drawn before the clock starts: it is no work of the client's.
    const QString serverB = QString::fromLatin1(randomBytes(128).toHex());
    const double start = threadCpuSeconds();
    SrpController srp(QStringLiteral("bench@example.org"), Password);
    srp.calculatePubA();
    srp.setSalt(QString::fromLatin1(benchSalt().toHex()));
    srp.setB(serverB);
    srp.calculateK();
    srp.calculateM1();
    srp.setM2(QStringLiteral("01"));
    srp.verifyM2();
    srp.userKey(unsigned(iterations));
    srp.userKey(unsigned(iterations));
    return threadCpuSeconds() - start;
}

double pbkdf2Seconds(int iterations)
{
    const double start = threadCpuSeconds();
    for (int i = 0; i < 2; ++i) {
        QByteArray out(Pbkdf2KeyLength, '\0');
        pbkdf2HmacSha256(Password.toUtf8(), benchSalt(), std::uint32_t(iterations), out);
    }
    return threadCpuSeconds() - start;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption serveOption(QStringLiteral("serve"), QStringLiteral("Run the fake service (internal)."),
                                         QStringLiteral("folder"));
    const QCommandLineOption loginsOption(QStringLiteral("logins"), QStringLiteral("Logins per iteration count."),
                                          QStringLiteral("n"), QStringLiteral("15"));
    parser.addOptions({serveOption, loginsOption});
    parser.addHelpOption();
    parser.process(application);

    qSetMessagePattern(QString());
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            QTextStream(stderr) << message << Qt::endl;
    });
    if (parser.isSet(serveOption))
        return serve(parser.value(serveOption));

    static ConfigManager builtIn;
    builtIn.load(QStringLiteral(":/config.json"));
    ClientConfig::create(&builtIn);

    QTemporaryDir folder;
    QProcess server;
    const QStringList ready =
        startFakeServiceChild(server, {QStringLiteral("--serve"), folder.path()}, "bench_login", 2);
    if (ready.isEmpty())
        return 1;
    LoopbackSession session(QStringLiteral("https://127.0.0.1:%1").arg(ready.at(0)));
    const DeviceInfo device("1", "bench-device", "bench", "2026-01-01", QByteArray());
    LoginRI login(nullptr, nullptr, &session, device, nullptr);

    const int logins = qMax(1, parser.value(loginsOption).toInt());
    QTextStream out(stdout);
    out << "iterations | SRP work ms | whole login CPU ms | PBKDF2 alone ms | SRP / PBKDF2 | login / PBKDF2"
        << Qt::endl;
    int failures = 0;
    for (int iterations : IterationCounts) {
        QList<double> srp, whole, derivations;
        for (int i = 0; i < logins; ++i) {
            LoginWaiter waiter;
            const double start = threadCpuSeconds();
            login.doLogin(User(1, accountFor(iterations), QStringLiteral("bench"), QDateTime()), Password,
                          Callback<Nothing>(&waiter, &LoginWaiter::onResult));
            waiter.wait();
            whole << threadCpuSeconds() - start;
            if (!waiter.last.isSuccess()) {
                out << "login failed: " << waiter.last.message() << Qt::endl;
                ++failures;
            }
            // Whichever figure is taken first after the login's wait on the network runs on a colder
            // core (some tenths of a millisecond here); taking turns leaves neither side that handicap.
            if (i % 2 == 0) {
                srp << srpWorkSeconds(iterations);
                derivations << pbkdf2Seconds(iterations);
            } else {
                derivations << pbkdf2Seconds(iterations);
                srp << srpWorkSeconds(iterations);
            }
        }
        const double srpMs = best(srp) * 1000, wholeMs = best(whole) * 1000, pbkdf2Ms = best(derivations) * 1000;
        out << QString::number(iterations).rightJustified(10) << " | "
            << QString::number(srpMs, 'f', 2).rightJustified(11) << " | "
            << QString::number(wholeMs, 'f', 2).rightJustified(18) << " | "
            << QString::number(pbkdf2Ms, 'f', 2).rightJustified(15) << " | "
            << QString::number(srpMs / pbkdf2Ms, 'f', 3).rightJustified(12) << " | "
            << QString::number(wholeMs / pbkdf2Ms, 'f', 3).rightJustified(14) << Qt::endl;
    }
    server.kill();
    server.waitForFinished();
    return failures == 0 ? 0 : 1;
}
