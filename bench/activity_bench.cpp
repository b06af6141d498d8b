// The activity tab over 100,000 stored steps of this month, and fed 100,000 executed steps of a run.
// Prints each figure beside its reference, measured in the same run:
// - the fill for "this month" (until the rows and the status cells in view stand), an Action and a Status
//   filter change and a search, each beside a bare SyncHistoryDao::load of the same bounds, filters and
//   limit; the fill and the filter changes should stay within three times it;
// - the last 10,000 of 100,000 executed steps with transfer progress beside the first 10,000 (at most
//   1.2 times), the resident memory after 100,000 beside that after 10,000 (the table holds its 1000 rows
//   from the 1000th on; within 10 %), and after 1,000 resets beside after 10 (within 10 %).
// Run: QT_QPA_PLATFORM=offscreen build/bin/activity_bench [executed steps, default 100000] (a build with
// sanitizers: add ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=0, or the freed memory they hold back counts
// as resident). The first and the last tenth of the executed steps are compared.
#include "ActivityFilterProxyModel.h"
#include "BenchMeasures.h"
#include "DatabaseTestSupport.h"
#include "FakeClock.h"
#include "FilterWidget.h"
#include "ProgressInfo.h"
#include "SearchField.h"
#include "StoreTestSupport.h"
#include "SyncHistoryDao.h"
#include "SyncHistoryView.h"
#include "TestApplication.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace DatabaseTestSupport;
using namespace StoreTestSupport;

namespace {
constexpr int storedSteps = 100000;
constexpr int rounds = 5;

double milliseconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The median of a few rounds, each after one to warm up.
double median(const std::function<void()> &work)
{
    work();
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i)
        times.push_back(milliseconds(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void print(const char *what, double figure, double reference, const char *unit = "ms")
{
    std::printf("%-58s %10.2f %s   reference %10.2f %s   ratio %.2f\n", what, figure, unit, reference, unit,
                reference > 0 ? figure / reference : 0.0);
}

FilterWidget *filterRow(QWidget *view, int row)
{
    auto *list = view->findChild<QListView *>(QStringLiteral("listView"));
    return qobject_cast<FilterWidget *>(list->indexWidget(list->model()->index(row, 0)));
}

void pick(FilterWidget *row, const char *list, const QString &text)
{
    auto *combo = row->findChild<QComboBox *>(QString::fromLatin1(list));
    combo->setCurrentIndex(combo->findText(text));
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

double residentMiB()
{
    settle();
    return BenchMeasures::statusKiB("VmRSS:") / 1024.0;
}

// A bare load of the store with the filters that the rows' choices give.
QList<SyncHistoryObject> bareLoad(SyncHistoryDao *history, const QDateTime &from, const QDateTime &to,
                                  const std::vector<std::tuple<QObject *, int, QString>> &rows)
{
    ActivityFilterProxyModel model;
    for (const auto &[row, column, text] : rows)
        model.updateFilterColumn(row, ActivityFilterProxyModel::Column(column), ActivityFilterProxyModel::Is, text);
    const SyncHistoryDao::StepFilters match = model.matchFilters();
    const SyncHistoryDao::StepFilters exclusion = model.exclusionFilters();
    return history->load(from, to, match, exclusion, SyncHistoryView::loadLimit);
}
} // namespace

// The view's and the store's own log lines stay out of the figures.
void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type >= QtWarningMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qInstallMessageHandler(quietHandler);
    TestApplication app(argc, argv);
    TestApplication::loadBuiltInConfiguration();
    app.switchColorMode(false);
    const int fedSteps = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int tenth = fedSteps / 10;
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    auto database = openFreshDatabase();
    if (!database) {
        std::fprintf(stderr, "cannot open the database\n");
        return 1;
    }
    const qint64 user = logIn(database.get(), QStringLiteral("alice"));
    if (!useFreshKey(user)) {
        std::fprintf(stderr, "no key for the user\n");
        return 1;
    }
    SyncHistoryDao history(database.get());

    // 100,000 steps through the store, spread over this month up to now.
    const qint64 runId = history.startSync().id();
    run(QStringLiteral("PRAGMA synchronous = OFF"));
    const int actions[] = {SyncAction::UploadFile, SyncAction::DownloadFile, SyncAction::UpdateRemoteFile,
                           SyncAction::CreateLocalDir, SyncAction::DeleteRemoteFile, SyncAction::MoveRenameLocalFile};
    const int states[] = {SyncAction::STATUS_OK, SyncAction::STATUS_OK, SyncAction::STATUS_OK,
                          SyncAction::WARN_EXCLUDED_BY_NAME, SyncAction::ERR_FILE_DOWNLOAD, SyncAction::ERR_FILE_UPLOAD};
    QElapsedTimer storing;
    storing.start();
    for (int i = 0; i < storedSteps; ++i) {
        SyncHistoryStep step;
        step.localFilePath = QStringLiteral("/home/alice/Private/folder%1/file%2.txt").arg(i % 97).arg(i);
        step.displayPath = QStringLiteral("Private: folder%1/file%2.txt").arg(i % 97).arg(i);
        step.kind = QStringLiteral("f");
        step.type = actions[i % std::size(actions)];
        step.status = states[(i / 7) % std::size(states)];
        history.storeSyncHistoryObject(step, runId);
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime monthStart(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0));
    const qint64 span = monthStart.msecsTo(now);
    run(QStringLiteral("UPDATE sync_history_object SET timestamp = %1 + (id * %2) / %3")
            .arg(monthStart.toMSecsSinceEpoch())
            .arg(span)
            .arg(storedSteps + 1));
    std::printf("stored %d steps over this month in %.0f ms\n", storedSteps, storing.nsecsElapsed() / 1e6);

    auto view = std::make_unique<SyncHistoryView>(&history, nullptr);
    view->resize(1000, 700);
    view->show();
    settle();
    FilterWidget *period = filterRow(view.get(), 0);
    const QString thisMonth = QCoreApplication::translate("FilterWidget", "this month");
    const QString today = QCoreApplication::translate("FilterWidget", "today");

    // Each round starts from "today", whose pick is not timed.
    std::vector<double> fills;
    for (int i = 0; i <= rounds; ++i) {
        pick(period, "selectFilterComboBox_2", today);
        const double time = milliseconds([&]() { pick(period, "selectFilterComboBox_2", thisMonth); });
        if (i > 0)
            fills.push_back(time);
    }
    std::sort(fills.begin(), fills.end());
    const double fill = fills[fills.size() / 2];
    const QDateTime from = period->getFrom();
    const QDateTime to = period->getTo();
    const double bare = median([&]() { bareLoad(&history, from, to, {}); });
    print("fill for \"this month\" (1000 rows, cells in view)", fill, bare);

    QTest::mouseClick(period->addFilterButton(), Qt::LeftButton);
    FilterWidget *actionRow = filterRow(view.get(), 1);
    const QString upload = QCoreApplication::translate("FilterWidget", "Upload");
    const QString download = QCoreApplication::translate("FilterWidget", "Download");
    const double actionChange = median([&]() {
        pick(actionRow, "comboBox", download);
        pick(actionRow, "comboBox", upload);
    }) / 2;
    const double actionBare = median([&]() { bareLoad(&history, from, to, {{actionRow, 0, upload}}); });
    print("Action filter change (\"is Upload\")", actionChange, actionBare);

    QTest::mouseClick(actionRow->addFilterButton(), Qt::LeftButton);
    FilterWidget *statusRow = filterRow(view.get(), 2);
    pick(statusRow, "columnCombo_2", QCoreApplication::translate("FilterWidget", "Status"));
    const QString ok = QCoreApplication::translate("QObject", "Ok");
    const QString failed = QCoreApplication::translate("QObject", "Failed");
    const double statusChange = median([&]() {
        pick(statusRow, "comboBox", failed);
        pick(statusRow, "comboBox", ok);
    }) / 2;
    const double statusBare = median(
        [&]() { bareLoad(&history, from, to, {{actionRow, 0, upload}, {statusRow, 2, ok}}); });
    print("Status filter change (\"is Ok\" beside \"is Upload\")", statusChange, statusBare);

    QLineEdit *search = view->findChild<SearchField *>()->findChild<QLineEdit *>();
    const double searching = median([&]() {
        search->setText(QStringLiteral("folder4"));
        search->clear();
    }) / 2;
    print("search over the loaded rows (no query)", searching, statusBare);
    view.reset();
    settle();

    // A run of executed transfers fed to a shown view, as the engine reports them; its clock stands still,
    // so that the run stays within "today" however long it takes.
    FakeClock clock(QDateTime::currentDateTime());
    auto running = std::make_unique<SyncHistoryView>(&history, nullptr, &clock);
    running->resize(1000, 700);
    running->show();
    settle();
    ProgressInfo pi;
    pi.activity = ProgressInfo::Activity_ProcessSyncActions_Progress;
    const auto feed = [&](int from, int count) {
        for (int i = from; i < from + count; ++i) {
            pi.action.clear();
            pi.action.actionType = SyncAction::UploadFile;
            pi.action.safeName = QStringLiteral("Private");
            pi.action.localDir = QStringLiteral("/home/alice/Private/");
            pi.action.name = QStringLiteral("file%1.bin").arg(i);
            pi.currentActionType = SyncAction::UploadFile;
            pi.currentProgressValue = i;
            pi.bytesTotal = 4 << 20;
            for (qint64 done : {qint64(0), qint64(2 << 20), qint64(4 << 20)}) {
                pi.bytesDone = done;
                running->on_syncProgress(true, pi);
            }
            SyncAction done = pi.action;
            done.executed = true;
            done.status = SyncAction::STATUS_OK;
            done.shoid = 1000000 + i;
            running->on_syncExecutedOne(true, QString(), done);
            if (i % 100 == 99)
                settle();
        }
    };
    const double first = milliseconds([&]() { feed(0, tenth); });
    const double memoryAtTenth = residentMiB();
    feed(tenth, fedSteps - 2 * tenth);
    const double last = milliseconds([&]() { feed(fedSteps - tenth, tenth); });
    const double memoryAtAll = residentMiB();
    std::printf("%d executed steps, each with three progress reports, %d rows in the table\n", fedSteps,
                running->findChild<QTableView *>()->model()->rowCount());
    print("last tenth of the executed steps (beside the first tenth)", last, first);
    print("resident memory after all steps (beside after the first tenth)", memoryAtAll, memoryAtTenth, "MiB");

    for (int i = 0; i < 10; ++i)
        running->resetModel();
    const double memoryAt10 = residentMiB();
    QElapsedTimer resetting;
    resetting.start();
    for (int i = 10; i < 1000; ++i) {
        running->resetModel();
        if (i % 10 == 0)
            settle();
    }
    const double memoryAt1000 = residentMiB();
    print("resident memory after 1,000 resets (beside after 10)", memoryAt1000, memoryAt10, "MiB");
    std::printf("990 resets took %.0f ms\n", resetting.nsecsElapsed() / 1e6);
    running.reset();
    settle();
    return 0;
}
