// A new user's first minutes with the program, end to end: the real kelvara-local-service program over a data
// folder of its own with a new account, and the client's real application object against it as scripts/run.sh
// starts it (the custom server, the service's CA trusted through SSL_CERT_FILE, a private HOME, settings and
// keyring). The client acts only through its widgets: it logs in, goes through the setup wizard, adds a sync
// setting of the private safe, and syncs three files into the safe; started again it is still set up and has
// nothing to do; then a change made by another client comes down and a local deletion goes up. Against a service
// it cannot reach (not started, or a CA it does not trust) it says that the connection failed, and nothing else.
//
// Each start of the client is this program run again with "--client <start>": a start is a process of its
// own, as it is for the user, and the checks of the service's side stay in the first process.
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>

#include "ApplicationLog.h"
#include "BrandApplicationNames.h"
#include "BrandingTranslator.h"
#include "CaBundle.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DarkModeHandler.h"
#include "DravoApplication.h"
#include "FilesafeRI.h"
#include "JourneyClient.h"
#include "LocalServiceProcess.h"
#include "LocalServiceState.h"
#include "MainWindow.h"
#include "MultiSyncher.h"
#include "ServerList.h"
#include "Style.h"
#include "SyncSettingsDao.h"

using namespace journey;

namespace {
constexpr qint64 largeSize = 50 * 1024 * 1024;
const QString largeName = QStringLiteral("Großes Archiv.bin");
const QString germanName = QStringLiteral("Größe März.txt");
const QString nestedPath = QStringLiteral("Unterordner/Notiz.txt");
const QString changedContent = QStringLiteral("Geändert von einem anderen Gerät.\n");

// What the first process hands to each start of the client.
const char *const urlVariable = "JOURNEY_SERVICE_URL";
const char *const accountVariable = "JOURNEY_ACCOUNT";
const char *const passwordVariable = "JOURNEY_PASSWORD";
const char *const folderVariable = "JOURNEY_FOLDER";
const char *const serviceFolderVariable = "JOURNEY_SERVICE_FOLDER";
// Set by the screenshot program only: where the pictures go, the colour mode and the language.
const char *const shotsVariable = "JOURNEY_SHOTS";
const char *const darkVariable = "JOURNEY_DARK";
const char *const languageVariable = "JOURNEY_LANGUAGE";

QString fromEnvironment(const char *name)
{
    return qEnvironmentVariable(name);
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray randomContent(qint64 size)
{
    QByteArray content(size, Qt::Uninitialized);
    QRandomGenerator generator{quint32(size)};
    generator.fillRange(reinterpret_cast<quint32 *>(content.data()), size / 4);
    return content;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// One start of the client, driven through its widgets.
class ClientStart : public QObject
{
    Q_OBJECT

public:
    explicit ClientStart(DravoApplication *application) : m_application(application) {}

protected:
    DravoApplication *m_application;

    MainWindow *window() const { return m_application->getMainWindow(); }
    QString account() const { return fromEnvironment(accountVariable); }
    QString folder() const { return fromEnvironment(folderVariable); }
    int page() const { return mainPage(window()); }
    QAction *action(const char *name) const { return actionOf(m_application, name); }
    static void click(QWidget *widget) { clickWhenEnabled(widget); }
    // Clicks the tab of that index on the visible tab widget of that name, as a person does.
    void clickTab(const char *tabWidgetName, int index) const
    {
        auto *tabs = visibleChild<QTabWidget>(window(), tabWidgetName);
        QVERIFY(tabs);
        QTabBar *bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        QCOMPARE(tabs->currentIndex(), index);
    }
    QStringList activityRows() const
    {
        auto *table = window() ? window()->findChild<QTableView *>(QStringLiteral("historyTableView")) : nullptr;
        return table ? rowTexts(table->model()) : QStringList();
    }
    bool waitUntilIdle(int timeoutMs = 120000) const
    {
        return QTest::qWaitFor([this] { return !m_application->multiSyncher()->isSyncing(); }, timeoutMs);
    }

    // Types the password (and the user name unless it is there already) and clicks Login.
    void typeCredentialsAndLogIn()
    {
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<QLineEdit>(window(), "loginPassword"), 30000);
        auto *user = visibleChild<QLineEdit>(window(), "loginUserName");
        auto *password = visibleChild<QLineEdit>(window(), "loginPassword");
        QVERIFY(user && password);
        if (user->text() != account()) {
            user->clear();
            QTest::keyClicks(user, account());
        }
        password->clear();
        QTest::keyClicks(password, fromEnvironment(passwordVariable));
        auto *login = visibleChild<QPushButton>(window(), "loginLoginButton");
        QVERIFY(login);
        QTRY_VERIFY_WITH_TIMEOUT(login->isEnabled(), 30000);
        m_loginClicked.start();
        QTest::mouseClick(login, Qt::LeftButton);
    }

    // With JOURNEY_SHOTS set (the screenshot program), the widget as the user sees it now, saved as
    // "<folder>/<name>_<mode>_<language>.png".
    static void shoot(QWidget *widget, const QString &name)
    {
        const QString folder = fromEnvironment(shotsVariable);
        if (folder.isEmpty() || !widget)
            return;
        QTest::qWait(300);
        const QString path = QStringLiteral("%1/%2_%3_%4.png")
                                 .arg(folder, name,
                                      fromEnvironment(darkVariable) == QLatin1String("1") ? QStringLiteral("dark")
                                                                                          : QStringLiteral("light"),
                                      fromEnvironment(languageVariable));
        QVERIFY2(widget->grab().save(path), qPrintable(path));
        qInfo().noquote() << "journey: picture" << path;
    }
    // The activity view's words for an action, in the language shown.
    static QString actionText(const char *source) { return QCoreApplication::translate("SyncAction", source); }

    QElapsedTimer m_loginClicked;
};

// The first start: a new user logs in, goes through the wizard, adds a sync setting and syncs three files.
class FirstStart : public ClientStart
{
    Q_OBJECT

public:
    using ClientStart::ClientStart;

private slots:
    void showsTheLoginViewAlone()
    {
        QTRY_COMPARE_WITH_TIMEOUT(page(), 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<QLineEdit>(window(), "loginUserName"), 30000);
        // Nothing stands between a new user and the login: no box is open.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(!visibleChild<QWidget>(window(), "statisticsConsentBox"));
        shoot(window(), QStringLiteral("journey_login"));
    }

    void logsInAndAnswersTheConsent()
    {
        typeCredentialsAndLogIn();
        // The main brand asks for the statistics consent once, after the first login.
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<QWidget>(window(), "statisticsConsentBox"), 60000);
        click(visibleChild<QPushButton>(window(), "disagreeButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!visibleChild<QWidget>(window(), "statisticsConsentBox"), 20000);
        // A first login on this device leads into the setup wizard.
        QTRY_COMPARE_WITH_TIMEOUT(page(), 2, 60000);
        qInfo("journey: from \"Log in\" to the wizard: %lld ms", static_cast<long long>(m_loginClicked.elapsed()));
    }

    // The folder page offers every safe, ticked; the user unticks them to choose a folder of their own.
    void goesThroughTheWizardWithoutItsFolders()
    {
        leaveTheWizardWithoutItsFolders(window()->wizardView());
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(page(), 1, 30000);
        QVERIFY(m_application->syncSettingsDao()->getSettings().isEmpty());
    }

    void addsASettingOfThePrivateSafe()
    {
        clickTab("tabWidget", 0);
        click(visibleChild<QWidget>(window(), "addSettingButton"));
        QWidget *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = visibleChild<QWidget>(window(), "AddSettingView")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleChild<QWidget>(view, "loadingFrame"), 30000);
        auto *table = visibleChild<QTableWidget>(view, "tableWidget");
        QVERIFY(table);
        const int privateRow = safeRow(table, QStringLiteral("Private"));
        QVERIFY2(privateRow >= 0, "the private safe is not offered");
        shoot(view, QStringLiteral("journey_addsetting_safes"));
        const QRect rowRect = table->visualRect(table->model()->index(privateRow, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowRect.center());
        click(visibleChild<QPushButton>(view, "nextButton"));

        {
            FolderDialogAnswer answer(folder());
            click(visibleChild<QWidget>(view, "localFolderButton"));
            QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 20000);
        }
        auto *local = visibleChild<QLineEdit>(view, "localFolderLineEdit");
        QVERIFY(local);
        QTRY_COMPARE_WITH_TIMEOUT(QDir::fromNativeSeparators(local->text()), folder(), 20000);
        shoot(view, QStringLiteral("journey_addsetting_folders"));
        saveFromTheFoldersPage(window(), view);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(m_application->syncSettingsDao()->getSettings().size(), 1, 20000);
        QVERIFY(waitUntilIdle());
    }

    void syncsTheDroppedFiles()
    {
        QVERIFY(writeFile(folder() + QLatin1Char('/') + largeName, randomContent(largeSize)));
        QVERIFY(writeFile(folder() + QLatin1Char('/') + germanName, "Größe im März: 42 m².\n"));
        QVERIFY(writeFile(folder() + QLatin1Char('/') + nestedPath, "in einem Unterordner\n"));
        QAction *syncAll = action("actionSyncAll");
        QVERIFY(syncAll);
        QTRY_VERIFY_WITH_TIMEOUT(syncAll->isEnabled(), 20000);
        syncAll->trigger();
        clickTab("tabWidget", 1);
        const QStringList names{largeName, germanName, QStringLiteral("Notiz.txt")};
        const bool shown = QTest::qWaitFor(
            [&] {
                const QStringList rows = activityRows();
                for (const QString &name : names) {
                    if (rowsWith(rows, {actionText("Upload"), name}) != 1)
                        return false;
                }
                return !m_application->multiSyncher()->isSyncing();
            },
            120000);
        QVERIFY2(shown, qPrintable(activityRows().join(QLatin1Char('\n'))));
        shoot(window(), QStringLiteral("journey_activity"));
        clickTab("tabWidget", 0);
        shoot(window(), QStringLiteral("journey_main"));
    }
};

// The start after a quit: the user logs in again, the setting is kept and nothing needs doing; then a change made
// by another client comes down and a file deleted here goes to the safe's trash.
class StartAgain : public ClientStart
{
    Q_OBJECT

public:
    using ClientStart::ClientStart;

private slots:
    // Names and passwords are remembered only once the user switches that on in the settings, and a login
    // by itself only with the automatic login on: a new user's second start asks for both again.
    void asksForTheLoginAgain()
    {
        QTRY_COMPARE_WITH_TIMEOUT(page(), 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<QLineEdit>(window(), "loginUserName"), 30000);
        QVERIFY(visibleChild<QLineEdit>(window(), "loginUserName")->text().isEmpty());
        QVERIFY(visibleChild<QLineEdit>(window(), "loginPassword")->text().isEmpty());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void logsInToTheMainPageWithNothingToDo()
    {
        QSignalSpy executed(m_application->multiSyncher(), &MultiSyncher::syncExecutedOne);
        QSignalSpy finished(m_application->multiSyncher(), &MultiSyncher::syncFinished);
        typeCredentialsAndLogIn();
        QTRY_COMPARE_WITH_TIMEOUT(page(), 1, 60000);
        qInfo("journey: from \"Log in\" to the main page: %lld ms", static_cast<long long>(m_loginClicked.elapsed()));
        // No consent box and no wizard a second time.
        QVERIFY(!visibleChild<QWidget>(window(), "statisticsConsentBox"));
        QVERIFY(!window()->wizardView());
        const QList<SyncSetting> settings = m_application->syncSettingsDao()->getSettings();
        QCOMPARE(settings.size(), 1);
        QCOMPARE(QDir::cleanPath(settings.first().localDir()), folder());
        // The run after a login that is not the first comes by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 60000);
        QVERIFY(waitUntilIdle());
        QCOMPARE(executed.size(), 0);
    }

    void bringsDownAChangeAndSendsUpADeletion()
    {
        QVERIFY(otherClientChangesTheGermanFile());
        QVERIFY(QFile::remove(folder() + QLatin1Char('/') + nestedPath));
        // The next automatic run, brought forward from the interval of minutes.
        m_application->multiSyncher()->setSyncTimer(1);
        clickTab("tabWidget", 1);
        const bool shown = QTest::qWaitFor(
            [&] {
                const QStringList rows = activityRows();
                return rowsWith(rows, {actionText("Download"), germanName}) == 1 &&
                       rowsWith(rows, {actionText("Delete remote file"), QStringLiteral("Notiz.txt")}) == 1 &&
                       !m_application->multiSyncher()->isSyncing();
            },
            120000);
        QVERIFY2(shown, qPrintable(activityRows().join(QLatin1Char('\n'))));
        QFile changed(folder() + QLatin1Char('/') + germanName);
        QVERIFY(changed.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(changed.readAll()), changedContent);
    }

private:
    // Another device of the same account writes a new content of the German file, through the service.
    bool otherClientChangesTheGermanFile()
    {
        LocalServiceProcess service(QString(), fromEnvironment(serviceFolderVariable));
        LoopbackSession session;
        const EmptyResult login =
            service.logIn(session, account(), fromEnvironment(passwordVariable), fromEnvironment(urlVariable));
        if (!login.isSuccess()) {
            qWarning() << "journey: the other client cannot log in:" << login.message();
            return false;
        }
        FilesafeRI files(&session, nullptr);
        const Result<FilesafesTO> safes =
            awaitOneResult<FilesafesTO>([&](Callback<FilesafesTO> callback) { files.getFilesafes(callback); });
        FilesafeTO privateSafe;
        for (const FilesafeTO &safe : safes.value().filesafes) {
            if (safe.safeName == QLatin1String("Private"))
                privateSafe = safe;
        }
        const Result<FilesafeObjectsTO> objects = awaitOneResult<FilesafeObjectsTO>(
            [&](Callback<FilesafeObjectsTO> callback) {
                files.getObjects(privateSafe.safeId, QStringLiteral("/"), 0, QStringLiteral("any"), callback);
            },
            30000);
        QString objectId;
        for (const RemoteObjectRecord &object : objects.value().objects) {
            if (object.fileName() == germanName)
                objectId = object.objectId;
        }
        QTemporaryDir scratch;
        const QString content = scratch.filePath(germanName);
        if (objectId.isEmpty() || !writeFile(content, changedContent.toUtf8())) {
            qWarning() << "journey: the other client does not find" << germanName << objects.message();
            return false;
        }
        const Result<FilesafeObjectsTO> uploaded = awaitOneResult<FilesafeObjectsTO>(
            [&](Callback<FilesafeObjectsTO> callback) {
                files.uploadFile(objectId, content, privateSafe.rootFolderId, callback, {});
            },
            30000);
        if (!uploaded.isSuccess())
            qWarning() << "journey: the other client's upload failed:" << uploaded.message();
        return uploaded.isSuccess();
    }
};

// A start against a service it cannot reach (none listening, or one whose certificate it does not trust): the
// login view says that the connection failed, and no box offers to go on regardless.
class UnreachableStart : public ClientStart
{
    Q_OBJECT

public:
    using ClientStart::ClientStart;

private slots:
    void saysTheConnectionFailed()
    {
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<QLineEdit>(window(), "loginPassword"), 30000);
        typeCredentialsAndLogIn();
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<QLabel>(window(), "loginErrorMessage") &&
                                     !visibleChild<QLabel>(window(), "loginErrorMessage")->text().isEmpty(),
                                 60000);
        QString shown = visibleChild<QLabel>(window(), "loginErrorMessage")->text();
        qInfo().noquote() << "journey: the login view says:" << shown;
        // The links take the colour mode's error colour.
        shown.replace(QRegularExpression(QStringLiteral("color: #[0-9A-Fa-f]{6};")), QStringLiteral("color: red;"));
        QCOMPARE(shown, fromEnvironment("JOURNEY_EXPECTED_ERROR"));
        QCOMPARE(page(), 0);
        // Nothing asks whether to trust the service anyway.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        for (QWidget *widget : QApplication::topLevelWidgets())
            QVERIFY2(!widget->isVisible() || widget == window(), qPrintable(widget->objectName()));
    }

    // The user starts the service they had forgotten: the version check, tried again every few seconds, finds
    // it, the error goes, and a login typed again goes through.
    void logsInOnceTheServiceIsThere()
    {
        if (fromEnvironment("JOURNEY_SERVICE_COMES") != QLatin1String("1"))
            QSKIP("the service stays out of reach in this start");
        qInfo("journey: the service may come");
        // The error goes once the service answers, and the form starts afresh: the user types again.
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<QLabel>(window(), "loginErrorMessage") &&
                                     visibleChild<QLabel>(window(), "loginErrorMessage")->text().isEmpty(),
                                 60000);
        typeCredentialsAndLogIn();
        QTRY_COMPARE_WITH_TIMEOUT(page(), 1, 60000);
        QVERIFY(waitUntilIdle());
    }
};

// The client's side of this program: one start's test functions, run inside the application.
int runClientStart(const QString &start, char *programName)
{
    const auto adjust = [](QSettings &settings) {
        if (fromEnvironment(languageVariable).isEmpty())
            return;
        // As the user left them in the settings: the language, and dark or light.
        const bool dark = fromEnvironment(darkVariable) == QLatin1String("1");
        settings.setValue(QStringLiteral("ui/language"), fromEnvironment(languageVariable));
        settings.setValue(QStringLiteral("app/dark_mode_option"), dark ? 1 : 2);
        settings.setValue(QStringLiteral("app/dark_mode_last"), dark ? QStringLiteral("true") : QStringLiteral("false"));
    };
    return runClientSteps(programName, fromEnvironment(urlVariable), adjust,
                          [&start](DravoApplication *application) -> std::unique_ptr<QObject> {
                              if (start == QLatin1String("first"))
                                  return std::make_unique<FirstStart>(application);
                              if (start == QLatin1String("unreachable"))
                                  return std::make_unique<UnreachableStart>(application);
                              return std::make_unique<StartAgain>(application);
                          });
}

// ---------------------------------------------------------------------------------------------------------------
// The service's side, and the starts of the client one after another.
class TestFirstJourney : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<LocalServiceProcess> m_service;
    QString m_account;
    QString m_bundle;

    QString folder() const { return m_root.filePath(QStringLiteral("Kelvara Ordner")); }

    // Runs one start of the client to its end; its output goes to the log when it fails.
    // The action runs once, as soon as the start has said the text.
    struct Cue
    {
        QString text;
        std::function<void()> action;
    };

    void runClient(const QString &start, const QMap<QString, QString> &extra = {}, const Cue &cue = {})
    {
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(urlVariable), m_service->baseUrl());
        environment.insert(QLatin1String(accountVariable), m_account);
        environment.insert(QLatin1String(passwordVariable), m_service->password());
        environment.insert(QLatin1String(folderVariable), folder());
        environment.insert(QLatin1String(serviceFolderVariable), m_service->folder());
        environment.insert(QStringLiteral("SSL_CERT_FILE"), m_bundle);
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            environment.insert(it.key(), it.value());
        client.setProcessEnvironment(environment);
        client.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--client"), start});
        QString output;
        bool cued = false;
        const bool ended = QTest::qWaitFor(
            [&] {
                output += QString::fromUtf8(client.readAll());
                if (cue.action && !cued && output.contains(cue.text)) {
                    cued = true;
                    cue.action();
                }
                return client.state() == QProcess::NotRunning;
            },
            240000);
        if (!ended) {
            client.kill();
            client.waitForFinished();
        }
        output += QString::fromUtf8(client.readAll());
        // The start's own results and notes.
        QStringList results;
        for (const QString &line : output.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("PASS")) || line.startsWith(QLatin1String("FAIL!")) ||
                line.startsWith(QLatin1String("   Loc:")) || line.startsWith(QLatin1String("   Actual")) ||
                line.startsWith(QLatin1String("   Expected")) || line.startsWith(QLatin1String("Totals:")) ||
                line.contains(QLatin1String("journey: ")))
                results << line.trimmed();
        }
        qInfo().noquote() << results.join(QLatin1Char('\n'));
        const bool passed = ended && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
        // A failed start's whole log outlives the run's folders.
        const QString kept = QDir::temp().filePath(QStringLiteral("app_tst_firstjourney-%1.log").arg(start));
        if (!passed)
            writeFile(kept, output.toUtf8());
        QVERIFY2(passed, qPrintable(QStringLiteral("start \"%1\" ended with %2; its log is %3 and ends:\n%4")
                                        .arg(start)
                                        .arg(client.exitCode())
                                        .arg(kept, output.right(3000))));
    }

    QMap<QString, QString> serviceListing() const
    {
        QString failure;
        QMap<QString, QString> listed = m_service->listing(m_account, &failure);
        if (!failure.isEmpty())
            qWarning().noquote() << failure;
        return listed;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // The run's own HOME (tests/run_isolated.sh), never the user's.
        QVERIFY(QDir::homePath().startsWith(QDir::tempPath()));
        QVERIFY(QDir().mkpath(folder()));
        m_service = std::make_unique<LocalServiceProcess>(QStringLiteral(KELVARA_LOCAL_SERVICE_PROGRAM),
                                                          m_root.filePath(QStringLiteral("service")));
        QVERIFY2(m_service->start(), qPrintable(m_service->output()));
        // The first start of the service makes the account and says its password once.
        QVERIFY2(m_service->output().contains(QStringLiteral("Created the local account")),
                 qPrintable(m_service->output()));
        m_account = LocalServiceState::defaultAccountName();
        QVERIFY(!m_service->password().isEmpty());
        // The bundle run.sh gives the client: the system's authorities and the service's CA.
        QByteArray bundle;
        QFile system(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
        if (system.open(QIODevice::ReadOnly))
            bundle = system.readAll();
        bundle += m_service->caCertificate().toPem();
        m_bundle = m_root.filePath(QStringLiteral("ca-bundle.pem"));
        QVERIFY(writeFile(m_bundle, bundle));
    }

    void cleanupTestCase() { m_service.reset(); }

    void aNewUserSyncsThreeFilesIntoThePrivateSafe()
    {
        runClient(QStringLiteral("first"));
        const QMap<QString, QString> local = ServiceFiles::listingOf(folder());
        QCOMPARE(local.size(), 4);
        // The team safe is empty: the listing is the private safe's, by the paths in the safe.
        QCOMPARE(serviceListing(), local);
    }

    void startedAgainItHasNothingToDoThenTakesChangesBothWays()
    {
        const quint16 port = m_service->port();
        QCOMPARE(m_service->stop(SIGTERM), 0);
        QVERIFY2(m_service->start(port), qPrintable(m_service->output()));
        runClient(QStringLiteral("again"));
        QMap<QString, QString> listed = serviceListing();
        const QMap<QString, QString> local = ServiceFiles::listingOf(folder());
        QVERIFY(!local.contains(QLatin1Char('/') + nestedPath));
        QString changed;
        bool deletedListed = false;
        for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
            if (it.key().endsWith(QLatin1Char('/') + germanName))
                changed = it.value();
            if (it.key().endsWith(QLatin1Char('/') + nestedPath))
                deletedListed = true;
        }
        QCOMPARE(changed, local.value(QLatin1Char('/') + germanName));
        QVERIFY2(!deletedListed, "the file deleted here is still in the safe");
    }

    void anUnreachableServiceIsAConnectionFailure_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("expected");
        // The texts of the login's error table, with the brand's names and links.
        QTest::newRow("not started") << false << true
                                     << QStringLiteral("Kelvara service currently not available. &nbsp;&nbsp;&nbsp;"
                                                       "<a href=\"https://help.kelvara.example\" style=\"color: red;\">"
                                                       "More &gt;</a>");
        QTest::newRow("wrong CA") << true << false
                                  << QStringLiteral("Connection failed.&nbsp;<a href=\"https://www.kelvara.example/status/"
                                                    "\" style=\"color: red;\">Check status</a>.");
    }

    void anUnreachableServiceIsAConnectionFailure()
    {
        QFETCH(bool, running);
        QFETCH(bool, trusted);
        QFETCH(QString, expected);
        const quint16 port = m_service->port();
        if (!running)
            QCOMPARE(m_service->stop(SIGTERM), 0);
        const QString bundle = trusted ? m_bundle : QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
        bool started = running;
        runClient(QStringLiteral("unreachable"),
                  {{QStringLiteral("SSL_CERT_FILE"), bundle},
                   {QStringLiteral("JOURNEY_EXPECTED_ERROR"), expected},
                   {QStringLiteral("JOURNEY_SERVICE_COMES"), running ? QStringLiteral("0") : QStringLiteral("1")}},
                  {QStringLiteral("journey: the service may come"), [&] { started = m_service->start(port); }});
        QVERIFY2(started, qPrintable(m_service->output()));
    }
};

#ifdef JOURNEY_SCREENSHOT_PROGRAM
// journey_screenshots <folder> [language]: the first start in both colour modes, each in a HOME of its own, with
// pictures of the login window, the add-setting view, the activity view and the main window after the first sync.
int runScreenshots(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QString folder = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath()).absolutePath();
    QDir().mkpath(folder);
    qputenv(shotsVariable, QFile::encodeName(folder));
    qputenv(languageVariable, argc > 2 ? QByteArray(argv[2]) : QByteArray("en"));
    int failures = 0;
    for (const char *dark : {"0", "1"}) {
        QTemporaryDir home(QDir::tempPath() + QStringLiteral("/journey-shots.XXXXXX"));
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = home.filePath(QLatin1String(variable));
            QDir().mkpath(path);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            qputenv(variable, QFile::encodeName(path));
        }
        qputenv(darkVariable, dark);
        TestFirstJourney test;
        failures += QTest::qExec(&test, {QString::fromLocal8Bit(argv[0]),
                                         QStringLiteral("aNewUserSyncsThreeFilesIntoThePrivateSafe")});
    }
    return failures;
}
#endif

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--client") == 0)
        return runClientStart(QString::fromLocal8Bit(argv[2]), argv[0]);
#ifdef JOURNEY_SCREENSHOT_PROGRAM
    return runScreenshots(argc, argv);
#else
    QCoreApplication application(argc, argv);
    TestFirstJourney test;
    return QTest::qExec(&test, argc, argv);
#endif
}

#include "tst_firstjourney.moc"
