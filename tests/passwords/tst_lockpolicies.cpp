/*
 * Checks two lock policies: an open one that locks nothing, and one that asks the service after a
 * login and keeps its answer. A single fixture with a logged-in session serves the whole class,
 * and init() resets the fake service in between, so replies and request counts belong to one test.
 * The tests start a query with on_login(), wait for the policy's signal, then compare its state
 * with the captured log and the recorded requests. The process-wide current policy is shared too:
 * the first test expects it open, and the last one replaces it and puts it back.
 */
#include <QSignalSpy>
#include <QtTest>

#include "BriselLockPolicy.h"
#include "LockPolicy.h"
#include "LogCapture.h"
#include "OpenLockPolicy.h"
#include "ServiceFixture.h"
#include "SyncSetting.h"

namespace {
const QString lockPath = FakeService::syncApiPath(QStringLiteral("/account/getPrivateSpaceLocked"));
const QString notLoaded = QStringLiteral("Private space lock not loaded yet");

// The result is tied to the policy that is current when it is made, as
// installedPolicyReachesNewSettings shows, so call this after install() to see a new policy at
// work.
SyncSetting settingOf(const QString &safeType)
{
    SyncSetting setting(1);
    setting.setSafeType(safeType);
    return setting;
}
} // namespace

class TestLockPolicies : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ServiceFixture> fixture;

    FakeService &service() { return fixture->service(); }

    // Runs one lock query and waits for its signal.
    bool answer(BriselLockPolicy &policy, QSignalSpy &changed)
    {
        // Counted before on_login() because wait() sees only signals that arrive after it starts;
        // one emitted inside on_login() is still accepted through the higher count.
        const int before = int(changed.count());
        policy.on_login();
        return changed.wait(10000) || changed.count() > before;
    }

private slots:
    void initTestCase()
    {
        fixture = std::make_unique<ServiceFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
        // The lock is asked for after a login, and the service answers a logged-in session only.
        fixture->logInWithKey();
    }

    void init()
    {
        Request::syncDelayTimer()->stop();
        service().clearScripts();
        // Also drops what the fixture's login may have recorded, so a size of 1 later means the
        // lock query alone.
        service().clearReceivedRequests();
        service().account().setPrivateSpaceLocked(false);
    }

    void openPolicyLocksNothing_data()
    {
        QTest::addColumn<QString>("safeType");
        QTest::newRow("private") << "PRIVATE";
        QTest::newRow("team") << "TEAM";
        QTest::newRow("other") << "";
    }
    void openPolicyLocksNothing()
    {
        QFETCH(QString, safeType);
        const OpenLockPolicy policy;
        QVERIFY(!policy.isSafeLocked(settingOf(safeType)));
        QVERIFY(!policy.isPrivateSpaceLocked());
        // The process starts with an open policy.
        QVERIFY(!LockPolicy::current()->isPrivateSpaceLocked());
        QVERIFY(!settingOf(safeType).isLocked());
    }

    // With no on_login() there is no answer, and the policy counts as locked. Asking about the
    // private space logs the notice once per question: two direct questions give 2, the PRIVATE
    // setting makes it 3.
    void lockedUntilTheFirstAnswer()
    {
        BriselLockPolicy policy(&fixture->session());
        LogCapture log;
        QVERIFY(policy.isPrivateSpaceLocked());
        QVERIFY(policy.isPrivateSpaceLocked());
        QCOMPARE(log.count(notLoaded), 2);
        QVERIFY(policy.isSafeLocked(settingOf("PRIVATE")));
        QCOMPARE(log.count(notLoaded), 3);
        QVERIFY(!policy.isSafeLocked(settingOf("TEAM")));
        // The type is compared with case, so "private" is not the private safe; like TEAM it is
        // answered without looking at the lock state, and the count stays at 3.
        QVERIFY(!policy.isSafeLocked(settingOf("private")));
        QCOMPARE(log.count(notLoaded), 3);
        QVERIFY(service().receivedRequests().isEmpty());
    }

    void answerSetsTheState_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("open") << false;
        QTest::newRow("locked") << true;
    }
    void answerSetsTheState()
    {
        QFETCH(bool, locked);
        service().account().setPrivateSpaceLocked(locked);
        BriselLockPolicy policy(&fixture->session());
        QSignalSpy changed(&policy, &BriselLockPolicy::lockStateChanged);
        LogCapture log;
        QVERIFY(answer(policy, changed));
        // Leaves time for a second signal or request to turn up, so that the counts of 1 below
        // mean exactly one.
        QTest::qWait(50);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(service().receivedRequests().size(), 1);
        QCOMPARE(service().receivedRequests().at(0).path, lockPath);
        QCOMPARE(policy.isPrivateSpaceLocked(), locked);
        QCOMPARE(policy.isSafeLocked(settingOf("PRIVATE")), locked);
        QVERIFY(!policy.isSafeLocked(settingOf("TEAM")));
        QVERIFY(!log.contains(notLoaded));
        QVERIFY(log.contains("Enter BriselLockPolicy::on_getPrivateSpaceLocked"));
        QVERIFY(log.contains(QStringLiteral("BriselLockPolicy::on_getPrivateSpaceLocked: locked: %1, loaded: Yes")
                                 .arg(locked ? "Yes" : "No")));
    }

    // The signal comes after a failure as well, so whoever waits for it after a login is not held
    // up. The state stays what it was: locked before the first answer, open after an open one.
    void failedQueryKeepsTheStateAndLetsTheLoginGoOn()
    {
        BriselLockPolicy policy(&fixture->session());
        QSignalSpy changed(&policy, &BriselLockPolicy::lockStateChanged);
        // Used for one request only; the next query gets the account's real state, which init()
        // set to open.
        service().scriptOnce(lockPath, FakeReply::errorEnvelope("InternalError", 500, 500));
        LogCapture log;
        QVERIFY(answer(policy, changed));
        // Locked as before the first answer, and said so.
        QCOMPARE(changed.count(), 1);
        QVERIFY(policy.isPrivateSpaceLocked());
        QVERIFY(log.contains("BriselLockPolicy::on_getPrivateSpaceLocked: error: "));

        // A later login is answered: open; the next failure keeps it open.
        QVERIFY(answer(policy, changed));
        QCOMPARE(changed.count(), 2);
        QVERIFY(!policy.isPrivateSpaceLocked());
        service().account().setPrivateSpaceLocked(true);
        // A reply with status 200 but without the lock flag in its data counts as a failure. The
        // account is locked by now, so a policy that stays open shows that nothing was taken from
        // this reply.
        service().scriptOnce(lockPath, FakeReply::json(QJsonObject{
                                           {"status", 200}, {"message", ""}, {"data", QJsonObject{{"other", true}}}}));
        QVERIFY(answer(policy, changed));
        QCOMPARE(changed.count(), 3);
        QVERIFY(!policy.isPrivateSpaceLocked());
        QVERIFY(!policy.isSafeLocked(settingOf("PRIVATE")));
    }

    // The policy is destroyed right after sending. The request must still reach the service, and
    // the late reply must find no receiver and do no harm.
    void goneBeforeTheAnswer()
    {
        service().script(lockPath, FakeReply::success(QJsonObject{{"privatespaceLocked", false}}));
        auto policy = std::make_unique<BriselLockPolicy>(&fixture->session());
        QSignalSpy changed(policy.get(), &BriselLockPolicy::lockStateChanged);
        policy->on_login();
        policy.reset();
        QTRY_COMPARE(service().receivedRequests().size(), 1);
        QTest::qWait(200);
        QCOMPARE(changed.count(), 0);
    }

    void installedPolicyReachesNewSettings()
    {
        BriselLockPolicy policy(&fixture->session());
        ILockPolicy *previous = LockPolicy::current();
        SyncSetting before = settingOf("PRIVATE");
        LockPolicy::install(&policy);
        const SyncSetting after = settingOf("PRIVATE");
        // The installed policy has had no answer yet, so it locks PRIVATE. The setting made before
        // install() stays open.
        QVERIFY(after.isLocked());
        QVERIFY(!settingOf("TEAM").isLocked());
        QVERIFY(!before.isLocked());
        // The installed policy is a local object, so the previous one has to be back before this
        // function ends, or current() would point to a destroyed policy.
        LockPolicy::install(previous);
    }
};

QTEST_GUILESS_MAIN(TestLockPolicies)
#include "tst_lockpolicies.moc"
