/*
 * Drives one PasswordController against a fake password service and a recording view, both held by
 * a single fixture. initTestCase fills the fake store once, and the test functions then run in
 * declaration order on that same controller, so the registered safes, settings and API flag carry
 * over from one to the next. A loading test registers safes with on_getFileSafes, clears the
 * recorded requests, starts doGetPasswords and waits until the view's pagesRefreshed counter
 * rises. Only then does it compare the request paths, the table model, the category model and the
 * user name counts.
 */
#include <QToolTip>
#include <QtTest>

#include "ClientConfig.h"
#include "ControllerFixture.h"
#include "IAppConfig.h"
#include "LogCapture.h"
#include "TestApplication.h"

namespace {
// Gives the tests direct access to the stored values, so they can plant ones that
// setLockTimeoutInMinutes, which takes whole minutes, would not produce, such as 59 seconds.
IAppConfig *settings()
{
    return ClientConfig::instance()->appConfig();
}

// The password of each entry built by entry(). It must not occur in the other texts of an entry,
// because the table test searches a whole row for it.
const QString secretText = QStringLiteral("s3cret-Pa55");
} // namespace

// The controller's settings, lock, safes and loading, against the fake over HTTPS.
class TestPasswordController : public QObject
{
    Q_OBJECT
private:
    // Created in initTestCase and not rebuilt between tests, so a test that depends on some
    // controller state has to set that state first.
    std::unique_ptr<ControllerFixture> f;
    int mailFolder = 0;
    int opsCategory = 0;

    PasswordController &controller() { return f->controller; }
    // This is the controller's live data, not a copy: writing the API flag through it changes what
    // the next load does.
    PasswordData &data() { return *f->controller.getPasswordData(); }
    FakePasswords &store() { return f->service.store(); }

    static FakePasswordEntry entry(const QString &title, const QString &username, QList<int> categories = {},
                                   const QString &comment = QString())
    {
        FakePasswordEntry e;
        e.title = title;
        e.username = username;
        e.password = secretText;
        e.url = QStringLiteral("https://example.org");
        e.comment = comment;
        e.categoryIds = categories;
        return e;
    }

    // Private safe 7, team safes 12 (restricted viewer) and 30 (administrator), and a team safe without id.
    FileSafes allSafes()
    {
        FileSafes safes;
        // The last number is the role; the 3 of safe 12 comes back from the table under
        // Qt::UserRole + 2. The private safe stands first here, yet a load asks for it last, and
        // the entry with id 0 is there to be skipped.
        safes.fileSafes = {ControllerFixture::fileSafe("PRIVATE", "Private", ControllerFixture::privateGatewayId, -1),
                           ControllerFixture::fileSafe("TEAM", "Alpha team", 12, 3),
                           ControllerFixture::fileSafe("TEAM", "Beta team", 30, 1),
                           ControllerFixture::fileSafe("TEAM", "Zeta team", 0, 1)};
        return safes;
    }

    // Registers the safes and loads them all, as the page's reload does.
    void reload()
    {
        controller().on_getFileSafes(allSafes());
        f->service.resetRequests();
        // The counter is read before the load starts, since waitForLoad needs the old value to
        // notice the refresh.
        const int before = f->view.pagesRefreshed;
        controller().doGetPasswords();
        // A failure here returns from reload() only; the calling test carries on with its own
        // checks although it already counts as failed.
        QVERIFY(f->waitForLoad(before));
    }

    QStandardItemModel &table() { return *data().passwordTableModel; }

    // Scans the title column and returns the first match, or -1. Callers check for -1 before using
    // the row, because item() gives a null pointer for a row that does not exist.
    int rowOf(const QString &title)
    {
        for (int row = 0; row < table().rowCount(); ++row)
            if (table().item(row, 0)->text() == title)
                return row;
        return -1;
    }

private slots:
    void initTestCase()
    {
        f = std::make_unique<ControllerFixture>();
        // A failure in initTestCase makes Qt Test skip the remaining test functions, so a broken
        // login shows up once, with its message.
        QVERIFY2(f->service.loggedIn, qPrintable(f->service.loginError));
        controller().setView(&f->view);
        FakePasswordSafe &own = store().privateSafe();
        // Whatever the fake safe starts with is removed, because later tests expect exact numbers,
        // such as one private password and three rows in total.
        own.passwords.clear();
        own.categories.clear();
        mailFolder = store().addCategory(own, "Mail");
        store().addPassword(own, entry("Mail login", "alice", {mailFolder}));
        FakePasswordSafe &alpha = store().addTeamSafe(12);
        opsCategory = store().addCategory(alpha, "Ops");
        // The outer spaces and the "<" serve the checks on trimming and escaping. The blank
        // comment of "Wiki" below serves the check that spaces alone give no tool tip.
        store().addPassword(alpha, entry("Router", "admin", {opsCategory}, "  a<b basement  "));
        store().addPassword(store().addTeamSafe(30), entry("Wiki", "bob", {}, "   "));
    }

    void lockTimeoutInMinutes_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("minutes");
        // Seconds are divided with the remainder dropped: 90 / 60 gives 1. The value 3600 still
        // counts as 60 minutes, whereas 5400 is not cut down to 60 but falls back to 1.
        QTest::newRow("90 s") << qint64(90) << 1;
        QTest::newRow("60 minutes") << qint64(3600) << 60;
        QTest::newRow("-1") << qint64(-1) << -1;
        // Values the settings never write count as the default minute, never as "never".
        QTest::newRow("59 s") << qint64(59) << 1;
        QTest::newRow("0") << qint64(0) << 1;
        QTest::newRow("-5") << qint64(-5) << 1;
        QTest::newRow("90 minutes") << qint64(5400) << 1;
    }
    void lockTimeoutInMinutes()
    {
        QFETCH(qint64, seconds);
        QFETCH(int, minutes);
        settings()->setValue("password/lockSeconds", seconds, true);
        QCOMPARE(controller().getLockTimeoutInMinutes(), minutes);
        // Only the exact value -1 means that the lock never comes; -5 is also negative but has to
        // give one minute and a false isNeverLock.
        QCOMPARE(controller().isNeverLock(), minutes == -1);
    }

    void settingTheLockTimeout_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<bool>("restartsWatcher");
        // Zero and negative minutes are both stored as -1, the mark for never locking. A positive
        // number is stored in seconds: 5 * 60 = 300.
        QTest::newRow("0") << 0 << qint64(-1) << false;
        QTest::newRow("-3") << -3 << qint64(-1) << false;
        QTest::newRow("5") << 5 << qint64(300) << true;
    }
    void settingTheLockTimeout()
    {
        QFETCH(int, minutes);
        // A spy records only what is emitted after its creation, so both have to exist before the
        // setter runs.
        QSignalSpy stops(&controller(), &PasswordController::stopLockWatcher);
        QSignalSpy restarts(&controller(), &PasswordController::restartLockWatcher);
        controller().setLockTimeoutInMinutes(minutes);
        QFETCH(qint64, stored);
        QFETCH(bool, restartsWatcher);
        QCOMPARE(controller().getLockSeconds(), stored);
        // Exactly one of the two signals is expected per call: a restart for a real timeout, a
        // stop when locking is turned off.
        QCOMPARE(restarts.count(), restartsWatcher ? 1 : 0);
        QCOMPARE(stops.count(), restartsWatcher ? 0 : 1);
    }

    void lockingRecordsAnOperationOnlyWhenUnlocking()
    {
        // An old time is planted so that a change is visible: locking must leave the 1000 alone,
        // and unlocking must replace it with the current time.
        settings()->setValue("password/lastOperationTimestamp", qint64(1000), false);
        controller().setLocked(true);
        QVERIFY(controller().isLocked());
        QCOMPARE(controller().getLastOperationTimestamp(), qint64(1000));
        QSignalSpy restarts(&controller(), &PasswordController::restartLockWatcher);
        controller().setLocked(false);
        QVERIFY(!controller().isLocked());
        // One second of tolerance covers a clock that ticks over between the controller's reading
        // and this one.
        QVERIFY(qAbs(controller().getLastOperationTimestamp() - QDateTime::currentSecsSinceEpoch()) <= 1);
        QCOMPARE(restarts.count(), 1);
    }

    void attachingThePageAfterALogin_data()
    {
        QTest::addColumn<bool>("autoUnlock");
        QTest::newRow("auto-unlock off") << false;
        QTest::newRow("auto-unlock on") << true;
    }
    void attachingThePageAfterALogin()
    {
        QFETCH(bool, autoUnlock);
        // The preceding test leaves the controller unlocked, so in declaration order both rows
        // need a real change: the first has to lock it, the second to unlock it again.
        settings()->setValue("password/lastOperationTimestamp", qint64(1000), false);
        controller().setAutoUnlock(autoUnlock);
        const int applied = f->view.lockStateApplied;
        controller().attachView(&f->view);
        QCOMPARE(controller().isLocked(), !autoUnlock);
        QCOMPARE(f->view.lockStateApplied, applied + 1);
        // Only the automatic unlock counts as an operation; with auto-unlock off the planted 1000
        // stays.
        QCOMPARE(controller().getLastOperationTimestamp() != 1000, autoUnlock);
    }

    void privateQuota_data()
    {
        QTest::addColumn<int>("quota");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("canAdd");
        QTest::addColumn<bool>("unlimited");
        // A quota of 10000 means no limit, so even 20000 stored passwords leave room. 9999 is an
        // ordinary limit, where adding needs a count below the quota: 49 of 50 may add, 50 of 50
        // may not.
        QTest::newRow("10000 at any count") << 10000 << 20000 << true << true;
        QTest::newRow("9999 full") << 9999 << 9999 << false << false;
        QTest::newRow("50 of 50") << 50 << 50 << false << false;
        QTest::newRow("49 of 50") << 50 << 49 << true << false;
    }
    void privateQuota()
    {
        QFETCH(int, quota);
        QFETCH(int, count);
        // A separate object keeps the quota values away from the controller that the other tests
        // share.
        PasswordData probe;
        probe.privateQuota = quota;
        probe.privatePasswordCount = count;
        QTEST(probe.canAddPrivatePassword(), "canAdd");
        QTEST(probe.isQuotaUnlimited(), "unlimited");
    }

    void userNameStatistics()
    {
        using Op = PasswordController::Username_Update_Op;
        // Earlier loads may have counted names already, and the last check expects an empty map.
        controller().clearUsernameUsage();
        controller().updateUsernameUsage("carol", Op::USERNAME_ADDED);
        controller().updateUsernameUsage("carol", Op::USERNAME_ADDED);
        controller().updateUsernameUsage("carol", Op::USERNAME_REMOVED);
        QCOMPARE(controller().getUsernameUsage()->value("carol"), 1);
        // The count falls from 1 to 0 here, and the name has to leave the map instead of staying
        // with a zero.
        controller().updateUsernameUsage("carol", Op::USERNAME_REMOVED);
        QVERIFY(!controller().getUsernameUsage()->contains("carol"));
        // Removing a name that was never counted must not create a negative entry, and an empty
        // user name is not counted at all.
        controller().updateUsernameUsage("dave", Op::USERNAME_REMOVED);
        controller().updateUsernameUsage("", Op::USERNAME_ADDED);
        QVERIFY(controller().getUsernameUsage()->isEmpty());
    }

    void theLoginsFeatureAnswerSetsTheGatewayFlag_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<bool>("onGateway");
        QTest::addColumn<bool>("after");
        QTest::newRow("answer: gateway") << false << true << true << true;
        QTest::newRow("answer: sync API") << true << true << false << false;
        // When the query fails, its onGateway value is ignored and the flag keeps its earlier
        // state. The two rows pass the opposite of that state to prove it.
        QTest::newRow("failed query keeps set flag") << true << false << false << true;
        QTest::newRow("failed query keeps clear flag") << false << false << true << false;
    }
    void theLoginsFeatureAnswerSetsTheGatewayFlag()
    {
        QFETCH(bool, before);
        QFETCH(bool, succeeded);
        QFETCH(bool, onGateway);
        data().privateSafeUsesTarvekFlag = before;
        controller().on_features(succeeded, onGateway);
        QTEST(data().privateSafeUsesTarvekFlag, "after");
        // The flag concerns the private safe alone: usesSyncApi(true) is its inverse, while
        // usesSyncApi(false), for team safes, is false whatever the flag says.
        QCOMPARE(controller().usesSyncApi(true), !data().privateSafeUsesTarvekFlag);
        QVERIFY(!controller().usesSyncApi(false));
    }

    void registeringSafes()
    {
        FileSafes safes = allSafes();
        controller().on_getFileSafes(safes);
        QCOMPARE(controller().getPrivatePasswordSafeId(), ControllerFixture::privateGatewayId);
        // An expired private safe with another id leaves the id alone; a team safe without passwords stays out.
        FilesafeTO expired = ControllerFixture::fileSafe("PRIVATE", "Private", 99, -1);
        expired.expiryDate = "2001-01-01 00:00:00";
        safes.fileSafes = {expired, ControllerFixture::fileSafe("TEAM", "Alpha team", 12, 3),
                           ControllerFixture::fileSafe("TEAM", "Gamma team", 40, 1, false)};
        const int reloads = f->view.reloadRequests;
        controller().on_getFileSafes(safes);
        QCOMPARE(controller().getPrivatePasswordSafeId(), ControllerFixture::privateGatewayId);
        // Of the three entries only safe 12 remains: the private one has expired, and safe 40 is
        // passed with false as its last argument.
        QCOMPARE(data().categoryModel.safeCount(), 1);
        QCOMPARE(data().categoryModel.safes().at(0).passwordSafeId, 12);
        QCOMPARE(f->view.reloadRequests, reloads + 1);
        // Puts the full list back, which also shows that a valid private safe takes the first
        // place in the category model again.
        controller().on_getFileSafes(allSafes());
        QCOMPARE(data().categoryModel.getSafeName(0), QString("Private"));
    }

    void reloadAsksEachSafeInTurn_data()
    {
        QTest::addColumn<bool>("gatewayPrivate");
        QTest::addColumn<QStringList>("requests");
        // For each safe the categories are requested before the passwords, and one safe is
        // finished before the next begins. The entry with id 0 adds no request.
        const QStringList teams{"GET gw/categories/TEAM/12", "GET gw/passwords/TEAM/12", "GET gw/categories/TEAM/30",
                                "GET gw/passwords/TEAM/30"};
        // One sync request stands for the three that the gateway needs for quota, categories and
        // passwords. Either way the private safe follows the team safes.
        QTest::newRow("private on the sync API") << false << (teams + QStringList{"GET sync"});
        QTest::newRow("private on the gateway")
            << true
            << (teams + QStringList{"GET gw/quota", "GET gw/categories/PRIVATE/7", "GET gw/passwords/PRIVATE/7"});
    }
    void reloadAsksEachSafeInTurn()
    {
        QFETCH(bool, gatewayPrivate);
        data().privateSafeUsesTarvekFlag = gatewayPrivate;
        const int pages = f->view.pagesRefreshed;
        QSignalSpy ready(&controller(), &PasswordController::passwordsReady);
        reload();
        QTEST(f->passwordRequestPaths(), "requests");
        QCOMPARE(f->view.pagesRefreshed, pages + 1);
        QCOMPARE(ready.count(), 1);
        // The view's list keeps growing over all loads, so only its last two entries belong to
        // this one.
        QCOMPARE(f->view.tableUpdates.mid(f->view.tableUpdates.size() - 2), (QList<bool>{false, true}));

        QCOMPARE(table().rowCount(), 3);
        QCOMPARE(table().columnCount(), 7);
        const int mail = rowOf("Mail login");
        const int router = rowOf("Router");
        const int wiki = rowOf("Wiki");
        // Guards the item() calls below, which would dereference null pointers if a title were
        // missing.
        QVERIFY(mail >= 0 && router >= 0 && wiki >= 0);
        QCOMPARE(table().item(mail, 2)->text(), QString("******"));
        QCOMPARE(table().item(mail, 1)->text(), QString("alice"));
        QCOMPARE(table().item(mail, 4)->text(), QString("Mail"));
        QCOMPARE(table().item(mail, 5)->text(), QString("Private"));
        // Rows of the private safe carry the key 0 even when they were loaded by gateway id 7;
        // team rows carry their real safe id.
        QCOMPARE(table().item(mail, 0)->data(Qt::UserRole + 1).toInt(), 0);
        QCOMPARE(table().item(router, 0)->data(Qt::UserRole + 1).toInt(), 12);
        QCOMPARE(table().item(router, 5)->data(Qt::UserRole + 2).toInt(), 3);
        // The icon goes with the role: safe 12 was registered with role 3 and shows one, safe 30
        // with role 1 shows none.
        QVERIFY(!table().item(router, 5)->icon().isNull());
        QVERIFY(table().item(wiki, 5)->icon().isNull());
        QCOMPARE(table().item(router, 4)->text(), QString("Ops"));
        // The visible text is trimmed, while Qt::UserRole + 3 keeps the comment exactly as stored,
        // outer spaces included.
        QCOMPARE(table().item(router, 6)->text(), QString("a<b basement"));
        QCOMPARE(table().item(router, 6)->data(Qt::UserRole + 3).toString(), QString("  a<b basement  "));
        // The comment is text, not markup: the tool tip shows "a<b" as written.
        QCOMPARE(table().item(router, 6)->toolTip(),
                 QString("<html><head/><body><p>  a&lt;b basement  </p></body></html>"));
        QVERIFY(table().item(wiki, 6)->toolTip().isEmpty());
        QVERIFY(!table().item(router, 4)->data(Qt::UserRole).isValid());
        for (int column = 0; column < 7; ++column)
            QVERIFY(!table().item(mail, column)->text().contains(secretText));

        QCOMPARE(data().privateQuota, 50);
        // Only "Mail login" counts here; the two team entries do not. The user name count below
        // stays at 1 for the second data row too, so a load starts its counts afresh.
        QCOMPARE(data().privatePasswordCount, 1);
        QCOMPARE(controller().getUsernameUsage()->value("admin"), 1);
        // The private safe's gateway categories go by its gateway id, its rows by key 0.
        const int privateKeyOfCategories = gatewayPrivate ? ControllerFixture::privateGatewayId : 0;
        QCOMPARE(data().categoryModel.getIdForCategoryName(privateKeyOfCategories, "Mail"), mailFolder);
        // Key 0 has to list "Mail" after either kind of load, whereas key 7 lists it only after a
        // gateway load.
        QVERIFY(data().categoryModel.getCategoryNames(0).contains("Mail"));
        QCOMPARE(data().categoryModel.getCategoryNames(ControllerFixture::privateGatewayId).contains("Mail"),
                 gatewayPrivate);
        QCOMPARE(data().categoryModel.getIdForCategoryName(12, "Ops"), opsCategory);
    }

    void anEmptyListAsksNothingAndOnlyInvalidEntriesEndTheLoad()
    {
        controller().on_getFileSafes(FileSafes());
        f->service.resetRequests();
        const int pages = f->view.pagesRefreshed;
        controller().doGetPasswords();
        // Nothing signals the absence of a request, so the test gives a stray one 100 ms to show
        // up.
        QTest::qWait(100);
        QVERIFY(f->passwordRequestPaths().isEmpty());
        QCOMPARE(f->view.pagesRefreshed, pages);

        FileSafes invalid;
        invalid.fileSafes = {ControllerFixture::fileSafe("TEAM", "Zeta team", 0, 1)};
        controller().on_getFileSafes(invalid);
        LogCapture log;
        controller().doGetPasswords();
        // Checked without waiting: with no valid safe to ask, the load ends before doGetPasswords
        // returns. An empty list, by contrast, does not refresh the page at all.
        QCOMPARE(f->view.pagesRefreshed, pages + 1);
        QVERIFY(f->passwordRequestPaths().isEmpty());
        QCOMPARE(log.count("SafeChain::next: invalid safe ID:"), 1);
    }

    void theFirstSafeOfThreeShowsThreeLeft()
    {
        data().privateSafeUsesTarvekFlag = false;
        FileSafes safes = allSafes();
        // Drops the entry with id 0 and leaves safes 7, 12 and 30. The logged number includes the
        // safe about to be loaded, so it starts at 3 and is 1 for the last.
        safes.fileSafes.removeLast();
        controller().on_getFileSafes(safes);
        LogCapture log;
        const int pages = f->view.pagesRefreshed;
        controller().doGetPasswords();
        QVERIFY(f->waitForLoad(pages));
        QCOMPARE(log.count("SafeChain::next: 3 safes left"), 1);
        QCOMPARE(log.count("SafeChain::next: 1 safes left"), 1);
    }

    void aNewToolTipRestartsItsTime()
    {
        controller().showToolTip(QPoint(10, 10), "first", 0);
        QVERIFY(QToolTip::isVisible());
        QTest::qWait(1000);
        controller().showToolTip(QPoint(10, 10), "second", 1);
        // By now two seconds have passed since the first tip but only one since the second. The
        // second must still be visible, and it has to vanish within the next 1.5 seconds.
        QTest::qWait(1000);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QString("second"));
        QVERIFY(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 1500));
    }

    void aFailureEndsTheLoadButNotThePage()
    {
        data().privateSafeUsesTarvekFlag = true;
        controller().on_getFileSafes(allSafes());
        f->service.resetRequests();
        // Only the category request of safe 30 fails. Safe 12 is complete by then, so its one row
        // stays, while the passwords of safe 30 and the whole private safe are no longer
        // requested.
        f->service.fake().script(FakePasswords::gatewayRoot() + "/categories/TEAM/30",
                                 FakeReply::errorEnvelope("broken", 500));
        const int pages = f->view.pagesRefreshed;
        controller().doGetPasswords();
        QVERIFY(f->waitForLoad(pages));
        // The page is already refreshed; the extra time would reveal requests sent after the
        // failure.
        QTest::qWait(100);
        QCOMPARE(f->passwordRequestPaths(),
                 (QStringList{"GET gw/categories/TEAM/12", "GET gw/passwords/TEAM/12", "GET gw/categories/TEAM/30"}));
        QCOMPARE(f->view.pagesRefreshed, pages + 1);
        QCOMPARE(table().rowCount(), 1);
        f->service.resetRequests();
    }

    void aReloadDuringAReloadShowsEachPasswordOnce()
    {
        data().privateSafeUsesTarvekFlag = false;
        controller().on_getFileSafes(allSafes());
        f->service.resetRequests();
        QSignalSpy ready(&controller(), &PasswordController::passwordsReady);
        const int pages = f->view.pagesRefreshed;
        controller().doGetPasswords();
        // No events are processed between the two calls, so the second one arrives while the first
        // load is still waiting for its answers.
        controller().doGetPasswords();
        QVERIFY(f->waitForLoad(pages));
        // waitForLoad returns at the first refresh. The further 300 ms let a second load finish,
        // which would show as six rows, a second signal or a count of 2 for "alice".
        QTest::qWait(300);
        QCOMPARE(table().rowCount(), 3);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(f->view.pagesRefreshed, pages + 1);
        QCOMPARE(controller().getUsernameUsage()->value("alice"), 1);
    }
};

// The .moc file has to be included below because a class with Q_OBJECT is defined in this source
// file and not in a header.
KELVARA_UI_TEST_MAIN(TestPasswordController)
#include "tst_passwordcontroller.moc"
