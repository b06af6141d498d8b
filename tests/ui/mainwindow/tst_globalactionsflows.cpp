/*
 * Triggers the program's menu entries, box buttons and shortcuts and checks what follows by
 * signals, log lines and the state of the fixture. One fixture serves the tests in turn, so those
 * that depend on the login first bring it into the state they need, and cleanup() resets the fakes
 * and replaces a spent window. Tests of a quit pass their steps to runEventLoop(), where when()
 * and after() chain them from inside the running loop; the others trigger an action and wait for
 * its effect. Replies held back by the fake service keep a run or a logout unfinished for as long
 * as a test needs.
 */
#include <QElapsedTimer>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "CleanupHandler.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DravoSession.h"
#include "FakeFaults.h"
#include "FakeLogin.h"
#include "GlobalActionsTestSupport.h"
#include "LoginController.h"
#include "MainView.h"
#include "MainWindowFixture.h"
#include "MultiSyncher.h"
#include "Request.h"
#include "StatusAction.h"
#include "TestApplication.h"

using namespace GlobalActionsTestSupport;

namespace {
// The pause between two checks of the drives at quit, short enough for a hundred of them.
constexpr int shortPauseMs = 1;

// The cast holds because main() creates the application as a TestApplication.
TestApplication *application()
{
    return static_cast<TestApplication *>(qApp);
}

ConfigManager *configuration()
{
    return ClientConfig::instance()->config;
}

void click(QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}
} // namespace

// The logout and quit flows, the open-files warnings and the update check of the global actions, on the real
// main window over the fake service. A quit ends the program's own event loop, run here as the program runs
// it; a window whose quit has run is spent, so each quit gets a new one.
class TestGlobalActionsFlows : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_fixture;

    // The window and what belongs to it are looked up at each call. freshWindow() puts another
    // window in place, so a pointer kept from one test to the next could point to one that is
    // gone.
    MainWindow *window() const { return m_fixture->window(); }
    GlobalActions *actions() const { return window()->getGlobalActions(); }
    CleanupHandler *interception() const { return window()->findChild<CleanupHandler *>(); }
    MultiSyncher *scheduler() const { return m_fixture->scheduler(); }
    bool loggedIn() const { return m_fixture->login()->isLoggedIn(); }
    // Null stands for a box that is hidden as well as for one that does not exist, so the tests
    // can use it to wait for the opening and for the closing alike.
    MessageBoxDialog *quitBox() const { return visibleBox(window(), "quitBox"); }
    MessageBoxDialog *logoutBox() const { return visibleBox(window(), "logoutBox"); }

    // The pause is set on the GlobalActions object, which is reached through the window, so a new
    // window needs it set again.
    void freshWindow()
    {
        m_fixture->renewWindow();
        actions()->setQuitWaitPauseMs(shortPauseMs);
        window()->show();
    }
    // Returns at once if the login already stands on page 1, the main page. A login that stopped
    // short of it is logged out and done again from the start. False means that the logout or the
    // login failed, which the callers turn into a failed test.
    bool ensureLoggedIn()
    {
        if (loggedIn() && m_fixture->currentPage() == 1)
            return true;
        if (loggedIn() && !m_fixture->logOut())
            return false;
        return m_fixture->logInToMainPage();
    }
    bool ensureLoggedOut() { return !loggedIn() || m_fixture->logOut(); }
    void requestQuit() { action(actions(), "actionQuit")->trigger(); }

    // Lets a held run or logout go on. cleanup() calls this whether or not a test has held
    // anything.
    void releaseHeld() { m_fixture->service().releaseHeldReplies(); }

    // Reads the message as it is drawn and not as Markdown source, so a name such as a*b is found
    // only if its special characters reach the user unchanged. A failed check returns from this
    // function alone; the calling test goes on with its next line.
    static void checkNamesShownAsWritten(const QString &message, const QStringList &names)
    {
        const QList<ShownLine> lines = shownLines(message);
        QStringList texts;
        for (const ShownLine &line : lines)
            texts.append(line.text);
        QCOMPARE(texts.value(0), QStringLiteral("Please close:"));
        for (const QString &name : names) {
            // Index 0 is the heading and -1 means not found, so a name has to come after 0.
            const qsizetype at = texts.indexOf(name);
            QVERIFY2(at > 0, qPrintable(texts.join(QLatin1Char('|'))));
            QVERIFY2(lines.at(at).bold, qPrintable(name));
        }
        // One name to a line, between the empty lines around them.
        QCOMPARE(texts.mid(1, names.size() + 2), QStringList() << QString() << names << QString());
    }

private slots:
    void initTestCase()
    {
        // The tests hide and close windows. With Qt's default the loop could end because the last
        // window was closed, and that would pass for the quit under test.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        actions()->setQuitWaitPauseMs(shortPauseMs);
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }

    void cleanupTestCase() { m_fixture.reset(); }

    void cleanup()
    {
        // The held replies go first, because a held run cannot end without them and the wait below
        // would last its full 20 seconds. The faults and scripts are cleared after the run, so it
        // ends under the conditions it was started with.
        releaseHeld();
        if (!QTest::qWaitFor([this]() { return !scheduler()->isSyncing(); }, 20000))
            qWarning("the run of the test did not end");
        m_fixture->service().faults().clear();
        m_fixture->service().clearScripts();
        m_fixture->drives().appsWithOpenFiles.clear();
        // Back to drives that count as stable from the first check, which lets a later quit pass
        // without waiting; the rows about slow daemons change both values.
        m_fixture->drives().stable = true;
        m_fixture->drives().settledAfterChecks = -1;
        configuration()->writeBool(QStringLiteral("feature/encryption"), true);
        // Both timers are reached through static functions of Request and do not belong to a
        // window, so a delay left running would carry over into the next test.
        Request::loginDelayTimer()->stop();
        Request::syncDelayTimer()->stop();
        // A window whose quit has started is of no further use.
        if (interception()->isQuitInProgress() || !window()->isVisible())
            freshWindow();
    }

    // Logged out: no logout step, and the drives get their checks before the loop ends.
    void quitWhileLoggedOutWaitsForTheDrives_data()
    {
        // The checks follow from the other columns. With settledAfterChecks at 3, the checks with
        // i at 0, 1 and 2 fail and the one with i at 3 succeeds, which makes 4. A first check that
        // succeeds makes 1, a daemon that never stops uses up all quitWaitChecks, and without the
        // encryption feature there is no check at all.
        QTest::addColumn<bool>("encryption");
        QTest::addColumn<bool>("stable");
        QTest::addColumn<int>("settledAfterChecks");
        QTest::addColumn<int>("expectedChecks");
        QTest::addColumn<QString>("expectedEnd");
        QTest::newRow("encryption off: no wait") << false << true << -1 << 0 << QString();
        QTest::newRow("daemons already down")
            << true << true << -1 << 1 << QStringLiteral("encryption terminated - i: 0");
        QTest::newRow("daemons stop late") << true << false << 3 << 4 << QStringLiteral("encryption terminated - i: 3");
        QTest::newRow("a daemon never stops")
            << true << false << -1 << GlobalActions::quitWaitChecks << QStringLiteral("finished waiting");
    }

    void quitWhileLoggedOutWaitsForTheDrives()
    {
        QFETCH(bool, encryption);
        QFETCH(bool, stable);
        QFETCH(int, settledAfterChecks);
        QFETCH(int, expectedChecks);
        QFETCH(QString, expectedEnd);
        QVERIFY(ensureLoggedOut());
        configuration()->writeBool(QStringLiteral("feature/encryption"), encryption);
        m_fixture->drives().stable = stable;
        m_fixture->drives().settledAfterChecks = settledAfterChecks;
        // cleanup() does not reset this counter, so without this line the checks of earlier quits
        // would be added to those expected here.
        m_fixture->drives().stabilityChecks = 0;
        // A daemon that is down from the first check is not waited for: a long pause would show.
        actions()->setQuitWaitPauseMs(expectedChecks == 1 ? 5000 : shortPauseMs);
        QSignalSpy logoutRequested(actions(), &GlobalActions::logoutRequested);
        QSignalSpy aboutToQuit(actions(), &GlobalActions::aboutToQuit);
        LogCapture log;
        QElapsedTimer elapsed;
        elapsed.start();

        QCOMPARE(runEventLoop([this]() { requestQuit(); }), 0);
        if (expectedChecks == 1)
            QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(m_fixture->drives().stabilityChecks, expectedChecks);
        QCOMPARE(aboutToQuit.count(), 1);
        QCOMPARE(logoutRequested.count(), 0);
        QVERIFY(logged(log, QStringLiteral("GlobalActions::finishQuit: start")));
        QVERIFY(logged(log, QStringLiteral("LoginController::quitStarted")));
        // This line is logged whenever the encryption feature is on, whether the daemons stopped
        // or not. In the row of the daemon that never stops it therefore proves little, and the
        // test also looks for the absence of "encryption terminated" below.
        QCOMPARE(logged(log, QStringLiteral("GlobalActions::finishQuit: finished waiting")), encryption);
        if (!expectedEnd.isEmpty())
            QVERIFY2(logged(log, QStringLiteral("GlobalActions::finishQuit: ") + expectedEnd),
                     qPrintable(log.messages.filter(QStringLiteral("finishQuit")).join(QLatin1Char('\n'))));
        if (expectedEnd == QLatin1String("finished waiting"))
            QVERIFY(!logged(log, QStringLiteral("encryption terminated")));
        // With the encryption feature the window and its menu bar go first.
        QCOMPARE(window()->menuBar()->isHidden(), encryption);
    }

    // Requests still running at the end are aborted, not waited for.
    void quitAbortsRequestsInFlight()
    {
        QVERIFY(ensureLoggedOut());
        // The stalled version request gets no answer, so it is still open when the quit comes.
        m_fixture->service().faults().planOnPath(DravoSession::versionPath(), 1, FakeFault::stall());
        LogCapture log;
        QCOMPARE(runEventLoop([this]() {
                     action(actions(), "actionCheckForUpdates")->trigger();
                     // The quit waits until the service has received the request; asked for at
                     // once, it might come before there is anything to abort.
                     when(
                         [this]() {
                             // The size is checked first because last() must not be called on an
                             // empty list.
                             return m_fixture->service().receivedRequests().size() > 0 &&
                                    m_fixture->service().receivedRequests().last().path == DravoSession::versionPath();
                         },
                         [this]() { requestQuit(); });
                 }),
                 0);
        // The abort arrives by the same way as a failed version check. It is waited for, since the
        // log line may be written only after the loop has returned.
        QTRY_VERIFY(
            logged(log, QStringLiteral("GlobalActions::on_getClientVersion: failed to get the client version:")));
        QVERIFY(logged(log, QStringLiteral("Aborted by user.")));
    }

    // Logged in: the drives hear of the quit before the logout, and the quit ends only once the (slow)
    // logout is done.
    void quitWhileLoggedInEndsAfterTheLogout()
    {
        QVERIFY(ensureLoggedIn());
        // Holding the reply to the logout stops the quit halfway, between the request for the
        // logout and its completion.
        m_fixture->service().faults().planOnPath(FakeLogin::logoutPath(), 1, FakeFault::hold());
        QStringList order;
        connect(actions(), &GlobalActions::aboutToQuit, this, [&order]() { order << QStringLiteral("aboutToQuit"); });
        connect(actions(), &GlobalActions::logoutRequested, this,
                [&order]() { order << QStringLiteral("logoutRequested"); });
        LogCapture log;
        // Starts as true, so the test fails as well if the step that sets it is never reached.
        bool finishedBeforeTheLogout = true;
        QCOMPARE(runEventLoop([&]() {
                     requestQuit();
                     // One held reply means that the logout request has reached the service. The
                     // 100 ms after it give a quit that does not wait the time to show itself in
                     // the log.
                     when([this]() { return m_fixture->service().heldReplyCount() == 1; },
                          [&]() {
                              // The logout waits on the service: nothing of the end may have happened yet.
                              after(100, [&]() {
                                  finishedBeforeTheLogout = logged(log, QStringLiteral("GlobalActions::finishQuit"));
                                  releaseHeld();
                              });
                          });
                 }),
                 0);
        QVERIFY(!finishedBeforeTheLogout);
        QCOMPARE(order, QStringList({QStringLiteral("aboutToQuit"), QStringLiteral("logoutRequested")}));
        QVERIFY(!loggedIn());
        QVERIFY(logged(log, QStringLiteral("GlobalActions::finishQuit: start")));
    }

    void quitDuringASync_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Ok") << QStringLiteral("ok");
        QTest::newRow("no answer until the run ends") << QStringLiteral("none");
    }

    // The quit box asks; Ok stops the run, and a run that ends while the box waits lets the quit go on.
    void quitDuringASync()
    {
        QFETCH(QString, answer);
        QVERIFY(ensureLoggedIn());
        // The run stands still at a held reply until it is released or cancelled, so it cannot end
        // before the quit box has come up.
        QVERIFY(m_fixture->startHeldRun());
        QSignalSpy canceled(scheduler(), &MultiSyncher::syncCanceled);
        QSignalSpy finished(scheduler(), &MultiSyncher::syncFinished);
        LogCapture log;
        QCOMPARE(runEventLoop([&]() {
                     requestQuit();
                     when([this]() { return quitBox() != nullptr; },
                          [&]() {
                              if (answer == QLatin1String("ok"))
                                  click(quitBox()->button(IMessageBoxDialog::StandardButton::Ok));
                              else
                                  releaseHeld();
                          });
                 }),
                 0);
        // Either way the quit goes through the logout before it ends the loop.
        QVERIFY(!loggedIn());
        QVERIFY(!scheduler()->isSyncing());
        if (answer == QLatin1String("ok")) {
            // Stopped, and the end of the stopped run asked for the quit once more.
            QCOMPARE(canceled.count(), 1);
            QVERIFY(logged(log, QStringLiteral("CleanupHandler::quitRequested: Quit requested")));
        } else {
            // Nobody touched the box in this row, so the run ended in the regular way, with one
            // syncFinished instead of a syncCanceled.
            QCOMPARE(finished.count(), 1);
        }
    }

    // Cancel keeps everything running, and the end of the run does not quit; a later quit starts over.
    void quitDuringASyncCancelled()
    {
        QVERIFY(ensureLoggedIn());
        QVERIFY(m_fixture->startHeldRun());
        QSignalSpy finished(scheduler(), &MultiSyncher::syncFinished);
        LogCapture log;
        // Tells the test's own exit() from the 0 of a quit and from the 99 of the watchdog;
        // another value that differs from both would do as well.
        constexpr int stillRunning = 3;
        QCOMPARE(runEventLoop([&]() {
                     requestQuit();
                     when([this]() { return quitBox() != nullptr; },
                          [&]() {
                              click(quitBox()->button(IMessageBoxDialog::StandardButton::Cancel));
                              when([this]() { return quitBox() == nullptr; },
                                   [&]() {
                                       // A failure here leaves only this step. The replies then
                                       // stay held, and the loop runs on until the watchdog ends
                                       // it.
                                       QVERIFY(scheduler()->isSyncing());
                                       releaseHeld();
                                       // After the end of the run, 300 ms are left for a quit that
                                       // might still be pending. It would end the loop with 0
                                       // before the test's own exit code is set.
                                       when([&]() { return finished.count() == 1; },
                                            [&]() { after(300, []() { QCoreApplication::exit(stillRunning); }); });
                                   });
                          });
                 }),
                 stillRunning);
        QVERIFY(loggedIn());
        QVERIFY(!logged(log, QStringLiteral("GlobalActions::runQuit")));
        QVERIFY(!interception()->isQuitInProgress());
        // This second quit runs on the same window, since a cancelled quit does not use the window
        // up. The run is over by now, so no box has to be answered.
        QCOMPARE(runEventLoop([this]() { requestQuit(); }), 0);
        QVERIFY(!loggedIn());
    }

    // The log window and a box standing open do not hold the quit back.
    void quitWithTheLogAndABoxOpen()
    {
        QVERIFY(ensureLoggedOut());
        // Both versions are the program's own, which makes the check answer with the box that
        // nothing newer was found. That is the box left open for the quit.
        m_fixture->service().script(
            DravoSession::versionPath(),
            FakeReply::success(QJsonObject{{"name", "fake"},
                                           {"version_compatible", ClientConfig::instance()->appVersion},
                                           {"version_latest", ClientConfig::instance()->appVersion}}));
        action(actions(), "actionShowLog")->trigger();
        QVERIFY(actions()->isLogOpen());
        // Guarded, because the quit may hide the dialog or delete it, and the check at the end
        // accepts both.
        QPointer<LogDialog> log = actions()->logDialog();
        action(actions(), "actionCheckForUpdates")->trigger();
        QTRY_VERIFY(visibleBox(window(), "noUpdateBox"));
        QCOMPARE(runEventLoop([this]() { requestQuit(); }), 0);
        QVERIFY(!log || !log->isVisible());
    }

    // A program holding files in an encrypted safe keeps the program running, and is named; once it is
    // closed, quitting works.
    void quitIsRefusedWhileAProgramHoldsFiles()
    {
        QVERIFY(ensureLoggedOut());
        // Both names would be drawn differently if they were taken for Markdown or HTML.
        const QStringList names{QStringLiteral("a*b"), QStringLiteral("<i>x</i>")};
        m_fixture->drives().appsWithOpenFiles = names;
        ReadingAnswerer answers;
        bool stillRunning = false;
        QCOMPARE(runEventLoop([&]() {
                     requestQuit();
                     // Waits until the box has been answered and has closed as well, so the second
                     // quit is not requested from inside the loop of the first one's box.
                     when([&]() { return answers.messages.size() == 1 && !QApplication::activeModalWidget(); },
                          [&]() {
                              // Read before the next request: the refused quit must have left
                              // nothing in progress. With the open files gone, the same window can
                              // then quit.
                              stillRunning = !interception()->isQuitInProgress();
                              m_fixture->drives().appsWithOpenFiles.clear();
                              requestQuit();
                          });
                 }),
                 0);
        QVERIFY(stillRunning);
        QCOMPARE(answers.headers, QStringList{QStringLiteral("Exiting failed")});
        checkNamesShownAsWritten(answers.messages.constFirst(), names);
        QVERIFY2(answers.messages.constFirst().contains(QStringLiteral("Quit ") + ClientConfig::instance()->executable),
                 qPrintable(answers.messages.constFirst()));
    }

    // A file opened while the quit ran makes its last step fail: the quit is abandoned whole, a logout
    // afterwards does not end the program, and the next quit starts over and ends it.
    void abandonedQuitStartsOver()
    {
        QVERIFY(ensureLoggedIn());
        // The signal goes out once the quit is under way, after the first look at the open files.
        // A program that appears only now lets the quit begin and makes it fail at the end.
        connect(actions(), &GlobalActions::aboutToQuit, this,
                [this]() { m_fixture->drives().appsWithOpenFiles = {QStringLiteral("editor")}; });
        ReadingAnswerer answers;
        constexpr int stillRunning = 5;
        bool loggedInAgain = false;
        QCOMPARE(runEventLoop([&]() {
                     requestQuit();
                     when([&]() { return answers.messages.size() == 1 && !QApplication::activeModalWidget(); },
                          [&]() {
                              // Cleared before the steps that follow, because open files would
                              // also refuse a logout.
                              m_fixture->drives().appsWithOpenFiles.clear();
                              // The program carries on: a login and a logout later, it is still running.
                              after(0, [&]() {
                                  // With this connection still in place, the quit at the end of
                                  // the test would get its open file again and be refused like the
                                  // first.
                                  disconnect(actions(), &GlobalActions::aboutToQuit, this, nullptr);
                                  // The abandoned quit had already logged out before its last step
                                  // failed, so a new login is needed here.
                                  loggedInAgain = m_fixture->logIn();
                                  m_fixture->logOut();
                                  after(300, []() { QCoreApplication::exit(stillRunning); });
                              });
                          });
                 }),
                 stillRunning);
        QCOMPARE(answers.headers, QStringList{QStringLiteral("Exiting failed")});
        QVERIFY(loggedInAgain);
        // Nothing may be left of the abandoned quit, and that includes the menu bar, which a quit
        // hides when the encryption feature is on.
        QVERIFY(!interception()->isQuitInProgress());
        QVERIFY(!window()->menuBar()->isHidden());
        QCOMPARE(runEventLoop([this]() { requestQuit(); }), 0);
    }

    // The shortcut of the Quit entry takes the same way.
    void quitShortcutEndsTheLoop()
    {
        QVERIFY(ensureLoggedOut());
        // A window shortcut reacts to keys only while its window is active, so the test waits for
        // that before the key is sent.
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QCOMPARE(runEventLoop([this]() { QTest::keyClick(window(), Qt::Key_Q, Qt::ControlModifier); }), 0);
    }

    void logoutWithoutSyncGoesAtOnce()
    {
        QVERIFY(ensureLoggedIn());
        QSignalSpy logoutRequested(actions(), &GlobalActions::logoutRequested);
        QSignalSpy loggedOut(m_fixture->login(), &ILoginController::loggedOut);
        action(actions(), "actionLogoutTray")->trigger();
        // Counted straight after trigger(): without a run the request goes out within the call,
        // and no box comes between.
        QCOMPARE(logoutRequested.count(), 1);
        QVERIFY(!logoutBox());
        // wait() reports only a signal that arrives while it waits. The second half accepts a
        // logout that was done before, though the wait then lasts its full 20 seconds.
        QVERIFY(loggedOut.wait(20000) || !loggedOut.isEmpty());
        QTRY_COMPARE(m_fixture->currentPage(), 0);
    }

    void logoutDuringASync_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("logsOut");
        QTest::newRow("Cancel") << QStringLiteral("cancel") << false;
        QTest::newRow("Ok") << QStringLiteral("ok") << true;
        QTest::newRow("the run ends while the box is open") << QStringLiteral("none") << true;
    }

    void logoutDuringASync()
    {
        QFETCH(QString, answer);
        QFETCH(bool, logsOut);
        QVERIFY(ensureLoggedIn());
        QVERIFY(m_fixture->startHeldRun());
        QSignalSpy logoutRequested(actions(), &GlobalActions::logoutRequested);
        QSignalSpy loggedOut(m_fixture->login(), &ILoginController::loggedOut);
        action(actions(), "actionLogout")->trigger();
        QTRY_VERIFY(logoutBox());
        // While the box is open, nothing has been asked of the login yet.
        QCOMPARE(logoutRequested.count(), 0);
        if (answer == QLatin1String("cancel")) {
            click(logoutBox()->button(IMessageBoxDialog::StandardButton::Cancel));
            QTRY_VERIFY(!logoutBox());
            QVERIFY(scheduler()->isSyncing());
            // Nothing is pending any more: the end of the run changes nothing.
            QSignalSpy finished(scheduler(), &MultiSyncher::syncFinished);
            // The spy above is created before the release, so the end of the run cannot be missed.
            releaseHeld();
            QVERIFY(finished.wait(20000) || !finished.isEmpty());
        } else if (answer == QLatin1String("ok")) {
            click(logoutBox()->button(IMessageBoxDialog::StandardButton::Ok));
            QTRY_VERIFY(!scheduler()->isSyncing());
        } else {
            // The box is left unanswered; the end of the run alone has to close it and start the
            // logout.
            releaseHeld();
        }
        if (logsOut) {
            QVERIFY(loggedOut.wait(20000) || !loggedOut.isEmpty());
            QCOMPARE(logoutRequested.count(), 1);
            QVERIFY(!logoutBox());
        } else {
            // That a signal does not come can only be shown by waiting: 200 ms give the finished
            // run time to start a logout after all.
            QTest::qWait(200);
            QCOMPARE(logoutRequested.count(), 0);
            QVERIFY(loggedIn());
        }
    }

    void logoutIsRefusedWhileAProgramHoldsFiles()
    {
        QVERIFY(ensureLoggedIn());
        // The third name is written like a Markdown link. Taken as one, it would be drawn as its
        // label only, and the line with the full name would be missing.
        const QStringList names{QStringLiteral("a*b"), QStringLiteral("<i>x</i>"),
                                QStringLiteral("[link](https://evil.example)")};
        m_fixture->drives().appsWithOpenFiles = names;
        ReadingAnswerer answers;
        QSignalSpy logoutRequested(actions(), &GlobalActions::logoutRequested);
        action(actions(), "actionLogoutTray")->trigger();
        // Needs no waiting, because the modal box is run and answered within trigger().
        QCOMPARE(answers.headers, QStringList{QStringLiteral("Logout failed")});
        checkNamesShownAsWritten(answers.messages.constFirst(), names);
        QCOMPARE(logoutRequested.count(), 0);
        QTest::qWait(100);
        QVERIFY(loggedIn());
    }

    // The version check by hand, with this program at 3.2.0.
    void updateCheckTellsTheOutcome_data()
    {
        // The upgrade column holds the expected outcome: -1 for the box that nothing is newer, 0
        // for a newer version while this one is still supported, 1 for a version no longer
        // supported. The last two are also the flag that the signal carries.
        QTest::addColumn<QString>("compatible");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<int>("upgrade");
        QTest::newRow("up to date") << QStringLiteral("3.2.0") << QStringLiteral("3.2.0") << -1;
        // Compared as text, 3.10.0 would come before 3.2.0, because 1 sorts before 2; compared as
        // numbers, 10 is more than 2.
        QTest::newRow("newer version, parts compared as numbers")
            << QStringLiteral("3.2.0") << QStringLiteral("3.10.0") << 0;
        // The compatible version has just two parts; 3.3 is above 3.2.0 already in the second.
        QTest::newRow("not supported") << QStringLiteral("3.3") << QStringLiteral("3.10.0") << 1;
        QTest::newRow("not supported, whatever the latest says")
            << QStringLiteral("3.3") << QStringLiteral("3.2.0") << 1;
    }

    void updateCheckTellsTheOutcome()
    {
        QFETCH(QString, compatible);
        QFETCH(QString, latest);
        QFETCH(int, upgrade);
        QVERIFY(ensureLoggedOut());
        const QString ownVersion = configuration()->readString(QStringLiteral("brand/appVersion"));
        // The program's own version is read from the configuration, so the rows can rely on 3.2.0
        // whatever the brand says. The value saved above is put back after the checks.
        configuration()->writeString(QStringLiteral("brand/appVersion"), QStringLiteral("3.2.0"));
        m_fixture->service().script(
            DravoSession::versionPath(),
            FakeReply::success(
                QJsonObject{{"name", "fake"}, {"version_compatible", compatible}, {"version_latest", latest}}));
        QSignalSpy upgradeAvailable(actions(), &GlobalActions::upgradeAvailable);
        // The application has to pass the news on once, with the same flag as the signal of the
        // global actions.
        QSignalSpy forwarded(application(), &TestApplication::newClientAvailable);
        action(actions(), "actionCheckForUpdates")->trigger();
        if (upgrade < 0) {
            QTRY_VERIFY(visibleBox(window(), "noUpdateBox"));
            MessageBoxDialog *box = visibleBox(window(), "noUpdateBox");
            QCOMPARE(box->windowTitle(), QStringLiteral("No update available"));
            QCOMPARE(box->findChild<QLabel *>(QStringLiteral("messageText"))->text(),
                     QStringLiteral("You are already using the latest version of the desktop app."));
            QVERIFY(box->isModal());
            QCOMPARE(upgradeAvailable.count(), 0);
            click(box->button(IMessageBoxDialog::StandardButton::Ok));
            QTRY_VERIFY(!visibleBox(window(), "noUpdateBox"));
        } else {
            QVERIFY(upgradeAvailable.wait(20000) || !upgradeAvailable.isEmpty());
            QCOMPARE(upgradeAvailable.count(), 1);
            QCOMPARE(upgradeAvailable.first().first().toBool(), upgrade == 1);
            QCOMPARE(forwarded.count(), 1);
            QCOMPARE(forwarded.first().first().toBool(), upgrade == 1);
            QVERIFY(!visibleBox(window(), "noUpdateBox"));
        }
        // Only a version that is no longer supported takes the login away.
        QCOMPARE(action(actions(), "actionLogin")->isEnabled(), upgrade != 1);
        QCOMPARE(action(actions(), "actionLoginTray")->isEnabled(), upgrade != 1);
        configuration()->writeString(QStringLiteral("brand/appVersion"), ownVersion);
        // The rows with an unsupported version have disabled the login entries, and the tests that
        // follow use the same window.
        actions()->setMenuLoginOptionsEnabled(true);
    }

    // A failed check, here an answer that cannot be read, is only written down.
    void failedUpdateCheckShowsNothing()
    {
        QVERIFY(ensureLoggedOut());
        // The latest version is there, but the compatible one is missing. The answer is then
        // rejected whole, and nothing is made of the part that could be read.
        m_fixture->service().script(DravoSession::versionPath(),
                                    FakeReply::success(QJsonObject{{"name", "fake"}, {"version_latest", "9.0.0"}}));
        QSignalSpy upgradeAvailable(actions(), &GlobalActions::upgradeAvailable);
        LogCapture log;
        action(actions(), "actionCheckForUpdates")->trigger();
        QTRY_VERIFY(
            logged(log, QStringLiteral("GlobalActions::on_getClientVersion: failed to get the client version:")));
        QVERIFY(logged(log, QStringLiteral("missing key: 'version_compatible'")));
        QCOMPARE(upgradeAvailable.count(), 0);
        QVERIFY(!visibleBox(window(), "noUpdateBox"));
    }

    // The menus after a safe conversion: the layout of whoever is logged in by then.
    void conversionEndRestoresTheLayoutOfTheLogin_data()
    {
        QTest::addColumn<bool>("logoutDuringConversion");
        QTest::newRow("still logged in") << false;
        QTest::newRow("logged out meanwhile") << true;
    }

    void conversionEndRestoresTheLayoutOfTheLogin()
    {
        QFETCH(bool, logoutDuringConversion);
        QVERIFY(ensureLoggedIn());
        QAction *quit = action(actions(), "actionQuit");
        // False starts the layout for a conversion and true ends it. In between the program can be
        // neither quit nor logged out from the menu.
        actions()->setConversionMenuOptions(false);
        QCOMPARE(actions()->activityState(), GlobalActions::ActivityState::ACT_STATE_SAFE_CONVERSION);
        QVERIFY(!quit->isEnabled());
        QVERIFY(!action(actions(), "actionLogout")->isVisible());
        if (logoutDuringConversion)
            QVERIFY(m_fixture->logOut());
        actions()->setConversionMenuOptions(true);
        QCOMPARE(actions()->activityState(), logoutDuringConversion
                                                 ? GlobalActions::ActivityState::ACT_STATE_NOT_LOGGED_IN
                                                 : GlobalActions::ActivityState::ACT_STATE_LOGGED_IN);
        QCOMPARE(action(actions(), "actionLogin")->isVisible(), logoutDuringConversion);
        QCOMPARE(action(actions(), "actionLogout")->isVisible(), !logoutDuringConversion);
        QCOMPARE(action(actions(), "actionSettings")->isVisible(), !logoutDuringConversion);
        // Over is over: the program can be ended again either way.
        QVERIFY(quit->isEnabled());
    }

    // The commands that show a tab do so only while the main page exists.
    void tabCommandsShowTheirTab_data()
    {
        QTest::addColumn<QString>("actionName");
        QTest::addColumn<int>("tab");
        QTest::newRow("Settings") << QStringLiteral("actionSettings") << int(MainView::MAIN_TAB_SETTINGS);
        QTest::newRow("Password Safe") << QStringLiteral("actionPasswordSafe") << int(MainView::MAIN_TAB_PASSWORDS);
        QTest::newRow("File Sync Activities") << QStringLiteral("actionActivity") << int(MainView::MAIN_TAB_FILESAFE);
    }

    void tabCommandsShowTheirTab()
    {
        QFETCH(QString, actionName);
        QFETCH(int, tab);
        QVERIFY(ensureLoggedIn());
        // Starts on a tab other than the expected one, since a command that does nothing would
        // pass otherwise. The file tab is tested from the settings, the other two from the file
        // tab.
        const int other =
            tab == MainView::MAIN_TAB_FILESAFE ? MainView::MAIN_TAB_SETTINGS : MainView::MAIN_TAB_FILESAFE;
        m_fixture->mainView()->selectTab(other);
        // Hidden first, so the command has to bring the window back as well as change the tab.
        window()->hide();
        action(actions(), qPrintable(actionName))->trigger();
        QCOMPARE(int(m_fixture->mainView()->currentTab()), tab);
        QVERIFY(window()->isVisible());
        QVERIFY(m_fixture->logOut());
        // Logged out: nothing to show, nothing raised.
        window()->hide();
        action(actions(), qPrintable(actionName))->trigger();
        QVERIFY(!window()->isVisible());
        // Shown again because cleanup() takes a hidden window for a spent one and would replace
        // it.
        window()->show();
    }

    // The log dialog: one at a time, gone once closed.
    void logDialogOpensOnce()
    {
        action(actions(), "actionShowLog")->trigger();
        QPointer<LogDialog> first = actions()->logDialog();
        QVERIFY(first && first->isVisible());
        // Without a parent the dialog is not deleted along with the main window, so it has to go
        // by itself when it is closed.
        QVERIFY(!first->parent());
        action(actions(), "actionShowLog")->trigger();
        QCOMPARE(actions()->logDialog(), first.data());
        first->close();
        QTRY_VERIFY(!actions()->isLogOpen());
        // The guarded pointer becomes null only when the dialog is deleted, so closing has to do
        // more than hide it.
        QTRY_VERIFY(!first);
    }

    // The window's own shortcuts: minimise, and back to the top left corner at the smallest size.
    void windowShortcuts()
    {
        window()->show();
        // Larger than the minimum, so that the return to the smallest size can be seen.
        window()->resize(1200, 800);
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QTest::keyClick(window(), Qt::Key_M, Qt::ControlModifier);
        QTRY_VERIFY(window()->windowState().testFlag(Qt::WindowMinimized));
        // The minimised window has to be restored and made active again before it can take the
        // next key.
        window()->showNormal();
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QTest::keyClick(window(), Qt::Key_J, Qt::ControlModifier);
        QTRY_COMPARE(window()->pos(), QPoint(50, 50));
        QCOMPARE(window()->size(), window()->minimumSize());
        QVERIFY(window()->isVisible());
        QTest::keyClick(window(), Qt::Key_L, Qt::ControlModifier);
        QTRY_VERIFY(actions()->isLogOpen());
        // Checked without waiting, unlike the close by hand in logDialogOpensOnce(): after
        // closeLog() the log counts as closed at once.
        actions()->closeLog();
        QVERIFY(!actions()->isLogOpen());
    }
};

// Written out instead of using QTEST_MAIN, because the tests need a TestApplication. The process
// is prepared before qExec(), as initTestCase() builds the fixture on top of it.
int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestGlobalActionsFlows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_globalactionsflows.moc"
