// kelvara-local-service: the online service's interface on this machine, for the client to log in to
// and sync with, with its state kept in a data folder across starts.
//   kelvara-local-service [--data FOLDER] [--port N] [--prepare-only]   serves (prepares only)
//   kelvara-local-service [--data FOLDER] --add-account NAME             adds an account (password on stdin)
//   kelvara-local-service [--data FOLDER] --list NAME                    prints the account's safes and files
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

#include <sys/stat.h>

#include "DataFolder.h"
#include "LocalService.h"
#include "LocalServiceState.h"
#include "PasswordInput.h"
#include "StopSignals.h"

namespace {
int failWith(const QString &message)
{
    QTextStream(stderr) << "kelvara-local-service: " << message << Qt::endl;
    return 1;
}

int serve(LocalServiceState &state, LocalService &service, quint16 port, bool prepareOnly)
{
    if (!state.open(service, true))
        return failWith(state.errorString());
    if (state.accountCreated())
        QTextStream(stdout) << "Created the local account \"" << state.accountName() << "\"; its password is in "
                            << state.passwordPath() << ":\n    " << state.password() << Qt::endl;
    if (prepareOnly)
        return 0;
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, qApp, [](int) { QCoreApplication::exit(0); });
    QObject::connect(&service, &LocalService::storeFailed, qApp, [](const QString &message) {
        failWith(QStringLiteral("the data folder cannot keep a change (%1); stopping").arg(message));
        QCoreApplication::exit(1);
    });
    if (!service.start(state.certificates(), port))
        return failWith(service.errorString());
    QObject::connect(&service, &LocalService::requestReceived, [](const QString &path) {
        QTextStream(stdout) << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) << " " << path << Qt::endl;
    });
    QTextStream(stdout) << "Listening on " << service.baseUrl() << "; CA certificate "
                        << service.certificates().caCertificatePath() << Qt::endl;
    return QCoreApplication::exec();
}

int addAccount(LocalServiceState &state, LocalService &service, const QString &name)
{
    if (!state.open(service, false))
        return failWith(state.errorString());
    const QString password = PasswordInput::read(QStringLiteral("Password for \"%1\": ").arg(name.toLower()));
    if (!state.addAccount(service, name, password))
        return failWith(state.errorString());
    QTextStream(stdout) << "Added the local account \"" << name.toLower()
                        << "\" with the safes \"Private\" and \"Team\"." << Qt::endl;
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    // Every file and folder the service makes is the user's alone, whatever the caller's mask.
    ::umask(077);
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The local service: the online service's interface over HTTPS on 127.0.0.1, with the "
                       "accounts' safes, files and passwords kept in a data folder."));
    parser.addHelpOption();
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("The data folder (default %1).").arg(DataFolder::defaultPath()),
                                        QStringLiteral("folder"), DataFolder::defaultPath());
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on."),
                                        QStringLiteral("port"), QString::number(LocalService::defaultPort));
    const QCommandLineOption prepareOption(QStringLiteral("prepare-only"),
                                           QStringLiteral("Prepare the data folder and its first account, and exit."));
    const QCommandLineOption addOption(QStringLiteral("add-account"),
                                       QStringLiteral("Add an account; its password is read from standard input."),
                                       QStringLiteral("name"));
    const QCommandLineOption listOption(QStringLiteral("list"),
                                        QStringLiteral("Print the account's safes, with each file's path, size and "
                                                       "SHA-256."),
                                        QStringLiteral("name"));
    parser.addOptions({dataOption, portOption, prepareOption, addOption, listOption});
    parser.process(application);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        failWith(QStringLiteral("invalid port %1").arg(parser.value(portOption)));
        return 2;
    }
    LocalServiceState state(parser.value(dataOption));
    if (parser.isSet(listOption)) {
        QTextStream out(stdout);
        return state.list(parser.value(listOption), out) ? 0 : failWith(state.errorString());
    }
    LocalService service;
    if (parser.isSet(addOption))
        return addAccount(state, service, parser.value(addOption));
    return serve(state, service, static_cast<quint16>(port), parser.isSet(prepareOption));
}
