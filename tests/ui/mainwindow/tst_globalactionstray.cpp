/*
 * Runs the real main window and compares its tray icon, tray menu and menu bar with expected
 * layouts, given as short strings such as "SyncAll:VE", and its desktop messages with expected
 * titles and texts. Some tests set an activity state directly or emit the signals of the scheduler
 * and the biometric prompt, while others start a real sync run. One fixture and one window serve
 * the whole program, so state carries over from test to test; cleanup() resets the password safe
 * switch, the language, the faults and the received messages, but not the activity state or the
 * login. The test of the first start therefore has to stay the first one, and main() has to start
 * the bus servers before the window is made.
 */
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "../../UnwritableFolder.h"
#include "BiometricConfig.h"
#include "CleanupHandler.h"
#include "ClientConfig.h"
#include "DesktopBusServers.h"
#include "FakeFaults.h"
#include "FileUtil.h"
#include "GlobalActionsTestSupport.h"
#include "LoginController.h"
#include "MainWindowFixture.h"
#include "MultiSyncher.h"
#include "PasswordController.h"
#include "StatusAction.h"
#include "StatusBarView.h"
#include "SyncSettingsDao.h"
#include "TestApplication.h"

using namespace GlobalActionsTestSupport;
using State = GlobalActions::ActivityState;

namespace {
// The downcast holds because main() makes a TestApplication as the one application object of the
// process.
TestApplication *application()
{
    return static_cast<TestApplication *>(qApp);
}

// The entries of a menu in their order, each as "name:VE" with V visible or H hidden, E enabled or D disabled.
QStringList entries(const QMenu *menu)
{
    // Separators carry no state, so adding or moving one leaves the expected strings as they are.
    QStringList result;
    for (const QAction *entry : menu->actions()) {
        if (entry->isSeparator())
            continue;
        // The removal is case sensitive: "actionSyncAll" becomes "SyncAll", while "statusAction"
        // keeps its capital "Action" and stays whole.
        QString name = entry->objectName();
        name.remove(QStringLiteral("action"));
        result << name + QLatin1Char(':') + QLatin1Char(entry->isVisible() ? 'V' : 'H') +
                      QLatin1Char(entry->isEnabled() ? 'E' : 'D');
    }
    return result;
}

// Empty parts are skipped, so strings may be put together from pieces that end in a space without
// yielding an empty entry.
QStringList list(const QByteArray &text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Icons have no useful equality of their own. Rendering both sides at one size and converting them
// to one pixel format lets QImage's comparison decide by the pixels.
QImage drawn(const QIcon &icon)
{
    return icon.pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The kind is put in front of the colour and brings its own underscore: "sync_" with dark gives
// shield_sync_dark.svg, and an empty kind gives the plain shield_light.svg.
QImage shield(const QString &kind, bool dark)
{
    return drawn(QIcon(QStringLiteral(":/res/tray/shield_%1%2.svg").arg(kind, dark ? "dark" : "light")));
}

// The status is taken as an int so that the OK, ERR and WARN values can be passed alike; the cast
// turns it back into the enum.
SyncAction executed(int status)
{
    SyncAction action;
    action.executed = true;
    action.status = static_cast<SyncAction::ActionStatus>(status);
    return action;
}

// Makes a list whose contents match the counts a test expects: 5, 2 and 1 give eight executed
// actions, five OK, then two errors, then one warning.
QList<SyncAction> actionsOfARun(int done, int errors, int warnings)
{
    QList<SyncAction> run;
    for (int i = 0; i < done; ++i)
        run << executed(SyncAction::STATUS_OK);
    for (int i = 0; i < errors; ++i)
        run << executed(SyncAction::ERR_INTERNAL);
    for (int i = 0; i < warnings; ++i)
        run << executed(SyncAction::WARN_FILE_EMPTY);
    return run;
}
} // namespace

// The data tables hold lists of states, and a test column needs its type known to Qt's meta-type
// system. The macro specialises a template of Qt and so has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(State)

// The tray icon, its menu and the menu bar over the activity state, the sync status line and the result
// messages, under an X server with the desktop's tray host and notification service of this program's own
// session bus.
class TestGlobalActionsTray : public QObject
{
    Q_OBJECT

public:
    // The servers are borrowed from main(), where they are declared before this object and so
    // outlive it. The result of their start is handed in because the skip has to be issued from
    // within a running test.
    TestGlobalActionsTray(DesktopBusServers *servers, bool served) : m_servers(servers), m_served(served) {}

private:
    DesktopBusServers *m_servers;
    bool m_served;
    // Empty until initTestCase() makes it. The accessors below dereference it unchecked, so they
    // may be used only between initTestCase() and cleanupTestCase().
    std::unique_ptr<MainWindowFixture> m_fixture;

    MainWindow *window() const { return m_fixture->window(); }
    GlobalActions *actions() const { return window()->getGlobalActions(); }
    QSystemTrayIcon *tray() const { return actions()->trayIcon(); }
    MultiSyncher *scheduler() const { return m_fixture->scheduler(); }
    bool loggedIn() const { return m_fixture->login()->isLoggedIn(); }
    // Logs in once and reuses that login afterwards, so a test with a real run works both alone
    // and after another one that has logged in already.
    bool ensureLoggedIn() { return loggedIn() || m_fixture->logInToMainPage(); }
    // Compares pixels, not file names. The dark flag defaults to false because the tests run in
    // light mode except where one switches it.
    bool isShown(const QString &kind, bool dark = false) const { return drawn(tray()->icon()) == shield(kind, dark); }

    // The messages that reached the service before a control message sent after them: the messages of one
    // program arrive in the order they were sent, so none of them is still on its way.
    QList<ReceivedNotification> notificationsBeforeAControl()
    {
        // The number marks the control message, so no message under test may start with it. The
        // runs checked here report 0, 1 or 5 changes, none of which gives a text beginning with "7
        // ".
        constexpr int controlChanges = 7;
        emit scheduler()->syncFinished(controlChanges, 0, actionsOfARun(controlChanges, 0, 0));
        const auto isControl = [](const ReceivedNotification &message) {
            return message.body.startsWith(QStringLiteral("%1 ").arg(controlChanges));
        };
        // Waiting for the control to be the last message received replaces a fixed pause: once it
        // is there, anything sent earlier has arrived too.
        if (!QTest::qWaitFor(
                [&]() {
                    const QList<ReceivedNotification> received = m_servers->notifications().received();
                    return !received.isEmpty() && isControl(received.last());
                },
                10000)) {
            // On a timeout the result must not be an empty list, since the caller would take that
            // for silence. One made-up message makes its check for zero messages fail instead.
            ReceivedNotification missing;
            missing.summary = QStringLiteral("the control message did not arrive");
            return {missing};
        }
        // The control itself is last, as the wait has just established, and is taken off so that
        // what remains comes from the run under test.
        QList<ReceivedNotification> received = m_servers->notifications().received();
        received.removeLast();
        return received;
    }

private slots:
    void initTestCase()
    {
        // Without the bus servers nothing here can be checked, so the whole set is skipped with
        // the reason instead of failing on each test.
        if (!m_served)
            QSKIP(qPrintable(m_servers->errorString()));
        // Qt by default quits an application when its last window closes, and tests here hide and
        // close the only main window.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        m_fixture->passwords()->setPwdSafeEnabled(true);
        // The shields of the light desktop, whatever this one says.
        application()->switchColorMode(false);
    }

    // Takes the window down while the application and the servers still exist. After a skipped or
    // failed start the pointer may be empty, and resetting it then does nothing.
    void cleanupTestCase() { m_fixture.reset(); }

    // Runs after each test and each data row, also after one that failed halfway, so it can't
    // assume that a run has ended or that the message server is up.
    void cleanup()
    {
        // The held replies have to go first: a run that still waits for one could not end, and the
        // wait below would use up its 20 seconds.
        m_fixture->service().releaseHeldReplies();
        if (!QTest::qWaitFor([this]() { return !scheduler()->isSyncing(); }, 20000))
            qWarning("the run of the test did not end");
        // Faults are cleared after the wait, so a run still on its way ends under the conditions
        // it was started with.
        m_fixture->service().faults().clear();
        m_fixture->passwords()->setPwdSafeEnabled(true);
        TestApplication::useLanguage(QStringLiteral("en"));
        // Emptying the list here lets the next test count from zero and expect exactly one
        // message.
        if (m_servers->notificationServer().isRunning())
            m_servers->notifications().clear();
    }

    // Right after the start nobody is logged in: the disabled shield, and only what works without a login.
    void startsLoggedOut()
    {
        QVERIFY(tray());
        QVERIFY(tray()->isVisible());
        // The icon registered with the desktop's tray host.
        QTRY_VERIFY(!m_servers->watcher().registeredItems().isEmpty());
        // This holds for the fresh window only, as later tests apply other states and log in. Qt
        // Test runs the slots in the order they are declared, which keeps this one in front.
        QCOMPARE(actions()->activityState(), State::ACT_STATE_NOT_LOGGED_IN);
        QVERIFY(isShown(QStringLiteral("disabled_")));
        QCOMPARE(tray()->toolTip(), QString());
        QCOMPARE(tray()->contextMenu(), actions()->trayMenu());
        QCOMPARE(actions()->trayMenu()->title(), ClientConfig::instance()->appName);
        // Login stays off until the login screen has what a login needs.
        QCOMPARE(entries(actions()->trayMenu()),
                 list("statusAction:HD PasswordSafe:HD CancelSync:HD SyncAll:HD Activity:HD LoginTray:VD "
                      "LogoutTray:HD Settings:HD FAQ:VE ShowLog:VE Quit:VE"));
        QCOMPARE(entries(actions()->applicationMenu()),
                 list("Settings:HD CheckForUpdates:VE Login:VD Logout:HD Uninstall:HD Quit:VE"));
        QCOMPARE(entries(actions()->helpMenu()),
                 list("About:VE FAQ:VE Terms:VE DataProtection:VE ShowLog:VE Reset:HD"));
        QCOMPARE(actions()->applicationMenu()->title(), QStringLiteral("&") + ClientConfig::instance()->executable);
        QCOMPARE(actions()->helpMenu()->title(), QStringLiteral("&Help"));
    }

    // Each state from the logged-in layout, with the password safe switched on and off.
    void menusFollowTheActivityState_data()
    {
        QTest::addColumn<QList<State>>("states");
        QTest::addColumn<bool>("passwordSafe");
        QTest::addColumn<QString>("shieldKind");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QStringList>("tray");
        QTest::addColumn<QStringList>("applicationMenu");
        QTest::addColumn<QStringList>("helpMenu");
        // The help menu differs in Reset alone: enabled when logged in, visible but disabled
        // during a run or a conversion, hidden when logged out.
        const QStringList help = list("About:VE FAQ:VE Terms:VE DataProtection:VE ShowLog:VE Reset:VE");
        const QStringList helpResetOff = list("About:VE FAQ:VE Terms:VE DataProtection:VE ShowLog:VE Reset:VD");
        // Two passes of six rows give twelve rows, named for example "syncing, password safe on"
        // and "syncing, off".
        for (bool passwordSafe : {true, false}) {
            // The fragment is joined between two literals in the rows below. Each of those sums
            // starts with a QByteArray, because two plain character pointers can't be added.
            const char *safe = passwordSafe ? "PasswordSafe:VE " : "PasswordSafe:HD ";
            const QString suffix = passwordSafe ? QStringLiteral(", password safe on") : QStringLiteral(", off");
            // The joined name is a temporary, which is enough because newRow() copies it. The
            // returned reference lets the row's values be streamed straight into it.
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QLatin1String(name) + suffix));
            };
            // The status entry stays hidden in every row: setting a state doesn't show it, while
            // the real run in aRunShowsInTheTray() does.
            row("logged in") << QList<State>{State::ACT_STATE_LOGGED_IN} << passwordSafe << QString() << QString()
                             << list(QByteArray("statusAction:HD ") + safe +
                                     "CancelSync:HD SyncAll:VE Activity:VE LoginTray:HD LogoutTray:VE Settings:VE "
                                     "FAQ:VE ShowLog:VE Quit:VE")
                             << list("Settings:VE CheckForUpdates:VE Login:HD Logout:VE Uninstall:VE Quit:VE") << help;
            // Sync and cancel trade places: SyncAll is hidden and CancelSync shown. Logout and
            // Settings stay usable during a run.
            row("syncing") << QList<State>{State::ACT_STATE_LOGGED_IN, State::ACT_STATE_SYNCING} << passwordSafe
                           << QStringLiteral("sync_") << QStringLiteral("Syncing ...")
                           << list(QByteArray("statusAction:HD ") + safe +
                                   "CancelSync:VE SyncAll:HD Activity:VE LoginTray:HD LogoutTray:VE Settings:VE "
                                   "FAQ:VE ShowLog:VE Quit:VE")
                           << list("Settings:VE CheckForUpdates:VE Login:HD Logout:VE Uninstall:VE Quit:VE")
                           << helpResetOff;
            // Both ways out of a run lead to the same layout as a plain login, so they share their
            // expected values.
            for (State after : {State::ACT_STATE_SYNCING_FINISHED, State::ACT_STATE_SYNCING_CANCELED}) {
                row(after == State::ACT_STATE_SYNCING_FINISHED ? "sync finished" : "sync cancelled")
                    << QList<State>{State::ACT_STATE_LOGGED_IN, State::ACT_STATE_SYNCING, after} << passwordSafe
                    << QString() << QString()
                    << list(QByteArray("statusAction:HD ") + safe +
                            "CancelSync:HD SyncAll:VE Activity:VE LoginTray:HD LogoutTray:VE Settings:VE FAQ:VE "
                            "ShowLog:VE Quit:VE")
                    << list("Settings:VE CheckForUpdates:VE Login:HD Logout:VE Uninstall:VE Quit:VE") << help;
            }
            // Stricter than a run: no sync, cancel or logout is offered and Quit is visible but
            // disabled, yet the shield is the plain one and there is no tooltip.
            row("safe conversion") << QList<State>{State::ACT_STATE_LOGGED_IN, State::ACT_STATE_SAFE_CONVERSION}
                                   << passwordSafe << QString() << QString()
                                   << list(QByteArray("statusAction:HD ") + safe +
                                           "CancelSync:HD SyncAll:HD Activity:VE LoginTray:HD LogoutTray:HD "
                                           "Settings:VE FAQ:VE ShowLog:VE Quit:VD")
                                   << list("Settings:VE CheckForUpdates:VE Login:HD Logout:HD Uninstall:HD Quit:VD")
                                   << helpResetOff;
            // The password safe entry is hidden here whatever the switch says, so both passes
            // expect the same strings.
            row("logged out") << QList<State>{State::ACT_STATE_LOGGED_IN, State::ACT_STATE_NOT_LOGGED_IN}
                              << passwordSafe << QStringLiteral("disabled_") << QString()
                              << list("statusAction:HD PasswordSafe:HD CancelSync:HD SyncAll:HD Activity:HD "
                                      "LoginTray:VE LogoutTray:HD Settings:HD FAQ:VE ShowLog:VE Quit:VE")
                              << list("Settings:HD CheckForUpdates:VE Login:VE Logout:HD Uninstall:HD Quit:VE")
                              << list("About:VE FAQ:VE Terms:VE DataProtection:VE ShowLog:VE Reset:HD");
        }
    }

    void menusFollowTheActivityState()
    {
        QFETCH(QList<State>, states);
        QFETCH(bool, passwordSafe);
        QFETCH(QString, shieldKind);
        QFETCH(QString, toolTip);
        QFETCH(QStringList, tray);
        QFETCH(QStringList, applicationMenu);
        QFETCH(QStringList, helpMenu);
        // Set before any layout is applied, so that the layouts below are built with the row's
        // switch.
        m_fixture->passwords()->setPwdSafeEnabled(passwordSafe);
        // The logged-in layout sets every entry the states touch.
        actions()->updateMenuAndSystray(states.constFirst(), true);
        // For "sync finished" this applies syncing and then finished, both unforced. For "logged
        // in" the rest of the list is empty and the forced call stands alone.
        for (State state : states.mid(1))
            actions()->updateMenuAndSystray(state, false);
        QCOMPARE(actions()->activityState(), states.constLast());
        QVERIFY(isShown(shieldKind));
        // The fetched column named tray hides the method of that name, hence the explicit this.
        QCOMPARE(this->tray()->toolTip(), toolTip);
        QCOMPARE(entries(actions()->trayMenu()), tray);
        QCOMPARE(entries(actions()->applicationMenu()), applicationMenu);
        QCOMPARE(entries(actions()->helpMenu()), helpMenu);
    }

    // The same state again changes nothing unless forced; the password-safe switch forces the logged-in
    // layout, also during a run.
    void repeatedStateChangesNothing()
    {
        m_fixture->passwords()->setPwdSafeEnabled(true);
        actions()->updateMenuAndSystray(State::ACT_STATE_LOGGED_IN, true);
        QAction *syncAll = action(actions(), "actionSyncAll");
        // Hiding the entry by hand leaves a mark: a layout applied again would show it, so its
        // staying hidden proves that the unforced call below did nothing.
        syncAll->setVisible(false);
        actions()->updateMenuAndSystray(State::ACT_STATE_LOGGED_IN, false);
        QVERIFY(!syncAll->isVisible());
        actions()->updateMenuAndSystray(State::ACT_STATE_SYNCING, false);
        m_fixture->passwords()->setPwdSafeEnabled(false);
        actions()->pwdSafeSwitchUpdate();
        // The state was syncing a moment ago, so the switch has put back both the state and the
        // layout. SyncAll being visible shows that the layout was really applied, as the syncing
        // one hides it.
        QCOMPARE(actions()->activityState(), State::ACT_STATE_LOGGED_IN);
        QVERIFY(syncAll->isVisible());
        QVERIFY(!action(actions(), "actionPasswordSafe")->isVisible());
        QVERIFY(isShown(QString()));
    }

    // A biometric prompt makes eight entries unusable until it ends, however it ends; what is hidden stays
    // hidden.
    void biometricPromptDisablesTheTrayEntries_data()
    {
        // The outcome travels as an int, so the enum needs no meta-type declaration; the test
        // casts it back.
        QTest::addColumn<int>("outcome");
        QTest::newRow("success") << int(BiometricAuthResult::Success);
        QTest::newRow("cancelled") << int(BiometricAuthResult::UserCancel);
    }

    void biometricPromptDisablesTheTrayEntries()
    {
        QFETCH(int, outcome);
        // The logged-in layout is forced first to give the entries a known start, then logging out
        // hides most of them. That leaves both hidden and visible entries for the prompt to act
        // on.
        actions()->updateMenuAndSystray(State::ACT_STATE_LOGGED_IN, true);
        actions()->updateMenuAndSystray(State::ACT_STATE_NOT_LOGGED_IN, false);
        // A hidden entry always reads as disabled: what it was set to shows once it is shown again.
        const auto enabledOnceShown = [this](const char *name) {
            // Leaves the entry hidden again, which is how the tests below find it, so the
            // comparisons of the whole menu are not disturbed.
            QAction *entry = action(actions(), name);
            entry->setVisible(true);
            const bool enabled = entry->isEnabled();
            entry->setVisible(false);
            return enabled;
        };
        // The signals are emitted by hand, so no real prompt is needed and both outcomes take the
        // same path.
        emit m_fixture->biometric()->biometricAuthStarted();
        QCOMPARE(entries(actions()->trayMenu()),
                 list("statusAction:HD PasswordSafe:HD CancelSync:HD SyncAll:HD Activity:HD LoginTray:VE "
                      "LogoutTray:HD Settings:HD FAQ:VD ShowLog:VD Quit:VD"));
        // The menu bar's own Login stays; its Quit is the same entry as the tray's.
        QCOMPARE(entries(actions()->applicationMenu()),
                 list("Settings:HD CheckForUpdates:VE Login:VE Logout:HD Uninstall:HD Quit:VD"));
        QVERIFY(!enabledOnceShown("actionSyncAll"));
        emit m_fixture->biometric()->biometricAuthCompleted(static_cast<BiometricAuthResult>(outcome));
        QCOMPARE(entries(actions()->trayMenu()),
                 list("statusAction:HD PasswordSafe:HD CancelSync:HD SyncAll:HD Activity:HD LoginTray:VE "
                      "LogoutTray:HD Settings:HD FAQ:VE ShowLog:VE Quit:VE"));
        // Enabled, though they stay hidden while nobody is logged in.
        for (const char *name : {"actionSyncAll", "actionPasswordSafe", "actionActivity", "actionLogoutTray"})
            QVERIFY2(enabledOnceShown(name), name);
        // The end of a prompt doesn't simply enable everything: with no run going on, Cancel Sync
        // stays disabled.
        QVERIFY(!enabledOnceShown("actionCancelSync"));
    }

    // Checks both orders: a colour switch while a state is shown must keep its kind of shield, and
    // a state set after the switch must use the new colour. The last switch returns to light,
    // which the other tests expect.
    void colourModeSwitchKeepsTheShieldOfTheState()
    {
        actions()->updateMenuAndSystray(State::ACT_STATE_LOGGED_IN, true);
        actions()->updateMenuAndSystray(State::ACT_STATE_SYNCING, false);
        application()->switchColorMode(true);
        QVERIFY(isShown(QStringLiteral("sync_"), true));
        actions()->updateMenuAndSystray(State::ACT_STATE_SYNCING_FINISHED, false);
        QVERIFY(isShown(QString(), true));
        application()->switchColorMode(false);
        QVERIFY(isShown(QString(), false));
    }

    // A real run: the syncing shield with its tooltip and the status line; Cancel Sync brings the logged-in
    // layout back before the run has stopped.
    void aRunShowsInTheTray()
    {
        QVERIFY(ensureLoggedIn());
        m_fixture->passwords()->setPwdSafeEnabled(true);
        // The run is held at the service, so it is still going while the checks below look at it
        // and can't finish in between.
        QVERIFY(m_fixture->startHeldRun());
        QCOMPARE(actions()->activityState(), State::ACT_STATE_SYNCING);
        QVERIFY(isShown(QStringLiteral("sync_")));
        QCOMPARE(tray()->toolTip(), QStringLiteral("Syncing ..."));
        StatusAction *status = actions()->statusAction();
        QVERIFY(status->isVisible());
        // The line is there to be read, not clicked, so it is visible and disabled at once. Its
        // text starts with the name of the safe being synced.
        QVERIFY(!status->isEnabled());
        QVERIFY2(status->text().startsWith(m_fixture->privateSafe().safeName + QLatin1Char(' ')),
                 qPrintable(status->text()));
        QStringList layoutWhenTheRunStopped;
        // The menu is recorded inside the signal because that moment is over once trigger()
        // returns: by then the finished state has been set as well.
        connect(scheduler(), &MultiSyncher::syncCanceled, this,
                [&]() { layoutWhenTheRunStopped = entries(actions()->trayMenu()); });
        action(actions(), "actionCancelSync")->trigger();
        // No wait is needed: the cancelled run has stopped by the time trigger() returns.
        QVERIFY(!scheduler()->isSyncing());
        disconnect(scheduler(), &MultiSyncher::syncCanceled, this, nullptr);
        QCOMPARE(layoutWhenTheRunStopped,
                 list("statusAction:HD PasswordSafe:VE CancelSync:HD SyncAll:VE Activity:VE LoginTray:HD "
                      "LogoutTray:VE Settings:VE FAQ:VE ShowLog:VE Quit:VE"));
        // A cancelled run ends in the finished state too, since the end of the run is reported
        // after the cancelling.
        QCOMPARE(actions()->activityState(), State::ACT_STATE_SYNCING_FINISHED);
        QVERIFY(!status->isVisible());
        QCOMPARE(tray()->toolTip(), QString());
        QVERIFY(isShown(QString()));
    }

    // What a finished run announces: its title and the number of changes, in the language of the program.
    void runResultIsAnnounced_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // Titles and texts are read as UTF-8 for the umlauts in the German rows.
        const auto row = [](const char *name, const char *language, int changes, int errors, int warnings,
                            const char *title, const char *text) {
            QTest::newRow(name) << QString::fromLatin1(language) << changes << errors << warnings
                                << QString::fromUtf8(title) << QString::fromUtf8(text);
        };
        row("3 changes", "en", 3, 0, 0, "Synchronisation successful", "3 changes in your Kelvara");
        row("1 change", "en", 1, 0, 0, "Synchronisation successful", "1 change in your Kelvara");
        row("1 error", "en", 0, 1, 0, "Synchronisation finished with 1 error.", "0 changes in your Kelvara");
        // The changes are independent of the errors, and this row also covers plural and singular
        // in one title: "2 errors and 1 warning".
        row("2 errors and 1 warning", "en", 5, 2, 1, "Synchronisation finished with 2 errors and 1 warning.",
            "5 changes in your Kelvara");
        row("4 warnings", "en", 0, 0, 4, "Synchronisation finished with 4 warnings.", "0 changes in your Kelvara");
        row("German: 3 changes", "de", 3, 0, 0, "Synchronisation erfolgreich", "3 Änderungen in Ihrem Kelvara");
        row("German: 1 change", "de", 1, 0, 0, "Synchronisation erfolgreich", "1 Änderung in Ihrem Kelvara");
        row("German: 1 error", "de", 0, 1, 0, "Synchronisation beendet mit 1 Fehler.", "0 Änderungen in Ihrem Kelvara");
        row("German: 2 errors and 1 warning", "de", 5, 2, 1, "Synchronisation beendet mit 2 Fehlern und 1 Warnung.",
            "5 Änderungen in Ihrem Kelvara");
        row("German: 4 warnings", "de", 0, 0, 4, "Synchronisation beendet mit 4 Warnungen.",
            "0 Änderungen in Ihrem Kelvara");
    }

    void runResultIsAnnounced()
    {
        QFETCH(QString, language);
        QFETCH(int, changes);
        QFETCH(int, errors);
        QFETCH(int, warnings);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The language is switched before the signal, because the texts of the message are made
        // when the run is reported.
        TestApplication::useLanguage(language);
        // The signal carries the changes and the errors as numbers but has no argument for the
        // warnings, so those can be known from the list of actions alone.
        emit scheduler()->syncFinished(changes, errors, actionsOfARun(changes, errors, warnings));
        // The message crosses the bus, so it arrives some time after the signal and has to be
        // waited for.
        QTRY_COMPARE(m_servers->notifications().received().size(), 1);
        const ReceivedNotification message = m_servers->notifications().received().constFirst();
        QCOMPARE(message.summary, title);
        QCOMPARE(message.body, text);
        QCOMPARE(message.expireTimeout, 10000);
        QCOMPARE(message.appName, ClientConfig::instance()->appName);
        QCOMPARE(message.appIcon, QString());
        // An id of zero asks the service for a new message instead of replacing one already shown.
        QCOMPARE(message.replacesId, 0u);
        QCOMPARE(actions()->activityState(), State::ACT_STATE_SYNCING_FINISHED);
    }

    // A run with nothing to tell, and any run while nobody serves the messages, announces nothing.
    void silentRunsAnnounceNothing_data()
    {
        QTest::addColumn<bool>("serviceOnTheBus");
        QTest::addColumn<QList<SyncAction>>("run");
        // A list with one action that didn't go through executed(), to tell a run without work
        // from an empty one.
        QList<SyncAction> unexecuted{SyncAction()};
        QTest::newRow("empty run") << true << QList<SyncAction>();
        QTest::newRow("nothing executed") << true << unexecuted;
        // This run would be announced if a service were there, so its silence comes from the
        // missing service alone.
        QTest::newRow("no service on the bus") << false << actionsOfARun(3, 1, 1);
    }

    void silentRunsAnnounceNothing()
    {
        QFETCH(bool, serviceOnTheBus);
        QFETCH(QList<SyncAction>, run);
        if (!serviceOnTheBus)
            m_servers->notificationServer().stop();
        // The number of changes is the size of the list: 0, 1 or 5. The run with nothing executed
        // thus reports one change and must still stay silent.
        emit scheduler()->syncFinished(int(run.size()), 0, run);
        // The server has to be back before the control message is sent, or that message would have
        // nobody to receive it.
        if (!serviceOnTheBus)
            QVERIFY(m_servers->notificationServer().start());
        const QList<ReceivedNotification> received = notificationsBeforeAControl();
        QCOMPARE(received.size(), 0);
    }

    // A real run of a folder in which no file can be made: the desktop is told of the error, and the status bar
    // ends on the failure instead of a phase of the run.
    void aRunThatFailsIsAnnounced()
    {
        QVERIFY(ensureLoggedIn());
        UnwritableFolder folder;
        QVERIFY2(folder.isReady(), qPrintable(folder.errorString()));
        const SyncSetting setting = m_fixture->addSyncedFolder(folder.path() + QLatin1Char('/'));
        QVERIFY(setting.id() > 0);
        // The guard removes the setting also when a failed check leaves the test early, so later
        // runs don't meet the unwritable folder.
        const auto removeSetting = qScopeGuard([&]() { m_fixture->syncSettings()->remove(setting, true); });
        auto *bar = window()->findChild<StatusBarView *>();
        QVERIFY(bar);
        QStringList lines;
        // Records the label's text at each progress signal. The final text alone could not show
        // that the bar went through a phase of the run before it ended on the failure.
        connect(scheduler(), &MultiSyncher::syncProgress, this, [&](bool, const ProgressInfo &) {
            lines << bar->findChild<QLabel *>(QStringLiteral("statusLabel"))->text();
        });
        // The spy is set up before the start so that the end of the run can't be missed.
        QSignalSpy finished(scheduler(), &MultiSyncher::syncFinished);
        // The run's disk check says so in a box first.
        ReadingAnswerer boxes;
        scheduler()->startSync(setting.id());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        // The whole list is compared, so a second box would fail the test as well.
        QCOMPARE(boxes.messages, QStringList{"File operation failed trying to use a read-only folder."});
        disconnect(scheduler(), &MultiSyncher::syncProgress, this, nullptr);
        QVERIFY2(!lines.filter(QStringLiteral("Syncing")).isEmpty(), qPrintable(lines.join(QLatin1Char('|'))));

        QTRY_COMPARE(m_servers->notifications().received().size(), 1);
        const ReceivedNotification message = m_servers->notifications().received().constFirst();
        QCOMPARE(message.summary, QStringLiteral("Synchronisation finished with 1 error."));
        QCOMPARE(message.body, QStringLiteral("0 changes in your Kelvara"));
        // Read after the message has arrived, so it is the text the bar has come to rest on.
        QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("statusLabel"))->text(), QStringLiteral("Sync failed"));
        const QLabel *icon = bar->findChild<QLabel *>(QStringLiteral("fileSafeIcon"));
        // The expected icon is drawn with the label's own size and pixel ratio; with others the
        // two images would differ even for the same drawing.
        QCOMPARE(icon->pixmap().toImage(), FileUtil::svgToPixmap(QStringLiteral(":/res/statusbar/da7004.warning.svg"),
                                                                 icon->rect(), icon->devicePixelRatioF())
                                               .toImage());
    }

    // A left click raises the window, except within the guard's time after a right click opened the menu.
    void rightClickKeepsTheWindowDown()
    {
        window()->hide();
        // Both flags start with the value that fails the test, so a callback that never runs can't
        // pass for success.
        bool raisedWhileTheMenuWasOpen = true;
        bool menuShown = false;
        // Queued before the right click, because the click doesn't return until the menu has
        // closed. Closing the menu in the callback is what lets the test go on.
        after(0, [&]() {
            menuShown = actions()->trayMenu()->isVisible();
            emit tray()->activated(QSystemTrayIcon::Trigger);
            raisedWhileTheMenuWasOpen = window()->isVisible();
            actions()->trayMenu()->close();
        });
        emit tray()->activated(QSystemTrayIcon::Context);
        // Can be checked at once: the emit above has returned, so the menu was open, the callback
        // has run and the menu is closed again.
        QVERIFY(menuShown);
        QVERIFY(!raisedWhileTheMenuWasOpen);
        // The guard is used up: the next click raises.
        emit tray()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window()->isVisible());

        // Left alone, the guard runs out.
        window()->hide();
        after(0, [&]() { actions()->trayMenu()->close(); });
        emit tray()->activated(QSystemTrayIcon::Context);
        // The extra 50 ms keep the next click clear of the very edge of the guard's time.
        QTest::qWait(GlobalActions::defaultRaiseSuppressionMs + 50);
        emit tray()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window()->isVisible());
        // Other clicks do nothing.
        window()->hide();
        emit tray()->activated(QSystemTrayIcon::DoubleClick);
        emit tray()->activated(QSystemTrayIcon::MiddleClick);
        QVERIFY(!window()->isVisible());
        // Both clicks have left the window hidden, so it is shown again for the tests that follow.
        window()->show();
    }

    // The window's close button only hides it: the program and its tray stay.
    void closingTheWindowHidesIt()
    {
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        // An accepted close is what is tested: close() returns true and the window is gone from
        // the screen, yet the checks below find the tray in place and no quit begun.
        QVERIFY(window()->close());
        QVERIFY(!window()->isVisible());
        QVERIFY(window()->isHiddenToTray());
        QVERIFY(tray()->isVisible());
        QVERIFY(!window()->findChild<CleanupHandler *>()->isQuitInProgress());
        // A left click on the tray icon brings the window back, which also leaves it visible at
        // the end.
        emit tray()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window()->isVisible());
    }
};

// The objects are destroyed in reverse order, so the test goes first, then the servers, and the
// application last.
int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    // The tray host has to be there before the program's first tray icon looks for it.
    DesktopBusServers servers;
    // A failed start doesn't end the program here; it is passed on so that the test run reports a
    // skip with the reason.
    const bool served = servers.start();
    MainWindowFixture::prepareProcess();
    TestGlobalActionsTray test(&servers, served);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_globalactionstray.moc"
