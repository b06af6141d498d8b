// Sends small requests to the in-process fake service over HTTPS and prints requests per second and
// the peak memory of the process: bench_requests [--count N] [--parallel N]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <sys/resource.h>

#include "Nothing.h"
#include "Request.h"
#include "ServiceFixture.h"

namespace {

// The kernel keeps ru_maxrss as a high-water mark, in KiB on Linux. It never falls, so a later
// reading covers everything the process did before it.
long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Keeps a fixed number of requests in flight until the count is reached.
class RequestPump : public QObject
{
public:
    RequestPump(ISession *session, int count, int parallel) : m_session(session), m_count(count), m_parallel(parallel)
    {
    }

    // The second bound matters when parallel exceeds count: with 3 requests and 6 in flight, only
    // 3 are sent.
    void start()
    {
        for (int i = 0; i < m_parallel && m_sent < m_count; ++i)
            sendNext();
    }

    // A failed request counts as done too, so failures cannot keep the run from ending. With 1000
    // requests and 6 in flight, results 1 to 994 each send one more, 995 to 999 send nothing, and
    // the 1000th quits the event loop.
    void onResult(const EmptyResult &result)
    {
        ++m_done;
        if (!result.isSuccess())
            ++m_failures;
        if (m_sent < m_count)
            sendNext();
        else if (m_done == m_count)
            QCoreApplication::quit();
    }

    int failures() const { return m_failures; }

private:
    void sendNext()
    {
        ++m_sent;
        Request::get(FakeService::syncApiPath(QStringLiteral("/account/clientvalidation")))
            ->execute(m_session, Callback<Nothing>(this, &RequestPump::onResult));
    }

    // Not owned: the session must outlive the pump and its outstanding requests.
    ISession *m_session;
    int m_count;
    int m_parallel;
    int m_sent = 0;
    int m_done = 0;
    int m_failures = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption countOption(QStringLiteral("count"), QStringLiteral("Requests to send."),
                                         QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption parallelOption(QStringLiteral("parallel"), QStringLiteral("Requests in flight."),
                                            QStringLiteral("n"), QStringLiteral("6"));
    parser.addOption(countOption);
    parser.addOption(parallelOption);
    parser.addHelpOption();
    parser.process(application);
    // toInt() gives 0 for text that is no number. Without the floor of 1 here and on parallel,
    // nothing would be sent, no result would arrive to call quit(), and exec() would not return.
    const int count = qMax(1, parser.value(countOption).toInt());
    const int parallel = qMax(1, parser.value(parallelOption).toInt());

    // The bench measures the request layer, not its log output.
    qSetMessagePattern(QString());
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            QTextStream(stderr) << message << Qt::endl;
    });

    ServiceFixture fixture;
    if (!fixture.isReady()) {
        QTextStream(stderr) << "bench_requests: fake service did not start: " << fixture.errorString() << Qt::endl;
        return 1;
    }
    // Read once the fixture is up, so the memory of starting the fake is already in the baseline.
    const long baselineKiB = peakResidentKiB();
    RequestPump pump(&fixture.session(), count, parallel);
    QElapsedTimer clock;
    clock.start();
    pump.start();
    // quit() only ends a loop that is already running, so the last result has to arrive in here.
    application.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;

    QTextStream out(stdout);
    out << "requests: " << count << " (" << parallel << " in flight), failures: " << pump.failures() << Qt::endl;
    out << "elapsed: " << QString::number(seconds, 'f', 3) << " s" << Qt::endl;
    // Failed requests are in the count as well: 1000 in 2.5 s prints 400.0, whatever their
    // outcome.
    out << "requests per second: " << QString::number(count / seconds, 'f', 1) << Qt::endl;
    out << "peak memory (process, client and in-process fake): " << peakResidentKiB() / 1024.0 << " MiB"
        << " (before the requests: " << baselineKiB / 1024.0 << " MiB)" << Qt::endl;
    return pump.failures() == 0 ? 0 : 1;
}
