/*
 * Checks what the service's version answer does to drives that are running with real daemons. Each
 * test gets a fresh session, version check, database and drive fixture with two mounted settings;
 * the check is wired to the drive manager by a signal and a callback. A test scripts the service's
 * answer, runs one check and then looks at which drives are still mounted. Without FUSE the tests
 * are skipped.
 */
#include <QSignalSpy>
#include <QtTest>

#include "AppConfig.h"
#include "ClientVersionCheck.h"
#include "DatabaseTestSupport.h"
#include "DravoSession.h"
#include "DriveTestSupport.h"
#include "FakeService.h"
#include "ServerList.h"
#include "SessionTestSetup.h"

using namespace DriveTestSupport;
using namespace halvorn::daemon;

// The service's version answer against running drives: the real daemons of two users' encrypted
// settings, kept running by decryption while offline, and the application's version check.
class TestDriveUpgrade : public QObject
{
    Q_OBJECT
private:
    SessionTestSetup m_setup;
    std::unique_ptr<ServerList> m_servers;
    // The session, check, database and drives are made anew in init and dropped in cleanup. The
    // server list above stays for the whole run.
    std::unique_ptr<DravoSession> m_session;
    std::unique_ptr<ClientVersionCheck> m_check;
    std::unique_ptr<DravoDatabase> m_database;
    std::unique_ptr<DriveFixture> m_drives;
    QList<SyncSetting> m_settings;

    IAppConfig *settings() const { return ClientConfig::instance()->appConfig(); }

    void answerWith(const QString &compatible, const QString &latest)
    {
        m_setup.service.script(DravoSession::versionPath(),
                               FakeReply::success(QJsonObject{
                                   {"name", "fake"}, {"version_compatible", compatible}, {"version_latest", latest}}));
    }
    // Runs one version check and answers what it reported.
    QList<bool> checkVersion()
    {
        // The spy has to exist before the request goes out. An empty list means a timeout or no
        // report at all, and so differs from a reported false.
        QSignalSpy available(m_check.get(), &ClientVersionCheck::newClientAvailable);
        m_check->getClientVersion();
        if (!QTest::qWaitFor([this]() { return !m_check->isRunning(); }, 20000))
            return {};
        QList<bool> seen;
        for (const QList<QVariant> &arguments : available)
            seen.append(arguments.at(0).toBool());
        return seen;
    }

private slots:
    void initTestCase()
    {
        // Registers the status type under its full name, so that signals can carry it as an
        // argument.
        qRegisterMetaType<api::status>("halvorn::daemon::api::status");
        QVERIFY(m_setup.start());
        putDaemonOnPath();
        settings()->setValue(QStringLiteral("net/server"), QStringLiteral("CUSTOM"), true);
        m_servers = std::make_unique<ServerList>();
        m_servers->setCustomUrl(m_setup.service.baseUrl());
        m_servers->selectServer(m_servers->findByPrefix(QStringLiteral("CUSTOM")), false);
    }

    void init()
    {
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing: no drive can be mounted here");
        // Removes the answer scripted by the test before.
        m_setup.service.clearScripts();
        settings()->setValue(QStringLiteral("app/check_updates"), true, true);
        m_session = std::make_unique<DravoSession>();
        m_check = std::make_unique<ClientVersionCheck>(m_session.get(), m_servers.get(), ClientConfig::instance());
        m_database = DatabaseTestSupport::openFreshDatabase();
        QVERIFY(m_database);
        m_drives = std::make_unique<DriveFixture>(m_database.get());
        m_settings = {m_drives->addSetting(QStringLiteral("alice"), QStringLiteral("CUSTOM"), QStringLiteral("Alpha")),
                      m_drives->addSetting(QStringLiteral("bob"), QStringLiteral("CUSTOM"), QStringLiteral("Beta"), 1)};
        m_drives->startManager(true, m_session.get());
        FileSystemDriverManager *manager = m_drives->manager();
        ClientVersionCheck *check = m_check.get();
        // The callback holds a plain pointer to the check, so the manager must not outlive it;
        // cleanup keeps to that order.
        manager->setUpgradeCheck([check]() { return check->isUpgradeRequired(); });
        connect(check, &ClientVersionCheck::newClientAvailable, manager,
                &FileSystemDriverManager::on_newClientAvailable);
        // Both drives have to be mounted before a test begins, otherwise an empty list later would
        // not prove that they were stopped.
        QVERIFY(m_drives->waitForStable());
        QCOMPARE(m_drives->mountedIds(m_settings), (QList<int>{m_settings.at(0).id(), m_settings.at(1).id()}));
    }

    void cleanup()
    {
        // The drives go first, as their manager still asks the check and uses the session and the
        // database. The check goes before the session it was given, and the connection is dropped
        // last.
        m_drives.reset();
        m_check.reset();
        m_session.reset();
        m_database.reset();
        DatabaseTestSupport::dropConnection();
    }

    void anOptionalUpdateLeavesTheDrivesRunning()
    {
        // The running version is not below 2.0.0 but older than 99.0.0, so an update is reported
        // with false, meaning not required.
        answerWith(QStringLiteral("2.0.0"), QStringLiteral("99.0.0"));
        QCOMPARE(checkVersion(), QList<bool>{false});
        // Leaves time for a stop made by mistake to begin before the drives are looked at.
        QTest::qWait(500);
        QVERIFY(m_drives->manager()->allProcessesStable());
        QCOMPARE(m_drives->mountedIds(m_settings), (QList<int>{m_settings.at(0).id(), m_settings.at(1).id()}));
    }

    void anUnsupportedVersionStopsEveryDrive()
    {
        // Now even the oldest compatible version, 99.0.0, is above the running one, so the report
        // is true.
        answerWith(QStringLiteral("99.0.0"), QStringLiteral("99.1.0"));
        QCOMPARE(checkVersion(), QList<bool>{true});
        QVERIFY(m_drives->waitForStable());
        // Daemons need time to unmount and exit, so this polls for up to 15 seconds.
        QVERIFY(QTest::qWaitFor([this]() { return m_drives->noDaemonRuns(); }, 15000));
        QCOMPARE(m_drives->mountedIds(m_settings), QList<int>());
        // No later change brings them back while the upgrade is due.
        m_drives->manager()->changeOnlineStatus(true);
        m_drives->manager()->changeOfflineDecryption(true);
        QTest::qWait(500);
        for (const SyncSetting &setting : m_settings)
            QCOMPARE(m_drives->manager()->getDaemonStatus(setting), api::Unmounted);
    }
};

// Runs on a core application without windows, so no display is needed.
QTEST_GUILESS_MAIN(TestDriveUpgrade)
#include "tst_driveupgrade.moc"
