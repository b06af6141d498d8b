/*
 * Drives ClientVersionCheck over a DravoSession against a loopback service with scripted replies,
 * and judges it by its signals, the number of requests and the version and stage it stores in the
 * settings. The service and the server list last for the whole run, while init() builds a new
 * session and check for each test. A test usually scripts the reply, attaches its spies, starts
 * the check and then lets the event loop run until isRunning() turns false. Settings and the
 * request delay timers outlive a single test, so init() and cleanup() reset them.
 */
#include <QSignalSpy>
#include <QtTest>

#include "AppConfig.h"
#include "ClientVersionCheck.h"
#include "DravoSession.h"
#include "FakeService.h"
#include "Request.h"
#include "ServerList.h"
#include "SessionTestSetup.h"

namespace {

// Carries the two versions the check compares with the client's own: a client below
// version_compatible has to upgrade, one below version_latest is only offered the newer version.
FakeReply versionReply(const QString &compatible, const QString &latest)
{
    return FakeReply::success(
        QJsonObject{{"name", "fake"}, {"version_compatible", compatible}, {"version_latest", latest}});
}
} // namespace

// The version check of the application against the fake service, with a short retry interval.
class TestClientVersionCheck : public QObject
{
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so the check goes before the session and the server
    // list, whose raw pointers it was given, and the service goes last.
    SessionTestSetup m_setup;
    std::unique_ptr<ServerList> m_servers;
    std::unique_ptr<DravoSession> m_session;
    std::unique_ptr<ClientVersionCheck> m_check;
    QString versionPath;
    IAppConfig *settings() const { return ClientConfig::instance()->appConfig(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_setup.start());
        versionPath = DravoSession::versionPath();
        settings()->setValue(QStringLiteral("net/server"), QStringLiteral("CUSTOM"), true);
        m_servers = std::make_unique<ServerList>();
        m_servers->setCustomUrl(m_setup.service.baseUrl());
        m_servers->selectServer(m_servers->findByPrefix(QStringLiteral("CUSTOM")), false);
        // Guards the whole run: with any other server selected, the tests would send their
        // requests elsewhere.
        QCOMPARE(m_servers->selectedServer()->url(), m_setup.service.baseUrl());
    }

    void init()
    {
        m_setup.service.clearScripts();
        m_setup.service.clearReceivedRequests();
        // Several tests check that app/last_version was written or stayed empty, so a value from
        // the test before would falsify them.
        settings()->remove({QStringLiteral("app/last_version"), QStringLiteral("app/last_stage"),
                            QStringLiteral("app/check_updates")});
        m_session = std::make_unique<DravoSession>();
        m_check = std::make_unique<ClientVersionCheck>(m_session.get(), m_servers.get(), ClientConfig::instance());
        // Keeps the tests with repeated failures short.
        m_check->setRetryInterval(20);
    }

    void cleanup()
    {
        // The check was built with a raw pointer to the session and therefore has to go first.
        m_check.reset();
        m_session.reset();
        // A 503 starts the server's throttling, which would turn the next test's failures into 503s too.
        Request::syncDelayTimer()->stop();
        Request::loginDelayTimer()->stop();
    }

    void answerDecidesTheUpgrade_data()
    {
        QTest::addColumn<QString>("compatible");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("checkUpdates");
        // One entry for each expected newClientAvailable signal, holding its argument: true for a
        // required upgrade, false for an optional one. An empty list means no signal at all.
        QTest::addColumn<QList<bool>>("emitted");
        QTest::addColumn<bool>("upgradeRequired");
        // A latest version of 2.25.1 is not newer than this client, so nothing is announced.
        QTest::newRow("current") << "2.0.0"
                                 << "2.25.1" << true << QList<bool>{} << false;
        QTest::newRow("newer available") << "2.0.0"
                                         << "2.26.0" << true << QList<bool>{false} << false;
        // Same answer as the row above, but with app/check_updates off the optional upgrade to
        // 2.26.0 is kept quiet.
        QTest::newRow("newer, no update checks") << "2.0.0"
                                                 << "2.26.0" << false << QList<bool>{} << false;
        // The client is below 3.0.0, so the signal comes with true although update checks are off:
        // the setting silences offers, not requirements.
        QTest::newRow("unsupported") << "3.0.0"
                                     << "3.1.0" << false << QList<bool>{true} << true;
    }
    void answerDecidesTheUpgrade()
    {
        QFETCH(QString, compatible);
        QFETCH(QString, latest);
        QFETCH(bool, checkUpdates);
        QFETCH(QList<bool>, emitted);
        QFETCH(bool, upgradeRequired);
        settings()->setValue(QStringLiteral("app/check_updates"), checkUpdates, true);
        m_setup.service.script(versionPath, versionReply(compatible, latest));
        QSignalSpy available(m_check.get(), &ClientVersionCheck::newClientAvailable);
        QSignalSpy confirmed(m_session.get(), &ISession::serverConnectionConfirmed);
        m_check->getClientVersion();
        // The reply needs the event loop, so the check is still running right after the call
        // returns.
        QVERIFY(m_check->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!m_check->isRunning(), 20000);
        QList<bool> seen;
        for (const QList<QVariant> &arguments : available)
            seen.append(arguments.at(0).toBool());
        QCOMPARE(seen, emitted);
        QCOMPARE(m_check->isUpgradeRequired(), upgradeRequired);
        // Any version answer confirms the connection, even one that calls this client unsupported.
        QCOMPARE(confirmed.count(), 1);
        // What is stored is the client's own version, not the latest one of the answer: in the row
        // "newer available" it is not 2.26.0.
        QCOMPARE(settings()->value(QStringLiteral("app/last_version"), true).toString(),
                 ClientConfig::instance()->appVersion);
        QCOMPARE(settings()->value(QStringLiteral("app/last_stage"), true).toString(),
                 ClientConfig::instance()->devstage);
    }

    void secondCallWhileRunningSendsNothing()
    {
        // 1.0.0 lies below the client's version in both fields, so the check ends without
        // announcing anything.
        m_setup.service.script(versionPath, versionReply("1.0.0", "1.0.0"));
        m_check->getClientVersion();
        // ignoreMessage() also fails the test if the message never comes, so this proves that the
        // second call was turned away.
        QTest::ignoreMessage(QtInfoMsg, "DravoApplication::getClientVersion - already ongoing");
        m_check->getClientVersion();
        QTRY_VERIFY_WITH_TIMEOUT(!m_check->isRunning(), 20000);
        QCOMPARE(m_setup.requestsOn(versionPath), 1);
    }

    void failedCheckIsRetriedUntilTheServiceAnswers()
    {
        m_setup.service.script(versionPath, versionReply("1.0.0", "1.0.0"));
        // The one-time replies are used up before the lasting script above, so the service answers
        // 503, 503, 503 and then success.
        for (int i = 0; i < 3; ++i)
            m_setup.service.scriptOnce(versionPath, FakeReply::raw("down", 503));
        QSignalSpy failed(m_check.get(), &ClientVersionCheck::connectionFailed);
        QSignalSpy started(m_check.get(), &ClientVersionCheck::connectionStarted);
        m_check->getClientVersion();
        // isRunning() has to stay true between the attempts, or this wait could end after the
        // first failure.
        QTRY_VERIFY_WITH_TIMEOUT(!m_check->isRunning(), 30000);
        QCOMPARE(failed.count(), 3);
        // Three failed attempts and the one that succeeds make four starts, matching the four
        // requests below.
        QCOMPARE(started.count(), 4);
        QCOMPARE(m_setup.requestsOn(versionPath), 4);
        QCOMPARE(settings()->value(QStringLiteral("app/last_version"), true).toString(),
                 ClientConfig::instance()->appVersion);
    }

    // A service the client cannot reach reports the code the login screens turn into the connection error text;
    // a certificate it does not trust is a failure like any other, never a question to go on regardless.
    void unreachableServiceIsAConnectionFailure_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<int>("code");
        QTest::newRow("nothing listening") << false << int(ERR_CONNECTION_REFUSED);
        QTest::newRow("untrusted certificate") << true << int(ERR_SSL);
    }

    void unreachableServiceIsAConnectionFailure()
    {
        QFETCH(bool, listening);
        QFETCH(int, code);
        // A service of its own CA, which this process does not trust; or the port it would have.
        QTemporaryDir otherFolder;
        // Declared after its folder, so the service is gone before the folder with its
        // certificates is deleted.
        FakeService other;
        QString url;
        if (listening) {
            QVERIFY(other.start(otherFolder.filePath(QStringLiteral("certificates"))));
            other.script(versionPath, versionReply("1.0.0", "1.0.0"));
            url = other.baseUrl();
        } else {
            // Nothing listens on this port, so the connection is refused at once instead of
            // running into a timeout.
            url = QStringLiteral("https://127.0.0.1:%1").arg(unusedLoopbackPort());
        }
        m_servers->setCustomUrl(url);
        // Reports that the client is not idle, which ends the check after its first failure.
        // Otherwise it would keep retrying a service that never answers, and the wait below would
        // time out.
        m_check->setIdleCheck([]() { return false; });
        QSignalSpy failed(m_check.get(), &ClientVersionCheck::connectionFailed);
        QSignalSpy available(m_check.get(), &ClientVersionCheck::newClientAvailable);
        QSignalSpy confirmed(m_session.get(), &ISession::serverConnectionConfirmed);
        m_check->getClientVersion();
        QTRY_VERIFY_WITH_TIMEOUT(!m_check->isRunning(), 20000);
        // Put back before the comparisons, because a failing QCOMPARE leaves the function at once
        // and later tests share this server list.
        m_servers->setCustomUrl(m_setup.service.baseUrl());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().at(0).value<ErrorCode>(), ErrorCode(code));
        QCOMPARE(available.count(), 0);
        QCOMPARE(confirmed.count(), 0);
        // The untrusted service never got as far as a request.
        QCOMPARE(other.receivedRequests().size(), 0);
        // A failed check leaves no version behind; only an answered one writes it.
        QVERIFY(settings()->value(QStringLiteral("app/last_version"), true).toString().isEmpty());
    }

    void failureDuringALoginEndsTheCheck()
    {
        // A lasting script rather than a one-time reply, so an unwanted retry would meet the same
        // 503 and be counted.
        m_setup.service.script(versionPath, FakeReply::raw("down", 503));
        m_check->setIdleCheck([]() { return false; });
        QTest::ignoreMessage(QtInfoMsg, "DravoApplication::doGetClientVersionRetry - no retry as already logged in or "
                                        "login/logout in progress");
        m_check->getClientVersion();
        QTRY_VERIFY_WITH_TIMEOUT(!m_check->isRunning(), 20000);
        // Leaves time for a retry that was scheduled in spite of the idle check to reach the
        // service and show up in the count.
        QTest::qWait(100);
        QCOMPARE(m_setup.requestsOn(versionPath), 1);
        QVERIFY(settings()->value(QStringLiteral("app/last_version"), true).toString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestClientVersionCheck)
#include "tst_clientversioncheck.moc"
