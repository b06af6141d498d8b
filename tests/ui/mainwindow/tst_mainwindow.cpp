/*
 * Runs the complete main window against a fake service and checks login, setup wizard, refresh of
 * the safe list, tabs, status bar, messages from a second start, the consent question and the
 * boxes for failed syncs. One fixture and one window serve the whole run, so login state, stored
 * tab and consent carry over between tests; many tests therefore begin with ensureMainPage or
 * ensureLoggedOut. Trouble is produced by planned faults or by a running service delay. Results
 * are read from the widgets, the count of list requests, the captured log and the recorded
 * share-link requests, and cleanup resets the shared state after each test.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <memory>

#include "AdvancedStorageLocationView.h"
#include "CleanupHandler.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DeepLinkDialogCloser.h"
#include "DeepLinks.h"
#include "FakeFaults.h"
#include "FileSafeDao.h"
#include "IMainFileSafeView.h"
#include "LogCapture.h"
#include "LoginController.h"
#include "LoginView.h"
#include "MainTab.h"
#include "MainView.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MessageBoxDialog.h"
#include "NewFileSafeAvailableDialog.h"
#include "OptionalCommandLineParametersTO.h"
#include "PasswordController.h"
#include "RecordingDeepLinkRI.h"
#include "ServerThrottle.h"
#include "SettingsStorage.h"
#include "StateStorageKeys.h"
#include "StatusBarView.h"
#include "TestApplication.h"
#include "WizardView.h"

namespace {
// Short enough for several ticks in a test, long enough for a fetch between two ticks.
constexpr int refreshIntervalMs = 250;

// Builds the JSON text that onMessageReceived takes from a second start. Operations without a file
// leave the path as a null string.
QByteArray message(const QString &op, const QString &path = QString())
{
    return OptionalCommandLineParametersTO(op, path).toJsonString().toUtf8();
}

// The cast holds because main creates a TestApplication as the application object.
TestApplication *application()
{
    return static_cast<TestApplication *>(qApp);
}

// A part of a line is enough for a match, so callers can leave out the end of a message that
// varies.
bool logged(const LogCapture &log, const QString &text)
{
    return !log.messages.filter(text).isEmpty();
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    RecordingDeepLinkRI m_deepLinks;
    // A link made opens the share-link dialog, which waits for a person.
    DeepLinkDialogCloser m_deepLinkDialogs;
    // Holds the address of m_deepLinks, so it is declared after it and is destroyed before it.
    std::unique_ptr<MainWindowFixture> m_fixture;

    MainWindow *window() const { return m_fixture->window(); }
    // Null while nobody is logged in. The helpers that go through the main view therefore need a
    // login first.
    MainView *mainView() const { return m_fixture->mainView(); }
    QWidget *shownTabPage() const
    {
        return mainView()->findChild<QStackedWidget *>(QStringLiteral("tabStack"))->currentWidget();
    }
    MainTab *tab(const char *name) const { return mainView()->findChild<MainTab *>(QLatin1String(name)); }
    NewFileSafeAvailableDialog *newSafesNotice() const { return window()->findChild<NewFileSafeAvailableDialog *>(); }
    // The names of the safes the notice offers, one a line, in row order.
    QString noticeText() const
    {
        // With a single new safe the result is just its name, without a line break, which
        // refreshReportsOnlyNewSafes relies on for its exact comparison.
        AdvancedStorageLocationView *table = newSafesNotice()->storageTable();
        QStringList names;
        for (int row = 0; row < table->rowCount(); ++row) {
            QWidget *cell = table->table()->cellWidget(row, AdvancedStorageLocationView::FileSafeColumn);
            names << cell->findChild<QLabel *>(QStringLiteral("spaceName"))->text();
        }
        return names.join(QLatin1Char('\n'));
    }
    MessageBoxDialog *consentBox() const
    {
        // A box that is closed but not yet deleted counts as absent, so tests can wait for this to
        // become null after a click.
        auto *box = window()->findChild<MessageBoxDialog *>(QStringLiteral("statisticsConsentBox"));
        return box && box->isVisible() ? box : nullptr;
    }
    int storedTab() const
    {
        // Reads the saved state, not the live view. The value -1 means that no tab is stored and
        // cannot be mistaken for one of the tab ids 0 to 2.
        const QVariantMap state = m_fixture->storage()->load(mainView());
        return state.contains(QStringLiteral("TAB_TO_SHOW")) ? state.value(QStringLiteral("TAB_TO_SHOW")).toInt() : -1;
    }

    bool loggedIn() const { return m_fixture->login()->isLoggedIn(); }
    // Logged in on the main page, the consent stored as declined.
    bool ensureMainPage()
    {
        // Page 1 is the main page. A session that is on another page, such as the wizard on page
        // 2, is ended and a new login made.
        if (loggedIn() && m_fixture->currentPage() == 1)
            return true;
        if (loggedIn() && !m_fixture->logOut())
            return false;
        return m_fixture->logInToMainPage();
    }
    // Logged out, and no list the window sent before reaches the service any more: a fault planned next would
    // otherwise be met by a late request of the session before.
    bool ensureLoggedOut()
    {
        if (loggedIn() && !m_fixture->logOut())
            return false;
        QElapsedTimer sinceLast;
        sinceLast.start();
        QElapsedTimer total;
        total.start();
        int seen = m_fixture->safeListRequests();
        // The window must stay quiet for 3 * 250 = 750 ms. The counter is sampled every 50 ms, and
        // each change restarts the wait; if requests keep coming for more than 10 seconds, the
        // helper gives up and returns false.
        while (sinceLast.elapsed() < 3 * refreshIntervalMs) {
            if (total.elapsed() > 10000)
                return false;
            QTest::qWait(refreshIntervalMs / 5);
            if (m_fixture->safeListRequests() != seen) {
                seen = m_fixture->safeListRequests();
                sinceLast.restart();
            }
        }
        return true;
    }
    void hideNotice()
    {
        if (newSafesNotice())
            newSafesNotice()->hide();
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<MainWindowFixture>(&m_deepLinks);
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        // Set before the first login, which is what starts the timer, so that the tests see
        // several ticks within a second.
        window()->setRefreshIntervalMs(refreshIntervalMs);
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }

    void cleanupTestCase() { m_fixture.reset(); }

    // Runs after failed tests too, which matters because a failing check leaves its test at once,
    // before any restoring lines further down.
    void cleanup()
    {
        hideNotice();
        // Ends a delay that a test started and did not get to stop; otherwise later list requests
        // would still be held back.
        ServerThrottle::instance().syncDelayTimer()->stop();
        m_fixture->service().faults().clear();
        // firstLoginOpensTheWizard switches this off in its second row.
        ClientConfig::instance()->config->writeBool(QStringLiteral("feature/encryption"), true);
    }

    // Has to stay the first test: Qt Test runs the slots in the order of their declaration, and
    // this one expects that no login has happened yet.
    void startsOnTheLoginPage()
    {
        QCOMPARE(m_fixture->currentPage(), 0);
        QVERIFY(!mainView());
        QCOMPARE(window()->windowTitle(), ClientConfig::instance()->appName);
        QVERIFY(window()->width() >= 990 && window()->height() >= 685);
        const QString version = window()->statusBarView()->findChild<QLabel *>(QStringLiteral("lblVersion"))->text();
        QVERIFY2(version.contains(ClientConfig::instance()->appVersion), qPrintable(version));
        // Nothing may be asked of the service before a login, so the timer is still idle here.
        QVERIFY(!window()->refreshTimer()->isActive());
        // The login view stands where the form's stand-in label was; no stand-in text is shown.
        auto *frame = window()->findChild<QWidget *>(QStringLiteral("loginPageContentFrame"));
        QVERIFY(frame);
        QVERIFY(frame->isAncestorOf(window()->loginView()));
        for (const QLabel *label : window()->findChildren<QLabel *>()) {
            if (!label->isVisible())
                continue;
            const QString text = label->text();
            QVERIFY2(!(text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))), qPrintable(text));
        }
    }

    // The first login of a user on this device shows the setup wizard; its end starts the first sync.
    void firstLoginOpensTheWizard_data()
    {
        QTest::addColumn<bool>("encryption");
        QTest::addColumn<QList<int>>("expectedSequence");
        QTest::newRow("local encryption on") << true << QList<int>{1, 2, 3, 4, 5, 6, 7};
        // Without local encryption step 3 drops out, while the other steps keep their numbers: 2
        // is followed by 4.
        QTest::newRow("local encryption off") << false << QList<int>{1, 2, 4, 5, 6, 7};
    }

    void firstLoginOpensTheWizard()
    {
        QFETCH(bool, encryption);
        QFETCH(QList<int>, expectedSequence);
        if (loggedIn()) {
            // With the timer stopped, no further tick asks for the list between forgetting the
            // safes and logging out. The second row needs this, because the first one leaves a
            // user logged in.
            window()->refreshTimer()->stop();
            m_fixture->forgetStoredSafes();
            QVERIFY(m_fixture->logOut());
        }
        // Stored safes would make the coming login a later one, which goes to the main page
        // without the wizard.
        QVERIFY(m_fixture->fileSafes()->getFileSafes().isEmpty());
        // Written before the login, because the wizard that the login opens takes its sequence of
        // steps from this setting.
        ClientConfig::instance()->config->writeBool(QStringLiteral("feature/encryption"), encryption);

        // A stored refusal keeps the consent question from opening over the wizard.
        QVERIFY(m_fixture->logInWithConsent(false));
        QVERIFY(m_fixture->waitForPage(2));
        WizardView *wizard = window()->wizardView();
        QVERIFY(wizard);
        QCOMPARE(wizard->sequence(), expectedSequence);
        QVERIFY(wizard->isPageNumberVisible());
        // Behind the wizard the main view waits on the activity of the files page.
        QVERIFY(mainView());
        QCOMPARE(mainView()->currentTab(), MainView::MAIN_TAB_FILESAFE);
        QVERIFY(window()->refreshTimer()->isActive());
        // The notice exists already but stays hidden: on a first login the safes are not announced
        // as new.
        QVERIFY(!newSafesNotice()->isVisible());

        // Capturing starts before the signal, so that the line written while the signal is handled
        // is not missed.
        LogCapture log;
        // Stands for the user reaching the end of the wizard; its steps are not walked through
        // here.
        emit wizard->wizardFinished();
        QVERIFY(m_fixture->waitForPage(1));
        QVERIFY(logged(log, QStringLiteral("MultiSyncher::startWizardSync")));
        // The page changes first and the wizard goes later, so its absence is waited for.
        QTRY_VERIFY(!window()->wizardView());
    }

    // A later login goes to the main page and tells of the safes that are new since the last one.
    void laterLoginShowsTheMainPageAndNewSafes()
    {
        QVERIFY(ensureMainPage());
        QVERIFY(m_fixture->logOut());
        const QString name = QStringLiteral("Board <b>minutes</b>");
        // Added while logged out, so the next login is the first to see it. The name contains
        // markup, and the notice must carry it unchanged.
        m_fixture->service().fileSafes().addSafe(QStringLiteral("TEAM"), name);
        QVERIFY(m_fixture->logInWithConsent(false));
        QVERIFY(m_fixture->waitForPage(1));
        QVERIFY(!window()->wizardView());
        QTRY_VERIFY(newSafesNotice()->isVisible());
        QVERIFY2(noticeText().contains(name), qPrintable(noticeText()));
        // The private safe was known before the logout, so it must not be listed among the new
        // ones.
        QVERIFY(!noticeText().contains(QString::fromLatin1(MainWindowFixture::privateSafeName)));
        const QString user = window()->statusBarView()->findChild<QLabel *>(QStringLiteral("lblUsername"))->text();
        QVERIFY2(user.contains(QString::fromLatin1(MainWindowFixture::accountName), Qt::CaseInsensitive),
                 qPrintable(user));
    }

    // Each tick of the refresh timer asks for the list; only new safes open the notice.
    void refreshReportsOnlyNewSafes()
    {
        QVERIFY(ensureMainPage());
        // A notice left open by an earlier test would make the checks for visibility meaningless.
        hideNotice();
        const int before = m_fixture->safeListRequests();
        // Two more requests are awaited, so at least one full round with an unchanged list has
        // taken place.
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->safeListRequests() >= before + 2, 5000);
        // Half an interval, 125 ms, gives the last answer time to arrive before the notice is
        // checked.
        QTest::qWait(refreshIntervalMs / 2);
        QVERIFY(!newSafesNotice()->isVisible());

        m_fixture->service().fileSafes().addSafe(QStringLiteral("TEAM"), QStringLiteral("Projects"));
        QTRY_VERIFY_WITH_TIMEOUT(newSafesNotice()->isVisible(), 5000);
        // An exact comparison: safes announced earlier must not be listed a second time.
        QCOMPARE(noticeText(), QStringLiteral("Projects"));
    }

    // While the service asks to wait, a tick sends nothing.
    void tickDuringTheServiceDelaySendsNothing()
    {
        QVERIFY(ensureMainPage());
        // Long enough to outlast the test, so the delay ends when its timer is stopped and not by
        // itself.
        ServerThrottle::instance().startSyncDelay(3600);
        LogCapture log;
        const int before = m_fixture->safeListRequests();
        // Calls the tick's handler directly to check its return value; the wait below then covers
        // the ticks of the real timer, about three in 750 ms.
        QVERIFY(!window()->on_periodicFileSafesRequest());
        QTest::qWait(3 * refreshIntervalMs);
        QCOMPARE(m_fixture->safeListRequests(), before);
        QVERIFY(logged(log, QStringLiteral("MainWindow::canRefreshSafes: NAY, delayActive: true")));
        QVERIFY(logged(log, QStringLiteral("MainWindow::on_periodicFileSafesRequest: cannot proceed")));
        // Once the delay is over, the running timer has to send again without being restarted.
        ServerThrottle::instance().syncDelayTimer()->stop();
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->safeListRequests() > before, 5000);
    }

    // A first list that cannot be had keeps the login page; the next tick that gets it opens the main page. A
    // share-link request made while logged out waits for that list.
    void firstListThatFailsIsAskedForAgain_data()
    {
        QTest::addColumn<bool>("serviceDelay");
        QTest::addColumn<QString>("expectedLine");
        QTest::newRow("service delay running")
            << true
            << QStringLiteral("MainWindow::on_getInitialFilesafes failed: code = 27, msg = Cannot refresh safes");
        // The text stops before the number, so the row does not depend on the code that the status
        // 500 is turned into.
        QTest::newRow("service error") << false << QStringLiteral("MainWindow::on_getInitialFilesafes failed: code = ");
    }

    void firstListThatFailsIsAskedForAgain()
    {
        QFETCH(bool, serviceDelay);
        QFETCH(QString, expectedLine);
        QVERIFY(ensureLoggedOut());
        // The two rows fail at different places. A running delay makes the window refuse before
        // anything is sent, while the planned fault lets one request go out and answers it with
        // status 500.
        if (serviceDelay)
            ServerThrottle::instance().startSyncDelay(3600);
        else
            m_fixture->service().faults().plan(FakeRequestKind::SafeList, 1, FakeFault::httpStatus(500));
        m_deepLinks.requestedPaths.clear();
        const QString path = QStringLiteral("/home/u/Team/report.pdf");
        // Nobody is logged in, so the path is kept as pending and no request reaches the recorder
        // yet.
        window()->onMessageReceived(1, message(QStringLiteral("dl"), path));
        QVERIFY(m_deepLinks.requestedPaths.isEmpty());
        QCOMPARE(DeepLinks::pendingDeepLinkPath(), path);

        LogCapture log;
        QVERIFY(m_fixture->logInWithConsent(false));
        QTRY_VERIFY_WITH_TIMEOUT(logged(log, expectedLine), 10000);
        QVERIFY(m_deepLinks.requestedPaths.isEmpty());
        if (serviceDelay)
            QVERIFY(logged(log, QStringLiteral("MainWindow::canRefreshSafes: NAY")));
        QCOMPARE(m_fixture->currentPage(), 0);
        // The timer runs although the login page is still shown, because its ticks are what ask
        // for the first list again.
        QVERIFY(window()->refreshTimer()->isActive());
        if (serviceDelay) {
            // Ticks during the delay send nothing.
            QTest::qWait(2 * refreshIntervalMs);
            QCOMPARE(m_fixture->currentPage(), 0);
            ServerThrottle::instance().syncDelayTimer()->stop();
        }
        // With the delay stopped, or the single planned fault used up, the next tick gets the list
        // and opens the main page.
        QVERIFY(m_fixture->waitForPage(1));
        QVERIFY(window()->refreshTimer()->isActive());
        // The waiting request goes out exactly once, and the pending path is empty afterwards.
        QCOMPARE(m_deepLinks.requestedPaths, QStringList{path});
        QCOMPARE(DeepLinks::pendingDeepLinkPath(), QString());
    }

    // A first list still open when the user logs out belongs to nobody.
    void openFirstListEndsWithTheLogout()
    {
        QVERIFY(ensureLoggedOut());
        // Leaves the next list request without an answer, so the logout below happens while it is
        // still open.
        m_fixture->service().faults().plan(FakeRequestKind::SafeList, 1, FakeFault::stall());
        const int before = m_fixture->safeListRequests();
        QVERIFY(m_fixture->logInWithConsent(false));
        // Makes sure that the request is really under way; a logout before that would test
        // something else.
        QTRY_VERIFY(m_fixture->safeListRequests() > before);
        QTest::qWait(refreshIntervalMs / 2);
        QCOMPARE(m_fixture->currentPage(), 0);
        QVERIFY(m_fixture->logOut());
        // Two intervals are enough for a timer that was still running to show itself by a tick.
        QTest::qWait(2 * refreshIntervalMs);
        QCOMPARE(m_fixture->currentPage(), 0);
        QVERIFY(!window()->refreshTimer()->isActive());
        QVERIFY(!mainView());
        // The fault covered one request, so the list of this login is answered and the main page
        // opens. That also shows that the abandoned request does not block later ones.
        QVERIFY(m_fixture->logInWithConsent(false));
        QVERIFY(m_fixture->waitForPage(1));
    }

    void logoutClearsTheMainPage()
    {
        QVERIFY(ensureMainPage());
        // The application state is 2 with the main page open and has to be 1 after the logout.
        QCOMPARE(application()->getAppState(), 2);
        // A QPointer turns null when its object is destroyed, so the test can tell a deleted view
        // from one that is merely no longer returned by mainView.
        QPointer<MainView> view = mainView();
        QVERIFY(m_fixture->logOut());
        QCOMPARE(m_fixture->currentPage(), 0);
        QVERIFY(!mainView());
        QVERIFY(view.isNull());
        QVERIFY(!window()->refreshTimer()->isActive());
        QCOMPARE(application()->getAppState(), 1);
        QCOMPARE(window()->statusBarView()->findChild<QLabel *>(QStringLiteral("lblUsername"))->text(), QString());
        // A late answer of the password controller finds no page.
        LogCapture log;
        m_fixture->passwords()->updateView();
        QVERIFY(logged(log, QStringLiteral("PasswordController::updateView: View not initialized")));
        QVERIFY(!m_fixture->passwords()->isPasswordEditInProgress());
    }

    // The feedback link comes at the end of a run and goes at the start of the next: the strip and the page above it
    // keep their heights, in both colour modes.
    void statusBarKeepsItsHeightWithTheFeedbackLink_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void statusBarKeepsItsHeightWithTheFeedbackLink()
    {
        QFETCH(bool, dark);
        QVERIFY(ensureMainPage());
        // Without ticks, no new list can change the window between the measurements.
        window()->refreshTimer()->stop();
        application()->switchColorMode(dark);
        // The other cases run without the application's style sheet.
        const auto unstyle = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        StatusBarView *bar = window()->statusBarView();
        auto *link = bar->findChild<QPushButton *>(QStringLiteral("feedbackLink"));
        QVERIFY(link);
        // The strip's layout, the bar's and the window's, from the inside out, as the pending layout requests would.
        const auto settle = [this, bar] {
            // Layout requests are posted events, so heights read right after the link appears or
            // goes could still be the old ones.
            QApplication::processEvents();
            bar->layout()->activate();
            window()->statusBar()->layout()->activate();
            window()->layout()->activate();
        };

        bar->on_syncStarted();
        QTRY_VERIFY(!link->isVisible());
        settle();
        // Measured with the link hidden. These two heights are what the later ones, with the link
        // shown and then hidden again, are compared with.
        const int barHeight = window()->statusBar()->height();
        const int pageHeight = window()->centralWidget()->height();
        QVERIFY(barHeight > 0);

        bar->on_syncFinished(1, 0);
        QTRY_VERIFY(link->isVisible());
        settle();
        QCOMPARE(window()->statusBar()->height(), barHeight);
        QCOMPARE(window()->centralWidget()->height(), pageHeight);
        // Equal heights alone would also be met by a link that is cut off, so its own height is
        // checked against the bar's.
        QVERIFY(link->height() <= bar->height());

        bar->on_syncStarted();
        QTRY_VERIFY(!link->isVisible());
        settle();
        QCOMPARE(window()->statusBar()->height(), barHeight);
        QCOMPARE(window()->centralWidget()->height(), pageHeight);
        // Leaves the shared bar in the finished state instead of in the middle of a run.
        bar->on_syncFinished(1, 0);
    }

    void tabClickShowsItsPage_data()
    {
        QTest::addColumn<QString>("tabName");
        QTest::addColumn<int>("expectedTab");
        QTest::addColumn<QString>("expectedPage");
        QTest::newRow("passwords") << QStringLiteral("passwordTab") << 0 << QStringLiteral("syncPasswordsPage");
        QTest::newRow("files") << QStringLiteral("fileSafeTab") << 1 << QStringLiteral("fileSafePage");
        QTest::newRow("settings") << QStringLiteral("settingsTab") << 2 << QStringLiteral("settingsPage");
    }

    void tabClickShowsItsPage()
    {
        QFETCH(QString, tabName);
        QFETCH(int, expectedTab);
        QFETCH(QString, expectedPage);
        QVERIFY(ensureMainPage());
        // Starts on another tab (for 0 on 1, for 1 on 2, for 2 on 0), so the click has to change
        // the page.
        mainView()->selectTab((expectedTab + 1) % 3);
        auto *button = tab(qPrintable(tabName));
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(60, 40));
        // The current tab, the page shown, the stored value and the selection of all three tabs
        // must agree after one click.
        QCOMPARE(int(mainView()->currentTab()), expectedTab);
        QCOMPARE(shownTabPage()->objectName(), expectedPage);
        QCOMPARE(storedTab(), expectedTab);
        for (const char *name : {"passwordTab", "fileSafeTab", "settingsTab"})
            QCOMPARE(tab(name)->isSelected(), tab(name) == button);
        // A click on the selected tab changes nothing.
        QSignalSpy clicked(button, &MainTab::tabClicked);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(60, 40));
        QCOMPARE(clicked.size(), 0);
        QCOMPARE(int(mainView()->currentTab()), expectedTab);
    }

    void tabOutsideTheListIsRefused_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("below") << -1;
        // The valid ids are 0 to 2, so this is the first value past the end.
        QTest::newRow("above") << 3;
        QTest::newRow("far above") << 99;
    }

    void tabOutsideTheListIsRefused()
    {
        QFETCH(int, value);
        QVERIFY(ensureMainPage());
        // Starts from the settings tab, so that a silent fall back to the first tab would be
        // noticed.
        mainView()->selectTab(MainView::MAIN_TAB_SETTINGS);
        LogCapture log;
        mainView()->selectTab(value);
        QVERIFY(logged(log, QStringLiteral("MainView::selectTab: Invalid tab selected: %1").arg(value)));
        QCOMPARE(mainView()->currentTab(), MainView::MAIN_TAB_SETTINGS);
        QCOMPARE(shownTabPage()->objectName(), QStringLiteral("settingsPage"));
        QCOMPARE(storedTab(), int(MainView::MAIN_TAB_SETTINGS));
        QVERIFY(tab("settingsTab")->isSelected());
    }

    // The page shown at the logout opens after the next login; without the password safe the files page.
    void nextLoginOpensTheLastTab_data()
    {
        QTest::addColumn<int>("lastTab");
        QTest::addColumn<bool>("passwordSafe");
        QTest::addColumn<int>("expectedTab");
        QTest::newRow("settings") << 2 << true << 2;
        QTest::newRow("settings, password safe off") << 2 << false << 1;
        // The -1 makes the test remove the stored state after the logout; the passwords page, 0,
        // is then expected.
        QTest::newRow("nothing stored") << -1 << true << 0;
    }

    void nextLoginOpensTheLastTab()
    {
        QFETCH(int, lastTab);
        QFETCH(bool, passwordSafe);
        QFETCH(int, expectedTab);
        QVERIFY(ensureMainPage());
        // The key is taken while the view exists, because the logout destroys the view and the
        // state is removed only after that.
        const QString group = Storage::groupKey(mainView());
        if (lastTab >= 0)
            mainView()->selectTab(lastTab);
        QVERIFY(m_fixture->logOut());
        // Done after the logout, so that a state saved on the way out is removed as well.
        if (lastTab < 0)
            m_fixture->storage()->settings()->remove(StateStorageKeys::stateGroup + QLatin1Char('/') + group);
        // Set while there is no main view, so the view made by the next login finds the setting
        // already in place.
        m_fixture->passwords()->setPwdSafeEnabled(passwordSafe);
        QVERIFY(m_fixture->logInWithConsent(false));
        QVERIFY(m_fixture->waitForPage(1));
        // Switched back on before the checks, so that a failing check cannot leave it off for
        // later tests. The passwords tab is expected to keep the visibility that it got at the
        // login.
        m_fixture->passwords()->setPwdSafeEnabled(true);
        QCOMPARE(int(mainView()->currentTab()), expectedTab);
        // isVisibleTo asks whether the tab would show if the main view did, so the state of the
        // window itself does not matter.
        QCOMPARE(tab("passwordTab")->isVisibleTo(mainView()), passwordSafe);
        QVERIFY(tab(expectedTab == 0 ? "passwordTab" : expectedTab == 1 ? "fileSafeTab" : "settingsTab")->isSelected());
    }

    void hidingThePasswordsTabKeepsThePage()
    {
        QVERIFY(ensureMainPage());
        mainView()->selectTab(MainView::MAIN_TAB_PASSWORDS);
        // Hiding the tab does not move the user elsewhere: the passwords page stays open and stays
        // the stored one.
        mainView()->setPasswordsTabVisible(false);
        QVERIFY(!tab("passwordTab")->isVisibleTo(mainView()));
        QCOMPARE(shownTabPage()->objectName(), QStringLiteral("syncPasswordsPage"));
        QCOMPARE(storedTab(), int(MainView::MAIN_TAB_PASSWORDS));
        mainView()->setPasswordsTabVisible(true);
        QVERIFY(tab("passwordTab")->isVisibleTo(mainView()));
    }

    void fileSafeWarningsMarkTheTab_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("expectedWarning");
        // Comes first so that the row after it starts from a marked tab and shows that 0 clears
        // the mark.
        QTest::newRow("problems") << 2 << true;
        QTest::newRow("none") << 0 << false;
    }

    void fileSafeWarningsMarkTheTab()
    {
        QFETCH(int, count);
        QFETCH(bool, expectedWarning);
        QVERIFY(ensureMainPage());
        // Sends the signal of the files page directly, so the path from that page to its tab is
        // tested without creating real problems.
        emit mainView()->getMainFileSafeView()->warningCountChanged(count);
        MainTab *files = tab("fileSafeTab");
        QCOMPARE(files->findChild<QLabel *>(QStringLiteral("tabWarningIcon"))->isVisibleTo(files), expectedWarning);
        QCOMPARE(files->toolTip(), expectedWarning
                                       ? QStringLiteral("There is an error in your configuration, please review.")
                                       : QString());
    }

    // Messages of a second start only raise the window, whatever they carry besides a share-link request.
    void messageRaisesTheWindow_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("minimised");
        QTest::newRow("wake-up, hidden") << message(QStringLiteral("wakeUp")) << false;
        QTest::newRow("wake-up, minimised") << message(QStringLiteral("wakeUp")) << true;
        // This message carries a path too, but it is no share-link request, so nothing may be sent
        // or kept as pending.
        QTest::newRow("send securely") << message(QStringLiteral("ss"), QStringLiteral("/home/u/a.pdf")) << false;
        QTest::newRow("empty") << QByteArray() << true;
        // A text that cannot be parsed is treated like a plain wake-up: the window comes up and no
        // request is made.
        QTest::newRow("not JSON") << QByteArray("{op: dl") << false;
    }

    void messageRaisesTheWindow()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, minimised);
        // Both ways of being out of sight are covered, as a hidden window and a minimised one need
        // different steps to come back.
        if (minimised)
            window()->showMinimized();
        else
            window()->hide();
        m_deepLinks.requestedPaths.clear();
        window()->onMessageReceived(1, text);
        QVERIFY(window()->isVisible());
        QVERIFY(!window()->isMinimized());
        QVERIFY(m_deepLinks.requestedPaths.isEmpty());
        QCOMPARE(DeepLinks::pendingDeepLinkPath(), QString());
    }

    // Without a tray icon to come back through, the title bar's close button minimises the window instead of
    // hiding it: the program runs on within reach, and a second start's wake-up brings it back in the size it
    // had (that it is also the active window under a window manager, the program test shows).
    void closingWithoutATrayMinimisesTheWindow_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }
    void closingWithoutATrayMinimisesTheWindow()
    {
        QFETCH(bool, maximised);
        // A precondition of the test: with a tray present, closing would hide the window and the
        // checks below would not apply.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(!window()->canHideToTray());
        if (maximised)
            window()->showMaximized();
        else
            window()->showNormal();
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        LogCapture log;
        // As the window manager's close button asks: a close of the platform window.
        window()->windowHandle()->close();
        QVERIFY(window()->isVisible());
        QVERIFY(window()->isMinimized());
        QVERIFY(logged(log, QStringLiteral("CleanupHandler::eventFilter: no tray icon, the window is minimised instead "
                                           "of hidden")));
        // Closing must not start the shutdown of the program, since the window is still wanted.
        QVERIFY(!window()->findChild<CleanupHandler *>()->isQuitInProgress());
        // A close from the program itself ends the same way.
        if (maximised)
            window()->showMaximized();
        else
            window()->showNormal();
        // QWidget::close returns false when the window refuses to be closed, which is what is
        // expected here.
        QVERIFY(!window()->close());
        QVERIFY(window()->isVisible() && window()->isMinimized());

        window()->onMessageReceived(1, message(QStringLiteral("wakeUp")));
        QVERIFY(window()->isVisible());
        QVERIFY(!window()->isMinimized());
        // The window must come back as it was before it was minimised, so a maximised one returns
        // maximised and a normal one normal.
        QCOMPARE(window()->isMaximized(), maximised);
        // The window is shared, so the maximised row must not hand its state on to the next test.
        window()->showNormal();
    }

    // While logged in a request goes out at once; its answer, good or bad, opens the way for the next one.
    void shareLinkWhileLoggedInGoesOutAtOnce_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("link made") << int(ERR_NONE);
        QTest::newRow("refused") << int(ERR_TOO_MANY_REQUESTS);
    }

    void shareLinkWhileLoggedInGoesOutAtOnce()
    {
        QFETCH(int, answer);
        QVERIFY(ensureMainPage());
        m_deepLinks.requestedPaths.clear();
        m_deepLinks.answerCode = ErrorCode(answer);
        // Two requests in a row: the second goes out only if the answer to the first, good or bad,
        // has cleared the pending path.
        window()->onMessageReceived(1, message(QStringLiteral("dl"), QStringLiteral("/home/u/Team/a")));
        window()->onMessageReceived(1, message(QStringLiteral("dl"), QStringLiteral("/home/u/Team/b")));
        // Set back before the checks, so that a failure cannot leave the refusal in place for
        // later tests.
        m_deepLinks.answerCode = ERR_NONE;
        QCOMPARE(m_deepLinks.requestedPaths,
                 (QStringList{QStringLiteral("/home/u/Team/a"), QStringLiteral("/home/u/Team/b")}));
        QCOMPARE(DeepLinks::pendingDeepLinkPath(), QString());
        // A refusal leaves its one box over the window; later tests count the window's boxes.
        const QList<MessageBoxDialog *> shareBoxes =
            window()->findChildren<MessageBoxDialog *>(QStringLiteral("deepLinkMessageBox"));
        // Both requests are refused in the second row, yet one box is expected and not two.
        QCOMPARE(shareBoxes.size(), answer == int(ERR_NONE) ? 0 : 1);
        qDeleteAll(shareBoxes);
    }

    void secondShareLinkWhileOneIsOpenIsDiscarded()
    {
        QVERIFY(ensureMainPage());
        m_deepLinks.requestedPaths.clear();
        // Keeps the first request open, which is the state in which a second one has to be
        // dropped.
        m_deepLinks.holdAnswers = true;
        window()->onMessageReceived(1, message(QStringLiteral("dl"), QStringLiteral("/home/u/Team/first")));
        window()->onMessageReceived(1, message(QStringLiteral("dl"), QStringLiteral("/home/u/Team/second")));
        QCOMPARE(m_deepLinks.requestedPaths, QStringList{QStringLiteral("/home/u/Team/first")});
        // The open request keeps its path as pending, and the discarded one must not overwrite it.
        QCOMPARE(DeepLinks::pendingDeepLinkPath(), QStringLiteral("/home/u/Team/first"));
        // Released before the held answer is given, so that the third request below is answered at
        // once again.
        m_deepLinks.holdAnswers = false;
        m_deepLinks.answerHeld();
        QCOMPARE(DeepLinks::pendingDeepLinkPath(), QString());
        window()->onMessageReceived(1, message(QStringLiteral("dl"), QStringLiteral("/home/u/Team/third")));
        // The second path is missing from the list: it was dropped, not queued behind the first.
        QCOMPARE(m_deepLinks.requestedPaths,
                 (QStringList{QStringLiteral("/home/u/Team/first"), QStringLiteral("/home/u/Team/third")}));
    }

    // In the maker's brand a consent never given is asked for after the login, and stored once answered; the
    // next login takes the stored answer (below). Escape leaves it open: only its buttons answer.
    void consentIsAskedOnceInTheMakersBrand_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("expectedConsent");
        QTest::newRow("agree") << QStringLiteral("agreeButton") << true;
        QTest::newRow("disagree") << QStringLiteral("disagreeButton") << false;
    }

    void consentIsAskedOnceInTheMakersBrand()
    {
        QFETCH(QString, button);
        QFETCH(bool, expectedConsent);
        QVERIFY(ClientConfig::instance()->isHalvornBrand());
        QVERIFY(ensureLoggedOut());
        // With the stored answer removed, the next login has to ask. The record of consents handed
        // on is emptied too, so the checks below see this login alone.
        MainWindowFixture::clearConsent();
        application()->clearStatisticsConsents();
        // Uses logIn and not logInWithConsent, which would store an answer and keep the question
        // from appearing.
        QVERIFY(m_fixture->logIn());
        QTRY_VERIFY(consentBox());
        // Until a button is pressed, no consent may have been handed on or stored, not even a
        // refusal.
        QVERIFY(application()->statisticsConsents().isEmpty());
        QVERIFY(
            !ClientConfig::instance()->appConfig()->value(QStringLiteral("app/collect_statistics"), true).isValid());
        QVERIFY(consentBox()->isModal());
        // Left only through its buttons.
        QVERIFY(consentBox()->windowFlags().testFlag(Qt::CustomizeWindowHint));
        // The missing close button counts because CustomizeWindowHint, checked above, turns off
        // the default title bar hints.
        QVERIFY(!consentBox()->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        // The second line of the first text starts at the margin.
        const QString text = consentBox()->findChild<QLabel *>(QStringLiteral("messageText"))->text();
        QVERIFY2(text.contains(QStringLiteral("<br />(like clicks")), qPrintable(text));
        // A QDialog closes on Escape by default. The short wait gives a box that wrongly closes
        // the time to disappear before the check.
        QTest::keyClick(consentBox(), Qt::Key_Escape);
        QTest::qWait(100);
        QVERIFY(consentBox() && consentBox()->isVisible());
        consentBox()->findChild<QPushButton *>(button)->click();
        QTRY_VERIFY(!consentBox());
        // The list holds exactly one entry, so the answer is handed on once and not repeated.
        QCOMPARE(application()->statisticsConsents(), QList<bool>{expectedConsent});
        QCOMPARE(ClientConfig::instance()->appConfig()->value(QStringLiteral("app/collect_statistics"), true),
                 QVariant(expectedConsent));
    }

    void storedConsentIsHandedOnAtEveryLogin_data()
    {
        QTest::addColumn<bool>("consent");
        QTest::newRow("given") << true;
        QTest::newRow("refused") << false;
    }

    void storedConsentIsHandedOnAtEveryLogin()
    {
        QFETCH(bool, consent);
        QVERIFY(ensureLoggedOut());
        // Emptied after the logout, so that the final comparison sees the consent of the coming
        // login and nothing older.
        application()->clearStatisticsConsents();
        QVERIFY(m_fixture->logInWithConsent(consent));
        QVERIFY(m_fixture->waitForPage(1));
        QVERIFY(!consentBox());
        QCOMPARE(application()->statisticsConsents(), QList<bool>{consent});
    }

    // Only a required upgrade ends the login.
    void requiredUpgradeEndsTheLogin_data()
    {
        QTest::addColumn<bool>("required");
        QTest::newRow("offered") << false;
        QTest::newRow("required") << true;
    }

    void requiredUpgradeEndsTheLogin()
    {
        QFETCH(bool, required);
        QVERIFY(ensureMainPage());
        QSignalSpy loggedOut(m_fixture->login(), &ILoginController::loggedOut);
        window()->on_newClientAvailable(required);
        // wait returns true as soon as the signal arrives and counts only signals sent while it
        // runs. A required upgrade has up to 20 seconds to log out; an offered one must stay
        // silent for half a second.
        QCOMPARE(loggedOut.wait(required ? 20000 : 500), required);
        QCOMPARE(m_fixture->currentPage(), required ? 0 : 1);
    }

    // The window's shortcuts that open the debug dialog (the window has others besides).
    int debugShortcuts() const
    {
        // One shortcut made of four key presses in a row. Just a shortcut with this whole sequence
        // is counted, so other shortcuts of the window do not disturb the result.
        const QKeySequence chord(Qt::CTRL | Qt::Key_D, Qt::CTRL | Qt::Key_E, Qt::CTRL | Qt::Key_B,
                                 Qt::CTRL | Qt::Key_U);
        int count = 0;
        for (const QShortcut *shortcut : window()->findChildren<QShortcut *>())
            count += shortcut->key() == chord ? 1 : 0;
        return count;
    }

    void debugAccessMakesOneShortcut()
    {
        // Brings the window to a known state first, since debug access could already be on.
        window()->disableDebugAccess();
        QCOMPARE(debugShortcuts(), 0);
        window()->enableDebugAccess();
        // The repeated call must not add another shortcut, because two with the same keys would be
        // ambiguous and neither would fire normally.
        window()->enableDebugAccess();
        QCOMPARE(debugShortcuts(), 1);
        window()->disableDebugAccess();
        QCOMPARE(debugShortcuts(), 0);
    }

    // Throttled syncs show a box; one of a kind is shown at a time.
    void throttledSyncsShowOneBoxOfAKind_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("firstAutomatic");
        QTest::addColumn<bool>("secondAutomatic");
        QTest::addColumn<int>("expectedBoxes");
        QTest::newRow("two automatic") << int(ERR_TOO_MANY_REQUESTS) << true << true << 1;
        QTest::newRow("two by the user") << int(ERR_TOO_MANY_REQUESTS) << false << false << 1;
        // Automatic syncs and those started by the user are different kinds, so both boxes stand
        // side by side and the count is 2.
        QTest::newRow("automatic, then by the user") << int(ERR_TOO_MANY_REQUESTS) << true << false << 2;
        // Another error code opens no box here, whichever way the sync was started.
        QTest::newRow("other failures") << int(ERR_EMPTY_RESPONSE) << true << false << 0;
    }

    void throttledSyncsShowOneBoxOfAKind()
    {
        QFETCH(int, error);
        QFETCH(bool, firstAutomatic);
        QFETCH(bool, secondAutomatic);
        QFETCH(int, expectedBoxes);
        const auto openBoxes = [this]() {
            int open = 0;
            for (MessageBoxDialog *box : window()->findChildren<MessageBoxDialog *>())
                open += box->isVisible() ? 1 : 0;
            return open;
        };
        // Means that the count has not been taken yet; 0 would not do, as it is a valid result.
        int seen = -1;
        // Runs inside the first box's loop when there is one, else right after.
        QTimer::singleShot(50, this, [&]() {
            // Started before the second call, which may itself block in the loop of its box. For
            // the row that expects 2, the first box opens at once, the second after about 50 ms,
            // and after about 100 ms both are counted and rejected, which lets both calls return.
            QTimer::singleShot(50, this, [&]() {
                seen = openBoxes();
                for (MessageBoxDialog *box : window()->findChildren<MessageBoxDialog *>())
                    if (box->isVisible())
                        box->reject();
            });
            window()->on_syncFailed(ErrorCode(error), secondAutomatic);
        });
        window()->on_syncFailed(ErrorCode(error), firstAutomatic);
        // When no box opens, the call above returns at once, and this wait runs the event loop
        // that the two timers need.
        QTRY_VERIFY(seen >= 0);
        QCOMPARE(seen, expectedBoxes);
        QTRY_COMPARE(openBoxes(), 0);
    }

    // A resize never leaves the window maximised, and the size is stored.
    void resizeStoresTheNormalGeometry()
    {
        window()->showNormal();
        // Resizing from the maximised state is the case of interest; showNormal before it gives a
        // defined start.
        window()->setWindowState(Qt::WindowMaximized);
        window()->resize(1111, 777);
        // The window system may report the change of state later, so it is waited for.
        QTRY_VERIFY(!window()->isMaximized());
        // Compared with the size the window really has, which need not be exactly the one asked
        // for.
        QCOMPARE(ClientConfig::instance()->appConfig()->value(QStringLiteral("ui/main_window_size"), true).toSize(),
                 window()->size());
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    // Prepares the process before the test object exists, and so before initTestCase builds the
    // window.
    MainWindowFixture::prepareProcess();
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
