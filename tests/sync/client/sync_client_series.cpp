// A client process for the crash tests: logs in to a running fake service, runs one sync series
// over every stored setting and ends. The test kills it somewhere in between.
//
// Options after the three arguments: "log" sends the messages to the log file, as in the program;
// "report=FILE" writes what the series showed into FILE as JSON, with the growth of the process's
// peak memory the series caused and the longest pause of its event loop; "stop=MS" has the user
// stop the series MS milliseconds after its syncher has started.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

#include "ApplicationLog.h"
#include "LoginFixture.h"
#include "SyncRunFixture.h"
#include "SyncSeriesDriver.h"

namespace {

// A line of /proc/self/status in KiB; -1 where there is none.
qint64 statusKiB(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Sets the peak back to what the process holds now.
void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// What the user is shown of the series: the safe list's failure, each run's failures, its analysis
// message and every action that ended in an error, with the service's address as "<service>".
QJsonArray shownErrors(const SyncSeriesDriver::Series &series, const QString &baseUrl)
{
    const auto text = [&baseUrl](QString message) { return message.replace(baseUrl, QStringLiteral("<service>")); };
    QJsonArray shown;
    if (series.safeListCode != ERR_NONE)
        shown.append(QStringLiteral("safe list: %1 %2").arg(int(series.safeListCode)).arg(text(series.safeListMessage)));
    for (const SyncSeriesDriver::Run &run : series.runs) {
        for (const int code : run.failures)
            shown.append(QStringLiteral("run failed: %1").arg(code));
        if (run.analyzed && !run.analyzedOk)
            shown.append(QStringLiteral("analysis: %1").arg(text(run.message)));
        for (const SyncAction &action : run.actions) {
            if (SyncAction::isError(action.status))
                shown.append(QStringLiteral("action %1 %2: %3 %4")
                                 .arg(int(action.actionType))
                                 .arg(action.name)
                                 .arg(int(action.status))
                                 .arg(text(action.execErrMsg)));
        }
    }
    return shown;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool withLog = false;
    QString reportFile;
    int stopAfterMs = 0;
    bool usable = arguments.size() >= 4;
    for (qsizetype i = 4; i < arguments.size(); ++i) {
        const QString &option = arguments.at(i);
        if (option == QLatin1String("log"))
            withLog = true;
        else if (option.startsWith(QLatin1String("report=")))
            reportFile = option.mid(7);
        else if (option.startsWith(QLatin1String("stop=")))
            stopAfterMs = option.mid(5).toInt();
        else
            usable = false;
    }
    if (!usable) {
        std::fprintf(stderr, "usage: sync_client_series <internal name> <base url> <CA certificate file> [log] "
                             "[report=FILE] [stop=MS]\n");
        return 2;
    }
    SyncRunFixture::prepareProcess(arguments.at(1));
    std::unique_ptr<ApplicationLog> log;
    if (withLog) {
        log = std::make_unique<ApplicationLog>(ClientConfig::instance());
        ApplicationLog::install(log.get());
    }
    registerTwoFactorMetaTypes();

    DravoDatabase database;
    if (const int failed = SyncRunFixture::openAsClient(database))
        return failed;

    const QList<QSslCertificate> authority = QSslCertificate::fromPath(arguments.at(3));
    if (authority.isEmpty())
        return 5;
    LoopbackSession::trustCaCertificate(authority.first());
    LoopbackSession session(arguments.at(2));
    UserCredUtil credentials(std::make_unique<MemoryKeychain>());
    LoginRI loginRI(&credentials, nullptr, &session, LoginFixture::device(), nullptr, &SrpController::drawSecureSecret);
    ResultRecorder<Nothing> login;
    loginRI.doLogin(User(1, QStringLiteral("Alice@Example.org"), LoginFixture::serverId, QDateTime()),
                    QString::fromLatin1(LoginFixture::password),
                    Callback<Nothing>(&login, &ResultRecorder<Nothing>::onResult));
    if (!login.waitForResult(60000) || !login.last().isSuccess())
        return 6;

    FilesafeRI files(&session, nullptr);
    FileObjectDao objects(&database);
    SyncHistoryDao histories(&database);
    FileSafeDao safes(&database, &files);
    SyncSettingsDao settings(&database);
    QList<int> ids;
    for (const SyncSetting &setting : settings.getSettings())
        ids << setting.id();
    SyncSeriesDriver driver{&objects, &histories, &safes, &files, &settings, {}, stopAfterMs};

    // The event loop's longest pause while the series runs: a client that blocks it is not responsive.
    QElapsedTimer sinceTick;
    qint64 longestPause = 0;
    QTimer ticks;
    ticks.setInterval(20);
    QObject::connect(&ticks, &QTimer::timeout, [&]() {
        longestPause = qMax(longestPause, sinceTick.restart());
    });
    session.clearEvents();
    resetPeakMemory();
    const qint64 residentBefore = statusKiB("VmRSS");
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticks.start();
    const SyncSeriesDriver::Series series = driver.run(ids);
    ticks.stop();
    longestPause = qMax(longestPause, sinceTick.elapsed());
    const qint64 peak = statusKiB("VmHWM");
    if (!reportFile.isEmpty()) {
        // The codes the requests of the series failed with, as the session heard them.
        QJsonArray requestFailures;
        for (const LoopbackSession::Event &event : session.events()) {
            if (!event.success)
                requestFailures.append(int(event.code));
        }
        QJsonObject report{{QStringLiteral("requestFailures"), requestFailures},{QStringLiteral("shown"), shownErrors(series, arguments.at(2))},
                           {QStringLiteral("runs"), int(series.runs.size())},
                           {QStringLiteral("stopped"), series.stopped},
                           {QStringLiteral("waitedInVain"), series.waitedInVain},
                           {QStringLiteral("peakGrowthKiB"), peak - residentBefore},
                           {QStringLiteral("longestPauseMs"), longestPause},
                           {QStringLiteral("elapsedMs"), clock.elapsed()}};
        QFile out(reportFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(report).toJson()) < 0)
            return 7;
        out.close();
        std::printf("series done: %lld runs%s\n", static_cast<long long>(series.runs.size()),
                    series.stopped ? ", stopped" : "");
        std::fflush(stdout);
        // OpenSSL's clean-up at exit now and then races with the end of Qt's network thread after
        // connections a hostile service broke off (a double free, or its error state left behind):
        // with the report written the process ends without the exit handlers.
        ::_exit(0);
    }
    std::printf("series done: %lld runs%s\n", static_cast<long long>(series.runs.size()),
                series.stopped ? ", stopped" : "");
    std::fflush(stdout);
    return 0;
}
