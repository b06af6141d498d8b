/*
 * Drives the activity view in a main window and checks its table, filter rows, search field and
 * context menu as a user would meet them. Rows get into the view by three routes: signals of a
 * sync against the fake service, direct calls of on_syncProgress and on_syncExecutedOne with
 * hand-built arguments, and steps written to the history store and read back on a reload. One
 * window, one synced folder and one stored run serve the whole class, so a test can find rows that
 * earlier tests stored. Before each test init() brings the engine to rest, drops planned faults
 * and resets the view's models. A running step is known by a negative temporary id, a finished one
 * by the id of its stored row.
 */
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMutex>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "ActivityProgressBarView.h"
#include "ActivityStatusView.h"
#include "ActivityTestSupport.h"
#include "DesktopBusServers.h"
#include "FakeFaults.h"
#include "FilterWidget.h"
#include "LogCapture.h"
#include "ProgressInfo.h"
#include "SearchField.h"
#include "TestApplication.h"

using namespace ActivityTestSupport;

namespace {
// The product, 5242880, fits an int, so the narrowing to int where the file's content is built
// loses nothing.
constexpr qint64 fiveMebibytes = 5 * 1024 * 1024;

// The desktop's file manager on the tests' private session bus: writes down the items it is asked to show.
class FileManagerStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Hands out a copy taken under the lock, so a test can poll it while ShowItems appends in
    // another thread.
    QStringList shown() const
    {
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }

public slots:
    // Name and argument types form the D-Bus method a caller looks up, so they must stay as the
    // FileManager1 interface has them. Items of successive calls add up in one list, so its size
    // counts items and not calls.
    void ShowItems(const QStringList &uris, const QString &)
    {
        QMutexLocker lock(&m_mutex);
        m_shown.append(uris);
    }
    // Left empty on purpose of the check: a view that called one of these instead of ShowItems
    // would leave shown() empty, and the comparison with the expected item would fail.
    void ShowFolders(const QStringList &, const QString &) {}
    void ShowItemProperties(const QStringList &, const QString &) {}

private:
    // Mutable because shown() is const and still has to lock.
    mutable QMutex m_mutex;
    QStringList m_shown;
};

// What a transfer's progress report carries, as the syncher fills it.
struct Transfer
{
    // Expected to be negative, since report() negates it to build the file name.
    qint64 id;
    // A SyncAction::ActionType held as int, because report() needs it both as a plain number and
    // as the enum.
    int type;
    int executedSteps;
    qint64 done;
    // Zero stands for a step that moves no bytes; such a step must not get a row.
    qint64 total;
};

// Finds the widget laid over a row of the filter list. A row outside the model gives an invalid
// index and so a null result, which callers here do not check.
FilterWidget *filterRow(QWidget *view, int row)
{
    auto *list = view->findChild<QListView *>(QStringLiteral("listView"));
    return qobject_cast<FilterWidget *>(list->indexWidget(list->model()->index(row, 0)));
}

// Counts rows of the model and not widgets, so the last valid argument for filterRow() is this
// number minus one.
int filterRowCount(QWidget *view)
{
    return view->findChild<QListView *>(QStringLiteral("listView"))->model()->rowCount();
}

// A double click delivered to the table itself, whatever lies above it in the window.
void doubleClick(QWidget *viewport, const QPoint &pos)
{
    const QPointF local(pos);
    const QPointF global(viewport->mapToGlobal(pos));
    // Qt reports a physical double click in this order: the second press arrives as the double
    // click event itself, followed by its own release.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        // The buttons argument is the state after the event, so a release carries no held button
        // while the other two carry the left one.
        QMouseEvent event(type, local, global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // Sending is synchronous: the view has handled each event before the next is built, and
        // the event can live on the stack.
        QApplication::sendEvent(viewport, &event);
    }
}

// Uses the button of the last row, for example row 2 of 3. At the row limit that button is
// disabled, so callers have to stay below the limit.
void clickAdd(QWidget *view)
{
    QTest::mouseClick(filterRow(view, filterRowCount(view) - 1)->addFilterButton(), Qt::LeftButton);
}
} // namespace

// The activity view in the real main window, filled by real runs against the fake service and through the
// history store.
class TestSyncHistoryView : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_fixture;
    // Points at a view found in the fixture's window. It is not deleted here and stays null until
    // initTestCase has come that far.
    SyncHistoryView *m_view = nullptr;
    // File names are appended to localDir() directly, so it has to end in a separator; otherwise
    // the files would land beside the folder and not be synced.
    SyncSetting m_folder;
    // The run under which store() and the direct storeStep calls file their steps.
    qint64 m_runId = 0;
    // Counted down before use, so the first id is -1000001. After the decrement the member still
    // holds the id just used, and the tests read it again for their checks.
    qint64 m_nextTempId = -1000000;

    SyncHistoryDao *history() const { return m_fixture->history(); }
    MultiSyncher *engine() const { return m_fixture->scheduler(); }

    // Column 2 carries either a progress bar or a status view. The cast gives null for the other
    // kind, for a row without a cell widget and for row -1, so a null result also tells that a
    // step is no longer running.
    ActivityProgressBarView *barAt(int row) const
    {
        return qobject_cast<ActivityProgressBarView *>(table(m_view)->indexWidget(rows(m_view)->index(row, 2)));
    }
    // Counterpart of barAt() for finished steps. Rows out of view have no cell widget, so null
    // does not mean that the row is missing.
    ActivityStatusView *statusAt(int row) const
    {
        return qobject_cast<ActivityStatusView *>(table(m_view)->indexWidget(rows(m_view)->index(row, 2)));
    }
    // Gives -1 for an id that is not shown; barAt() and statusAt() turn that into null.
    int rowOf(qint64 id) const { return int(shownIds(m_view).indexOf(id)); }

    // Calls the view's slot directly, without engine or event queue, so the table can be checked
    // as soon as this returns.
    void report(const Transfer &transfer)
    {
        ProgressInfo info;
        info.activity = ProgressInfo::Activity_ProcessSyncActions_Progress;
        info.currentActionType = transfer.type;
        info.currentProgressValue = transfer.executedSteps;
        info.bytesDone = transfer.done;
        info.bytesTotal = transfer.total;
        info.action.actionType = SyncAction::ActionType(transfer.type);
        info.action.tempId = transfer.id;
        info.action.safeName = QStringLiteral("Private");
        info.action.localDir = m_folder.localDir();
        // The id -1000001 gives "step1000001.bin". executed() builds the name in the same way, so
        // report and result of one id describe the same file.
        info.action.name = QStringLiteral("step%1.bin").arg(-transfer.id);
        m_view->on_syncProgress(true, info);
    }

    // Builds the result that ends a running step. The temporary id tells which row it belongs to,
    // and shoid is the id the row must carry from then on.
    SyncAction executed(qint64 tempId, qint64 shoid, int type, int status)
    {
        SyncAction action;
        action.actionType = SyncAction::ActionType(type);
        action.status = SyncAction::ActionStatus(status);
        action.executed = true;
        action.tempId = tempId;
        action.shoid = shoid;
        action.safeName = QStringLiteral("Private");
        action.localDir = m_folder.localDir();
        action.name = QStringLiteral("step%1.bin").arg(-tempId);
        return action;
    }

    // Writes a finished step straight to the store, without telling the view. An invalid time, as
    // from {}, keeps the time storeStep gave it.
    qint64 store(int type, int status, const QString &name, const QDateTime &time)
    {
        const qint64 id = storeStep(history(), m_runId, type, status, m_folder.localDir() + name,
                                    QStringLiteral("Private: /") + name);
        // Ids of stored steps are positive; without one there is no row whose time could be set.
        if (id > 0 && time.isValid())
            setStepTime(id, time);
        return id;
    }

    // On a timeout the macro records the failure and returns from this helper alone, so the caller
    // still runs its next line.
    void waitUntilIdle() { QTRY_VERIFY_WITH_TIMEOUT(!engine()->isSyncing(), 30000); }

    // Empties the table of steps and nothing else, because m_runId is used again right afterwards
    // to file new ones.
    void clearHistory()
    {
        QSqlQuery(QSqlDatabase::database(DravoDatabase::connectionName))
            .exec(QStringLiteral("DELETE FROM sync_history_object"));
    }

private slots:
    // A failed check ends this function early, and QtTest then skips the tests, so none of them
    // meets a null m_view.
    void initTestCase()
    {
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        QVERIFY(m_fixture->logInToMainPage());
        // Set before the folder is added: a timed run in the middle of a test would add rows of
        // its own and could use up a planned fault.
        engine()->setSyncTimer(3600);
        m_folder = m_fixture->addSyncedFolder();
        QVERIFY(m_folder.id() != 0);
        m_runId = history()->startSync().id();
        QVERIFY(m_runId > 0);
        // The height decides how many rows are in view, and with it how many cell widgets the
        // tests may find.
        m_fixture->window()->resize(1100, 800);
        m_fixture->window()->show();
        m_fixture->mainView()->selectTab(MainView::MAIN_TAB_FILESAFE);
        m_view = activityView(*m_fixture);
        QVERIFY(m_view);
        // Clicks and cell positions need a window that is laid out on the screen, hence the wait
        // for exposure and visibility.
        QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window()));
        QTRY_VERIFY(m_view->isVisible());
    }

    // The order matters. A run whose reply is still held cannot end, so replies are released
    // before the wait; faults are cleared once no run needs them; the reset comes last and so also
    // removes what the ending run has shown.
    void init()
    {
        m_fixture->service().releaseHeldReplies();
        waitUntilIdle();
        m_fixture->service().faults().clear();
        m_view->resetModel();
    }

    // Holds back the service's reply to the upload, which freezes the run between the last byte
    // sent and the result. That gives a steady state in which the full bar can be checked before
    // the final row takes its place.
    void runningUploadShowsOneRowWithAMovingBarThenItsFinalRow()
    {
        QFile file(m_folder.localDir() + QStringLiteral("report.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(int(fiveMebibytes), 'r')) == fiveMebibytes);
        file.close();
        m_fixture->service().faults().plan(FakeRequestKind::Upload, 1, FakeFault::hold());

        // What the view shows at each report of the upload, read after the view has taken the report; the
        // connections go with the scope.
        QObject scope;
        QList<qint64> totals;
        QList<int> uploadRows;
        QList<int> maxima;
        QList<int> values;
        // Qt serves connections in the order they were made, so this one has to come after the
        // view's own for the lambda to see the updated table.
        connect(engine(), &MultiSyncher::syncProgress, &scope, [&](bool, const ProgressInfo &pi) {
            if (pi.currentActionType != SyncAction::UploadFile ||
                pi.activity != ProgressInfo::Activity_ProcessSyncActions_Progress)
                return;
            totals.append(pi.bytesTotal);
            const QList<qint64> ids = shownIds(m_view);
            uploadRows.append(int(ids.count(pi.action.tempId)));
            // An id without a row gives index -1 and a null bar, so a missing row shows up in
            // uploadRows and does not crash here.
            if (ActivityProgressBarView *bar = barAt(int(ids.indexOf(pi.action.tempId)))) {
                maxima.append(bar->progressBar()->maximum());
                values.append(bar->progressBar()->value());
            }
        });
        qint64 finalId = 0;
        bool finalRowShown = false;
        // The swap is judged at the moment of the result, because the reload at the end of the run
        // would hide a row that was not replaced in time. The step's temporary id must be gone and
        // the stored id must stand on top with its status.
        connect(engine(), &MultiSyncher::syncExecutedOne, &scope, [&](bool, QString, SyncAction sa) {
            if (sa.actionType != SyncAction::UploadFile)
                return;
            finalId = sa.shoid;
            // value(0) gives 0 for an empty list, where at(0) would assert.
            finalRowShown = shownIds(m_view).value(0) == sa.shoid && !shownIds(m_view).contains(sa.tempId) &&
                            statusAt(0) && statusAt(0)->status() == SyncAction::STATUS_OK &&
                            cellText(m_view, 0, 0) == QLatin1String("Upload");
        });
        // Created before the start, so that the end of the run cannot slip past it.
        QSignalSpy finished(engine(), &MultiSyncher::syncFinished);
        engine()->startSync(m_folder.id());
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->service().heldReplyCount(), 1, 30000);

        QVERIFY(!uploadRows.isEmpty());
        // Compares with a list of ones of the same length: at each report the step had exactly one
        // row, neither none nor a second.
        QCOMPARE(uploadRows, QList<int>(uploadRows.size(), 1));
        QVERIFY(!maxima.isEmpty());
        // The bar counts the bytes of the request body: the file's and those the encryption adds.
        QVERIFY(totals.last() >= fiveMebibytes && totals.last() <= fiveMebibytes + 64);
        QCOMPARE(maxima.last(), int(totals.last()));
        QCOMPARE(values.last(), int(totals.last()));
        QVERIFY2(values.first() < values.last(), "the bar stood still");
        QCOMPARE(cellText(m_view, 0, 0), QStringLiteral("Upload"));
        QCOMPARE(cellText(m_view, 0, 1), QStringLiteral("Private: report.bin"));

        m_fixture->service().releaseHeldReplies();
        // The release lets the upload's result through, and both lambdas have done their work by
        // the time the run is reported finished.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QVERIFY(finalId > 0);
        QVERIFY(finalRowShown);
        // The reload at the end shows the stored step under the same id.
        QTRY_VERIFY(shownIds(m_view).contains(finalId));
        QVERIFY(statusAt(rowOf(finalId)));
    }

    // QProgressBar counts in int. 3 GiB is 3221225472, above the largest int of 2147483647, so a
    // plain cast would turn negative. The test leaves the scale to the view and asks that half the
    // bytes give half the maximum.
    void threeGibibytesKeepTheBarInRange()
    {
        const qint64 total = 3LL * 1024 * 1024 * 1024;
        report({--m_nextTempId, SyncAction::DownloadFile, 0, total / 2, total});
        QCOMPARE(rowOf(m_nextTempId), 0);
        // The pointer is kept across the second report, so the view has to update the same bar in
        // place and not put a new one into the cell.
        QProgressBar *bar = barAt(0)->progressBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum() / 2);
        report({m_nextTempId, SyncAction::DownloadFile, 0, total, total});
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(shownIds(m_view).count(m_nextTempId), 1);
    }

    void aStepWithoutTransferAddsNoRow()
    {
        report({--m_nextTempId, SyncAction::CreateLocalDir, 0, 0, 0});
        QVERIFY(!shownIds(m_view).contains(m_nextTempId));
    }

    // Plays an overlap of two steps: the second one's report arrives while the first still waits
    // for its result. Rows have to be matched by temporary id, since the result belongs to row 1
    // and not to the top row.
    void progressOfTheNextStepBeforeTheLastResult()
    {
        const qint64 first = --m_nextTempId;
        const qint64 second = --m_nextTempId;
        report({first, SyncAction::UploadFile, 0, 10, 100});
        // The next step reports before the first one's result has come through the queue, and its first
        // report still carries the first step's size.
        report({second, SyncAction::DownloadFile, 1, 5, 100});
        // The step reported last stands on top.
        QCOMPARE(shownIds(m_view).mid(0, 2), (QList<qint64>{second, first}));
        m_view->on_syncExecutedOne(true, QString(),
                                   executed(first, 4242, SyncAction::UploadFile, SyncAction::STATUS_OK));
        QVERIFY(!shownIds(m_view).contains(first));
        QCOMPARE(shownIds(m_view).count(4242), 1);
        QCOMPARE(shownIds(m_view).count(second), 1);
        QVERIFY(barAt(rowOf(second)));
        // The size grows from 100 to 200 while the value goes to 150. QProgressBar ignores a value
        // above its maximum, so the new maximum has to be set before the value, or the bar would
        // stay at 5.
        report({second, SyncAction::DownloadFile, 1, 150, 200});
        QCOMPARE(shownIds(m_view).count(second), 1);
        QCOMPARE(barAt(rowOf(second))->progressBar()->value(), 150);
        QCOMPARE(barAt(rowOf(second))->progressBar()->maximum(), 200);
        // A search refresh keeps the running step.
        m_view->findChild<SearchField *>()->setText(QStringLiteral("no such path"));
        // The text matches neither path. The finished row 4242 goes, while the running one stays
        // although it does not match.
        QCOMPARE(shownIds(m_view), (QList<qint64>{second}));
        m_view->findChild<SearchField *>()->clear();
        m_view->on_syncExecutedOne(true, QString(),
                                   executed(second, 4343, SyncAction::DownloadFile, SyncAction::ERR_FILE_DOWNLOAD));
        QCOMPARE(shownIds(m_view).value(0), 4343);
        QVERIFY(!shownIds(m_view).contains(second));
        QCOMPARE(statusAt(0)->status(), int(SyncAction::ERR_FILE_DOWNLOAD));
    }

    // Runs 1005 steps, each reported and then finished, to push the table past its limit. The
    // oldest rows must fall out and the newest, 900000 + 1004 = 901004, must stand on top.
    void aLongRunKeepsAThousandRowsAndCellsForTheRowsInView()
    {
        for (int i = 0; i < 1005; ++i) {
            const qint64 id = --m_nextTempId;
            report({id, SyncAction::UploadFile, i, 1, 2});
            m_view->on_syncExecutedOne(true, QString(),
                                       executed(id, 900000 + i, SyncAction::UploadFile, SyncAction::STATUS_OK));
        }
        QCOMPARE(rows(m_view)->rowCount(), SyncHistoryView::loadLimit);
        QCOMPARE(shownIds(m_view).value(0), 900000 + 1004);
        int cells = 0;
        for (int row = 0; row < rows(m_view)->rowCount(); ++row)
            cells += table(m_view)->indexWidget(rows(m_view)->index(row, 2)) ? 1 : 0;
        // The two extra rows allow for one cut off at the top and one at the bottom: a viewport of
        // 300 with rows of 24 gives 12 + 2 = 14.
        const int inView = table(m_view)->viewport()->height() / table(m_view)->rowHeight(0) + 2;
        QVERIFY2(cells >= 1 && cells <= inView, qPrintable(QStringLiteral("%1 of %2").arg(cells).arg(inView)));
    }

    // Checks the filters against rows that come from reports and results and not from the store. A
    // reset view has the period row at 0, so the added row is row 1.
    void filtersHideRowsOfTheRunningSync()
    {
        clickAdd(m_view);
        FilterWidget *status = filterRow(m_view, 1);
        QVERIFY(pick(status, "columnCombo_2", QStringLiteral("Status")));
        QVERIFY(pick(status, "comboBox", QStringLiteral("Failed")));
        // A running step is not a failed one, so "Status is Failed" keeps it out.
        report({--m_nextTempId, SyncAction::UploadFile, 0, 1, 10});
        QVERIFY(!shownIds(m_view).contains(m_nextTempId));
        QVERIFY(pick(status, "comboBox_2", QStringLiteral("is not")));
        // The same id was turned away before and must now appear, so the filters have to be asked
        // at each report and not just at a step's first.
        report({m_nextTempId, SyncAction::UploadFile, 0, 2, 10});
        QCOMPARE(shownIds(m_view).count(m_nextTempId), 1);

        // An Action row of "Upload" lets changed files through as well as new ones.
        QVERIFY(pick(status, "columnCombo_2", QStringLiteral("Action")));
        // The column is picked first, because this value has to be among the choices that column
        // offers.
        QVERIFY(pick(status, "comboBox", QStringLiteral("Upload")));
        QVERIFY(pick(status, "comboBox_2", QStringLiteral("is")));
        report({--m_nextTempId, SyncAction::UpdateRemoteFile, 0, 1, 10});
        QCOMPARE(shownIds(m_view).count(m_nextTempId), 1);
        report({--m_nextTempId, SyncAction::DownloadFile, 1, 1, 10});
        QVERIFY(!shownIds(m_view).contains(m_nextTempId));

        const qint64 today = store(SyncAction::UploadFile, SyncAction::STATUS_OK, QStringLiteral("today.txt"), {});
        QVERIFY(pick(filterRow(m_view, 0), "selectFilterComboBox_2", QStringLiteral("yesterday")));
        QVERIFY(!shownIds(m_view).contains(today));
        // The Action row lets uploads through, so it is the period "yesterday" alone that must
        // keep out both the running step and its result.
        report({--m_nextTempId, SyncAction::UploadFile, 0, 1, 10});
        m_view->on_syncExecutedOne(true, QString(),
                                   executed(m_nextTempId, today, SyncAction::UploadFile, SyncAction::STATUS_OK));
        QCOMPARE(shownIds(m_view), QList<qint64>());
    }

    // Cancels a run whose upload is held back, so the step is certain to be running at that moment
    // and its progress row has to be taken away without a result.
    void cancelRemovesTheProgressRowAndReloads()
    {
        QFile file(m_folder.localDir() + QStringLiteral("cancelled.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64 * 1024, 'c'));
        file.close();
        m_fixture->service().faults().plan(FakeRequestKind::Upload, 1, FakeFault::hold());
        QSignalSpy cancelled(engine(), &MultiSyncher::syncCanceled);
        engine()->startSync(m_folder.id());
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->service().heldReplyCount(), 1, 30000);
        QCOMPARE(rows(m_view)->index(0, 2).data(SyncHistoryView::StatusRole).toInt(),
                 int(SyncAction::STATUS_IN_PROGRESS));
        // Starts capturing just before the stop, so that earlier loads are not counted as the
        // reload after the cancel.
        LogCapture log;
        engine()->stopSync();
        QTRY_COMPARE_WITH_TIMEOUT(cancelled.size(), 1, 30000);
        for (int row = 0; row < rows(m_view)->rowCount(); ++row)
            QVERIFY(rows(m_view)->index(row, 2).data(SyncHistoryView::StatusRole).toInt() !=
                    SyncAction::STATUS_IN_PROGRESS);
        // The reload is recognised by the name in its log message; renaming the function or
        // changing the message breaks this check and the one on the search.
        QVERIFY(log.messages.filter(QStringLiteral("ActivityFilterProxyModel::loadData")).size() >= 1);
        m_fixture->service().releaseHeldReplies();
    }

    // Builds a second view of its own, because the shared one was constructed before these rows
    // existed. The history is emptied first so that the expected list is the whole content.
    void constructionShowsTodaysRowsNewestFirstWithStatusCellsInView()
    {
        clearHistory();
        const QDate today = QDate::currentDate();
        QList<qint64> expected;
        for (int minute = 0; minute < 150; ++minute) {
            // Prepending puts the newest first: index 0 is minute 149, stamped 02:29, and index
            // 149 is minute 0 at midnight. Odd minutes succeed and even ones fail, so both kinds
            // of status must be shown.
            expected.prepend(
                store(SyncAction::DownloadFile, minute % 2 ? SyncAction::STATUS_OK : SyncAction::ERR_FILE_DOWNLOAD,
                      QStringLiteral("file%1.txt").arg(minute), QDateTime(today, QTime(0, 0)).addSecs(minute * 60)));
        }
        // The last millisecond of yesterday tests the lower edge of "today" against the row
        // stamped exactly midnight.
        store(SyncAction::DownloadFile, SyncAction::STATUS_OK, QStringLiteral("old.txt"),
              QDateTime(today.addDays(-1), QTime(23, 59, 59, 999)));
        // Stamped 03:00, later than the newest expected row, so this step would stand on top if
        // its type were not left out.
        store(SyncAction::UpdateSyncState, SyncAction::STATUS_OK, QStringLiteral("bookkeeping.txt"),
              QDateTime(today, QTime(3, 0)));
        auto view = std::make_unique<SyncHistoryView>(history(), m_fixture->mainView()->getMainFileSafeView());
        view->resize(900, 400);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCOMPARE(shownIds(view.get()), expected);
        QCOMPARE(cellText(view.get(), 0, 1), QStringLiteral("Private: /file149.txt"));
        // Status cells stand in the rows in view only.
        QTRY_VERIFY(table(view.get())->indexWidget(rows(view.get())->index(0, 2)));
        int cells = 0;
        for (int row = 0; row < rows(view.get())->rowCount(); ++row)
            cells += table(view.get())->indexWidget(rows(view.get())->index(row, 2)) ? 1 : 0;
        // A view 400 high holds a small part of the 150 rows, so far fewer cells than rows proves
        // that they are made on demand.
        QVERIFY2(cells > 3 && cells < 40, qPrintable(QString::number(cells)));

        // The search is case-sensitive and asks the store nothing.
        LogCapture log;
        QLineEdit *search = view->findChild<SearchField *>()->findChild<QLineEdit *>();
        QTest::keyClicks(search, QStringLiteral("File14"));
        QCOMPARE(shownIds(view.get()), QList<qint64>());
        search->clear();
        QTest::keyClicks(search, QStringLiteral("file14"));
        // "file14" matches eleven names: file149 down to file140 at indexes 0 to 9, and file14
        // itself at 149 - 14 = 135.
        QCOMPARE(shownIds(view.get()), (QList<qint64>{expected.at(0), expected.at(1), expected.at(2), expected.at(3),
                                                      expected.at(4), expected.at(5), expected.at(6), expected.at(7),
                                                      expected.at(8), expected.at(9), expected.at(149 - 14)}));
        search->clear();
        QCOMPARE(shownIds(view.get()), expected);
        // No load may be logged since the capture began: typing and clearing have to work on the
        // rows already loaded.
        QCOMPARE(log.messages.filter(QStringLiteral("ActivityFilterProxyModel::loadData")), QStringList());
    }

    // Six clicks on top of the period row make seven rows. At the limit no row may offer to add
    // another, and the period row can never be removed.
    void filterRowsRenumberAndStopAtSeven()
    {
        for (int i = 0; i < 6; ++i)
            clickAdd(m_view);
        QCOMPARE(filterRowCount(m_view), SyncHistoryView::maxFilterRows);
        for (int row = 0; row < SyncHistoryView::maxFilterRows; ++row)
            QVERIFY(!filterRow(m_view, row)->addFilterButton()->isEnabled());
        QVERIFY(!control<QToolButton>(filterRow(m_view, 0), "removeFilterButton")->isEnabled());

        QList<FilterWidget *> before;
        for (int row = 0; row < SyncHistoryView::maxFilterRows; ++row)
            before.append(filterRow(m_view, row));
        // Removing from the middle shifts the rows behind. Of the widgets 0 to 6 this leaves 0 1 3
        // 4 5 6, the next removal 0 1 3 5 6 and the last one 0 1 3 5. A button that remembered its
        // old position would remove the wrong row.
        QTest::mouseClick(control<QToolButton>(before.at(2), "removeFilterButton"), Qt::LeftButton);
        QCOMPARE(filterRowCount(m_view), 6);
        QVERIFY(filterRow(m_view, 5)->addFilterButton()->isEnabled());
        // The row now at position 3 is the one that was at 4: its button removes it, and no other.
        FilterWidget *atThree = filterRow(m_view, 3);
        QCOMPARE(atThree, before.at(4));
        QTest::mouseClick(control<QToolButton>(atThree, "removeFilterButton"), Qt::LeftButton);
        QCOMPARE(filterRowCount(m_view), 5);
        QCOMPARE(filterRow(m_view, 3), before.at(5));
        QCOMPARE(filterRow(m_view, 4), before.at(6));
        QTest::mouseClick(control<QToolButton>(filterRow(m_view, 4), "removeFilterButton"), Qt::LeftButton);
        QCOMPARE(filterRowCount(m_view), 4);
        QCOMPARE(filterRow(m_view, 3), before.at(5));
        QVERIFY(filterRow(m_view, 3)->addFilterButton()->isEnabled());
    }

    // The filter list shows its lower edge with one row and with every number up to seven: a box lower than
    // its heading, search field and list cut it off under the table's header.
    void theFilterListFitsItsBoxForEveryRowCount()
    {
        auto *box = m_view->findChild<QGroupBox *>(QStringLiteral("groupBox_2"));
        auto *list = m_view->findChild<QListView *>(QStringLiteral("listView"));
        QVERIFY(box && list);
        // The counter hides the helper rows() within the loop, so the table's model cannot be
        // asked for here by that name.
        for (int rows = 1; rows <= SyncHistoryView::maxFilterRows; ++rows) {
            if (rows > 1)
                clickAdd(m_view);
            QCOMPARE(filterRowCount(m_view), rows);
            // The layout follows the added row with a delay, hence the retry. A list at its
            // maximum height has not been squeezed by its box.
            QTRY_COMPARE(list->height(), list->maximumHeight());
            // Brought into the coordinates of the box, since the list's own geometry is relative
            // to its direct parent.
            const QRect inBox(list->mapTo(box, QPoint(0, 0)), list->size());
            QVERIFY2(box->rect().contains(inBox), qPrintable(QStringLiteral("%1 rows: list %2..%3 in a box of %4")
                                                                 .arg(rows)
                                                                 .arg(inBox.top())
                                                                 .arg(inBox.bottom())
                                                                 .arg(box->height())));
            QTRY_VERIFY(table(m_view)->geometry().top() > box->geometry().bottom());
        }
    }

    // Sets a narrowing filter and another period, then resets the view as a new login would and
    // expects neither to survive.
    void aNewLoginLeavesOnlyThePeriodRowAtToday()
    {
        clickAdd(m_view);
        QVERIFY(pick(filterRow(m_view, 1), "comboBox", QStringLiteral("Download")));
        QVERIFY(pick(filterRow(m_view, 0), "selectFilterComboBox_2", QStringLiteral("last week")));
        const qint64 upload = store(SyncAction::UploadFile, SyncAction::STATUS_OK, QStringLiteral("login.txt"), {});
        QVERIFY(!shownIds(m_view).contains(upload));
        // A QPointer turns null when its object is destroyed, so the checks after the reset prove
        // that the old models were deleted and not just detached.
        const QPointer<QAbstractItemModel> oldRows = rows(m_view);
        const QPointer<QAbstractItemModel> oldFilters =
            m_view->findChild<QListView *>(QStringLiteral("listView"))->model();
        m_view->resetModel();
        // The replaced models are gone at once, and the rows and cells of the old ones with them.
        QVERIFY(!oldRows);
        QVERIFY(!oldFilters);
        // Repeated resets make leftovers add up, so a widget or model kept by each reset shows in
        // the counts below.
        for (int i = 0; i < 5; ++i)
            m_view->resetModel();
        // Carries out pending deleteLater() calls, which would otherwise wait for the event loop
        // and be counted as leftovers.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(m_view->findChildren<FilterWidget *>().size(), 1);
        QVERIFY(m_view->findChildren<ActivityStatusView *>().size() <= rows(m_view)->rowCount());
        // One model for the table's rows and one for the filter list.
        QCOMPARE(m_view->findChildren<QStandardItemModel *>(Qt::FindDirectChildrenOnly).size(), 2);
        QCOMPARE(filterRowCount(m_view), 1);
        QCOMPARE(filterRow(m_view, 0)->filterMode(), int(FilterWidget::PeriodMode));
        QCOMPARE(control<QComboBox>(filterRow(m_view, 0), "selectFilterComboBox_2")->currentText(),
                 QStringLiteral("today"));
        QVERIFY(shownIds(m_view).contains(upload));
    }

    // The script leaves a marker file when it runs, so its absence at the end shows that neither
    // way of opening has started it. The first double click finds a file manager on the bus; the
    // second finds none and has to fall back to opening the folder.
    void doubleClickSelectsAnExecutableWithoutRunningIt()
    {
        QTemporaryDir folder;
        const QString marker = folder.filePath(QStringLiteral("ran"));
        const QString tool = folder.filePath(QStringLiteral("tool.sh"));
        QFile script(tool);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser));
        const qint64 id = storeStep(history(), m_runId, SyncAction::DownloadFile, SyncAction::STATUS_OK, tool,
                                    QStringLiteral("Private: /tool.sh"));
        // The step went straight to the store, so the view has to load again to show it.
        m_view->resetModel();
        QVERIFY(rowOf(id) >= 0);

        // Declared before the server that holds its address, so it is destroyed after it.
        FileManagerStandIn fileManager;
        BusServer server(QStringLiteral("org.freedesktop.FileManager1"),
                         QStringLiteral("/org/freedesktop/FileManager1"), &fileManager);
        QVERIFY2(server.start(), "no private session bus: run under scripts/with-keyring.sh");
        UrlRecorder opened;
        // Catches file links within the test, so that no desktop program starts and each opened
        // address can be compared.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        QTableView *view = table(m_view);
        const QRect cell = view->visualRect(rows(m_view)->index(rowOf(id), 1));
        doubleClick(view->viewport(), cell.center());
        QTRY_COMPARE_WITH_TIMEOUT(fileManager.shown(), QStringList{QUrl::fromLocalFile(tool).toString()}, 10000);
        QVERIFY(opened.urls.isEmpty());

        server.stop();
        doubleClick(view->viewport(), cell.center());
        QTRY_COMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
        // A cell without a path, and a path gone, open nothing.
        doubleClick(view->viewport(), view->visualRect(rows(m_view)->index(rowOf(id), 3)).center());
        QFile::remove(tool);
        doubleClick(view->viewport(), cell.center());
        // That nothing happens cannot be awaited as a condition, so a fixed time is given in which
        // an unwanted call would show up in the counts.
        QTest::qWait(200);
        QCOMPARE(opened.urls.size(), 1);
        QCOMPARE(fileManager.shown().size(), 1);
        // The handler points at a local object and has to be gone before that leaves its scope.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY(!QFile::exists(marker));
    }

    // A name that ends in a blank is shown as it is on the disk, not as the name without the blank.
    void doubleClickShowsANameWithItsTrailingBlank()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("notes.txt "));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("notes");
        file.close();
        const qint64 id = storeStep(history(), m_runId, SyncAction::DownloadFile, SyncAction::STATUS_OK, path,
                                    QStringLiteral("Private: /notes.txt "));
        m_view->resetModel();
        QVERIFY(rowOf(id) >= 0);

        FileManagerStandIn fileManager;
        BusServer server(QStringLiteral("org.freedesktop.FileManager1"),
                         QStringLiteral("/org/freedesktop/FileManager1"), &fileManager);
        QVERIFY2(server.start(), "no private session bus: run under scripts/with-keyring.sh");
        QTableView *view = table(m_view);
        doubleClick(view->viewport(), view->visualRect(rows(m_view)->index(rowOf(id), 1)).center());
        QTRY_COMPARE_WITH_TIMEOUT(fileManager.shown().size(), 1, 10000);
        // Compared as a local path, so the blank has to survive both the writing of the address
        // and its reading.
        QCOMPARE(QUrl(fileManager.shown().constFirst()).toLocalFile(), path);
    }

    // The name holds characters that mean something elsewhere: "<b>" is markup in a rich text
    // tooltip and "&" marks a shortcut in a menu. Each place has to show them literally.
    void contextMenuCopiesTheNativePathAndShowsNamesAsTyped()
    {
        QTemporaryDir folder;
        const QString name = QStringLiteral("<b>a&b.txt");
        const QString path = folder.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const qint64 id = storeStep(history(), m_runId, SyncAction::UploadFile, SyncAction::STATUS_OK, path,
                                    QStringLiteral("Private: /") + name);
        m_view->resetModel();
        const int row = rowOf(id);
        QVERIFY(row >= 0);
        QCOMPARE(cellText(m_view, row, 1), QStringLiteral("Private: /") + name);
        QTextDocument tip;
        // Renders the tooltip as rich text. An unescaped "<b>" would vanish from the plain text,
        // and the path would no longer match.
        tip.setHtml(rows(m_view)->index(row, 1).data(Qt::ToolTipRole).toString());
        QCOMPARE(tip.toPlainText(), path);

        QTableView *view = table(m_view);
        auto *menu = m_view->findChild<QMenu *>(QStringLiteral("historyContextMenu"));
        // Column 3 has no path to act on, so the menu must stay closed there.
        QContextMenuEvent onDate(QContextMenuEvent::Mouse, view->visualRect(rows(m_view)->index(row, 3)).center());
        QApplication::sendEvent(view->viewport(), &onDate);
        QVERIFY(!menu->isVisible());
        QContextMenuEvent onPath(QContextMenuEvent::Mouse, view->visualRect(rows(m_view)->index(row, 1)).center());
        QApplication::sendEvent(view->viewport(), &onPath);
        QTRY_VERIFY(menu->isVisible());
        auto *show = m_view->findChild<QAction *>(QStringLiteral("showInFileManagerAction"));
        // In a menu text "&&" is drawn as a single "&"; a lone one would be swallowed and
        // underline the letter after it.
        QCOMPARE(show->text(), QStringLiteral("Show '<b>a&&b.txt' in File Manager"));
        menu->hide();
        // Emptied first, so that text left from before cannot pass for the copied path.
        QApplication::clipboard()->clear();
        m_view->findChild<QAction *>(QStringLiteral("copyPathAction"))->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QDir::toNativeSeparators(path));
    }
};

// The application object comes first and the test object last, so the window held by the test's
// fixture is destroyed while the application still exists, which Qt demands of widgets.
int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestSyncHistoryView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_synchistoryview.moc"
