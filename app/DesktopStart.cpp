/*
 * Takes the desktop program from process start to its event loop, and ends early for a secondary
 * instance, missing SSL support or a failed initialisation. Configuration and brand names come
 * first, because the settings file and other locations depend on them; then come the log and the
 * application object, which knows whether this instance is the primary one. A secondary instance
 * forwards its command line or, without one, sends a wake-up message, and then returns. The
 * primary goes on to logging, library paths, SSL, migration, appearance and translations before
 * initApp receives the parsed parameters.
 */
#include "DesktopStart.h"

#include "ApplicationLog.h"
#include "BrandApplicationNames.h"
#include "BrandingTranslator.h"
#include "BuildInfo.h"
#include "CaBundle.h"
#include "ClientConfig.h"
#include "CommandLine.h"
#include "ConfigManager.h"
#include "CrashPipeNames.h"
#include "CrashStart.h"
#include "DarkModeHandler.h"
#include "DravoApplication.h"
#include "ISysInfo.h"
#include "InstanceMessageKeys.h"
#include "MessageBoxDialog.h"
#include "Migration.h"
#include "PrivateFile.h"
#include "StartupEnvironmentLog.h"
#include "StorageUtil.h"
#include "StringUtil.h"
#include "Style.h"
#include "ThreadUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QSettings>
#include <QSslSocket>
#include <QTime>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace {
constexpr int wakeUpTimeoutMs = 5000;
constexpr int sslNoticeMs = 5000;
constexpr int noSslExitStatus = -1;

// "png" and "jpg" give "png,jpg,"; an empty list gives an empty string.
QString joinedWithTrailingComma(const QStringList &items)
{
    QString text;
    for (const QString &item : items)
        text += item + QLatin1Char(',');
    return text;
}
} // namespace

// Returns at once with the box on screen. The timer hides the box but does not delete it, so
// without a parent the caller must do that.
MessageBoxDialog *showAutoHidingMessageBox(int milliseconds, IMessageBoxDialog::Type type, const QString &title,
                                           const QString &text, QWidget *parent)
{
    auto *box = new MessageBoxDialog(type, title, title, {text}, IMessageBoxDialog::StandardButton::Ok, parent);
    box->setModal(false);
    // The box is the timer's context object, so deleting it early also cancels the hide.
    QTimer::singleShot(milliseconds, box, &QWidget::hide);
    box->show();
    return box;
}

bool checkSslSupport(const QString &appName)
{
    if (QSslSocket::supportsSsl())
        return true;
    const QString text =
        QCoreApplication::translate("main", "Failed to start %1:<br />This system does not support OpenSSL.")
            .arg(appName);
    const QString title = QCoreApplication::translate("main", "SSL required");
    MessageBoxDialog *box =
        showAutoHidingMessageBox(sslNoticeMs, IMessageBoxDialog::Type::Warning, title, text, nullptr);
    // The application's event loop is not running yet, so events must be handled here for the box
    // to be drawn and its hide timer to fire. The wait equals the display time.
    ThreadUtil::waitWithEventLoop(sslNoticeMs);
    // The box was created without a parent, so it is deleted here.
    delete box;
    return false;
}

// Builds a JSON object with a single member. The text is assembled without escaping, which works
// as long as both constants contain no quotes or backslashes. The result tells whether the message
// was delivered within the time limit.
bool sendWakeUpMessage(SingleApplication *application)
{
    const QString message =
        QStringLiteral("{\"%1\":\"%2\"}").arg(InstanceMessageKeys::op, InstanceMessageKeys::opWakeUp);
    return application->sendToPrimary(message.toUtf8(), wakeUpTimeoutMs);
}

bool handleIsRunning(SingleApplication *application)
{
    QElapsedTimer timer;
    timer.start();
    const bool delivered = sendWakeUpMessage(application);
    qInfo("handleIsRunning: Send wakeup message: %s (%lldms)", delivered ? "ok" : "failed",
          static_cast<long long>(timer.elapsed()));
    if (!delivered)
        qWarning("handleIsRunning: Failed to contact the other application instance");
    return delivered;
}

int single_desktop_app_main(int argc, char **argv)
{
    // What the start says before its log exists goes into the log, not onto the terminal.
    ApplicationLog::holdEarlyMessages();
    // The built-in resource bundles (configuration, style sheets, translations) are linked into the
    // program as objects that register themselves before main runs.
    getSysInfo();

    ConfigManager config;
    config.load(QStringLiteral(":/config.json"));
    setBrandApplicationNames(config);
    // The revision and the core version are written into the configuration before ClientConfig is
    // created from it.
    config.writeString(QStringLiteral("brand/appRev"), QString::fromLatin1(BuildInfo::appRevision));
    ConfigManager core;
    core.load(QStringLiteral(":/core.json"));
    config.writeString(QStringLiteral("core/appVersion"),
                       core.readString(QStringLiteral("brand/appVersion"), QString()));
    ClientConfig::create(&config);
    ClientConfig *clientConfig = ClientConfig::instance();
    qInfo("dark mode: %s", clientConfig->isDarkModeEnabled() ? "yes" : "no");

    // A default QSettings finds its file through the organisation and application names, so it
    // must come after setBrandApplicationNames.
    QSettings settings;
    // The settings hold the proxy password and the saved user name; QSettings keeps the mode of the file it
    // rewrites, so a private file stays private.
    PrivateFile::ensure(settings.fileName());
    config.attachSettings(&settings);
    ApplicationLog log(clientConfig, nullptr);
    ApplicationLog::install(&log);

    DravoApplication application(&log, clientConfig, argc, argv);
    qInfo("## DravoApplication startup: '%s' pid:%lld argc:%d app instance:%s appId:'%d' Application executable "
          "installed in: '%s'",
          qUtf8Printable(StringUtil::escapeNonPrintable(QCoreApplication::applicationName())),
          static_cast<long long>(QCoreApplication::applicationPid()), argc,
          application.isPrimaryInstance() ? "Primary" : "Secondary", int(application.instanceIndex()),
          qUtf8Printable(StringUtil::escapeNonPrintable(QCoreApplication::applicationDirPath())));

    // The application object serves as the channel to the primary instance, so parsing has to wait
    // until it exists.
    const OptionalCommandLineParametersTO parameters = CommandLine::parseCommandLine(
        QCoreApplication::arguments(), &application, application.isDeepLinksEnabled(), application.startFolder());
    // Set when a secondary instance had an option to forward. The exit status is success even if
    // the sending failed; that is visible in the log.
    if (CommandLine::isTerminating()) {
        qInfo("single_desktop_app_main: Secondary instance of the app is terminating...");
        return EXIT_SUCCESS;
    }

    startCrashClient(CrashPipeNames::serverName);
    // Reached by a secondary instance without a usable option: it wakes the primary and ends with
    // success whether or not the message arrived.
    if (application.isSecondaryInstance()) {
        qWarning("single_desktop_app_main: Application runs already");
        handleIsRunning(&application);
        return EXIT_SUCCESS;
    }

    getSysInfo()->logSysInfo();
    StorageUtil::logAllStorageInfo();
    qInfo("## main: Start: %s %s %s (%s)", qUtf8Printable(clientConfig->appName),
          qUtf8Printable(clientConfig->appVersion), qUtf8Printable(config.readString(QStringLiteral("brand/devstage"))),
          qUtf8Printable(config.readString(QStringLiteral("brand/appRev"))));

    const QString executableFolder = QCoreApplication::applicationDirPath();
    // addLibraryPath puts each folder at the front, so "imageformats" ends up ahead of the program
    // folder. This must come before the image formats are queried, or plugins found there would be
    // missing from the list.
    for (const QString &folder : {executableFolder, executableFolder + QStringLiteral("/imageformats")}) {
        qInfo().noquote() << "adding " << folder << " as  library path";
        QCoreApplication::addLibraryPath(folder);
    }
    QStringList formats;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        formats.append(QString::fromLatin1(format));
    qInfo("## main: Qt supported image formats: %s", qUtf8Printable(joinedWithTrailingComma(formats)));
    qInfo("## main: Qt library paths: %s", qUtf8Printable(joinedWithTrailingComma(QCoreApplication::libraryPaths())));

    // Tested before migration and initApp, so a system without SSL gets the notice and exits
    // before either of them runs.
    if (!checkSslSupport(clientConfig->appName)) {
        qCritical("single_desktop_app_main: No SSL Support");
        return noSslExitStatus;
    }
    // Before the session makes its TLS configuration.
    CaBundle::useFromEnvironment();
    Migration::run(*clientConfig);
    DarkModeHandler::initApplicationColorMode(&application);
    BrandingTranslator::install(&config);
    std::srand(unsigned(QTime::currentTime().msec()));
    logEnvironment(&application);
    Style::install(&application, true);

    // A failed start never enters the event loop; the application object supplies the exit status
    // instead.
    if (!application.initApp(parameters))
        return application.exitStatusAfterFailedStart();
    return application.exec();
}
