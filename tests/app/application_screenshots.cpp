// Draws the boxes the application object shows itself, in both colour modes: the question before many deletions
// online, the full safe, a file another program holds, the database errors, a failed server login and the proxy
// login. application_screenshots <folder> [language]
#include "ApplicationLog.h"
#include "BrandApplicationNames.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DarkModeHandler.h"
#include "DravoApplication.h"
#include "IAppConfig.h"
#include "ScreenshotRun.h"
#include "TestApplication.h"

#include <QApplication>
#include <QAuthenticator>
#include <QNetworkProxy>
#include <QTimer>

#include <functional>

namespace {

// Runs the step and grabs the modal box it opens; grabbing closes it, which ends the step's call.
void shootBoxOf(const ScreenshotRun &run, const QString &name, bool dark, const std::function<void()> &step)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&poll, &run, name, dark]() {
        if (QWidget *box = QApplication::activeModalWidget()) {
            poll.stop();
            run.shoot(box, name, dark);
        }
    });
    poll.start(50);
    step();
    // A box that does not wait was only shown: close what is still open.
    ScreenshotRun::settle();
    if (QWidget *box = QApplication::activeModalWidget())
        box->close();
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->close();
}

} // namespace

int main(int argc, char **argv)
{
    ConfigManager *config = TestApplication::loadBuiltInConfiguration();
    setBrandApplicationNames(*config);
    ConfigManager core;
    core.load(QStringLiteral(":/core.json"));
    config->writeString(QStringLiteral("core/appVersion"), core.readString(QStringLiteral("brand/appVersion")));
    ApplicationLog log(ClientConfig::instance());
    DravoApplication application(&log, ClientConfig::instance(), argc, argv);
    const ScreenshotRun run(argc, argv);
    IAppConfig *settings = ClientConfig::instance()->appConfig();

    for (bool dark : {false, true}) {
        settings->setValue(QStringLiteral("app/dark_mode_last"),
                           dark ? QStringLiteral("true") : QStringLiteral("false"), true);
        DarkModeHandler::registerResources(ClientConfig::instance()->brand, dark);
        application.changeColorMode(dark);

        settings->setValue(QStringLiteral("ui/show_delete_files_warning"), true, true);
        shootBoxOf(run, QStringLiteral("app_many_deletions"), dark,
                   [&] { application.promptForTooManyFilesDeleted(QStringLiteral("Marketing Team"), 1204); });
        shootBoxOf(run, QStringLiteral("app_quota_exceeded"), dark,
                   [&] { application.on_quotaExceeded(QStringLiteral("Private")); });
        shootBoxOf(run, QStringLiteral("app_blocking_file"), dark, [&] {
            application.on_foundBlockingFile(QStringLiteral("/home/alice/Kelvara/Private/Contracts/Lease 2026.pdf"));
        });
        shootBoxOf(run, QStringLiteral("app_incompatible_database"), dark,
                   [&] { application.on_incompatibleDatabase(QStringLiteral("9"), QStringLiteral("8")); });
        shootBoxOf(run, QStringLiteral("app_database_unopened"), dark,
                   [&] { application.on_unableToOpenDatabase(QStringLiteral("unable to open database file")); });
        shootBoxOf(run, QStringLiteral("app_unexpected_error"), dark,
                   [&] { application.on_sqlQueryFailure(QStringLiteral("no such table")); });
        shootBoxOf(run, QStringLiteral("app_server_authentication"), dark,
                   [&] { application.on_serverAuthenticationRequired(nullptr, nullptr); });
        shootBoxOf(run, QStringLiteral("app_proxy_authentication"), dark, [&] {
            QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example.org"), 3128);
            QAuthenticator authenticator;
            bool canceled = false;
            application.on_proxyAuthenticationRequired(proxy, &authenticator, &canceled);
        });
    }
    return 0;
}
