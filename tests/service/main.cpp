// Runs the fake service by hand: fake_service [--port N] [--certificates FOLDER]
// or as a user's local service: fake_service --local-service FOLDER [--port N] [--prepare-only]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTextStream>

#include "FakeService.h"
#include "LocalServiceState.h"

// Reads the command line, brings up one FakeService and then stays in the event loop, printing a
// line for each request the service reports. The certificates come either from a plain folder or
// from a LocalServiceState, which also supplies an account for the service's login. Exit code 2
// stands for an unusable port, 1 for a failed preparation or start. A prepare-only run of the
// local service ends with 0 before the service is started.
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local fake of the online service (HTTPS on 127.0.0.1)."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on."),
                                        QStringLiteral("port"), QString::number(FakeService::defaultPort));
    const QCommandLineOption folderOption(QStringLiteral("certificates"),
                                          QStringLiteral("Folder for the generated CA and server certificate."),
                                          QStringLiteral("folder"), QDir::currentPath() + "/fake-service-certs");
    const QCommandLineOption localOption(
        QStringLiteral("local-service"),
        QStringLiteral("Private folder that keeps the certificates and the one account across starts."),
        QStringLiteral("folder"));
    const QCommandLineOption prepareOption(QStringLiteral("prepare-only"),
                                           QStringLiteral("Prepare the local service's folder and exit."));
    parser.addOption(portOption);
    parser.addOption(folderOption);
    parser.addOption(localOption);
    parser.addOption(prepareOption);
    parser.process(application);

    bool portOk = false;
    // toUInt reports text that is no number, or a negative one, through portOk, but it accepts
    // values beyond 16 bits. Without the range check 65536 would become port 0 in the cast to
    // quint16.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        QTextStream(stderr) << "fake_service: invalid port " << parser.value(portOption) << Qt::endl;
        return 2;
    }
    FakeService service;
    bool started = false;
    if (parser.isSet(localOption)) {
        // state ends with this block, before the event loop runs, so what the service needs from
        // it is handed over here.
        LocalServiceState state(parser.value(localOption));
        if (!state.prepare()) {
            QTextStream(stderr) << state.errorString() << Qt::endl;
            return 1;
        }
        // Comes before the prepare-only exit, so a run that merely prepares the folder shows a new
        // password too.
        if (state.accountCreated())
            QTextStream(stdout) << "Created the local account \"" << state.accountName() << "\"; its password is in "
                                << state.passwordPath() << ":\n    " << state.password() << Qt::endl;
        if (parser.isSet(prepareOption))
            return 0;
        started = service.start(state.certificates(), static_cast<quint16>(port));
        state.addAccountTo(service.login());
    } else {
        started = service.start(parser.value(folderOption), static_cast<quint16>(port));
    }
    if (!started) {
        QTextStream(stderr) << service.errorString() << Qt::endl;
        return 1;
    }
    // The lambda captures nothing, so it can't outlive anything it uses.
    QObject::connect(&service, &FakeService::requestReceived, [](const QString &path) {
        QTextStream(stdout) << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) << " " << path << Qt::endl;
    });
    QTextStream(stdout) << "Listening on " << service.baseUrl() << "; CA certificate "
                        << service.certificates().caCertificatePath() << Qt::endl;
    return application.exec();
}
