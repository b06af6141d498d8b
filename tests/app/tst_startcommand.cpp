// The program as the user's desktop starts it, end to end, on an X display with a window manager and no tray:
// the command of the autostart entry that start at login writes, and the share-link ways that the program writes
// for the file managers, each run in a fresh environment of the session (no SSL_CERT_FILE among it). The start
// command starts the build's local service with its CA bundle and then the client, which logs in; the window's
// close button minimises the window and a second start brings it back in front; a share link asked for from the
// file manager reaches the running client; and the local service stops with the last client that uses it, also
// when a second start began it for a client that was already running.
//
// The program reaches the local service only at the custom entry's fixed address (127.0.0.1:8443), so the test
// runs in a network of its own.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

#include "DesktopSession.h"
#include "StartOnStartup.h"
#include "platform/ProgramStartCommand.h"
#include "platform/XdgAutostartEntry.h"

using namespace desktopsession;

namespace {
const QString windowTitle = QStringLiteral("Kelvara desktop app");
const QString loggedIn = QStringLiteral("MainWindow::loggedIn");
} // namespace

class TestStartCommand : public QObject
{
    Q_OBJECT

    std::unique_ptr<QProcess> m_windowManager;
    // The start commands run so far; the first runs the client that the test drives.
    std::vector<std::unique_ptr<QProcess>> m_starts;
    std::unique_ptr<QProcess> m_directClient;
    QString m_account;
    QString m_window;
    QHash<QProcess *, QString> m_output;

    static QString dataHome() { return qEnvironmentVariable("XDG_DATA_HOME"); }
    static QString serviceFolder() { return dataHome() + QStringLiteral("/kelvara-local-service"); }
    static QString bundle() { return serviceFolder() + QStringLiteral("/ca-bundle.pem"); }
    static QString startCommand() { return ProgramStartCommand::forProgram(QStringLiteral(KELVARA_PROGRAM)); }
    static QString script() { return QFileInfo(startCommand()).absolutePath() + QStringLiteral("/local-service.sh"); }

    // Runs a command line of a desktop entry as the desktop does, from the home folder; it runs on.
    QProcess *runEntryCommand(const QStringList &arguments, const QProcessEnvironment &environment)
    {
        auto process = std::make_unique<QProcess>();
        endWithThisProcess(*process);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(QDir::homePath());
        process->start(arguments.value(0), arguments.mid(1));
        m_starts.push_back(std::move(process));
        return m_starts.back().get();
    }
    QProcess *runAutostartCommand()
    {
        return runEntryCommand(execArguments(entryValue(XdgAutostartEntry().filePath(),
                                                        QStringLiteral("[Desktop Entry]"), QStringLiteral("Exec"))),
                               sessionEnvironment());
    }
    static bool endsWell(QProcess *process, int timeoutMs = 60000)
    {
        const bool ended = QTest::qWaitFor([&] { return process->state() == QProcess::NotRunning; }, timeoutMs);
        return ended && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    }
    // All that the process has said so far.
    QString outputOf(QProcess *process)
    {
        QString &said = m_output[process];
        said += QString::fromUtf8(process->readAll());
        return said;
    }

    // The pid of the local service of the user's folder while it runs, as its own functions tell; 0 otherwise.
    static qint64 servicePid()
    {
        QProcess probe;
        probe.setProcessEnvironment(sessionEnvironment());
        probe.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"), QStringLiteral("source \"$1\" && local_service_running_pid"),
                     QStringLiteral("probe"), script()});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
            return 0;
        return probe.readAllStandardOutput().trimmed().toLongLong();
    }

    static int logged(const QString &text) { return int(clientLog().filter(text).size()); }
    QString report()
    {
        QString starts;
        for (const auto &start : m_starts)
            starts += outputOf(start.get());
        return QStringLiteral("the client's log ends:\n%1\nthe starts said:\n%2\nthe service's log ends:\n%3")
            .arg(clientLog().mid(qMax(0, int(clientLog().size()) - 40)).join(QLatin1Char('\n')), starts.right(3000),
                 readAll(serviceFolder() + QStringLiteral("/service.log")).right(2000));
    }

    // The client's visible main window; empty while there is none.
    static QString visibleWindow()
    {
        const QStringList windows =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QLatin1Char('^') + windowTitle + QLatin1Char('$')})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return windows.isEmpty() ? QString() : windows.last();
    }
    static qint64 windowPid(const QString &window)
    {
        return xdotool({QStringLiteral("getwindowpid"), window}).toLongLong();
    }
    // Every process of the build's client or service in this test's home, which a start left behind.
    static QList<qint64> leftProcesses()
    {
        return processesOf(QStringLiteral("Kelvara")) + processesOf(QStringLiteral("kelvara-local-service"));
    }

    static QString shareLinkBox()
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QStringLiteral("^Share link$")})
            .section(QLatin1Char('\n'), -1);
    }
    // Waits for the client's share-link box and closes it with the key its one button takes.
    void closeTheShareLinkBox()
    {
        QString box;
        QVERIFY2(QTest::qWaitFor([&] { return !(box = shareLinkBox()).isEmpty(); }, 30000), qPrintable(report()));
        QVERIFY(typeInto(box, {QStringLiteral("key:Return")}));
        QVERIFY2(QTest::qWaitFor([] { return shareLinkBox().isEmpty(); }, 30000), "the share-link box stays open");
    }

private slots:
    void initTestCase()
    {
        if (!ownNetworkFailure().isEmpty())
            QSKIP(qPrintable(ownNetworkFailure() + QStringLiteral("; the program's service address would be shared")));
        QVERIFY(QDir::homePath().startsWith(QDir::tempPath()));
        QVERIFY(!qEnvironmentVariable("DISPLAY").isEmpty());
        QVERIFY2(QFileInfo(startCommand()).fileName() == QLatin1String("kelvara-start"), qPrintable(startCommand()));
        m_windowManager = std::make_unique<QProcess>();
        const QString windowManager = startWindowManager(*m_windowManager);
        QVERIFY2(windowManager.isEmpty(), qPrintable(windowManager));

        // The user ran scripts/run.sh once, which selected the local service, and ticked start at login.
        QProcess select;
        select.setProcessEnvironment(sessionEnvironment());
        select.start(QStringLiteral("bash"),
                     {QStringLiteral("-c"), QStringLiteral("source \"$1\" && local_service_select_server"),
                      QStringLiteral("run.sh"), script()});
        QVERIFY(select.waitForFinished(30000) && select.exitCode() == 0);
        XdgAutostartEntry autostart;
        QVERIFY(StartOnStartup::enable(autostart, startCommand(), nullptr));
    }

    void cleanupTestCase()
    {
        for (qint64 pid : leftProcesses())
            ::kill(pid_t(pid), SIGKILL);
        std::vector<QProcess *> processes{m_directClient.get(), m_windowManager.get()};
        for (const auto &start : m_starts)
            processes.push_back(start.get());
        for (QProcess *process : processes) {
            if (process && process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }

    // The autostart entry runs the start command; in the session's environment it starts the local service and
    // the client with the service's CA bundle.
    void theAutostartCommandStartsTheServiceAndTheClient()
    {
        const QStringList command = execArguments(
            entryValue(XdgAutostartEntry().filePath(), QStringLiteral("[Desktop Entry]"), QStringLiteral("Exec")));
        QCOMPARE(command, QStringList{startCommand()});
        QVERIFY(!sessionEnvironment().contains(QStringLiteral("SSL_CERT_FILE")));
        QCOMPARE(servicePid(), 0);

        QProcess *start = runAutostartCommand();
        QVERIFY(start->waitForStarted(30000));
        QVERIFY2(QTest::qWaitFor([&] { return !(m_window = visibleWindow()).isEmpty(); }, 90000), qPrintable(report()));
        QVERIFY2(servicePid() > 0, qPrintable(report()));
        const qint64 client = windowPid(m_window);
        QVERIFY(isRunning(client));
        QVERIFY(environmentHas(client, QStringLiteral("SSL_CERT_FILE=") + bundle()));
        QVERIFY(QFile::exists(bundle()));
        // The new account's name as the start told it.
        static const QRegularExpression created(QStringLiteral("Created the local account \"([^\"]+)\""));
        QVERIFY2(QTest::qWaitFor([&] { return created.match(outputOf(start)).hasMatch(); }, 30000),
                 qPrintable(outputOf(start)));
        m_account = created.match(outputOf(start)).captured(1);
        QVERIFY(
            QTest::qWaitFor([] { return logged(QStringLiteral("DravoApplication::initApp: finished")) > 0; }, 60000));
    }

    // Without a tray the window's close button minimises the window: the program runs on, and a second start
    // (the same command again) brings the window back as the active one, while the service keeps running.
    void closingMinimisesAndASecondStartBringsTheWindowBack()
    {
        QVERIFY(!m_window.isEmpty());
        const qint64 client = windowPid(m_window);
        const qint64 service = servicePid();
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window});
        QVERIFY(typeInto(m_window, {QStringLiteral("key:alt+F4")}));
        QVERIFY2(QTest::qWaitFor([] { return visibleWindow().isEmpty(); }, 30000), qPrintable(report()));
        QVERIFY(logged(QStringLiteral(
                    "CleanupHandler::eventFilter: no tray icon, the window is minimised instead of hidden")) > 0);
        QVERIFY(isRunning(client));

        const int wakeUps = logged(QStringLiteral("MainWindow::onMessageReceived: wake-up message received"));
        QProcess *second = runAutostartCommand();
        QVERIFY2(endsWell(second), qPrintable(outputOf(second) + report()));
        QVERIFY(QTest::qWaitFor(
            [&] { return logged(QStringLiteral("MainWindow::onMessageReceived: wake-up message received")) > wakeUps; },
            30000));
        QVERIFY2(QTest::qWaitFor([&] { return visibleWindow() == m_window; }, 30000), qPrintable(report()));
        QVERIFY2(QTest::qWaitFor([&] { return xdotool({QStringLiteral("getactivewindow")}) == m_window; }, 30000),
                 qPrintable(xdotool({QStringLiteral("getactivewindow")})));
        QCOMPARE(servicePid(), service);
        QVERIFY(isRunning(client));
    }

    // The client that the start command began reaches the local service: the user logs in, and answers the
    // question about usage statistics that a first login asks.
    void theClientLogsIn()
    {
        QVERIFY(!m_window.isEmpty() && !m_account.isEmpty());
        const QString password = readAll(serviceFolder() + QStringLiteral("/password")).trimmed();
        QVERIFY(!password.isEmpty());
        QVERIFY(typeInto(m_window, {m_account, QStringLiteral("key:Tab"), password, QStringLiteral("key:Return")}));
        QVERIFY2(QTest::qWaitFor([] { return logged(loggedIn) > 0; }, 120000), qPrintable(report()));
        // The question comes as a window of its own in front; its second button declines.
        QString question;
        QVERIFY(QTest::qWaitFor(
            [&] {
                question = xdotool({QStringLiteral("getactivewindow")});
                return !question.isEmpty() && question != m_window;
            },
            60000));
        QVERIFY(typeInto(question, {QStringLiteral("key:Tab"), QStringLiteral("key:space")}));
        QVERIFY2(QTest::qWaitFor(
                     [] { return logged(QStringLiteral("no consent to usage statistics, nothing sent")) > 0; }, 30000),
                 qPrintable(report()));
        QVERIFY(QTest::qWaitFor([&] { return xdotool({QStringLiteral("getactivewindow")}) == m_window; }, 30000));
    }

    // The file managers' way in: the share-link action of the application entry the client wrote, and its
    // Nautilus script, hand the path over to the running client.
    void theFileManagersShareLinkActionReachesTheClient()
    {
        const QString file = QDir::homePath() + QStringLiteral("/Plan für März.txt");
        QFile plan(file);
        QVERIFY(plan.open(QIODevice::WriteOnly));
        plan.close();
        const QString entry = dataHome() + QStringLiteral("/applications/kelvara.desktop");
        const QStringList action = execArguments(
            entryValue(entry, QStringLiteral("[Desktop Action share-link]"), QStringLiteral("Exec")), file);
        QCOMPARE(action, QStringList({startCommand(), QStringLiteral("-dl"), file}));
        const QString expected = QStringLiteral("{\"fullPathName\":\"%1\",\"op\":\"dl\"}").arg(file);
        const auto received = [&] {
            return logged(QStringLiteral("SingleApplication: message received from instance"));
        };

        int before = received();
        QProcess *shared = runEntryCommand(action, sessionEnvironment());
        QVERIFY2(endsWell(shared), qPrintable(outputOf(shared) + report()));
        QVERIFY2(
            QTest::qWaitFor([&] { return received() > before && clientLog().filter(expected).size() == 1; }, 30000),
            qPrintable(report()));
        // The file lies in no team safe's folder: the client says so in its share-link box.
        closeTheShareLinkBox();

        // Nautilus runs its script in the shown folder with the selected name.
        QDirIterator scripts(dataHome() + QStringLiteral("/nautilus/scripts"), QDir::Files);
        QVERIFY(scripts.hasNext());
        const QString nautilusScript = scripts.next();
        QCOMPARE(QFileInfo(nautilusScript).fileName(), QStringLiteral("Share Kelvara desktop app Link"));
        before = received();
        auto nautilus = std::make_unique<QProcess>();
        nautilus->setProcessEnvironment(sessionEnvironment());
        nautilus->setWorkingDirectory(QDir::homePath());
        nautilus->start(nautilusScript, {QFileInfo(file).fileName()});
        QVERIFY(nautilus->waitForFinished(60000) && nautilus->exitCode() == 0);
        QVERIFY2(
            QTest::qWaitFor([&] { return received() > before && clientLog().filter(expected).size() == 2; }, 30000),
            qPrintable(report()));
        closeTheShareLinkBox();
    }

    // Quitting the client ends its start command, and the service it began stops with it.
    void quittingTheClientStopsTheService()
    {
        QVERIFY(!m_starts.empty());
        QProcess *first = m_starts.front().get();
        const qint64 client = windowPid(m_window);
        const qint64 service = servicePid();
        QVERIFY(service > 0);
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window});
        QVERIFY(typeInto(m_window, {QStringLiteral("key:ctrl+q")}));
        QVERIFY2(endsWell(first, 90000), qPrintable(report()));
        QVERIFY(!isRunning(client));
        QVERIFY(QTest::qWaitFor([&] { return !isRunning(service); }, 30000));
        QCOMPARE(servicePid(), 0);
    }

    // A client that runs without the service (a start of before ended and took its service along) and a second
    // start that begins the service for it: the second start hands over and ends, and the service stays for the
    // first client until that one ends.
    void aServiceBegunByASecondStartStaysForTheRunningClient()
    {
        QCOMPARE(servicePid(), 0);
        QProcessEnvironment environment = sessionEnvironment();
        environment.insert(QStringLiteral("SSL_CERT_FILE"), bundle());
        m_directClient = std::make_unique<QProcess>();
        endWithThisProcess(*m_directClient);
        m_directClient->setProcessChannelMode(QProcess::MergedChannels);
        m_directClient->setProcessEnvironment(environment);
        m_directClient->start(QStringLiteral(KELVARA_PROGRAM), QStringList());
        QString window;
        QVERIFY2(QTest::qWaitFor([&] { return !(window = visibleWindow()).isEmpty(); }, 90000), qPrintable(report()));

        QProcess *second = runAutostartCommand();
        QVERIFY2(endsWell(second), qPrintable(outputOf(second) + report()));
        const qint64 service = servicePid();
        QVERIFY2(service > 0, qPrintable(outputOf(second) + report()));
        QCOMPARE(m_directClient->state(), QProcess::Running);

        ::kill(pid_t(m_directClient->processId()), SIGTERM);
        QVERIFY(QTest::qWaitFor([&] { return m_directClient->state() == QProcess::NotRunning; }, 60000));
        QVERIFY2(QTest::qWaitFor([&] { return !isRunning(service); }, 30000), qPrintable(report()));
        QCOMPARE(servicePid(), 0);
    }
};

int main(int argc, char **argv)
{
    // Before any thread exists: the namespace is the process's only while it has one thread.
    enterOwnNetwork();
    QCoreApplication application(argc, argv);
    // The program's own name: its autostart entry is "kelvara.desktop".
    QCoreApplication::setApplicationName(QStringLiteral("kelvara"));
    TestStartCommand test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startcommand.moc"
