// The files tab in the real main window over the real scheduler and the fake service: the Sync All / Stop Sync
// button through whole runs, the running tile's phases, a run that cannot start or is stopped at any moment, and
// the kept sub-tab.
#include "FakeFaults.h"
#include "FilesTabTestSupport.h"
#include "GlobalActions.h"
#include "MultiSyncher.h"
#include "ProgressInfo.h"
#include "SettingsStorage.h"
#include "StatusAction.h"
#include "StatusBarView.h"
#include "TestApplication.h"

#include <QAction>
#include <QLocale>
#include <QTabWidget>
#include <QtTest>

#include <memory>

class TestMainFileSafeView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
    std::unique_ptr<FilesTab> m_tab;

    MultiSyncher *scheduler() const { return m_fixture->scheduler(); }
    bool waitIdle() const
    {
        return QTest::qWaitFor([this]() { return !scheduler()->isSyncing(); }, 30000);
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
        m_tab = std::make_unique<FilesTab>(*m_fixture);
        QVERIFY(m_tab->tab());
        m_fixture->mainView()->selectTab(MainView::MAIN_TAB_FILESAFE);
    }

    void cleanupTestCase()
    {
        m_tab.reset();
        m_fixture.reset();
    }

    void init()
    {
        QVERIFY(waitIdle());
        m_fixture->service().faults().clear();
        m_fixture->service().releaseHeldReplies();
        m_tab->tab()->setSelectedTab(IMainFileSafeView::FILE_SAFE_TAB_SYNC_FOLDERS);
    }

    void emptyTableLeavesBothButtonsOff()
    {
        m_tab->removeAllSettings();
        QCOMPARE(m_tab->rows(), 0);
        QVERIFY(!m_tab->syncAll()->isEnabled());
        QVERIFY(!m_tab->syncOne()->isEnabled());
        QCOMPARE(m_tab->syncAll()->text(), QStringLiteral("Sync All"));
    }

    void syncAllRunsAndTheTileFollowsThePhases()
    {
        m_tab->removeAllSettings();
        const SyncSetting setting = m_fixture->addSyncedFolder();
        QVERIFY(setting.id() != 0);
        QTRY_COMPARE(m_tab->rows(), 1);
        QVERIFY(m_tab->syncAll()->isEnabled());
        QVERIFY(m_tab->syncOne()->isEnabled());
        QCOMPARE(m_tab->tileText(0), QStringLiteral("-"));
        m_fixture->service().fileSafes().addFile(m_fixture->privateSafe().safeId, QStringLiteral("/a.txt"), "a");

        // What the tile shows after each progress report of the run, in order, without repeats.
        QStringList phases;
        bool stopSyncSeenEnabled = false;
        const auto startWatch = connect(scheduler(), &MultiSyncher::syncStarted, this, [&]() {
            stopSyncSeenEnabled =
                m_tab->syncAll()->text() == QLatin1String("Stop Sync") && m_tab->syncAll()->isEnabled();
        });
        // Connected after the tile's own start connection, so the tile has updated when this runs.
        const auto recorder = connect(
            scheduler(), &MultiSyncher::syncProgress, this,
            [&](bool, const ProgressInfo &) {
                const QString text = m_tab->tileText(0);
                if (phases.isEmpty() || phases.last() != text)
                    phases << text;
            },
            Qt::DirectConnection);
        QTest::mouseClick(m_tab->syncAll(), Qt::LeftButton);
        QVERIFY(!m_tab->syncOne()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(stopSyncSeenEnabled, 20000);
        QVERIFY(waitIdle());
        disconnect(recorder);
        disconnect(startWatch);
        QTRY_COMPARE(m_tab->syncAll()->text(), QStringLiteral("Sync All"));
        QVERIFY(m_tab->syncAll()->isEnabled());
        QCOMPARE(m_tab->syncAll()->type(), PushButton::ButtonType::SyncAll);

        QVERIFY2(phases.contains(QStringLiteral("Get remote status ...")), qPrintable(phases.join('|')));
        QVERIFY2(phases.contains(QStringLiteral("Build sync actions ...")), qPrintable(phases.join('|')));
        bool processed = false;
        for (const QString &phase : phases)
            processed |= QRegularExpression(QStringLiteral("^Process sync actions \\.\\.\\. \\(\\d+%\\)$"))
                             .match(phase)
                             .hasMatch();
        QVERIFY2(processed, qPrintable(phases.join('|')));
        // The run's time, in the short format, once it ends.
        const SettingsSyncSettingView *tile = m_tab->tile(0);
        QVERIFY(tile->lastSync().isValid());
        QCOMPARE(m_tab->tileText(0), QLocale().toString(tile->lastSync(), QLocale::ShortFormat));
        QVERIFY(m_tab->syncOne()->isEnabled());
    }

    void stopSyncMidRunGivesSyncAll()
    {
        QVERIFY(m_fixture->startHeldRun());
        QTRY_COMPARE(m_tab->syncAll()->text(), QStringLiteral("Stop Sync"));
        QVERIFY(m_tab->syncAll()->isEnabled());
        QVERIFY(!m_tab->syncOne()->isEnabled());
        QTest::mouseClick(m_tab->syncAll(), Qt::LeftButton);
        QTRY_COMPARE(m_tab->syncAll()->text(), QStringLiteral("Sync All"));
        QVERIFY(m_tab->syncAll()->isEnabled());
        QVERIFY(!scheduler()->isSyncing());
        m_fixture->service().releaseHeldReplies();
    }

    // Stop Sync once the first of two settings has run and before the second starts: the series ends there.
    void stopSyncBetweenTwoSettingsEndsTheSeries()
    {
        m_tab->removeAllSettings();
        const SyncSetting first = m_fixture->addSyncedFolder();
        const SyncSetting second = m_fixture->addSyncedFolder();
        QTRY_COMPARE(m_tab->rows(), 2);
        m_fixture->service().fileSafes().addFile(m_fixture->privateSafe().safeId, QStringLiteral("/between.txt"),
                                                 "between");
        QList<int> started;
        const auto startWatch = connect(scheduler(), &MultiSyncher::startSyncSafe, this,
                                        [&](const SyncSetting &setting) { started << setting.id(); });
        // The syncher's report of the first setting's end reaches the scheduler through the event queue: the
        // click comes in between, as a user's click in that moment does.
        bool clicked = false;
        const auto syncherWatch = connect(scheduler(), &MultiSyncher::syncStarted, this, [&]() {
            auto *syncher = scheduler()->findChild<ISyncher *>();
            QVERIFY(syncher);
            connect(syncher, &ISyncher::syncExecutedAll, this, [&]() {
                if (clicked)
                    return;
                clicked = true;
                QCOMPARE(m_tab->syncAll()->text(), QStringLiteral("Stop Sync"));
                QVERIFY(m_tab->syncAll()->isEnabled());
                QTest::mouseClick(m_tab->syncAll(), Qt::LeftButton);
            });
        });
        QTest::mouseClick(m_tab->syncAll(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(clicked, 20000);
        QVERIFY(waitIdle());
        // Long enough for the second setting to start if the series went on.
        QTest::qWait(500);
        disconnect(startWatch);
        disconnect(syncherWatch);
        QCOMPARE(started.size(), 1);
        QVERIFY(started.first() == first.id() || started.first() == second.id());
        QVERIFY(!scheduler()->isSyncing());
        QCOMPARE(m_tab->syncAll()->text(), QStringLiteral("Sync All"));
        QCOMPARE(m_tab->syncAll()->type(), PushButton::ButtonType::SyncAll);
        QVERIFY(m_tab->syncAll()->isEnabled());
        QVERIFY(m_tab->syncOne()->isEnabled());
        QVERIFY(m_tab->part<QWidget>("addSettingButton")->isEnabled());
        const int waiting = m_tab->rowOf(started.first() == first.id() ? second.id() : first.id());
        QCOMPARE(m_tab->tileText(waiting), QStringLiteral("-"));
    }

    // Stop Sync and at once Sync All, while the first setting's end is still on its way to the scheduler: the
    // new run handles both settings, each once, to its end, and the files tab follows it.
    void stopAndSyncAllBetweenTwoSettingsRunsTheNewSeriesWhole()
    {
        m_tab->removeAllSettings();
        const SyncSetting first = m_fixture->addSyncedFolder();
        const SyncSetting second = m_fixture->addSyncedFolder();
        QTRY_COMPARE(m_tab->rows(), 2);
        m_fixture->service().fileSafes().addFile(m_fixture->privateSafe().safeId, QStringLiteral("/again.txt"),
                                                 "again");
        QList<int> started;
        int finished = 0;
        int canceled = 0;
        const auto startWatch = connect(scheduler(), &MultiSyncher::startSyncSafe, this,
                                        [&](const SyncSetting &setting) { started << setting.id(); });
        const auto finishWatch = connect(scheduler(), &MultiSyncher::syncFinished, this, [&]() { ++finished; });
        const auto cancelWatch = connect(scheduler(), &MultiSyncher::syncCanceled, this, [&]() { ++canceled; });
        bool clicked = false;
        int startedBeforeTheStop = 0;
        // The clicks come from the event queue once the syncher has reported the end of the first setting: the
        // report is posted to the scheduler and not yet delivered.
        const auto syncherWatch = connect(scheduler(), &MultiSyncher::syncStarted, this, [&]() {
            for (auto *syncher : scheduler()->findChildren<ISyncher *>()) {
                connect(
                    syncher, &ISyncher::syncExecutedAll, this,
                    [&]() {
                        if (clicked)
                            return;
                        clicked = true;
                        startedBeforeTheStop = int(started.size());
                        QTest::mouseClick(m_tab->syncAll(), Qt::LeftButton);
                        QCOMPARE(m_tab->syncAll()->text(), QStringLiteral("Sync All"));
                        QVERIFY(m_tab->syncAll()->isEnabled());
                        QTest::mouseClick(m_tab->syncAll(), Qt::LeftButton);
                    },
                    Qt::QueuedConnection);
            }
        });
        QTest::mouseClick(m_tab->syncAll(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(clicked, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(finished == 1, 30000);
        QVERIFY(waitIdle());
        QTest::qWait(500);
        disconnect(startWatch);
        disconnect(finishWatch);
        disconnect(cancelWatch);
        disconnect(syncherWatch);
        QCOMPARE(startedBeforeTheStop, 1);
        QCOMPARE(canceled, 1);
        QCOMPARE(finished, 1);
        const QList<int> again = started.mid(startedBeforeTheStop);
        QCOMPARE(again.size(), 2);
        QVERIFY(again.contains(first.id()));
        QVERIFY(again.contains(second.id()));
        QCOMPARE(m_tab->syncAll()->text(), QStringLiteral("Sync All"));
        QVERIFY(m_tab->syncAll()->isEnabled());
        QVERIFY(m_tab->syncOne()->isEnabled());
        for (const SyncSetting &setting : {first, second}) {
            const int row = m_tab->rowOf(setting.id());
            QCOMPARE(m_tab->tileText(row), QLocale().toString(m_tab->tile(row)->lastSync(), QLocale::ShortFormat));
            // Each folder was synchronised for real: the file of the safe has come down into both.
            QVERIFY2(QFile::exists(setting.localDir() + QStringLiteral("again.txt")), qPrintable(setting.localDir()));
        }
    }

    // The safe list cannot be fetched: the run is over for every view that showed it, not only for this tab.
    void aSafeListThatCannotBeFetchedEndsTheRunEverywhere()
    {
        if (m_tab->rows() == 0)
            QVERIFY(m_fixture->addSyncedFolder().id() != 0);
        QTRY_VERIFY(m_tab->rows() > 0);
        GlobalActions *actions = m_fixture->window()->getGlobalActions();
        auto *bar = m_fixture->window()->findChild<StatusBarView *>();
        QVERIFY(bar);
        QSignalSpy couldNotStart(scheduler(), &MultiSyncher::syncCouldNotStart);
        m_fixture->service().faults().plan(FakeRequestKind::SafeList, 1, FakeFault::httpStatus(500));
        QTest::mouseClick(m_tab->syncAll(), Qt::LeftButton);
        QCOMPARE(actions->activityState(), GlobalActions::ActivityState::ACT_STATE_SYNCING);
        QTRY_COMPARE_WITH_TIMEOUT(couldNotStart.count(), 1, 20000);
        QCOMPARE(actions->activityState(), GlobalActions::ActivityState::ACT_STATE_SYNCING_FINISHED);
        QVERIFY(!actions->statusAction()->isVisible());
        QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("statusLabel"))->text(), QStringLiteral("Sync failed"));
        QCOMPARE(m_tab->syncAll()->text(), QStringLiteral("Sync All"));
        QVERIFY(m_tab->syncAll()->isEnabled());
    }

    // The tab shows a run that the scheduler does not run (any more): Stop Sync, or the folders' Cancel Sync,
    // finds nothing to stop and still gives the tab its buttons back.
    void aStopThatFindsNothingRunningGivesTheButtonsBack_data()
    {
        QTest::addColumn<bool>("fromTheMenu");
        QTest::newRow("Stop Sync") << false;
        QTest::newRow("Cancel Sync of the folders' menu") << true;
    }
    void aStopThatFindsNothingRunningGivesTheButtonsBack()
    {
        QFETCH(bool, fromTheMenu);
        if (m_tab->rows() == 0)
            QVERIFY(m_fixture->addSyncedFolder().id() != 0);
        QTRY_VERIFY(m_tab->syncOne()->isEnabled());
        QVERIFY(!scheduler()->isSyncing());
        emit scheduler()->syncStarted();
        QCOMPARE(m_tab->syncAll()->text(), QStringLiteral("Stop Sync"));
        QVERIFY(!m_tab->part<QWidget>("addSettingButton")->isEnabled());
        if (fromTheMenu)
            m_tab->folders()->findChild<QAction *>(QStringLiteral("cancelSyncAction"))->trigger();
        else
            QTest::mouseClick(m_tab->syncAll(), Qt::LeftButton);
        QCOMPARE(m_tab->syncAll()->text(), QStringLiteral("Sync All"));
        QCOMPARE(m_tab->syncAll()->type(), PushButton::ButtonType::SyncAll);
        QVERIFY(m_tab->syncAll()->isEnabled());
        QVERIFY(m_tab->syncOne()->isEnabled());
        QVERIFY(m_tab->part<QWidget>("addSettingButton")->isEnabled());
        // The other views of the run that was never there.
        emit scheduler()->syncCanceled();
    }

    void aFailingSafeListLeavesSyncAllEnabled()
    {
        if (m_tab->rows() == 0)
            QVERIFY(m_fixture->addSyncedFolder().id() != 0);
        QTRY_VERIFY(m_tab->rows() > 0);
        QSignalSpy couldNotStart(scheduler(), &MultiSyncher::syncCouldNotStart);
        m_fixture->service().faults().plan(FakeRequestKind::SafeList, 1, FakeFault::httpStatus(500));
        QTest::mouseClick(m_tab->syncAll(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(couldNotStart.count(), 1, 20000);
        QCOMPARE(m_tab->syncAll()->text(), QStringLiteral("Sync All"));
        QVERIFY(m_tab->syncAll()->isEnabled());
        // The folders view left its running state too.
        QVERIFY(m_tab->syncOne()->isEnabled());
        QVERIFY(m_tab->part<QWidget>("addSettingButton")->isEnabled());
    }

    void syncOfOneSettingShowsTheStatusMessage()
    {
        if (m_tab->rows() == 0)
            QVERIFY(m_fixture->addSyncedFolder().id() != 0);
        QTRY_VERIFY(m_tab->syncOne()->isEnabled());
        auto *app = static_cast<TestApplication *>(QCoreApplication::instance());
        QSignalSpy started(scheduler(), &MultiSyncher::startSyncSafe);
        const int messages = int(app->statusMessages().size());
        QTest::mouseClick(m_tab->syncOne(), Qt::LeftButton);
        QVERIFY(!m_tab->syncOne()->isEnabled());
        QCOMPARE(app->statusMessages().size(), messages + 1);
        QCOMPARE(app->statusMessages().last(), QStringLiteral("Synchronization started."));
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 20000);
        QCOMPARE(started.at(0).at(0).value<SyncSetting>().id(), m_tab->folders()->getCurrentSyncSetting().id());
        QVERIFY(waitIdle());
        QTRY_VERIFY(m_tab->syncOne()->isEnabled());
    }

    void theChosenSubTabIsKeptAndOutlivesTheFilesTab()
    {
        auto *tabs = m_tab->tab()->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("      Synchronized Folders      "));
        QCOMPARE(tabs->tabText(1), QStringLiteral("      Activity      "));
        QCOMPARE(tabs->elideMode(), Qt::ElideNone);

        m_tab->tab()->setSelectedTab(IMainFileSafeView::FILE_SAFE_TAB_ACTIVITY);
        QCOMPARE(tabs->currentIndex(), 1);
        QVERIFY(m_tab->syncOne()->isHidden());
        QSettings stored;
        QCOMPARE(m_fixture->storage()->load(m_tab->tab()).value(QStringLiteral("TAB")).toInt(), 1);

        // A new login builds a new files tab, which opens on the stored sub-tab.
        QVERIFY(m_fixture->logOut());
        QVERIFY(m_fixture->logInToMainPage());
        m_fixture->window()->refreshTimer()->stop();
        scheduler()->setSyncTimer(3600);
        QVERIFY(m_tab->tab());
        tabs = m_tab->tab()->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QCOMPARE(tabs->currentIndex(), 1);
        QVERIFY(m_tab->syncOne()->isHidden());
        m_tab->tab()->setSelectedTab(IMainFileSafeView::FILE_SAFE_TAB_SYNC_FOLDERS);
        QVERIFY(!m_tab->syncOne()->isHidden());
        QCOMPARE(m_fixture->storage()->load(m_tab->tab()).value(QStringLiteral("TAB")).toInt(), 0);
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestMainFileSafeView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainfilesafeview.moc"
