// kelvara-local-service: the online service's interface on this machine, for the client to log in to
// and sync with, with its state kept in a data folder across starts.
//   kelvara-local-service [--data FOLDER] [--port N] [--handshake-timeout MS] [--idle-timeout MS]
//                         [--prepare-only]                                serves (prepares only)
//   kelvara-local-service [--data FOLDER] --add-account NAME [--second-factor METHOD]...
//                                                                         adds an account (password on stdin)
//   kelvara-local-service [--data FOLDER] --list NAME                    prints the account's safes and files
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

#include <sys/resource.h>
#include <sys/stat.h>

#include "DataFolder.h"
#include "LocalService.h"
#include "LocalServiceState.h"
#include "PasswordInput.h"
#include "StopSignals.h"

namespace {
// Returns 1 so that a caller can report and leave in one statement; callers that need another exit
// code ignore the result.
int failWith(const QString &message)
{
    QTextStream(stderr) << "kelvara-local-service: " << message << Qt::endl;
    return 1;
}

// Every descriptor the system lets the program have: each client takes one.
void raiseDescriptorLimit()
{
    rlimit limit = {};
    // A process may raise its soft limit up to the hard one without privileges: soft 1024 and hard
    // 4096 become 4096. If the system refuses, the old limit simply stays.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A TAN reaches the user here, as a text message or a letter would: on the terminal, which is the log when
// scripts/local-service.sh started the service.
void printTan(const QString &account, const QString &method, const QString &tan, const QString &challenge)
{
    // For "ITAN" the challenge is the index of the TAN asked for, so "17" prints as " for index
    // 17". Other methods show it as a reference, or nothing when it is empty.
    QString beside;
    if (method == QLatin1String("ITAN"))
        beside = QStringLiteral(" for index %1").arg(challenge);
    else if (!challenge.isEmpty())
        beside = QStringLiteral(" (reference %1)").arg(challenge);
    // Qt::endl flushes, so the line appears at once even when the output goes to a log file.
    QTextStream(stdout) << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) << " TAN for \"" << account
                        << "\" by " << method << beside << ": " << tan << Qt::endl;
}

// A time-out in milliseconds from the command line; false when the text is none.
bool readTimeout(const QCommandLineParser &parser, const QCommandLineOption &option, int *milliseconds)
{
    // An option that was not given leaves the target untouched, so the default already in it
    // holds.
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    // Zero, negative and overflowing numbers are refused along with text: "5000" passes, while
    // "5s" and "0" do not.
    if (!ok || value <= 0) {
        failWith(QStringLiteral("invalid time-out %1 for --%2").arg(parser.value(option), option.names().first()));
        return false;
    }
    *milliseconds = value;
    return true;
}

// Opens the state into the service, connects the handlers, starts listening and runs the event
// loop until a handler ends it. The result is the process's exit code.
int serve(LocalServiceState &state, LocalService &service, quint16 port, bool prepareOnly)
{
    if (!state.open(service, true))
        return failWith(state.errorString());
    // Printed only by the start that created the account; later starts leave it out.
    if (state.accountCreated())
        QTextStream(stdout) << "Created the local account \"" << state.accountName() << "\"; its password is in "
                            << state.passwordPath() << ":\n    " << state.password() << Qt::endl;
    // Leaves before the stop signals are handled or a port is opened; the data folder has been
    // prepared by then.
    if (prepareOnly)
        return 0;
    // Lives on this stack frame, so it stays in place until exec returns. A requested stop ends
    // the loop with exit code 0.
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, qApp, [](int) { QCoreApplication::exit(0); });
    // A change that could not be kept ends the service with exit code 1. failWith only prints
    // here; its return value is not what sets the code.
    QObject::connect(&service, &LocalService::storeFailed, qApp, [](const QString &message) {
        failWith(QStringLiteral("the data folder cannot keep a change (%1); stopping").arg(message));
        QCoreApplication::exit(1);
    });
    // Unlike storeFailed this only logs: the change was rolled back, so the service goes on.
    QObject::connect(&service, &LocalService::changeUndone, qApp, [](const QString &reason) {
        failWith(QStringLiteral("the data folder could not keep a change (%1); it was undone and answered as a "
                                "storage failure")
                     .arg(reason));
    });
    // The certificates come from the state, which must therefore be open by now. The failure
    // handlers are connected before the start so that they are in place for the first request.
    if (!service.start(state.certificates(), port))
        return failWith(service.errorString());
    QObject::connect(&service, &LocalService::requestReceived, [](const QString &path) {
        QTextStream(stdout) << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) << " " << path << Qt::endl;
    });
    QObject::connect(&service, &LocalService::tanIssued, &printTan);
    // Comes only after a successful start and is flushed, so a script can wait for this line
    // before it connects.
    QTextStream(stdout) << "Listening on " << service.baseUrl() << "; CA certificate "
                        << service.certificates().caCertificatePath() << Qt::endl;
    // Returns the code given to exit by the handlers above: 0 for a requested stop, 1 for a failed
    // store.
    return QCoreApplication::exec();
}

// Adds an account without listening on a port. The name is shown in lower case in the prompt and
// the final message, but handed to the state as it was typed.
int addAccount(LocalServiceState &state, LocalService &service, const QString &name, const QStringList &secondFactors)
{
    if (!state.open(service, false))
        return failWith(state.errorString());
    // Asked for only after the state has opened, so an unusable data folder is reported before the
    // user types a password.
    const QString password = PasswordInput::read(QStringLiteral("Password for \"%1\": ").arg(name.toLower()));
    if (!state.addAccount(service, name, password, secondFactors))
        return failWith(state.errorString());
    QTextStream out(stdout);
    out << "Added the local account \"" << name.toLower() << "\" with the safes \"Private\" and \"Team\"";
    if (!secondFactors.isEmpty())
        out << "; its login asks for a second factor (" << secondFactors.join(QStringLiteral(", "))
            << "), whose TANs the running service prints";
    out << "." << Qt::endl;
    return 0;
}
} // namespace

// Picks one of three modes: --list wins over --add-account, and without either the service runs.
// Exit code 2 stands for a value or combination rejected here, 1 for a failure while working. All
// command line checks made here come before the state is created.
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
    // May be given several times; parser.values collects each one in order. The method names in
    // the help come from FakeLogin, so the text follows that list.
    const QCommandLineOption secondFactorOption(
        QStringLiteral("second-factor"),
        QStringLiteral("With --add-account: a second factor the account's login asks for (repeatable): %1. "
                       "The running service prints each TAN it issues.")
            .arg(FakeLogin::secondFactorMethods().join(QStringLiteral(", "))),
        QStringLiteral("method"));
    // Read only for the help text. The limits used further down start from the same defaults, so
    // the help and the behaviour agree.
    const ConnectionLimits defaults;
    const QCommandLineOption handshakeOption(
        QStringLiteral("handshake-timeout"),
        QStringLiteral("Milliseconds a client has for its TLS handshake (default %1).")
            .arg(defaults.handshakeTimeoutMs),
        QStringLiteral("ms"));
    const QCommandLineOption idleOption(
        QStringLiteral("idle-timeout"),
        QStringLiteral("Milliseconds a connection may wait for its client: between requests, for a whole request "
                       "head, for the next bytes of a body or an answer (default %1).")
            .arg(defaults.idleTimeoutMs),
        QStringLiteral("ms"));
    parser.addOptions({dataOption, portOption, prepareOption, addOption, secondFactorOption, listOption,
                       handshakeOption, idleOption});
    // Handles --help and unknown options itself by ending the program, so the code below runs only
    // after a successful parse.
    parser.process(application);

    bool portOk = false;
    // toUInt refuses text and negative numbers but accepts values beyond a port's range. Without
    // the second check 65536 would become 0 in the later cast to quint16.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        failWith(QStringLiteral("invalid port %1").arg(parser.value(portOption)));
        return 2;
    }
    ConnectionLimits limits;
    // readTimeout has already printed the reason, and the first bad value stops the check.
    if (!readTimeout(parser, handshakeOption, &limits.handshakeTimeoutMs) ||
        !readTimeout(parser, idleOption, &limits.idleTimeoutMs))
        return 2;
    if (parser.isSet(secondFactorOption) && !parser.isSet(addOption)) {
        failWith(QStringLiteral("--second-factor goes with --add-account"));
        return 2;
    }
    LocalServiceState state(parser.value(dataOption));
    // Listing needs only the state, so it is done before a LocalService is made.
    if (parser.isSet(listOption)) {
        QTextStream out(stdout);
        return state.list(parser.value(listOption), out) ? 0 : failWith(state.errorString());
    }
    // Declared after the state and therefore destroyed before it.
    LocalService service;
    if (parser.isSet(addOption))
        return addAccount(state, service, parser.value(addOption), parser.values(secondFactorOption));
    // Only the serving mode raises the limit. The time-outs are set before serve opens the port,
    // so they hold from the first connection on.
    raiseDescriptorLimit();
    service.setConnectionLimits(limits);
    return serve(state, service, static_cast<quint16>(port), parser.isSet(prepareOption));
}
