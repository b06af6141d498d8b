/*
 * Runs the crash server as a small process of its own with its own log. The order matters: the
 * brand names determine the cache folder, the folder holds the log, and the log must be in place
 * before the message handler writes to it. The process then lives in the event loop until the
 * server object is destroyed.
 */
#include "CrashServerStart.h"

#include "BrandApplicationNames.h"
#include "ConfigManager.h"
#include "CrashPipeNames.h"
#include "ICrashServer.h"
#include "PrivateFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdlib>

namespace {
// File and stream are global because a Qt message handler is a plain function without a context
// argument.
QFile crashServerLogFile;
QTextStream crashServerLog;
// The server's callbacks may come from other threads; one line at a time.
QMutex crashServerLogMutex;

const char *typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "Debug";
    case QtWarningMsg:
        return "Warning";
    case QtCriticalMsg:
        return "Critical";
    case QtFatalMsg:
        return "Fatal";
    case QtInfoMsg:
        return "Info";
    }
    return "Debug";
}
} // namespace

void crashServerMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    {
        QMutexLocker lock(&crashServerLogMutex);
        // Qt::endl also flushes, so the line has left the stream's buffer before a fatal message
        // aborts below.
        crashServerLog << typeName(type) << ':' << text << Qt::endl;
    }
    if (type == QtFatalMsg)
        std::abort();
}

int out_of_process_crash_handler_main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    ConfigManager config;
    config.load(QStringLiteral(":/config.json"));
    setBrandApplicationNames(config);

    const QString folder = QStandardPaths::standardLocations(QStandardPaths::CacheLocation).value(0);
    // The folder may not exist before the first run; the log would be lost without it.
    PrivateFile::ensureFolder(folder);
    crashServerLogFile.setFileName(folder + QStringLiteral("/breakpad.log"));
    // Append keeps the lines of earlier runs. The permissions given to open apply when it creates
    // the file; a log that already exists gets its mode through restrict.
    if (crashServerLogFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                                QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        PrivateFile::restrict(crashServerLogFile.handle());
    crashServerLog.setDevice(&crashServerLogFile);
    qInstallMessageHandler(crashServerMessageHandler);

    qInfo("out_of_process_crash_handler_main: Breakpad starting");
    halvorn::crash::IServer *server = halvorn::crash::IServer::startServer(CrashPipeNames::serverName);
    if (!server)
        return halvorn::crash::IServer::startFailureExitCode;
    // The interface is not a QObject, so the cast crosses to the other base class of the same
    // object.
    QObject::connect(dynamic_cast<QObject *>(server), &QObject::destroyed, &application, &QCoreApplication::quit);
    const int result = application.exec();
    // Restores Qt's default handler, so messages during the teardown do not reach the global
    // stream.
    qInstallMessageHandler(nullptr);
    return result;
}
