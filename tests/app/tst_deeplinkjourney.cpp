// A share link asked for from the file manager, end to end through the real program: the program
// kelvara-local-service with an account whose team safe holds a folder "Projects" (a file and a folder in it),
// a first start of the client's real application object that logs in through its widgets and adds a sync setting
// of the team safe's "/Projects" into the run's HOME, and then the real Kelvara program as the user starts it
// on an X display: a primary on its login view, and second starts "Kelvara -dl PATH" as the file manager runs
// them. A request that reaches a logged-out primary waits; after the login typed into the primary's window and
// its first safe list, the service holds exactly one link for the file, then one for a folder and one for the
// setting's own folder. What the service holds is read through its own listing ("--list").
//
// The program reaches the local service only at the custom entry's fixed address (127.0.0.1:8443), so the test
// runs in a network of its own: the port is then free whatever else runs on the machine.
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <csignal>

#include "AddSettingView.h"
#include "DesktopSession.h"
#include "DravoApplication.h"
#include "FilesafeRI.h"
#include "JourneyClient.h"
#include "LocalServiceProcess.h"
#include "LocalServiceState.h"
#include "MainWindow.h"
#include "MultiSyncher.h"
#include "RemoteFolderDialog.h"
#include "SyncSettingsDao.h"

using namespace journey;
using namespace desktopsession;

namespace {
// The address of the program's custom server entry.
constexpr quint16 servicePort = 8443;
const QString projectsFolder = QStringLiteral("Projects");
const QString draftsFolder = QStringLiteral("Drafts");
const QString planFile = QStringLiteral("Plan.txt");
const QByteArray planContent = "Erst der Plan, dann die Ziele.\n";

const char *const urlVariable = "DL_JOURNEY_SERVICE_URL";
const char *const accountVariable = "DL_JOURNEY_ACCOUNT";
const char *const passwordVariable = "DL_JOURNEY_PASSWORD";
const char *const folderVariable = "DL_JOURNEY_FOLDER";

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
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The client's first start, which sets the device up: it logs in, leaves the wizard without its folders and adds
// a setting of the team safe's "/Projects", whose file and folder then come down.
class SetupStart : public QObject
{
    Q_OBJECT

public:
    explicit SetupStart(DravoApplication *application) : m_application(application) {}

private:
    DravoApplication *m_application;

    MainWindow *window() const { return m_application->getMainWindow(); }
    QString folder() const { return fromEnvironment(folderVariable); }
    int page() const { return mainPage(window()); }
    static void click(QWidget *widget) { clickWhenEnabled(widget); }

private slots:
    void logsIn()
    {
        QTRY_COMPARE_WITH_TIMEOUT(page(), 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<QLineEdit>(window(), "loginPassword"), 30000);
        auto *user = visibleChild<QLineEdit>(window(), "loginUserName");
        auto *password = visibleChild<QLineEdit>(window(), "loginPassword");
        QVERIFY(user && password);
        QTest::keyClicks(user, fromEnvironment(accountVariable));
        QTest::keyClicks(password, fromEnvironment(passwordVariable));
        click(visibleChild<QPushButton>(window(), "loginLoginButton"));
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<QWidget>(window(), "statisticsConsentBox"), 60000);
        click(visibleChild<QPushButton>(window(), "disagreeButton"));
        QTRY_COMPARE_WITH_TIMEOUT(page(), 2, 60000);
    }

    void leavesTheWizardWithoutItsFolders()
    {
        leaveTheWizardWithoutItsFolders(window()->wizardView());
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(page(), 1, 30000);
        QVERIFY(m_application->syncSettingsDao()->getSettings().isEmpty());
    }

    void addsASettingOfTheTeamSafesProjects()
    {
        auto *tabs = visibleChild<QTabWidget>(window(), "tabWidget");
        QVERIFY(tabs);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
        click(visibleChild<QWidget>(window(), "addSettingButton"));
        AddSettingView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (view = qobject_cast<AddSettingView *>(visibleChild<QWidget>(window(), "AddSettingView"))), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleChild<QWidget>(view, "loadingFrame"), 30000);
        auto *table = visibleChild<QTableWidget>(view, "tableWidget");
        QVERIFY(table);
        const int teamRow = safeRow(table, QStringLiteral("Team"));
        QVERIFY2(teamRow >= 0, "the team safe is not offered");
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(teamRow, 0)).center());
        click(visibleChild<QPushButton>(view, "nextButton"));

        // "Select Specific Folder", and in the safe's tree the folder "Projects".
        auto *remoteChoice = visibleChild<QComboBox>(view, "remoteFolderComboBox");
        QVERIFY(remoteChoice);
        remoteChoice->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(view->remoteFolderDialog() && !view->remoteFolderDialog()->isBusy(), 30000);
        RemoteFolderDialog *dialog = view->remoteFolderDialog();
        auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(tree && tree->model());
        QModelIndex projects;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QModelIndex top = tree->model()->index(0, 0);
                for (int row = 0; row < tree->model()->rowCount(top); ++row) {
                    if (tree->model()->index(row, 0, top).data().toString() == projectsFolder)
                        projects = tree->model()->index(row, 0, top);
                }
                return projects.isValid();
            }(),
            30000);
        tree->scrollTo(projects);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(projects).center());
        QCOMPARE(tree->currentIndex(), projects);
        click(dialog->findChild<QPushButton *>(QStringLiteral("selectButton")));
        QTRY_COMPARE_WITH_TIMEOUT(visibleChild<QLineEdit>(view, "remoteFolderLineEdit")->text(),
                                  QLatin1Char('/') + projectsFolder, 20000);

        {
            FolderDialogAnswer answer(folder());
            click(visibleChild<QWidget>(view, "localFolderButton"));
            QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 20000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir::fromNativeSeparators(visibleChild<QLineEdit>(view, "localFolderLineEdit")->text()), folder(), 20000);
        saveFromTheFoldersPage(window(), view);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(m_application->syncSettingsDao()->getSettings().size(), 1, 20000);
        const SyncSetting setting = m_application->syncSettingsDao()->getSettings().first();
        QCOMPARE(setting.safeName(), QStringLiteral("Team"));
        QCOMPARE(setting.remoteDir(), QLatin1Char('/') + projectsFolder);
    }

    void bringsDownTheFolderAndItsFile()
    {
        QAction *syncAll = actionOf(m_application, "actionSyncAll");
        QVERIFY(syncAll);
        QTRY_VERIFY_WITH_TIMEOUT(syncAll->isEnabled(), 30000);
        syncAll->trigger();
        const QString plan = folder() + QLatin1Char('/') + planFile;
        const bool synced = QTest::qWaitFor(
            [&] {
                return QFileInfo(plan).isFile() && QFileInfo(folder() + QLatin1Char('/') + draftsFolder).isDir() &&
                       !m_application->multiSyncher()->isSyncing();
            },
            120000);
        QVERIFY2(synced, qPrintable(QDir(folder()).entryList().join(QLatin1Char(' '))));
        QFile file(plan);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), planContent);
    }
};

// ---------------------------------------------------------------------------------------------------------------
// The service, the first start, and then the real program as primary and as the file manager's second starts.
class TestDeepLinkJourney : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<LocalServiceProcess> m_service;
    QString m_account;
    QString m_bundle;
    QString m_teamSafeId;
    std::unique_ptr<QProcess> m_primary;
    QString m_primaryOutput;
    int m_logBaseline = 0;

    // The synchronised folder of the setting, in the run's HOME.
    static QString folder() { return QDir::homePath() + QStringLiteral("/Kelvara/Team Projects"); }

    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SSL_CERT_FILE"), m_bundle);
        // The user's desktop: the X display this test runs on.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Objects the program keeps until its process ends are no leaks.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        return environment;
    }

    // Every line of the client's logs (the first start's and the program's), oldest file first.
    static QStringList logLines()
    {
        QStringList files;
        QDirIterator it(qEnvironmentVariable("XDG_CACHE_HOME"), {QStringLiteral("*.log")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName() != QLatin1String("breakpad.log"))
                files << path;
        }
        std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
            return QFileInfo(a).lastModified() < QFileInfo(b).lastModified();
        });
        QStringList lines;
        for (const QString &path : std::as_const(files)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly | QIODevice::Text))
                lines << QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        return lines;
    }
    // The lines the primary wrote, that contain the text.
    QStringList primaryLog(const QString &text) const { return logLines().mid(m_logBaseline).filter(text); }

    QString primaryReport()
    {
        if (m_primary)
            m_primaryOutput += QString::fromUtf8(m_primary->readAll());
        return QStringLiteral("the primary's log ends:\n%1\nits output ends:\n%2\nthe service's ends:\n%3")
            .arg(logLines().mid(m_logBaseline).join(QLatin1Char('\n')).right(4000), m_primaryOutput.right(2000),
                 m_service->output().right(2000));
    }

    // The share links the service holds, each as "SAFE  link NUMBER  ID  file|folder  ACTIONS  URL  PATH".
    QStringList shareLinks() const
    {
        const LocalServiceProcess::Outcome listed = m_service->run({QStringLiteral("--list"), m_account});
        QStringList links;
        QString safe;
        static const QRegularExpression safeLine(QStringLiteral("^Safe \"([^\"]*)\" \\([A-Z]+, id ([^)]+)\\)"));
        for (const QString &line : listed.output.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = safeLine.match(line);
            if (match.hasMatch())
                safe = match.captured(2);
            if (line.startsWith(QLatin1String("  link ")))
                links << safe + QStringLiteral("  ") + line.mid(2);
        }
        return links;
    }
    // The requests for links the service has received, of one kind or both.
    int linkRequests(const QString &kind = QString())
    {
        if (kind.isEmpty())
            return linkRequests(QStringLiteral("File")) + linkRequests(QStringLiteral("Folder"));
        return int(m_service->output().count(QStringLiteral("/files/get%1DeepLink").arg(kind)));
    }

    // A second start of the program from that folder, run to its end: it hands its message over and ends.
    void startSecond(const QStringList &arguments, const QString &workingFolder)
    {
        QProcess second;
        endWithThisProcess(second);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.setProcessEnvironment(programEnvironment());
        second.setWorkingDirectory(workingFolder);
        second.start(QStringLiteral(KELVARA_PROGRAM), arguments);
        const bool ended = second.waitForStarted(30000) && second.waitForFinished(60000);
        if (!ended) {
            second.kill();
            second.waitForFinished(10000);
        }
        QVERIFY2(ended && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0,
                 qPrintable(QString::fromUtf8(second.readAll())));
    }

    // A second start as the file manager runs it, from that folder; it hands the path over and ends.
    void shareFromTheFileManager(const QString &argument, const QString &workingFolder)
    {
        const int handed = primaryLog(QStringLiteral("SingleApplication: message received from instance")).size();
        startSecond({QStringLiteral("-dl"), argument}, workingFolder);
        const QString expected = QStringLiteral("{\"fullPathName\":\"%1\",\"op\":\"dl\"}")
                                     .arg(QFileInfo(QDir(workingFolder), argument).absoluteFilePath());
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QStringList received =
                             primaryLog(QStringLiteral("SingleApplication: message received from instance"));
                         return received.size() > handed && received.last().endsWith(expected);
                     },
                     60000),
                 qPrintable(QStringLiteral("expected %1; %2").arg(expected, primaryReport())));
        QVERIFY(QTest::qWaitFor(
            [&] { return primaryLog(QStringLiteral("MainWindow::onMessageReceived: op:")).size() > handed; }, 30000));
    }

    // The primary's visible window of that title (any when empty); 0 while there is none.
    QString primaryWindow(const QString &title = QString()) const
    {
        QStringList arguments{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                              QString::number(m_primary->processId())};
        if (!title.isEmpty())
            arguments << QStringLiteral("--all") << QStringLiteral("--name")
                      << QStringLiteral("^%1$").arg(QRegularExpression::escape(title));
        const QStringList windows =
            runTool(QStringLiteral(XDOTOOL_PROGRAM), arguments).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return windows.isEmpty() ? QString() : windows.last();
    }

    // Waits for the share-link dialog in front and closes it with Escape, so that the next request is taken.
    void closeTheLinkDialog()
    {
        QString dialog;
        QVERIFY2(
            QTest::qWaitFor([&] { return !(dialog = primaryWindow(QStringLiteral("Share link"))).isEmpty(); }, 60000),
            qPrintable(primaryReport()));
        QVERIFY(typeInto(dialog, {QStringLiteral("key:Escape")}));
        QVERIFY2(QTest::qWaitFor([&] { return primaryWindow(QStringLiteral("Share link")).isEmpty(); }, 30000),
                 qPrintable(primaryReport()));
    }

    void stopPrimary()
    {
        if (!m_primary)
            return;
        if (m_primary->state() != QProcess::NotRunning) {
            ::kill(pid_t(m_primary->processId()), SIGTERM);
            if (!m_primary->waitForFinished(30000)) {
                m_primary->kill();
                m_primary->waitForFinished(30000);
            }
        }
        m_primary.reset();
    }

private slots:
    void initTestCase()
    {
        if (!ownNetworkFailure().isEmpty())
            QSKIP(qPrintable(ownNetworkFailure() + QStringLiteral("; the program's service address would be shared")));
        QVERIFY(m_root.isValid());
        QVERIFY(QDir::homePath().startsWith(QDir::tempPath()));
        QVERIFY(!qEnvironmentVariable("DISPLAY").isEmpty());
        QVERIFY(QDir().mkpath(folder()));
        m_service = std::make_unique<LocalServiceProcess>(QStringLiteral(KELVARA_LOCAL_SERVICE_PROGRAM),
                                                          m_root.filePath(QStringLiteral("service")));
        QVERIFY2(m_service->start(servicePort), qPrintable(m_service->output()));
        m_account = LocalServiceState::defaultAccountName();
        QByteArray bundle;
        QFile system(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
        if (system.open(QIODevice::ReadOnly))
            bundle = system.readAll();
        bundle += m_service->caCertificate().toPem();
        m_bundle = m_root.filePath(QStringLiteral("ca-bundle.pem"));
        QVERIFY(writeFile(m_bundle, bundle));

        // A colleague's device fills the team safe: "Projects" with a file and a folder.
        LocalServiceProcess::prepareClientProcess();
        LoopbackSession session;
        const EmptyResult login = m_service->logIn(session, m_account, m_service->password());
        QVERIFY2(login.isSuccess(), qPrintable(login.message()));
        FilesafeRI files(&session, nullptr);
        const Result<FilesafesTO> safes =
            awaitOneResult<FilesafesTO>([&](Callback<FilesafesTO> callback) { files.getFilesafes(callback); }, 30000);
        QVERIFY2(safes.isSuccess(), qPrintable(safes.message()));
        QString teamRoot;
        for (const FilesafeTO &safe : safes.value().filesafes) {
            if (safe.safeType == QLatin1String("TEAMSAFE")) {
                m_teamSafeId = safe.safeId;
                teamRoot = safe.rootFolderId;
            }
        }
        QVERIFY(!m_teamSafeId.isEmpty());
        const auto createFolder = [&](const QString &parent, const QString &name) {
            const Result<FilesafeObjectsTO> made = awaitOneResult<FilesafeObjectsTO>(
                [&](Callback<FilesafeObjectsTO> callback) { files.createDir(parent, name, callback); }, 30000);
            return made.isSuccess() && made.value().objects.size() == 1 ? made.value().objects.first().objectId
                                                                        : QString();
        };
        const QString projectsId = createFolder(teamRoot, projectsFolder);
        QVERIFY(!projectsId.isEmpty());
        QVERIFY(!createFolder(projectsId, draftsFolder).isEmpty());
        const QString source = m_root.filePath(planFile);
        QVERIFY(writeFile(source, planContent));
        const Result<FilesafeObjectsTO> uploaded = awaitOneResult<FilesafeObjectsTO>(
            [&](Callback<FilesafeObjectsTO> callback) {
                files.uploadFile(QString(), source, projectsId, callback, {});
            },
            30000);
        QVERIFY2(uploaded.isSuccess(), qPrintable(uploaded.message()));
    }

    void cleanupTestCase()
    {
        stopPrimary();
        m_service.reset();
    }

    void theFirstStartSynchronisesTheTeamSafesProjects()
    {
        QProcess client;
        endWithThisProcess(client);
        client.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(urlVariable), m_service->baseUrl());
        environment.insert(QLatin1String(accountVariable), m_account);
        environment.insert(QLatin1String(passwordVariable), m_service->password());
        environment.insert(QLatin1String(folderVariable), folder());
        environment.insert(QStringLiteral("SSL_CERT_FILE"), m_bundle);
        client.setProcessEnvironment(environment);
        client.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--client")});
        QString output;
        const bool ended = QTest::qWaitFor(
            [&] {
                output += QString::fromUtf8(client.readAll());
                return client.state() == QProcess::NotRunning;
            },
            240000);
        if (!ended) {
            client.kill();
            client.waitForFinished();
        }
        output += QString::fromUtf8(client.readAll());
        QVERIFY2(ended && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0,
                 qPrintable(output.right(6000)));
        QCOMPARE(shareLinks(), QStringList());
    }

    // A primary on its login view: a request handed to it waits, and nothing reaches the service.
    void aRequestBeforeTheLoginWaits()
    {
        m_logBaseline = int(logLines().size());
        m_primary = std::make_unique<QProcess>();
        endWithThisProcess(*m_primary);
        m_primary->setProcessChannelMode(QProcess::MergedChannels);
        m_primary->setProcessEnvironment(programEnvironment());
        m_primary->setWorkingDirectory(QDir::homePath());
        m_primary->start(QStringLiteral(KELVARA_PROGRAM), QStringList());
        QVERIFY(m_primary->waitForStarted(30000));
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return !primaryLog(QStringLiteral("DravoApplication::initApp: finished")).isEmpty(); }, 60000),
            qPrintable(primaryReport()));
        QVERIFY2(QTest::qWaitFor([&] { return !primaryWindow().isEmpty(); }, 60000), qPrintable(primaryReport()));

        shareFromTheFileManager(planFile, folder());
        // A plain second start after it: the primary handles instance messages in order, so once it logs this
        // wake-up it is done with the request, and a request it had sent would be in its log.
        const int wakeUps =
            primaryLog(QStringLiteral("MainWindow::onMessageReceived: wake-up message received")).size();
        startSecond({}, QDir::homePath());
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return primaryLog(QStringLiteral("MainWindow::onMessageReceived: wake-up message received"))
                                    .size() > wakeUps;
                     },
                     60000),
                 qPrintable(primaryReport()));
        QCOMPARE(primaryLog(QStringLiteral("There are optional command line parameters to process for DeepLink")),
                 QStringList());
        QCOMPARE(primaryLog(QStringLiteral("DeepLink\"")), QStringList());
        QCOMPARE(primaryLog(QStringLiteral("MainWindow::loggedIn")), QStringList());
        QCOMPARE(linkRequests(), 0);
        QCOMPARE(shareLinks(), QStringList());
        QCOMPARE(m_primary->state(), QProcess::Running);
    }

    // The user logs in in the primary's window: once the first safe list is there, the waiting request goes out
    // once, for the file of the team safe, with the three actions.
    void afterTheLoginTheWaitingRequestMakesOneLink()
    {
        QVERIFY(m_primary);
        const QString window = primaryWindow();
        QVERIFY(!window.isEmpty());
        QVERIFY(typeInto(window,
                         {m_account, QStringLiteral("key:Tab"), m_service->password(), QStringLiteral("key:Return")}));
        QStringList links;
        QVERIFY2(QTest::qWaitFor([&] { return !(links = shareLinks()).isEmpty(); }, 120000),
                 qPrintable(primaryReport()));
        // In the primary's log: the request taken on the login view, the login, its first safe list, and only
        // then the request's answer.
        const QStringList lines = logLines().mid(m_logBaseline);
        const auto firstLine = [&lines](const QString &text) {
            for (int index = 0; index < lines.size(); ++index) {
                if (lines.at(index).contains(text))
                    return index;
            }
            return -1;
        };
        const int taken = firstLine(QStringLiteral("MainWindow::onMessageReceived: op: \"dl\""));
        const int loggedIn = firstLine(QStringLiteral("MainWindow::loggedIn"));
        const int firstList = firstLine(QStringLiteral("MainWindow::on_getInitialFilesafes ok: true"));
        const int answered = firstLine(QStringLiteral("/files/getFileDeepLink\" was successful"));
        QVERIFY2(taken >= 0 && loggedIn > taken && firstList > loggedIn && answered > firstList,
                 qPrintable(QStringLiteral("lines %1 %2 %3 %4; %5")
                                .arg(taken)
                                .arg(loggedIn)
                                .arg(firstList)
                                .arg(answered)
                                .arg(primaryReport())));
        closeTheLinkDialog();
        links = shareLinks();
        QCOMPARE(links.size(), 1);
        static const QRegularExpression link(QStringLiteral("^(\\S+)  link 1  (\\S+)  (\\S+)  (\\S+)  (\\S+)  (.*)$"));
        const QRegularExpressionMatch fields = link.match(links.first());
        QVERIFY2(fields.hasMatch(), qPrintable(links.first()));
        // The service hands a link out only when safe, root folder, object id and path name one object of that
        // kind: the request carried the file's own ids.
        QCOMPARE(fields.captured(1), m_teamSafeId);
        QCOMPARE(fields.captured(3), QStringLiteral("file"));
        QCOMPARE(fields.captured(4), QStringLiteral("open,preview,download"));
        QCOMPARE(fields.captured(5), m_service->baseUrl() + QStringLiteral("/r/#/deep-link/") + fields.captured(2));
        QCOMPARE(fields.captured(6), QStringLiteral("/%1/%2").arg(projectsFolder, planFile));
        QTRY_COMPARE_WITH_TIMEOUT(linkRequests(QStringLiteral("File")), 1, 20000);
        QCOMPARE(linkRequests(), 1);
    }

    // Logged in, a request goes out at once: a folder of the setting, then the setting's own folder.
    void foldersGetFolderLinks_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("workingFolder");
        QTest::addColumn<QString>("path");
        QTest::newRow("a folder in the setting, relative")
            << draftsFolder << folder() << QStringLiteral("/%1/%2").arg(projectsFolder, draftsFolder);
        QTest::newRow("the setting's own folder, absolute")
            << folder() << QDir::homePath() << QStringLiteral("/%1/").arg(projectsFolder);
    }

    void foldersGetFolderLinks()
    {
        QFETCH(QString, argument);
        QFETCH(QString, workingFolder);
        QFETCH(QString, path);
        QVERIFY(m_primary && m_primary->state() == QProcess::Running);
        const QStringList before = shareLinks();
        const int folderRequests = linkRequests(QStringLiteral("Folder"));
        shareFromTheFileManager(argument, workingFolder);
        QStringList links;
        QVERIFY2(QTest::qWaitFor([&] { return (links = shareLinks()).size() > before.size(); }, 60000),
                 qPrintable(primaryReport()));
        closeTheLinkDialog();
        links = shareLinks();
        QCOMPARE(links.size(), before.size() + 1);
        QCOMPARE(links.mid(0, before.size()), before);
        const QStringList fields = links.last().split(QStringLiteral("  "));
        QCOMPARE(fields.size(), 7);
        QCOMPARE(fields.at(0), m_teamSafeId);
        QCOMPARE(fields.at(1), QStringLiteral("link %1").arg(before.size() + 1));
        QCOMPARE(fields.at(3), QStringLiteral("folder"));
        QCOMPARE(fields.at(4), QStringLiteral("open,preview,download"));
        QVERIFY(fields.at(6).startsWith(QLatin1Char('/') + projectsFolder + QLatin1Char('/')));
        QCOMPARE(fields.at(6), path);
        QTRY_VERIFY2_WITH_TIMEOUT(linkRequests(QStringLiteral("Folder")) == folderRequests + 1,
                                  qPrintable(m_service->output().right(3000)), 20000);
        // Never a second request for the file, nor one before its login.
        QCOMPARE(linkRequests(QStringLiteral("File")), 1);
    }

    // Ended as a session ends it, the primary goes within the time-out, and the sanitizers found nothing in it.
    void theProgramEndsWhenTheSessionEnds()
    {
        QVERIFY(m_primary && m_primary->state() == QProcess::Running);
        ::kill(pid_t(m_primary->processId()), SIGTERM);
        QVERIFY(QTest::qWaitFor([&] { return m_primary->state() == QProcess::NotRunning; }, 60000));
        m_primaryOutput += QString::fromUtf8(m_primary->readAll());
        QVERIFY2(!m_primaryOutput.contains(QStringLiteral("Sanitizer")) &&
                     !m_primaryOutput.contains(QStringLiteral("runtime error:")),
                 qPrintable(m_primaryOutput.right(4000)));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--client") == 0) {
        return runClientSteps(argv[0], fromEnvironment(urlVariable), {},
                              [](DravoApplication *application) { return std::make_unique<SetupStart>(application); });
    }
    // Before any thread exists: the namespace is the process's only while it has one thread.
    enterOwnNetwork();
    QCoreApplication application(argc, argv);
    TestDeepLinkJourney test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deeplinkjourney.moc"
