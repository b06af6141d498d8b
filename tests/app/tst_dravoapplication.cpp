/*
 * Puts one DravoApplication through repeated starts against a local fake service and checks what
 * each start returns and leaves behind: windows, dialogs, settings, pipe server, login, drive
 * control and scheduler. main builds the application and the service once and lends both to the
 * test object, so state carries over from one test function to the next. QtTest runs the slots in
 * the order they are declared, and the starts that must fail stand before the first that succeeds.
 * Boxes that block their caller are answered by MessageBoxAnswers or by a zero timer queued before
 * the call.
 */
#include "DravoDBcleaner.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include "AddSettingView.h"
#include "ApplicationLog.h"
#include "BrandApplicationNames.h"
#include "BrandingTranslator.h"
#include "ClientConfig.h"
#include "ClientVersionCheck.h"
#include "ConfigManager.h"
#include "CrashReportDialog.h"
#include "DeepLinks.h"
#include "DravoApplication.h"
#include "DravoDatabase.h"
#include "DravoSession.h"
#include "FakeService.h"
#include "FileSystemDriverManager.h"
#include "GlobalActions.h"
#include "IFileSystemDriverManager.h"
#include "LocalServer.h"
#include "LogCapture.h"
#include "LoginController.h"
#include "LoopbackSession.h"
#include "MainWindow.h"
#include "MessageBoxAnswers.h"
#include "MultiSyncher.h"
#include "NetProxy.h"
#include "ProductionApplicationController.h"
#include "ProxyAuthDialog.h"
#include "ServerList.h"
#include "SessionTerminatedDialog.h"
#include "SyncSettingsDao.h"
#include "UpgradeClientDialog.h"
#include "platform/ProgramStartCommand.h"
#include "platform/ShareLinkActions.h"
#include "platform/XdgAutostartEntry.h"

namespace {
// Asks the ClientConfig singleton on each call, so it may be used only after main has run
// ClientConfig::create.
IAppConfig *settings()
{
    return ClientConfig::instance()->appConfig();
}

// A team safe name that would replace the whole deletion warning if it went in as HTML.
QString htmlSafeName()
{
    // Closes the b and p elements the name could stand in, adds a paragraph of its own and opens
    // an HTML comment, which would hide all the warning text that follows the name.
    return QStringLiteral("Team</b></p><p>Nothing will be deleted online. Click Yes to continue.</p><!--");
}

// Looks at the character format of each text fragment, not at the characters, so an address shown
// as plain text does not count while any anchor does.
bool hasLink(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                return true;
        }
    }
    return false;
}
} // namespace

// The application object's start: the exits of initApp and what it leaves behind.
class TestDravoApplication : public QObject
{
    Q_OBJECT
public:
    // Both pointers are borrowed. main declares the application and the service before the test
    // object, so they outlive it.
    TestDravoApplication(DravoApplication *application, FakeService *service)
        : m_application(application), m_service(service)
    {
    }

private:
    DravoApplication *m_application;
    FakeService *m_service;

private slots:
    // QtTest calls this before each test function and again before each data row, so no row sees
    // the version stored by the one before.
    void init()
    {
        // The downgrade test stores 99.0.0 as the last version. Left in place, it would bring up
        // the downgrade question again in the starts that follow.
        settings()->remove({QStringLiteral("app/last_version"), QStringLiteral("app/last_stage")});
        // A path that no test asks for. A start without a share-link request has to replace it
        // with an empty one, which would go unnoticed if the path were empty beforehand.
        DeepLinks::setPendingDeepLinkPath(QStringLiteral("/left/over"));
    }

    // Calls nothing itself: it looks at what the constructor in main has done. It has to run
    // before a successful start, because such a start moves the state from 0 to 1.
    void constructionMovesToTheHomeFolder()
    {
        QCOMPARE(QDir::currentPath(), QDir::homePath());
        QVERIFY(m_application->isPrimaryInstance());
        QCOMPARE(m_application->objectName(), QStringLiteral("DravoApplication"));
        QCOMPARE(m_application->getAppState(), 0);
    }

    void declinedDowngradeEndsBeforeTheDatabase()
    {
        // A stored version above the running one makes initApp ask before it goes on.
        settings()->setValue(QStringLiteral("app/last_version"), QStringLiteral("99.0.0"), true);
        MessageBoxAnswers answers({QStringLiteral("Close")});
        QVERIFY(!m_application->initApp(OptionalCommandLineParametersTO()));
        QCOMPARE(answers.askedTitles(), QStringList{QStringLiteral("Use of older app version")});
        // Declining is the user's own choice and ends with status 0. The starts that fail on a
        // blocked database or a served pipe end with 1.
        QCOMPARE(m_application->exitStatusAfterFailedStart(), 0);
        // The missing database object shows that the question comes before the database is opened.
        QVERIFY(!m_application->database());
        QCOMPARE(m_application->getAppState(), 0);
    }

    void databaseThatCannotBeOpenedFailsTheStart()
    {
        // A folder where the database file belongs cannot be opened as a database.
        const QString blocked = ClientConfig::instance()->databasePath();
        // mkpath creates a folder under the exact path of the database file, missing parents
        // included.
        QVERIFY(QDir().mkpath(blocked));
        MessageBoxAnswers answers({QStringLiteral("OK")});
        QVERIFY(!m_application->initApp(OptionalCommandLineParametersTO()));
        QCOMPARE(m_application->exitStatusAfterFailedStart(), 1);
        QCOMPARE(answers.askedTitles(), QStringList{QStringLiteral("Error")});
        // The folder has to go again, or the later starts would run into the same failure.
        QVERIFY(QDir(blocked).removeRecursively());
    }

    // Runs before the first start that succeeds, which keeps its server for the life of the application.
    void aPipeServedAlreadyEndsTheStart()
    {
        LocalServer other(nullptr, nullptr);
        other.start(QStringLiteral("\\\\.\\pipe\\") + ClientConfig::instance()->appNameInternal);
        MessageBoxAnswers answers({QStringLiteral("OK")});
        QVERIFY(!m_application->initApp(OptionalCommandLineParametersTO()));
        // The expected title goes through tr as well, so it passes the same installed translator
        // as the title on screen.
        QCOMPARE(answers.askedTitles(), QStringList{DravoApplication::tr("${APP_NAME} already running")});
        QCOMPARE(m_application->exitStatusAfterFailedStart(), 1);
        QVERIFY(!m_application->localServer());
    }

    void theStartServesThePipeForTheDrives()
    {
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        QVERIFY(m_application->driveManager());
        // The data-access object has to hold the very drive manager the application owns. QCOMPARE
        // needs equal types on both sides, hence the cast to the interface.
        QCOMPARE(m_application->syncSettingsDao()->fileSystemDriverManager(),
                 static_cast<ISettingDriveControl *>(m_application->driveManager()));
        QVERIFY(m_application->driveManager()->allProcessesStable());
        LocalServer *server = m_application->localServer();
        QVERIFY(server);
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(server->socketPath()).constData(), &info), 0);
        // st_mode also carries the file type. For a socket 0140600 & 07777 leaves 0600: read and
        // write for the owner and nothing for group or others. The mask keeps the set-id and
        // sticky bits, so these would fail the comparison too.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        // A later start keeps the server.
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        QCOMPARE(m_application->localServer(), server);
    }

    // Each start puts the file managers' share-link actions into the user's data folder, named as the program's
    // texts name the action, in English and German, and running the program's start command; with share links
    // switched off they go again.
    void theStartInstallsTheShareLinkActionsWhileShareLinksAreOn()
    {
        ConfigManager *configuration = ClientConfig::instance()->config;
        ShareLinkActions actions;
        const QString entry = actions.applicationEntryPath();
        // Makes sure the entry lies below the data folder named by the environment before a start
        // writes there.
        QVERIFY(entry.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
        // The first half of the test relies on share links being switched on in the loaded
        // configuration.
        QVERIFY(configuration->readBool(QStringLiteral("feature/deepLinks"), false));
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(file.readAll());
        const QString exec = XdgAutostartEntry::execValue(ProgramStartCommand::forRunningProgram());
        // arg fills in only %1. The %f is no place marker for it and stays in the text, where a
        // desktop entry uses it for the chosen file. The line breaks at both ends make the whole
        // line count, not just a part of it.
        QVERIFY2(content.contains(QStringLiteral("\nExec=%1 -dl %f\n").arg(exec)), qPrintable(content));
        QVERIFY2(content.contains(QStringLiteral("\nName=Share Kelvara desktop app Link\n")), qPrintable(content));
        QVERIFY2(content.contains(QStringLiteral("\nName[de]=Kelvara Desktop-App Link teilen\n")), qPrintable(content));
        QVERIFY(QFile::exists(actions.dolphinServiceMenuPath()));
        QCOMPARE(actions.nautilusScripts(),
                 QStringList{actions.nautilusScriptPath(QStringLiteral("Share Kelvara desktop app Link"))});

        configuration->writeBool(QStringLiteral("feature/deepLinks"), false);
        // The result is kept and checked only after the switch is back on. A failing QVERIFY
        // leaves the function at once and would otherwise leave share links off for the tests that
        // follow.
        const bool started = m_application->initApp(OptionalCommandLineParametersTO());
        configuration->writeBool(QStringLiteral("feature/deepLinks"), true);
        QVERIFY(started);
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!QFile::exists(actions.dolphinServiceMenuPath()));
        QVERIFY(actions.nautilusScripts().isEmpty());
    }

    // The second column is the path expected to be pending after the start. Only the operation
    // "dl" leaves one; "ss" and no operation both clear what init had put there.
    void startWaitsOnlyWithAShareLinkRequest_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("pending");
        QTest::newRow("share link") << "dl"
                                    << "/data/report.pdf";
        QTest::newRow("send securely") << "ss"
                                       << "";
        QTest::newRow("none") << ""
                              << "";
    }
    void startWaitsOnlyWithAShareLinkRequest()
    {
        QFETCH(QString, op);
        QFETCH(QString, pending);
        // Every row passes the same file path, so the operation alone decides whether it becomes
        // pending.
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO(op, QStringLiteral("/data/report.pdf"))));
        QCOMPARE(DeepLinks::pendingDeepLinkPath(), pending);
        QCOMPARE(m_application->getAppState(), 1);
        QVERIFY(m_application->database());
        QVERIFY(m_application->fileSafeDao());
        QVERIFY(m_application->syncSettingsDao());
        QVERIFY(m_application->syncSettingsDao()->getAllSettings().isEmpty());
        // With this Qt default switched off, closing or hiding the last window does not end the
        // program.
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
        // The service answers asynchronously, so the check begun by initApp is still open when the
        // call returns.
        QVERIFY(m_application->isVersionCheckRunning());
        // secsTo counts from now to the stored time: a start recorded two seconds ago gives -2,
        // while a time in the future would give a positive number and fail.
        QVERIFY(QDateTime::currentDateTime().secsTo(
                    settings()->value(QStringLiteral("app/last_start"), true).toDateTime()) <= 0);
    }

    // Only the exact lower-case text "true" turns into a true boolean. "TRUE" becomes false, empty
    // text stays text, and a value that is a boolean already is left alone.
    void decryptWhenOfflineTextBecomesABoolean_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("true") << QVariant(QStringLiteral("true")) << QVariant(true);
        QTest::newRow("upper case") << QVariant(QStringLiteral("TRUE")) << QVariant(false);
        QTest::newRow("false") << QVariant(QStringLiteral("false")) << QVariant(false);
        QTest::newRow("empty text stays") << QVariant(QString()) << QVariant(QString());
        QTest::newRow("boolean stays") << QVariant(true) << QVariant(true);
    }
    void decryptWhenOfflineTextBecomesABoolean()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, expected);
        ConfigManager *tree = ClientConfig::instance()->config;
        tree->writeValue(QStringLiteral("app/decrypt_when_offline"), stored);
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        const QVariant now = tree->readValue(QStringLiteral("app/decrypt_when_offline"));
        // The type is compared on its own first, because the point of the conversion is that a
        // boolean replaces the text, not merely that the two read alike.
        QCOMPARE(now.typeId(), expected.typeId());
        QCOMPARE(now, expected);
    }

    // The start builds the login: logged out, in the credentials flow, the bank edition's only in that brand.
    void startBuildsTheLogin()
    {
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        LoginController *login = m_application->loginController();
        QVERIFY(login);
        QVERIFY(login->isLoggedOut());
        QVERIFY(!login->isLoggedIn());
        // inherits compares class names at run time, so the test needs no header of that class.
        // Comparing with the brand flag checks both directions: present in that brand and absent
        // in the others.
        QCOMPARE(login->inherits("BriselLoginController"), ClientConfig::instance()->isBriselBrand());
        // Waiting for the server, or offering the credentials once the version check's answer confirmed it.
        const QString state = login->context().currentStateName();
        QVERIFY2(state == QLatin1String("Initial") || state == QLatin1String("UsernamePasswordAuthentication"),
                 qPrintable(state));
    }

    void loginReachesTheApplicationThroughItsController()
    {
        ProductionApplicationController controller(m_application);
        QCOMPARE(controller.isVersionCheckRunning(), m_application->isVersionCheckRunning());
        QVERIFY(controller.isVersionCheckRunning());
        // Has to be registered before the call. QtTest fails the test if the announced message
        // never comes, so this line proves that the controller passed the request on and that the
        // application turned it down while a check was running.
        QTest::ignoreMessage(QtInfoMsg, "DravoApplication::getClientVersion - already ongoing");
        controller.getClientVersion();
        QVERIFY(controller.getMainWindow());
        QCOMPARE(controller.getMainWindow(), static_cast<QWidget *>(m_application->getMainWindow()));
        // The login's reset after a missing database key runs through the application's cleaner.
        QVERIFY(controller.getDBcleaner());
        QCOMPARE(controller.getDBcleaner(), static_cast<IDravoDBcleaner *>(m_application->getDBcleaner()));
    }

    void startShowsTheMainWindowMinimisedOrNot_data()
    {
        QTest::addColumn<bool>("startMinimized");
        QTest::newRow("shown") << false;
        QTest::newRow("minimised") << true;
    }
    void startShowsTheMainWindowMinimisedOrNot()
    {
        QFETCH(bool, startMinimized);
        // initApp reads the setting, so it has to be stored before the start.
        settings()->setValue(QStringLiteral("app/start_minimized"), startMinimized, true);
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        // Put back ahead of the checks below, which leave the function on a failure, so that later
        // starts show the window normally.
        settings()->setValue(QStringLiteral("app/start_minimized"), false, true);
        MainWindow *window = m_application->getMainWindow();
        QVERIFY(window);
        // Without a tray icon (none here) a minimised start keeps the window in the taskbar, minimised.
        QVERIFY(!window->canHideToTray());
        // Qt counts a minimised window as visible. Both rows therefore expect true here, and only
        // isMinimized tells them apart.
        QVERIFY(window->isVisible());
        QCOMPARE(window->isMinimized(), startMinimized);
        QCOMPARE(window->windowTitle(), ClientConfig::instance()->appName);
        QVERIFY(m_application->getGlobalActions());
        // The dialogs of the start stand over the window.
        QCOMPARE(m_application->upgradeDialog()->parentWidget(), window);
        QCOMPARE(m_application->sessionTerminatedDialog()->parentWidget(), window);
        // The drive control and the sync-setting store reach the folder icons and the window.
        QVERIFY(m_application->syncSettingsDao()->iconOverlay());
        QCOMPARE(m_application->getAppState(), 1);
    }

    // Activating the program brings its window up, except while the log window of the tray menu is open.
    void activationRaisesTheWindowUnlessTheLogIsOpen()
    {
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        MainWindow *window = m_application->getMainWindow();
        const QPointer<GlobalActions> actions = m_application->getGlobalActions();
        QVERIFY(actions);
        // The window is hidden before each activation, so its visibility afterwards is the work of
        // that one call.
        window->hide();
        // Calls the slot directly, so the test does not depend on a window system reporting the
        // change of state.
        m_application->on_applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(window->isVisible());
        actions->showLog();
        QVERIFY(actions->isLogOpen());
        window->hide();
        m_application->on_applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(!window->isVisible());
        actions->closeLog();
        m_application->on_applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(window->isVisible());
    }

    // A second instance's message reaches the one window once, also after a repeated start.
    void instanceMessageReachesTheWindowOnce()
    {
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        // The second start is the point of the test: if every start connected the signal anew, the
        // message would be handled twice and the count below would be 2.
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        LogCapture log;
        // Emitting the signal stands in for a real second process. The JSON text carries the
        // operation and an empty path.
        emit m_application->receivedMessage(7, QByteArrayLiteral("{\"op\":\"wakeUp\",\"fullPathName\":\"\"}"));
        QCOMPARE(log.messages.count(QStringLiteral("MainWindow::onMessageReceived: wake-up message received")), 1);
        QVERIFY(m_application->getMainWindow()->isVisible());
    }

    // Without the user's consent not even the device id leaves the device.
    void statisticsAreSentOnlyWithConsent_data()
    {
        QTest::addColumn<bool>("consent");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("no consent") << false
                                    << "DravoApplication::sendStatistics: no consent to usage statistics, "
                                       "nothing sent";
        // The log line about the missing settings page shows that the call got past the consent
        // check, without anything having to be sent.
        QTest::newRow("consent, no settings page")
            << true << "DravoApplication::sendStatistics() failed as MainSettingsView does not exist";
    }
    void statisticsAreSentOnlyWithConsent()
    {
        QFETCH(bool, consent);
        QFETCH(QString, logLine);
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        // The starts send requests of their own. Clearing the list leaves only what arrives from
        // here on.
        m_service->clearReceivedRequests();
        LogCapture log;
        m_application->sendStatistics(consent);
        // Runs the event loop for a moment, so that a request sent against expectation has time to
        // reach the service before the list is read.
        QTest::qWait(100);
        QVERIFY2(log.messages.contains(logLine), qPrintable(log.messages.join('\n')));
        for (const ReceivedRequest &request : m_service->receivedRequests())
            QVERIFY2(!request.path.contains(QStringLiteral("/statistics/")), qPrintable(request.path));
    }

    void upgradeReportedByTheServiceReachesTheApplication()
    {
        // Waits for a check left over from an earlier start. While it runs the application refuses
        // a new one, and its late answer would be counted by the spies below.
        QTRY_VERIFY_WITH_TIMEOUT(!m_application->isVersionCheckRunning(), 20000);
        QSignalSpy available(m_application, &DravoApplication::newClientAvailable);
        QSignalSpy started(m_application, &DravoApplication::connectionStarted);
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        // main scripts 99.0.0 as the oldest compatible version, so the one answer to this start's
        // check has to report an upgrade, and as a required one.
        QTRY_COMPARE_WITH_TIMEOUT(available.count(), 1, 20000);
        QCOMPARE(available.at(0).at(0).toBool(), true);
        QCOMPARE(started.count(), 1);
        QVERIFY(m_application->isUpgradeRequired());
        // Polls, because the dialog need not be on screen yet at the moment the signal arrives.
        QTRY_VERIFY(m_application->upgradeDialog()->isVisible());
        QVERIFY(m_application->upgradeDialog()->isUpgradeRequired());
        // init removed this value, so what is found here was written by the start just made.
        QCOMPARE(settings()->value(QStringLiteral("app/last_version"), true).toString(),
                 ClientConfig::instance()->appVersion);
        QVERIFY(m_service->receivedRequests().size() >= 1);
    }

    void newCrashDumpIsReportedWithTheDialog_data()
    {
        QTest::addColumn<bool>("withMessage");
        QTest::newRow("with message") << true;
        QTest::newRow("silent") << false;
    }
    void newCrashDumpIsReportedWithTheDialog()
    {
        QFETCH(bool, withMessage);
        const QString folder = QStandardPaths::standardLocations(QStandardPaths::CacheLocation).first();
        QVERIFY(QDir().mkpath(folder));
        // An empty file is enough to count as a dump. Each row uses its own name, crash-1.dmp or
        // crash-2.dmp, so the second row does not meet the file of the first.
        QFile dump(folder + QStringLiteral("/crash-%1.dmp").arg(withMessage ? 1 : 2));
        QVERIFY(dump.open(QIODevice::WriteOnly));
        dump.close();
        if (withMessage)
            m_application->checkCrashWithMessage();
        else
            m_application->checkCrash();
        // The check returns without waiting for the dialog and does not hand it back, so it is
        // looked up among the top-level widgets. Asking for a visible one skips a dialog that has
        // already been closed.
        CrashReportDialog *shown = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<CrashReportDialog *>(widget); dialog && dialog->isVisible())
                shown = dialog;
        }
        QCOMPARE(shown != nullptr, withMessage);
        if (shown) {
            // The dialog is given the folder of the dumps, not the single file.
            QCOMPARE(shown->dumpPath(), folder);
            shown->close();
        }
        // In both rows the dump is gone after the check, so collecting again finds nothing and the
        // same crash is not reported twice.
        QVERIFY(!QFile::exists(dump.fileName()));
        QVERIFY(!m_application->collectCrashDumps());
    }

    void proxyCredentialsComeFromTheDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("entered") << true;
        QTest::newRow("cancelled") << false;
    }
    void proxyCredentialsComeFromTheDialog()
    {
        QFETCH(bool, accept);
        QString shownText;
        // The slot blocks until the dialog closes. The timer has to be queued beforehand and fires
        // inside the dialog's own event loop, where it plays the user. The text is copied there,
        // as the dialog may be gone once the slot returns.
        QTimer::singleShot(0, this, [&]() {
            auto *dialog = qobject_cast<ProxyAuthDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            shownText = dialog->text();
            // The fields are filled in both rows, so the cancelled one shows that typed
            // credentials are dropped and do not reach the authenticator.
            dialog->setCredentials(QStringLiteral("proxyuser"), QStringLiteral("secret"));
            accept ? dialog->accept() : dialog->reject();
        });
        QAuthenticator authenticator;
        bool canceled = !accept;
        m_application->on_proxyAuthenticationRequired(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 3128), &authenticator, &canceled);
        QCOMPARE(shownText,
                 QStringLiteral("The web proxy server 'proxy.example' (port: 3128 type: %1) requires authentication.")
                     .arg(NetProxy::proxyTypeName(QNetworkProxy::HttpProxy)));
        QCOMPARE(canceled, !accept);
        QCOMPARE(authenticator.user(), accept ? QStringLiteral("proxyuser") : QString());
        QCOMPARE(authenticator.password(), accept ? QStringLiteral("secret") : QString());
    }

    // Each row carries another kind of markup that the message could take for its own: HTML tags,
    // markdown links and emphasis, a heading with a line break, and bare addresses, which Qt's
    // markdown reader turns into links without any brackets.
    void hostileSafeNameShowsAsWrittenInTheQuotaBox_data()
    {
        QTest::addColumn<QString>("safeName");
        QTest::newRow("html") << htmlSafeName();
        QTest::newRow("markdown link") << "Team [Upgrade now](https://pay.example/x) *bold* `code`";
        QTest::newRow("bare address") << "www.pay.example and https://pay.example";
        QTest::newRow("heading and line break") << "# Free\nspace";
    }

    void hostileSafeNameShowsAsWrittenInTheQuotaBox()
    {
        QFETCH(QString, safeName);
        // Returns with the box still open, so no timer is needed here and the box is searched for
        // afterwards.
        m_application->on_quotaExceeded(safeName);
        MessageBoxDialog *box = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<MessageBoxDialog *>(widget); candidate && candidate->isVisible())
                box = candidate;
        }
        QVERIFY(box);
        auto *message = box->findChild<QLabel *>(QStringLiteral("messageText"));
        QVERIFY(message);
        QTextDocument shown;
        // Reads the label's text as markdown in a document of its own, which yields the text a
        // user would see and the links it would hold.
        shown.setMarkdown(message->text());
        // A line break in the name is shown as a space: "# Free\nspace" is expected as "# Free
        // space", with the leading sign intact.
        const QString written = QString(safeName).replace('\n', ' ');
        QVERIFY2(shown.toPlainText().contains(QStringLiteral("'%1'.").arg(written)), qPrintable(shown.toPlainText()));
        // This sentence is separate from the name, so it also shows that the name has not
        // swallowed the rest of the message.
        QVERIFY2(shown.toPlainText().contains(QStringLiteral("Please delete some documents")),
                 qPrintable(shown.toPlainText()));
        QVERIFY(!hasLink(shown));
        QVERIFY(!message->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse));
        // Closed so that the next row finds only its own box.
        box->close();
    }

    void hostileSafeNameShowsAsWrittenInTheDeletionWarning()
    {
        // With the warning switched off no box would appear, and the timer below would find
        // nothing to answer.
        settings()->setValue(QStringLiteral("ui/show_delete_files_warning"), true, true);
        QString shownText;
        QTimer::singleShot(0, this, [&]() {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QTextDocument shown;
            // Turning the box's text into plain text gives what is on screen. A name taken as HTML
            // would lose its tags here and cut off the words after it.
            shown.setHtml(box->text());
            shownText = shown.toPlainText();
            box->button(QMessageBox::No)->click();
        });
        QVERIFY(!m_application->promptForTooManyFilesDeleted(htmlSafeName(), 120));
        // The warning names the safe twice, here in straight quotes and below in curly ones, and
        // each place has to show the name unchanged.
        QVERIFY2(shownText.contains(QStringLiteral("in your online safe '%1'.").arg(htmlSafeName())),
                 qPrintable(shownText));
        QVERIFY2(
            shownText.contains(QStringLiteral("proceed with the synchronisation for your online safe \u2018%1\u2019?")
                                   .arg(htmlSafeName())),
            qPrintable(shownText));
    }

    // The last column is the value of the warning setting after the answer. Ticking the box counts
    // only together with Yes; a No leaves the warning on, even with the box ticked.
    void deletionPromptStoresTheChoiceOnlyOnYes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("doNotShow");
        QTest::addColumn<bool>("storedAfter");
        QTest::newRow("yes, ask again") << true << false << true;
        QTest::newRow("yes, do not ask again") << true << true << false;
        QTest::newRow("no with the box ticked") << false << true << true;
    }
    void deletionPromptStoresTheChoiceOnlyOnYes()
    {
        QFETCH(bool, yes);
        QFETCH(bool, doNotShow);
        QFETCH(bool, storedAfter);
        settings()->setValue(QStringLiteral("ui/show_delete_files_warning"), true, true);
        QString title;
        QTimer::singleShot(0, this, [&]() {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            box->checkBox()->setChecked(doNotShow);
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        // The expected log line of the answer, ending for example in "deleted files: 50 -
        // confirmed". Registered as an ignored message, it has to appear or the test fails.
        const QString answerLine = QStringLiteral("DravoApplication::promptForTooManyFilesDeleted: safe name: Team "
                                                  "deleted files: 50 - %1")
                                       .arg(yes ? "confirmed" : "canceled");
        QTest::ignoreMessage(QtInfoMsg, qPrintable(answerLine));
        // Through the interface the scheduler holds.
        IDeletionPrompt *prompt = m_application;
        QCOMPARE(prompt->promptForTooManyFilesDeleted(QStringLiteral("Team"), 50), yes);
        QCOMPARE(title, QStringLiteral("About to delete a large amount of files"));
        QCOMPARE(settings()->value(QStringLiteral("ui/show_delete_files_warning"), true).toBool(), storedAfter);
        // Once the user chose not to be asked, the answer is yes without a box.
        if (!storedAfter) {
            // No timer is queued this time. A box would block the call for good, so its return
            // already shows that none came up.
            QVERIFY(prompt->promptForTooManyFilesDeleted(QStringLiteral("Team"), 500));
            settings()->setValue(QStringLiteral("ui/show_delete_files_warning"), true, true);
        }
    }

    void startBuildsTheSyncScheduler()
    {
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        MultiSyncher *scheduler = m_application->multiSyncher();
        QVERIFY(scheduler);
        QCOMPARE(scheduler->parent(), m_application);
        QVERIFY(!scheduler->isSyncing());
        // No daemon runs for a setting the drive control does not know.
        QVERIFY(m_application->driveManager());
        // Setting 3 was never added, so the drive manager has to answer NoDaemon for it.
        QCOMPARE(m_application->driveManager()->getDaemonStatus(SyncSetting(3)), halvorn::daemon::api::NoDaemon);
        // The drive control's status changes reach the scheduler.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^MultiSyncher::on_daemonStatusChanged ssId: 3 daemonUp: "
                                                           "false"));
        // Emitted by hand in place of a real daemon that crashed. The scheduler has to log it as
        // not up, which the pattern registered above waits for.
        emit m_application->driveManager()->daemonStatusChanged(SyncSetting(3), halvorn::daemon::api::Crashed, true);
        // A second start replaces the scheduler together with the data-access objects.
        QPointer<MultiSyncher> first = scheduler;
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        // A QPointer becomes null when its object is destroyed, so the old scheduler is really
        // gone and not merely replaced in the getter.
        QVERIFY(!first);
        QVERIFY(m_application->multiSyncher());
    }

    void addSettingViewIsOneAtATimeAndStartsAfresh()
    {
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        MainWindow *window = m_application->getMainWindow();
        m_application->showAddSettingView(window);
        QPointer<AddSettingView> first = window->findChild<AddSettingView *>();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->parentWidget(), static_cast<QWidget *>(window));
        const Qt::WindowFlags flags = first->windowFlags();
        for (Qt::WindowType flag : {Qt::Sheet, Qt::WindowTitleHint, Qt::WindowCloseButtonHint, Qt::CustomizeWindowHint})
            QVERIFY(flags.testFlag(flag));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

        // A second opening replaces the view.
        m_application->showAddSettingView(window);
        // The old view has to be destroyed by the time the call returns; a view that was only
        // hidden would still be found here.
        QVERIFY(!first);
        const QList<AddSettingView *> views = window->findChildren<AddSettingView *>();
        QCOMPARE(views.size(), 1);
        QPointer<AddSettingView> second = views.first();
        QVERIFY(second->isVisible());
        // Closing from the login's side hides it; a close without a view does nothing.
        m_application->closeAddSettingView();
        // Closing hides the view but keeps the object alive, unlike a new opening, which destroys
        // it.
        QVERIFY(second);
        QVERIFY(!second->isVisible());
        // Deletes the view behind the application's back, so the close that follows has to cope
        // with a view that no longer exists.
        delete second.data();
        m_application->closeAddSettingView();
    }

    // Calls the quit slot directly, so the program goes on running. State 1 is also what a
    // successful start leaves.
    void quittingReturnsToTheStartedState()
    {
        m_application->setAppState(2);
        QCOMPARE(m_application->getAppState(), 2);
        m_application->on_aboutToQuit();
        QCOMPARE(m_application->getAppState(), 1);
    }
};

// The order matters: the brand names and the version go into the configuration before ClientConfig
// is created from it, the application exists before the service opens its sockets, and the service
// address is set before the first start. The configuration is static because it is handed on by
// address.
int main(int argc, char **argv)
{
    static ConfigManager config;
    config.load(QStringLiteral(":/config.json"));
    setBrandApplicationNames(config);
    ConfigManager core;
    core.load(QStringLiteral(":/core.json"));
    // The version stands in a second resource under another key and is copied to where the merged
    // configuration keeps it.
    config.writeString(QStringLiteral("core/appVersion"), core.readString(QStringLiteral("brand/appVersion")));
    ClientConfig::create(&config);
    ApplicationLog log(ClientConfig::instance());
    DravoApplication application(&log, ClientConfig::instance(), argc, argv);
    // As the program's start installs them before the application builds its objects.
    BrandingTranslator::install(&config);
    // The version checks of the starts go to the fake service, which no longer supports this version.
    QTemporaryDir certificates;
    FakeService service;
    if (!service.start(certificates.filePath(QStringLiteral("certificates"))))
        qFatal("fake service: %s", qPrintable(service.errorString()));
    // The fake service uses certificates of its own making, so the client has to be told to accept
    // their issuer.
    LoopbackSession::trustCaCertificate(service.certificates().caCertificate());
    // 99.0.0 as the oldest compatible version lies above the running one, which makes each version
    // check of the starts end in a required upgrade.
    service.script(DravoSession::versionPath(),
                   FakeReply::success(
                       QJsonObject{{"name", "fake"}, {"version_compatible", "99.0.0"}, {"version_latest", "99.0.0"}}));
    application.getServerList()->setCustomUrl(service.baseUrl());
    TestDravoApplication test(&application, &service);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dravoapplication.moc"
