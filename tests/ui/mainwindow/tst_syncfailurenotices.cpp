// What the user is told when a sync run cannot write to its folder, on the real main window offscreen over the
// fake service: the warning box of the run's disk check (a read-only folder, a volume without free space) in
// English and German, and, on a desktop without a tray, the end of each run as the desktop's notification.
#include "../../FullVolume.h"
#include "../../UnwritableFolder.h"
#include "ClientConfig.h"
#include "DesktopBusServers.h"
#include "GlobalActions.h"
#include "GlobalActionsTestSupport.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MessageBoxDialog.h"
#include "MultiSyncher.h"
#include "StatusBarView.h"
#include "SyncSettingsDao.h"
#include "TestApplication.h"

#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtTest>

#include <memory>

using GlobalActionsTestSupport::ReadingAnswerer;

class TestSyncFailureNotices : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
    NotificationRecorder m_notifications;
    BusServer m_notificationServer{QStringLiteral("org.freedesktop.Notifications"),
                                   QStringLiteral("/org/freedesktop/Notifications"), &m_notifications};
    bool m_served = false;

    MultiSyncher *scheduler() const { return m_fixture->scheduler(); }

    // Runs the setting once, as its Sync button does, and waits for the end of the series.
    bool runOnce(const SyncSetting &setting)
    {
        QSignalSpy finished(scheduler(), &MultiSyncher::syncFinished);
        QSignalSpy canceled(scheduler(), &MultiSyncher::syncCanceled);
        scheduler()->startSync(setting.id());
        return QTest::qWaitFor([&]() { return finished.count() + canceled.count() > 0 && !scheduler()->isSyncing(); },
                               30000);
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        QVERIFY(m_fixture->logInToMainPage());
        m_fixture->window()->refreshTimer()->stop();
        // No automatic run comes between the test's own.
        scheduler()->setSyncTimer(3600);
        // Only on the session bus of this test program: a user's desktop owns the name itself.
        m_served = qEnvironmentVariableIsSet("KELVARA_PRIVATE_BUS") && m_notificationServer.start();
    }

    void cleanupTestCase() { m_fixture.reset(); }

    void init() { m_notifications.clear(); }

    void cleanup() { TestApplication::useLanguage(QStringLiteral("en")); }

    // The run's check of the local disk stops it and says why, over the main window, in the program's language.
    void aRunThatCannotWriteItsFolderSaysWhyInABox_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only folder") << "en" << true << "Error"
                                          << "File operation failed trying to use a read-only folder.";
        QTest::newRow("no space") << "en" << false << "Error"
                                  << "Synchronization failed.  Please check if<br />there is enough memory on your "
                                     "device.";
        QTest::newRow("German: read-only folder")
            << "de" << true << "Fehler"
            << QString::fromUtf8("Dateivorgang fehlgeschlagen: Der Ordner ist schreibgeschützt.");
        QTest::newRow("German: no space")
            << "de" << false << "Fehler"
            << QString::fromUtf8("Synchronisation fehlgeschlagen.  Bitte prüfen Sie, ob<br />auf Ihrem Gerät genügend "
                                 "Speicherplatz frei ist.");
    }
    void aRunThatCannotWriteItsFolderSaysWhyInABox()
    {
        QFETCH(QString, language);
        QFETCH(bool, readOnly);
        QFETCH(QString, title);
        QFETCH(QString, message);
        TestApplication::useLanguage(language);
        std::unique_ptr<UnwritableFolder> unwritable;
        std::unique_ptr<FullVolume> full;
        QString folder;
        if (readOnly) {
            unwritable = std::make_unique<UnwritableFolder>();
            QVERIFY2(unwritable->isReady(), qPrintable(unwritable->errorString()));
            folder = unwritable->path();
        } else {
            full = std::make_unique<FullVolume>();
            if (!full->isReady())
                QSKIP(qPrintable(full->errorString()));
            folder = full->path();
        }
        const SyncSetting setting = m_fixture->addSyncedFolder(folder + QLatin1Char('/'));
        QVERIFY(setting.id() > 0);
        const auto removeSetting = qScopeGuard([&]() { m_fixture->syncSettings()->remove(setting, true); });
        ReadingAnswerer boxes;
        QVERIFY(runOnce(setting));
        QCOMPARE(boxes.messages, QStringList{message});
        QCOMPARE(boxes.titles, QStringList{title});
        QCOMPARE(boxes.headers, QStringList{QString()});
        QCOMPARE(boxes.types, QList<MessageBoxDialog::Type>{MessageBoxDialog::Type::Warning});
        QCOMPARE(boxes.withOk, QList<bool>{true});
        QCOMPARE(boxes.parents, QList<QWidget *>{m_fixture->window()});
        // The run failed, and the status bar says so once the box is closed.
        const auto *bar = m_fixture->window()->findChild<StatusBarView *>();
        QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("statusLabel"))->text(),
                 language == QLatin1String("de") ? QStringLiteral("Synchronisation fehlgeschlagen")
                                                 : QStringLiteral("Sync failed"));
    }

    // Without a tray the end of a run still reaches the user: the desktop's notification service shows it.
    void withoutATrayTheEndOfARunIsToldOnTheDesktop_data()
    {
        QTest::addColumn<bool>("failing");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::newRow("a run with a change") << false << "Synchronisation successful"
                                             << "1 change in your Kelvara";
        QTest::newRow("a run that fails") << true << "Synchronisation finished with 1 error."
                                          << "0 changes in your Kelvara";
    }
    void withoutATrayTheEndOfARunIsToldOnTheDesktop()
    {
        QFETCH(bool, failing);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        if (!m_served)
            QSKIP("no private session bus to serve the desktop's notifications on: run under scripts/with-keyring.sh");
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(!m_fixture->window()->getGlobalActions()->trayIcon());
        std::unique_ptr<UnwritableFolder> unwritable;
        SyncSetting setting;
        if (failing) {
            unwritable = std::make_unique<UnwritableFolder>();
            QVERIFY2(unwritable->isReady(), qPrintable(unwritable->errorString()));
            setting = m_fixture->addSyncedFolder(unwritable->path() + QLatin1Char('/'));
        } else {
            setting = m_fixture->addSyncedFolder();
            m_fixture->service().fileSafes().addFile(m_fixture->privateSafe().safeId,
                                                     QStringLiteral("/told on the desktop.txt"), "told");
        }
        QVERIFY(setting.id() > 0);
        const auto removeSetting = qScopeGuard([&]() { m_fixture->syncSettings()->remove(setting, true); });
        ReadingAnswerer boxes;
        QVERIFY(runOnce(setting));
        QTRY_COMPARE(m_notifications.received().size(), 1);
        const ReceivedNotification shown = m_notifications.received().constFirst();
        QCOMPARE(shown.summary, summary);
        QCOMPARE(shown.body, body);
        QCOMPARE(shown.expireTimeout, 10000);
        QCOMPARE(shown.appName, ClientConfig::instance()->appName);
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestSyncFailureNotices test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_syncfailurenotices.moc"
