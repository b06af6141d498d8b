/*
 * Turns the program arguments into one request, an operation plus an absolute path, and decides
 * which process handles it. parseCommandLine picks the option and resolves its path, then
 * processCommandLineOption either hands the request to the primary instance or returns it for use
 * in this process. In a secondary instance the shared terminating flag is raised as well, and the
 * caller has to read it through isTerminating after parsing, because the returned parameters look
 * the same in both cases.
 */
#include "CommandLine.h"

#include "DeepLinks.h"
#include "IInstanceChannel.h"
#include "InstanceMessageKeys.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <stdexcept>

namespace {
// Shared by the static functions of the whole process; nonzero means that this process is to end.
// Being atomic, it can be read and set from different threads without a lock.
std::atomic<int> terminating{0};

// With start folder "/home/u/docs", "a.txt" becomes "/home/u/docs/a.txt"; a path that is already
// absolute ignores the folder.
QString absoluteAgainst(const QString &startFolder, const QString &path)
{
    return QFileInfo(QDir(startFolder), path).absoluteFilePath();
}
} // namespace

OptionalCommandLineParametersTO CommandLine::parseCommandLine(const QStringList &arguments, IInstanceChannel *instance,
                                                              bool deepLinksEnabled, const QString &startFolder)
{
    QCommandLineParser parser;
    // Without this mode Qt would read "-dl" as the two short options "d" and "l".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption deepLinkOption(InstanceMessageKeys::opDeepLink,
                                            tr("The file name to use for getting a deep link."),
                                            InstanceMessageKeys::fullPathName, QString());
    const QCommandLineOption sendSecurelyOption(InstanceMessageKeys::opSendSecurely,
                                                tr("The file name to send securely."),
                                                InstanceMessageKeys::fullPathName, QString());
    parser.addOption(deepLinkOption);
    parser.addOption(sendSecurelyOption);
    // parse() reports an unknown option or a missing value by returning false, where process()
    // would end the program. The start then continues with empty parameters.
    if (!parser.parse(arguments)) {
        qDebug("CommandLine::parseCommandLine: command line parsing error: %s", qUtf8Printable(parser.errorText()));
        return OptionalCommandLineParametersTO();
    }
    // Tested first, so when both options are given the file to send wins and the deep link is
    // ignored.
    if (parser.isSet(sendSecurelyOption)) {
        const QString path = absoluteAgainst(startFolder, parser.value(sendSecurelyOption));
        OptionalCommandLineParametersTO parameters =
            processCommandLineOption(InstanceMessageKeys::opSendSecurely, path, instance);
        qDebug("CommandLine::parseCommandLine: Parcelo file name: %s", qUtf8Printable(path));
        return parameters;
    }
    if (parser.isSet(deepLinkOption)) {
        // Returning before processCommandLineOption means that a disabled deep link is not
        // forwarded and does not mark this process as terminating.
        if (!deepLinksEnabled) {
            qDebug("CommandLine::parseCommandLine: Deep Link processing is not enabled in this app instance");
            return OptionalCommandLineParametersTO();
        }
        const QString path = absoluteAgainst(startFolder, parser.value(deepLinkOption));
        OptionalCommandLineParametersTO parameters =
            processCommandLineOption(InstanceMessageKeys::opDeepLink, path, instance);
        DeepLinks::setPendingDeepLinkPath(path);
        qDebug("CommandLine::parseCommandLine: DeepLink file name: %s", qUtf8Printable(path));
        return parameters;
    }
    return OptionalCommandLineParametersTO();
}

OptionalCommandLineParametersTO CommandLine::processCommandLineOption(const QString &op, const QString &fullPathName,
                                                                      IInstanceChannel *instance)
{
    qInfo("CommandLine::processCommandLineOption: App started with a command line argument, operation: %s",
          qUtf8Printable(op));
    qDebug("CommandLine::processCommandLineOption: parameter: %s", qUtf8Printable(fullPathName));
    OptionalCommandLineParametersTO parameters(op, fullPathName);
    // A null instance counts as primary: nothing is sent and the request stays in this process.
    if (instance && instance->isSecondaryInstance()) {
        qInfo("CommandLine::processCommandLineOption: Another instance of the app is already running: Sending the "
              "command line parameters to the other app instance");
        // Neither a failed send nor an exception leaves this block, so a secondary instance
        // reaches setTerminating whatever happened to the message.
        try {
            if (instance->sendToPrimary(parameters.toJsonString().toUtf8(), sendTimeoutMs))
                qInfo("CommandLine::processCommandLineOption: Successfully sent the command line parameters to the "
                      "other app instance");
            else
                qWarning("CommandLine::processCommandLineOption: Failed to send the command line parameters to the "
                         "other app instance. No socket connection or operation timed-out");
        } catch (const std::runtime_error &error) {
            qWarning("CommandLine::processCommandLineOption: Exception caught: %s", error.what());
        } catch (...) {
            qWarning("CommandLine::processCommandLineOption: Unknown exception caught when processing the parameter");
        }
        qInfo("CommandLine::processCommandLineOption: Terminating this secondary app instance... exiting.");
        setTerminating(1);
        return parameters;
    }
    qInfo("CommandLine::processCommandLineOption: this is a primary app instance, and will process the command line "
          "arguments");
    return parameters;
}

bool CommandLine::isTerminating()
{
    return terminating.load() != 0;
}

void CommandLine::setTerminating(int value)
{
    terminating.store(value);
}
