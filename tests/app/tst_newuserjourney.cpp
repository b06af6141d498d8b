// A new user's first days with Kelvara, as one journey through the real programs on a desktop of their own: an X
// display with the window manager openbox and no tray, a private home, settings and keyring, accessibility switched
// on as a screen reader switches it on. The test finds what the windows show through that accessibility tree and
// acts through the X server (xdotool) as the user does with mouse and keyboard; it reads what the user would see:
// the windows' titles and states, the widgets' texts, the program's log and the local service's own listing.
//
// The journey: scripts/run.sh (over the test build's programs) starts the local service and the client; the user
// logs in with the account and password of the service's data folder, goes through the setup wizard without its
// folders, adds a folder of the team safe, whose files then arrive on the service, unlocks the passwords and,
// while the lock time-out (the shortest the settings offer) runs out, is refused an unwritable folder and moves
// between the other pages; closing the window by its X minimises it (no tray), a second run.sh brings it back in
// front without a second process and keeps the service; after a quit, the autostart entry's command starts service
// and client for a login; the application entry's share-link action makes a link to a file of the team folder.
//
// With KELVARA_JOURNEY_SHOTS=FOLDER the screen is saved there at each step.
//
// The program reaches the local service only at the custom entry's fixed address (127.0.0.1:8443), so the test
// runs in a network of its own, and its read-only folder is a mount of its own.
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/mount.h>

#include "DesktopSession.h"
#include "DesktopUser.h"
#include "UnwritableFolder.h"
#include "platform/XdgAutostartEntry.h"

using namespace desktopsession;

// Fails the step with what it waited for and what the window shows instead, and leaves the function.
#define JOURNEY_EXPECT(condition, what)                                                                                \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            failStep(what, __FILE__, __LINE__);                                                                        \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)
// Runs a part made of several checks, and leaves the function when it failed.
#define JOURNEY_DO(part)                                                                                               \
    do {                                                                                                               \
        part;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

namespace {
const QString mainTitle = QStringLiteral("Kelvara desktop app");
const QString addSettingTitle = QStringLiteral("Add New Setting");
const QString folderChooserTitle = QStringLiteral("Select local folder to synchronize");
const QString shareLinkTitle = QStringLiteral("Share link");
const QString lockedText = QStringLiteral("Enter your password to unlock");
const QString addFolderTip = QStringLiteral("Add a folder to the list of folders to be synchronized");
const QString teamFolderName = QStringLiteral("Dokumente");
const QString firstFile = QStringLiteral("Notiz.txt");
const QString secondFile = QStringLiteral("Plan für März.txt");
constexpr int longWaitMs = 120000;
constexpr int waitMs = 60000;

QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()
                                          : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

class TestNewUserJourney : public QObject
{
    Q_OBJECT

    DesktopUser m_user;
    std::unique_ptr<QProcess> m_windowManager;
    // run.sh and the desktop's commands, in the order they ran.
    std::vector<std::unique_ptr<QProcess>> m_starts;
    QHash<QProcess *, QString> m_output;
    // The start whose client the user works in now.
    QProcess *m_clientStart = nullptr;
    QString m_window;
    QString m_account;
    QString m_password;
    QString m_stoppedAt;
    std::unique_ptr<UnwritableFolder> m_unwritable;
    int m_locksAtUnlock = 0;

    static QString buildFolder()
    {
        return QDir::cleanPath(QFileInfo(QStringLiteral(KELVARA_PROGRAM)).absolutePath() + QStringLiteral("/.."));
    }
    // What run.sh ends in, and what the desktop's entries are to run: the start command beside the program.
    static QString startCommand() { return buildFolder() + QStringLiteral("/bin/kelvara-start"); }
    static QString serviceFolder()
    {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/kelvara-local-service");
    }
    static QString teamFolder() { return QDir::homePath() + QLatin1Char('/') + teamFolderName; }
    static QString settingsFile()
    {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Halvorn/kelvara.conf");
    }

    // ---- The programs ----

    QProcess *startCommandLine(const QString &program, const QStringList &arguments,
                               const QProcessEnvironment &environment)
    {
        auto process = std::make_unique<QProcess>();
        endWithThisProcess(*process);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(QDir::homePath());
        process->start(program, arguments);
        m_starts.push_back(std::move(process));
        return m_starts.back().get();
    }
    // scripts/run.sh over the test build's programs.
    QProcess *runSh()
    {
        QProcessEnvironment environment = sessionEnvironment();
        environment.insert(QStringLiteral("KELVARA_BUILD_DIR"), buildFolder());
        return startCommandLine(QStringLiteral("bash"),
                                {QStringLiteral(KELVARA_SOURCE_DIR) + QStringLiteral("/scripts/run.sh")}, environment);
    }
    QString outputOf(QProcess *process)
    {
        QString &said = m_output[process];
        said += QString::fromUtf8(process->readAll());
        return said;
    }
    static bool endsWell(QProcess *process, int timeoutMs = waitMs)
    {
        const bool ended = QTest::qWaitFor([&] { return process->state() == QProcess::NotRunning; }, timeoutMs);
        return ended && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    }

    static int logged(const QString &text) { return int(clientLog().filter(text).size()); }
    bool waitForLog(const QString &text, int atLeast, int timeoutMs = waitMs)
    {
        return m_user.waitWhileRunning([&] { return logged(text) >= atLeast; }, timeoutMs);
    }

    // The pid of the local service while it runs, as the script's own function tells; 0 otherwise.
    static qint64 servicePid()
    {
        QProcess probe;
        probe.setProcessEnvironment(sessionEnvironment());
        probe.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"), QStringLiteral("source \"$1\" && local_service_running_pid"),
                     QStringLiteral("probe"), buildFolder() + QStringLiteral("/bin/local-service.sh")});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
            return 0;
        return probe.readAllStandardOutput().trimmed().toLongLong();
    }
    // The service's listing of the account: per safe the lines of its files ("SIZE  SHA-256  PATH") and links.
    static QHash<QString, QStringList> serviceListing(const QString &account)
    {
        QProcess list;
        list.setProcessEnvironment(sessionEnvironment());
        list.start(buildFolder() + QStringLiteral("/bin/kelvara-local-service"),
                   {QStringLiteral("--data"), serviceFolder(), QStringLiteral("--list"), account});
        QHash<QString, QStringList> safes;
        if (!list.waitForFinished(30000) || list.exitCode() != 0)
            return safes;
        static const QRegularExpression safeLine(QStringLiteral("^Safe \"([^\"]+)\""));
        QString safe;
        for (const QString &line : QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = safeLine.match(line);
            if (match.hasMatch())
                safe = match.captured(1);
            else if (line.startsWith(QLatin1String("  ")) && !safe.isEmpty())
                safes[safe] << line.trimmed();
        }
        return safes;
    }
    // Whether the team safe holds the file of the team folder with the same content.
    bool serviceHoldsTeamFile(const QString &name)
    {
        const QString line = QStringLiteral("%1  %2  /%3")
                                 .arg(QFileInfo(teamFolder() + QLatin1Char('/') + name).size())
                                 .arg(QString::fromLatin1(sha256Of(teamFolder() + QLatin1Char('/') + name)), name);
        return serviceListing(m_account).value(QStringLiteral("Team")).contains(line);
    }

    // The state of the window as the window manager keeps it: "Normal" or "Iconic".
    static QString windowState(const QString &window)
    {
        const QString said =
            runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")});
        static const QRegularExpression state(QStringLiteral("window state: (\\w+)"));
        const QString found = state.match(said).captured(1);
        return found.isEmpty() ? QStringLiteral("none (withdrawn)") : found;
    }
    static QString visibleWindow(const QString &title)
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')})
            .section(QLatin1Char('\n'), -1);
    }

    QString report()
    {
        QString starts;
        for (const auto &start : m_starts) {
            // What a program that just ended (a crash's report) still has in the pipe.
            if (start->state() != QProcess::NotRunning)
                start->waitForReadyRead(1000);
            starts += outputOf(start.get());
        }
        const QStringList log = clientLog();
        return QStringLiteral("\nthe window shows:\n%1\nthe client's log ends:\n%2\nthe starts said:\n%3\n"
                              "the service's log ends:\n%4")
            .arg(m_user.screenText(), log.mid(qMax(0, int(log.size()) - 40)).join(QLatin1Char('\n')),
                 starts.right(4000), readAll(serviceFolder() + QStringLiteral("/service.log")).right(1500));
    }
    // Fails the step with what it waited for and what the user sees instead.
    void failStep(const QString &what, const char *file, int line)
    {
        const QString gone = m_user.program() > 0 && !m_user.programRuns()
                                 ? QStringLiteral("the program ended (see what the starts said); ")
                                 : QString();
        QTest::qFail(qPrintable(gone + what + report()), file, line);
    }

    // ---- Steps that come more than once ----

    // Waits for the main window of the client that the start (m_clientStart) began.
    void takeTheNewWindow()
    {
        m_window.clear();
        m_user.lookAt(0);
        // A start that ends before a window came has failed.
        (void)QTest::qWaitFor(
            [&] {
                return !(m_window = visibleWindow(mainTitle)).isEmpty() ||
                       m_clientStart->state() == QProcess::NotRunning;
            },
            longWaitMs);
        JOURNEY_EXPECT(!m_window.isEmpty(), QStringLiteral("the client's window does not appear"));
        m_user.lookAt(xdotool({QStringLiteral("getwindowpid"), m_window}).toLongLong());
        JOURNEY_EXPECT(m_user.programRuns(), QStringLiteral("the window belongs to no running process"));
        JOURNEY_EXPECT(bool(m_user.waitFor(button(QStringLiteral("Login"), mainTitle), longWaitMs, false)),
                       QStringLiteral("the window shows no login"));
    }
    // Types the account and password into the login view and logs in.
    void logIn()
    {
        JOURNEY_EXPECT(m_user.waitWhileRunning([&] { return m_user.textFields(mainTitle).size() >= 2; }, waitMs),
                       QStringLiteral("the login view has no fields for name and password"));
        JOURNEY_EXPECT(m_user.typeInto(mainTitle, 0, m_account), QStringLiteral("the user name cannot be typed"));
        JOURNEY_EXPECT(m_user.typeInto(mainTitle, 1, m_password, true), QStringLiteral("the password cannot be typed"));
        JOURNEY_EXPECT(m_user.clickWhenThere(button(QStringLiteral("Login"), mainTitle)),
                       QStringLiteral("no Login button to click"));
    }
    // Shows that page of the side bar.
    void showPage(const QString &page)
    {
        JOURNEY_EXPECT(m_user.clickWhenThere(label(page, mainTitle)),
                       QStringLiteral("the side bar offers no page \"%1\"").arg(page));
    }
    // Shows the tab of the file safe's page; the head of its table tells that it shows.
    void showTab(const QString &tab, const QString &tableHead)
    {
        JOURNEY_EXPECT(m_user.clickWhenThere({QStringLiteral("page tab"), tab, mainTitle}),
                       QStringLiteral("no tab \"%1\"").arg(tab));
        JOURNEY_EXPECT(bool(m_user.waitFor({QStringLiteral("column header"), tableHead, mainTitle}, waitMs, false)),
                       QStringLiteral("the tab \"%1\" does not show").arg(tab));
    }
    // Opens the add-setting view and picks the safe of that name: a table of safes whose rows say their names
    // only in pictures, so each row is tried until the next page names the safe.
    void openTheAddSettingViewFor(const QString &safe)
    {
        JOURNEY_DO(showPage(QStringLiteral("File Safe")));
        JOURNEY_DO(showTab(QStringLiteral("Synchronized Folders"), QStringLiteral("Synchronized Folders")));
        const Wanted add{QStringLiteral("push button"), addFolderTip, mainTitle, true};
        JOURNEY_EXPECT(m_user.clickWhenThere(add), QStringLiteral("no button to add a folder"));
        const Wanted row{QStringLiteral("cell"), QString(), addSettingTitle};
        JOURNEY_EXPECT(bool(m_user.waitFor(row, waitMs, false)), QStringLiteral("the add-setting view offers no safe"));
        for (int index = 0;; ++index) {
            const std::optional<AccessibleNode> cell = m_user.find(row, index);
            JOURNEY_EXPECT(bool(cell), QStringLiteral("the add-setting view does not offer the safe \"%1\"").arg(safe));
            JOURNEY_EXPECT(m_user.click(*cell) &&
                               m_user.clickWhenThere(button(QStringLiteral("Next"), addSettingTitle)),
                           QStringLiteral("the safe's row cannot be chosen"));
            JOURNEY_EXPECT(bool(m_user.waitFor(label(QStringLiteral("Local Folder:"), addSettingTitle))),
                           QStringLiteral("the add-setting view shows no folders page"));
            if (m_user.shows(label(safe, addSettingTitle)))
                return;
            JOURNEY_EXPECT(m_user.clickWhenThere(button(QStringLiteral("Back"), addSettingTitle)),
                           QStringLiteral("no way back to the safes"));
            JOURNEY_EXPECT(bool(m_user.waitFor(row, waitMs, false)), QStringLiteral("the safes do not come back"));
        }
    }
    // On the add-setting view's folders page: the local folder chosen in the folder chooser by typing its path,
    // as a person who knows the folder does.
    void chooseLocalFolder(const QString &path)
    {
        const std::optional<AccessibleNode> caption =
            m_user.find(label(QStringLiteral("Local Folder:"), addSettingTitle));
        JOURNEY_EXPECT(bool(caption), QStringLiteral("no local folder on the folders page"));
        std::optional<AccessibleNode> picker;
        for (const AccessibleNode &node : m_user.showing()) {
            if (node.window == addSettingTitle && node.role == QLatin1String("label") &&
                node.name == QLatin1String("...") &&
                qAbs(node.centre().y() - caption->centre().y()) < caption->extents.height())
                picker = node;
        }
        JOURNEY_EXPECT(picker && m_user.click(*picker), QStringLiteral("no button beside the local folder"));
        JOURNEY_EXPECT(bool(m_user.waitFor(button(QStringLiteral("Choose"), folderChooserTitle))),
                       QStringLiteral("the folder chooser does not open"));
        JOURNEY_EXPECT(m_user.typeInto(folderChooserTitle, 0, path),
                       QStringLiteral("the folder's path cannot be typed"));
        // A click that the chooser's completion list takes for itself is given again.
        JOURNEY_EXPECT(m_user.waitWhileRunning(
                           [&] {
                               const std::optional<AccessibleNode> choose =
                                   m_user.find(button(QStringLiteral("Choose"), folderChooserTitle));
                               if (choose && choose->isEnabled())
                                   m_user.click(*choose);
                               return m_user.waitWhileRunning(
                                   [&] { return !m_user.shows(button(QStringLiteral("Choose"), folderChooserTitle)); },
                                   15000);
                           },
                           waitMs),
                       QStringLiteral("the folder chooser does not take the folder"));
    }

private slots:
    void initTestCase()
    {
        if (!ownNetworkFailure().isEmpty())
            QSKIP(qPrintable(ownNetworkFailure() + QStringLiteral("; the program's service address would be shared")));
        QVERIFY(QDir::homePath().startsWith(QDir::tempPath()));
        QVERIFY(!qEnvironmentVariable("DISPLAY").isEmpty());
        QVERIFY2(QFileInfo(startCommand()).isExecutable(), qPrintable(startCommand()));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty(),
                 "xprop is needed (package x11-utils)");
        m_windowManager = std::make_unique<QProcess>();
        const QString windowManager = startWindowManager(*m_windowManager);
        QVERIFY2(windowManager.isEmpty(), qPrintable(windowManager));
        const QString accessibility = m_user.switchOn();
        QVERIFY2(accessibility.isEmpty(), qPrintable(accessibility));

        // The shortest lock time-out the settings offer, one minute, in the settings the program reads.
        {
            QSettings settings(settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("password/lockSeconds"), 60);
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }
        // The user's folder for the team, with a file in it, and a folder the user cannot write to.
        QVERIFY(writeFile(teamFolder() + QLatin1Char('/') + firstFile, "Erst der Plan, dann die Ziele.\n"));
        m_unwritable = std::make_unique<UnwritableFolder>(QStringLiteral("read-only"));
        QVERIFY2(m_unwritable->isReady(), qPrintable(m_unwritable->errorString()));
    }

    // A step that fails leaves the user stranded: the steps after it do not run.
    void init()
    {
        if (!m_stoppedAt.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the journey stopped at %1").arg(m_stoppedAt)));
    }
    void cleanup()
    {
        if (QTest::currentTestFailed() && m_stoppedAt.isEmpty())
            m_stoppedAt = QString::fromLatin1(QTest::currentTestFunction());
    }

    void cleanupTestCase()
    {
        for (qint64 pid : processesOf(QStringLiteral("Kelvara")) + processesOf(QStringLiteral("kelvara-local-service")))
            ::kill(pid_t(pid), SIGKILL);
        for (const auto &start : m_starts) {
            if (start->state() != QProcess::NotRunning) {
                start->kill();
                start->waitForFinished(10000);
            }
        }
        if (m_windowManager && m_windowManager->state() != QProcess::NotRunning) {
            m_windowManager->kill();
            m_windowManager->waitForFinished(10000);
        }
    }

    // run.sh starts the local service, which makes the account and tells its password, and the client on its
    // login view.
    void runShStartsTheServiceAndTheClient()
    {
        m_clientStart = runSh();
        JOURNEY_DO(takeTheNewWindow());
        static const QRegularExpression created(QStringLiteral("Created the local account \"([^\"]+)\""));
        JOURNEY_EXPECT(
            m_user.waitWhileRunning([&] { return created.match(outputOf(m_clientStart)).hasMatch(); }, waitMs),
            QStringLiteral("run.sh does not tell the new account"));
        m_account = created.match(outputOf(m_clientStart)).captured(1);
        m_password = readAll(serviceFolder() + QStringLiteral("/password")).trimmed();
        JOURNEY_EXPECT(!m_password.isEmpty(), QStringLiteral("the service's data folder holds no password"));
        JOURNEY_EXPECT(servicePid() > 0, QStringLiteral("the local service does not run"));
        JOURNEY_EXPECT(environmentHas(m_user.program(), QStringLiteral("SSL_CERT_FILE=") + serviceFolder() +
                                                            QStringLiteral("/ca-bundle.pem")),
                       QStringLiteral("the client does not trust the service's CA"));
        m_user.shoot(QStringLiteral("login"));
    }

    // The first login asks about usage statistics (declined) and leads into the setup wizard.
    void logsIn()
    {
        QElapsedTimer sinceTheClick;
        JOURNEY_DO(logIn());
        sinceTheClick.start();
        JOURNEY_EXPECT(waitForLog(QStringLiteral("MainWindow::loggedIn"), 1, longWaitMs),
                       QStringLiteral("the first login does not succeed"));
        // A figure for the reader of the run, no check: the first login of a new user with the keyring unlocked.
        qInfo("journey: from the click on Login to the login: %lld ms",
              static_cast<long long>(sinceTheClick.elapsed()));
        const std::optional<AccessibleNode> disagree = m_user.waitFor(button(QStringLiteral("Disagree")), longWaitMs);
        JOURNEY_EXPECT(bool(disagree), QStringLiteral("no question about usage statistics after the first login"));
        m_user.shoot(QStringLiteral("statistics-question"));
        JOURNEY_EXPECT(m_user.click(*disagree), QStringLiteral("Disagree cannot be clicked"));
        JOURNEY_EXPECT(waitForLog(QStringLiteral("no consent to usage statistics, nothing sent"), 1),
                       QStringLiteral("the answer to the statistics question is not taken"));
        JOURNEY_EXPECT(bool(m_user.waitFor(label(QStringLiteral("1 of 7"), mainTitle), waitMs, false)),
                       QStringLiteral("the setup wizard does not start"));
        JOURNEY_EXPECT(logged(QStringLiteral("MainWindow::loggedIn")) == 1, QStringLiteral("the log tells no login"));
        m_user.shoot(QStringLiteral("wizard-start"));
    }

    // The wizard's pages, with its folders left out (the user chooses one afterwards) and start at login kept on.
    void goesThroughTheWizard()
    {
        bool foldersPageSeen = false;
        for (int page = 1; page <= 7; ++page) {
            const QString counter = QStringLiteral("%1 of 7").arg(page);
            JOURNEY_EXPECT(bool(m_user.waitFor(label(counter, mainTitle), waitMs, false)),
                           QStringLiteral("the wizard does not show its page %1").arg(counter));
            if (m_user.shows({QStringLiteral("label"), QStringLiteral("Configure synchronized folders"), mainTitle,
                              false, true})) {
                foldersPageSeen = true;
                const Wanted all{QStringLiteral("check box"), QStringLiteral("Select All"), mainTitle};
                JOURNEY_EXPECT(m_user.find(all) && m_user.find(all)->isChecked(),
                               QStringLiteral("the wizard offers its folders unticked"));
                m_user.shoot(QStringLiteral("wizard-folders"));
                JOURNEY_EXPECT(m_user.clickWhenThere(all), QStringLiteral("Select All cannot be unticked"));
                JOURNEY_EXPECT(
                    m_user.waitWhileRunning([&] { return m_user.find(all) && !m_user.find(all)->isChecked(); }, waitMs),
                    QStringLiteral("Select All stays ticked"));
            }
            if (page < 7)
                JOURNEY_EXPECT(m_user.clickWhenThere(button(QStringLiteral("Next"), mainTitle)),
                               QStringLiteral("no Next on the wizard's page %1").arg(counter));
        }
        JOURNEY_EXPECT(foldersPageSeen, QStringLiteral("the wizard shows no page of folders"));
        const Wanted autostart{QStringLiteral("check box"),
                               QStringLiteral("Automatically start Kelvara desktop app at login"), mainTitle};
        JOURNEY_EXPECT(m_user.find(autostart) && m_user.find(autostart)->isChecked(),
                       QStringLiteral("start at login is not offered ticked on the wizard's last page"));
        m_user.shoot(QStringLiteral("wizard-end"));
        JOURNEY_EXPECT(m_user.clickWhenThere(button(QStringLiteral("Finish"), mainTitle)), QStringLiteral("no Finish"));
        JOURNEY_EXPECT(bool(m_user.waitFor(label(QStringLiteral("File Safe"), mainTitle), waitMs, false)),
                       QStringLiteral("the wizard does not lead to the main page"));
        JOURNEY_EXPECT(m_user.waitWhileRunning([] { return QFile::exists(XdgAutostartEntry().filePath()); }, waitMs),
                       QStringLiteral("start at login wrote no autostart entry"));
    }

    // The user adds their folder of documents for the team safe: its file goes up at once.
    void addsAFolder()
    {
        JOURNEY_DO(openTheAddSettingViewFor(QStringLiteral("Team")));
        JOURNEY_DO(chooseLocalFolder(teamFolder()));
        // The folder holds files already: the user keeps it as it is.
        JOURNEY_EXPECT(m_user.clickWhenThere(button(QStringLiteral("Use existing"))),
                       QStringLiteral("no question whether to use the existing folder"));
        JOURNEY_EXPECT(m_user.waitWhileRunning(
                           [&] {
                               const QList<AccessibleNode> fields = m_user.textFields(addSettingTitle);
                               return !fields.isEmpty() && fields.last().text == teamFolder();
                           },
                           waitMs),
                       QStringLiteral("the folders page does not show the chosen folder"));
        m_user.shoot(QStringLiteral("add-folder"));
        JOURNEY_EXPECT(m_user.clickWhenThere(button(QStringLiteral("Next"), addSettingTitle)),
                       QStringLiteral("no Next"));
        const Wanted autoSync{QStringLiteral("check box"), QStringLiteral("Automatic synchronization"),
                              addSettingTitle};
        JOURNEY_EXPECT(bool(m_user.waitFor(autoSync)), QStringLiteral("no page for the automatic sync"));
        if (!m_user.find(autoSync)->isChecked())
            JOURNEY_EXPECT(m_user.clickWhenThere(autoSync), QStringLiteral("the automatic sync cannot be ticked"));
        JOURNEY_EXPECT(m_user.clickWhenThere(button(QStringLiteral("Next"), addSettingTitle)),
                       QStringLiteral("no Next"));
        JOURNEY_EXPECT(m_user.clickWhenThere(button(QStringLiteral("Save"), addSettingTitle)),
                       QStringLiteral("no Save"));
        JOURNEY_EXPECT(m_user.waitUntilGone(button(QStringLiteral("Save"), addSettingTitle)),
                       QStringLiteral("the add-setting view stays open"));
        JOURNEY_EXPECT(bool(m_user.waitFor({QStringLiteral("cell"), QString(), mainTitle}, waitMs, false)),
                       QStringLiteral("the synchronized folders list no folder"));
        JOURNEY_EXPECT(m_user.waitWhileRunning([&] { return serviceHoldsTeamFile(firstFile); }, longWaitMs),
                       QStringLiteral("the team safe does not receive the folder's file"));
    }

    // A file the user drops into the folder goes up with Sync All.
    void syncs()
    {
        QVERIFY(writeFile(teamFolder() + QLatin1Char('/') + secondFile, "Termine im März.\n"));
        JOURNEY_EXPECT(m_user.clickWhenThere(button(QStringLiteral("Sync All"), mainTitle)),
                       QStringLiteral("no Sync All"));
        JOURNEY_EXPECT(m_user.waitWhileRunning([&] { return serviceHoldsTeamFile(secondFile); }, longWaitMs),
                       QStringLiteral("the new file does not arrive in the team safe"));
        JOURNEY_EXPECT(m_user.waitWhileRunning(
                           [&] {
                               for (const AccessibleNode &node : m_user.showing()) {
                                   if (node.role == QLatin1String("label") &&
                                       node.name.startsWith(QLatin1String("Last sync:")))
                                       return true;
                               }
                               return false;
                           },
                           waitMs),
                       QStringLiteral("the status bar does not tell the last sync"));
        m_user.shoot(QStringLiteral("synced"));
    }

    // The password safe opens locked; the login password unlocks it.
    void unlocksThePasswords()
    {
        JOURNEY_DO(showPage(QStringLiteral("Password Safe")));
        const std::optional<AccessibleNode> prompt = m_user.waitFor(label(lockedText, mainTitle), waitMs, false);
        JOURNEY_EXPECT(bool(prompt), QStringLiteral("the password safe does not ask for the password"));
        m_user.shoot(QStringLiteral("passwords-locked"));
        int fieldIndex = -1;
        const QList<AccessibleNode> fields = m_user.textFields(mainTitle);
        for (int index = 0; index < fields.size() && fieldIndex < 0; ++index) {
            if (fields[index].extents.y() > prompt->extents.y())
                fieldIndex = index;
        }
        JOURNEY_EXPECT(fieldIndex >= 0, QStringLiteral("no password field below \"%1\"").arg(lockedText));
        const int unlocks = logged(QStringLiteral("PasswordsView::unlock: Unlocking pwd safe"));
        JOURNEY_EXPECT(m_user.typeInto(mainTitle, fieldIndex, m_password, true),
                       QStringLiteral("the password cannot be typed"));
        JOURNEY_EXPECT(m_user.clickWhenThere(button(QStringLiteral("Unlock"), mainTitle)), QStringLiteral("no Unlock"));
        JOURNEY_EXPECT(waitForLog(QStringLiteral("PasswordsView::unlock: Unlocking pwd safe"), unlocks + 1),
                       QStringLiteral("the password safe does not unlock"));
        // The locks so far: the one of the first showing of the page.
        m_locksAtUnlock = logged(QStringLiteral("PasswordsView::lock: animated:"));
        JOURNEY_EXPECT(m_user.waitUntilGone(label(lockedText, mainTitle)), QStringLiteral("the lock stays in front"));
        JOURNEY_EXPECT(bool(m_user.waitFor(button(QStringLiteral("Lock"), mainTitle))),
                       QStringLiteral("the unlocked page has no Lock"));
        m_user.shoot(QStringLiteral("passwords-unlocked"));
    }

    // While the lock time-out runs, the user wants a folder they cannot write to for the private safe: the
    // choice is refused with its reason, and no setting comes of it.
    void refusesAnUnwritableFolder()
    {
        JOURNEY_DO(openTheAddSettingViewFor(QStringLiteral("Private")));
        const QString offered =
            m_user.textFields(addSettingTitle).value(m_user.textFields(addSettingTitle).size() - 1).text;
        const int refusals = logged(QStringLiteral("DialogHelper::refuseUnwritableFolder"));
        JOURNEY_DO(chooseLocalFolder(m_unwritable->path()));
        const QString refusalTitle = QStringLiteral("Folder not writable");
        JOURNEY_EXPECT(bool(m_user.waitFor(button(QStringLiteral("OK"), refusalTitle))),
                       QStringLiteral("the unwritable folder is not refused"));
        bool reasoned = false;
        for (const AccessibleNode &node : m_user.showing()) {
            reasoned =
                reasoned || (node.window == refusalTitle &&
                             node.name.contains(QLatin1String("No files can be created in the selected folder")) &&
                             node.name.contains(QLatin1String("Please choose a folder you can write to.")));
        }
        JOURNEY_EXPECT(reasoned, QStringLiteral("the refusal does not say why"));
        JOURNEY_EXPECT(logged(QStringLiteral("DialogHelper::refuseUnwritableFolder")) == refusals + 1,
                       QStringLiteral("the log tells no refusal"));
        m_user.shoot(QStringLiteral("unwritable-refused"));
        JOURNEY_EXPECT(m_user.clickWhenThere(button(QStringLiteral("OK"), refusalTitle)), QStringLiteral("no OK"));
        JOURNEY_EXPECT(m_user.waitWhileRunning(
                           [&] {
                               const QList<AccessibleNode> fields = m_user.textFields(addSettingTitle);
                               return !fields.isEmpty() && fields.last().text == offered;
                           },
                           waitMs),
                       QStringLiteral("the refused folder is taken into the folders page"));
        JOURNEY_EXPECT(m_user.clickWhenThere(button(QStringLiteral("Cancel"), addSettingTitle)),
                       QStringLiteral("no Cancel"));
        JOURNEY_EXPECT(m_user.waitUntilGone(button(QStringLiteral("Cancel"), addSettingTitle)),
                       QStringLiteral("the add-setting view stays open"));
        JOURNEY_EXPECT(!m_user.find({QStringLiteral("cell"), QString(), mainTitle}, 1),
                       QStringLiteral("a second folder is listed after the refusal"));
    }

    // The user moves between the other pages until the password safe locks itself, and goes on: the program
    // stays, and the password safe asks for the password again.
    void switchesPagesPastTheLockTimeOut()
    {
        const QList<std::function<void()>> pages{
            [this] {
                JOURNEY_DO(showPage(QStringLiteral("Settings")));
                JOURNEY_EXPECT(bool(m_user.waitFor(label(QStringLiteral("General"), mainTitle), waitMs, false)),
                               QStringLiteral("the settings page does not show"));
            },
            [this] {
                JOURNEY_DO(showPage(QStringLiteral("File Safe")));
                JOURNEY_DO(showTab(QStringLiteral("Activity"), QStringLiteral("Action")));
            },
            [this] {
                JOURNEY_DO(showPage(QStringLiteral("File Safe")));
                JOURNEY_DO(showTab(QStringLiteral("Synchronized Folders"), QStringLiteral("Synchronized Folders")));
            },
        };
        // The time-out is a minute from the unlock (it may have run out while the folder was refused); the pages
        // change until it fired, and twice after.
        int afterLock = 0;
        const QDateTime end = QDateTime::currentDateTimeUtc().addSecs(180);
        for (int turn = 0; afterLock < 2 && QDateTime::currentDateTimeUtc() < end; ++turn) {
            pages[turn % pages.size()]();
            if (QTest::currentTestFailed())
                return;
            JOURNEY_EXPECT(m_user.programRuns(), QStringLiteral("the program ended while the lock time-out ran"));
            if (logged(QStringLiteral("PasswordsView::lock: animated:")) > m_locksAtUnlock)
                ++afterLock;
        }
        JOURNEY_EXPECT(afterLock == 2,
                       QStringLiteral("the password safe did not lock itself within three minutes; the log of its "
                                      "lock:\n%1")
                           .arg(clientLog()
                                    .filter(QRegularExpression(QStringLiteral("PasswordsView|LockedOverlay|Unlock")))
                                    .join(QLatin1Char('\n'))));
        m_user.shoot(QStringLiteral("after-the-lock"));
        JOURNEY_DO(showPage(QStringLiteral("Password Safe")));
        JOURNEY_EXPECT(bool(m_user.waitFor(label(lockedText, mainTitle), waitMs, false)),
                       QStringLiteral("the locked password safe does not ask for the password"));
        JOURNEY_EXPECT(m_user.programRuns(), QStringLiteral("the program ended after the lock"));
        m_user.shoot(QStringLiteral("passwords-locked-again"));
    }

    // The window's X without a tray minimises the window; the program runs on.
    void closingByTheXMinimises()
    {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window});
        // The close button sits at the right end of the title bar that the window manager draws above the window.
        const QStringList frame =
            runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), m_window, QStringLiteral("_NET_FRAME_EXTENTS")})
                .section(QLatin1Char('='), 1)
                .split(QLatin1Char(','));
        JOURNEY_EXPECT(frame.size() == 4, QStringLiteral("the window has no frame of the window manager"));
        const std::optional<AccessibleNode> window = m_user.find({QStringLiteral("frame"), mainTitle, mainTitle});
        JOURNEY_EXPECT(bool(window), QStringLiteral("the main window does not show"));
        const int right = frame[1].trimmed().toInt();
        const int top = frame[2].trimmed().toInt();
        const int x = window->extents.x() + window->extents.width() + right - top / 2;
        const int y = window->extents.y() - top / 2;
        const int minimised = logged(QStringLiteral("no tray icon, the window is minimised instead of hidden"));
        JOURNEY_EXPECT(DesktopUser::clickAt(QPoint(x, y)), QStringLiteral("the title bar's X cannot be clicked"));
        JOURNEY_EXPECT(
            m_user.waitWhileRunning([&] { return windowState(m_window) == QLatin1String("Iconic"); }, waitMs),
            QStringLiteral("the window is not minimised after its X (state %1)").arg(windowState(m_window)));
        JOURNEY_EXPECT(
            waitForLog(QStringLiteral("no tray icon, the window is minimised instead of hidden"), minimised + 1),
            QStringLiteral("the log does not tell the minimising"));
        JOURNEY_EXPECT(m_user.programRuns(), QStringLiteral("the program ended with its window's X"));
        m_user.shoot(QStringLiteral("minimised"));
    }

    // run.sh once more: the running window comes back in front, no second program stays, and the service that
    // the first run.sh started goes on.
    void startingAgainRaisesTheWindow()
    {
        const qint64 service = servicePid();
        JOURNEY_EXPECT(service > 0, QStringLiteral("the local service does not run"));
        const int wakeUps = logged(QStringLiteral("MainWindow::onMessageReceived: wake-up message received"));
        QProcess *second = runSh();
        JOURNEY_EXPECT(endsWell(second, longWaitMs),
                       QStringLiteral("the second run.sh does not end well: %1").arg(outputOf(second)));
        JOURNEY_EXPECT(
            waitForLog(QStringLiteral("MainWindow::onMessageReceived: wake-up message received"), wakeUps + 1),
            QStringLiteral("the running client hears of no second start"));
        JOURNEY_EXPECT(
            m_user.waitWhileRunning([&] { return windowState(m_window) == QLatin1String("Normal"); }, waitMs),
            QStringLiteral("the window stays minimised"));
        JOURNEY_EXPECT(
            m_user.waitWhileRunning([&] { return xdotool({QStringLiteral("getactivewindow")}) == m_window; }, waitMs),
            QStringLiteral("the window is not the active one"));
        JOURNEY_EXPECT(processesOf(QStringLiteral("Kelvara")) == QList<qint64>{m_user.program()},
                       QStringLiteral("another Kelvara runs beside the first"));
        JOURNEY_EXPECT(servicePid() == service, QStringLiteral("the second start stopped or replaced the service"));
        m_user.shoot(QStringLiteral("raised"));
    }

    // After a quit, the autostart entry's command, run in a fresh session without the CA bundle named, starts the
    // service and the client again, and the user logs in.
    void theAutostartEntryStartsALoggedInClient()
    {
        const qint64 service = servicePid();
        JOURNEY_EXPECT(desktopsession::typeInto(m_window, {QStringLiteral("key:ctrl+q")}),
                       QStringLiteral("ctrl+q cannot be typed"));
        JOURNEY_EXPECT(endsWell(m_clientStart, longWaitMs), QStringLiteral("run.sh does not end with the quit"));
        JOURNEY_EXPECT(!m_user.programRuns(), QStringLiteral("the client runs on after the quit"));
        JOURNEY_EXPECT(QTest::qWaitFor([&] { return !isRunning(service) && servicePid() == 0; }, waitMs),
                       QStringLiteral("the service runs on after its last client quit"));
        m_user.lookAt(0);

        const QStringList command = execArguments(
            entryValue(XdgAutostartEntry().filePath(), QStringLiteral("[Desktop Entry]"), QStringLiteral("Exec")));
        JOURNEY_EXPECT(command == QStringList{startCommand()},
                       QStringLiteral("the autostart entry runs %1").arg(command.join(QLatin1Char(' '))));
        JOURNEY_EXPECT(!sessionEnvironment().contains(QStringLiteral("SSL_CERT_FILE")),
                       QStringLiteral("the session names a CA bundle"));
        const int logins = logged(QStringLiteral("MainWindow::loggedIn"));
        m_clientStart = startCommandLine(command.value(0), command.mid(1), sessionEnvironment());
        JOURNEY_DO(takeTheNewWindow());
        JOURNEY_EXPECT(servicePid() > 0, QStringLiteral("the autostart command does not start the service"));
        JOURNEY_DO(logIn());
        JOURNEY_EXPECT(waitForLog(QStringLiteral("MainWindow::loggedIn"), logins + 1, longWaitMs),
                       QStringLiteral("the login after the autostart does not succeed"));
        JOURNEY_EXPECT(bool(m_user.waitFor(label(QStringLiteral("File Safe"), mainTitle), waitMs, false)),
                       QStringLiteral("no main page after the login"));
        JOURNEY_EXPECT(!m_user.shows(label(QStringLiteral("1 of 7"), mainTitle)),
                       QStringLiteral("the wizard comes a second time"));
        m_user.shoot(QStringLiteral("autostart-logged-in"));
    }

    // The share-link action of the application entry, as the file manager runs it for a file of the team folder:
    // the share-link dialog comes, and its link is the one the service made for the file.
    void theDesktopActionOpensTheShareLinkDialog()
    {
        const QString file = teamFolder() + QLatin1Char('/') + firstFile;
        const QString entry = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/kelvara.desktop");
        const QStringList action = execArguments(
            entryValue(entry, QStringLiteral("[Desktop Action share-link]"), QStringLiteral("Exec")), file);
        JOURNEY_EXPECT(action == QStringList({startCommand(), QStringLiteral("-dl"), file}),
                       QStringLiteral("the share-link action runs %1").arg(action.join(QLatin1Char(' '))));
        QProcess *shared = startCommandLine(action.value(0), action.mid(1), sessionEnvironment());
        JOURNEY_EXPECT(endsWell(shared),
                       QStringLiteral("the share-link command does not end well: %1").arg(outputOf(shared)));
        JOURNEY_EXPECT(bool(m_user.waitFor(label(QStringLiteral("Selected file: %1").arg(firstFile), shareLinkTitle),
                                           longWaitMs, false)),
                       QStringLiteral("no share-link dialog for the file"));
        JOURNEY_EXPECT(!visibleWindow(shareLinkTitle).isEmpty(),
                       QStringLiteral("the share-link dialog is no window of its own"));
        m_user.shoot(QStringLiteral("share-link"));
        QStringList links;
        JOURNEY_EXPECT(m_user.waitWhileRunning(
                           [&] {
                               links = serviceListing(m_account)
                                           .value(QStringLiteral("Team"))
                                           .filter(QRegularExpression(QStringLiteral("^link ")));
                               return !links.isEmpty();
                           },
                           waitMs),
                       QStringLiteral("the service holds no link"));
        JOURNEY_EXPECT(links.size() == 1 && links.first().endsWith(QLatin1Char('/') + firstFile),
                       QStringLiteral("the service holds other links: %1").arg(links.join(QLatin1Char('\n'))));
        // The first "Copy link" is the link that shows the file in the team safe.
        JOURNEY_EXPECT(m_user.clickWhenThere(button(QStringLiteral("Copy link"), shareLinkTitle)),
                       QStringLiteral("no Copy link"));
        JOURNEY_EXPECT(m_user.waitUntilGone(button(QStringLiteral("Copy link"), shareLinkTitle)),
                       QStringLiteral("the share-link dialog stays open"));
        const QString copied = runTool(
            QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        const QString url = links.first().section(QStringLiteral("  "), 4, 4);
        JOURNEY_EXPECT(!url.isEmpty() && copied == url + QStringLiteral("?action=open"),
                       QStringLiteral("the clipboard holds \"%1\", the service's link is \"%2\"").arg(copied, url));
    }

    // The user quits; the service goes with the last client.
    void quittingEndsTheClientAndTheService()
    {
        const qint64 service = servicePid();
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window});
        JOURNEY_EXPECT(desktopsession::typeInto(m_window, {QStringLiteral("key:ctrl+q")}),
                       QStringLiteral("ctrl+q cannot be typed"));
        JOURNEY_EXPECT(endsWell(m_clientStart, longWaitMs),
                       QStringLiteral("the start command does not end with the quit"));
        JOURNEY_EXPECT(QTest::qWaitFor([&] { return !isRunning(service) && servicePid() == 0; }, waitMs),
                       QStringLiteral("the service runs on after its last client quit"));
        JOURNEY_EXPECT(processesOf(QStringLiteral("Kelvara")).isEmpty(), QStringLiteral("a Kelvara runs on"));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--grab") == 0)
        return grabScreen(argc, argv);
    // Before any thread exists: the namespaces are the process's only while it has one thread.
    enterOwnNetwork();
    // Root's read-only folder is a mount that only this test and its programs see.
    if (::geteuid() == 0 &&
        (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
        qWarning("journey: no mount namespace of its own: %s", strerror(errno));
    QCoreApplication application(argc, argv);
    // The program's own name: its autostart entry is "kelvara.desktop".
    QCoreApplication::setApplicationName(QStringLiteral("kelvara"));
    TestNewUserJourney test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_newuserjourney.moc"
