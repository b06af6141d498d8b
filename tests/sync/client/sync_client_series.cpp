// A client process for the crash tests: logs in to a running fake service, runs one sync series
// over every stored setting and ends. The test kills it somewhere in between.
#include <QCoreApplication>
#include <QSslCertificate>

#include <cstdio>

#include "ApplicationLog.h"
#include "LoginFixture.h"
#include "SyncRunFixture.h"
#include "SyncSeriesDriver.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4 && !(arguments.size() == 5 && arguments.at(4) == QLatin1String("log"))) {
        std::fprintf(stderr, "usage: sync_client_series <internal name> <base url> <CA certificate file> [log]\n");
        return 2;
    }
    SyncRunFixture::prepareProcess(arguments.at(1));
    // "log": the messages go to the log file, as in the program.
    std::unique_ptr<ApplicationLog> log;
    if (arguments.size() == 5) {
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
    SyncSeriesDriver driver{&objects, &histories, &safes, &files, &settings, {}};
    const SyncSeriesDriver::Series series = driver.run(ids);
    std::printf("series done: %lld runs%s\n", static_cast<long long>(series.runs.size()),
                series.stopped ? ", stopped" : "");
    std::fflush(stdout);
    return 0;
}
