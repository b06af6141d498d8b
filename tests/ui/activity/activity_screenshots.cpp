// Draws the activity tab as the user sees it, in the light and the dark mode, into PNG files: the status cells
// of every band, a running upload, seven filter rows with "is between" and its calendar open, a row's list of
// values open, and the context menu of a row. activity_screenshots <folder> [language], under an X server.

#include "ActivityTestSupport.h"
#include "FilterWidget.h"
#include "ProgressInfo.h"
#include "ScreenshotRun.h"
#include "TestApplication.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QListView>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>

using namespace ActivityTestSupport;

namespace {
// The filter rows are widgets laid over the items of a list view, so a row is reached through its
// model index. The result is null when there is no FilterWidget at that row.
FilterWidget *filterRow(QWidget *view, int row)
{
    auto *list = view->findChild<QListView *>(QStringLiteral("listView"));
    return qobject_cast<FilterWidget *>(list->indexWidget(list->model()->index(row, 0)));
}

// Grows with each added filter, so the last row is always at this count minus one.
int filterRowCount(QWidget *view)
{
    return view->findChild<QListView *>(QStringLiteral("listView"))->model()->rowCount();
}

// Picks the entry with the translated text, as the user does.
void pickTranslated(FilterWidget *row, const char *list, const char *text, const char *context = "FilterWidget")
{
    // The text is given in the source language and looked up in its translation context, so the
    // same calls work in every language the program is run in. A text that is not found gives -1,
    // which clears the selection instead of failing.
    auto *combo = row->findChild<QComboBox *>(QString::fromLatin1(list));
    combo->setCurrentIndex(combo->findText(QCoreApplication::translate(context, text)));
}

// Hands made-up progress straight to the view's slot, so no transfer has to run. The figures stand
// for 2 of 5 MiB, that is 40 percent.
void reportUpload(SyncHistoryView *view, const QString &folder)
{
    ProgressInfo pi;
    pi.activity = ProgressInfo::Activity_ProcessSyncActions_Progress;
    pi.currentActionType = SyncAction::UploadFile;
    pi.currentProgressValue = 7;
    pi.bytesDone = 2 * 1024 * 1024;
    pi.bytesTotal = 5 * 1024 * 1024;
    pi.action.actionType = SyncAction::UploadFile;
    pi.action.tempId = -777;
    pi.action.safeName = QStringLiteral("Private");
    pi.action.localDir = folder;
    pi.action.dirPath = QStringLiteral("Reports");
    pi.action.name = QStringLiteral("Quarterly-report.xlsx");
    view->on_syncProgress(true, pi);
}
} // namespace

// Stores a history once, then goes through the same series of pictures in the light and in the
// dark mode. The views are made before the loop and used in both passes, so each pass has to close
// its pop-ups and put the size back.
int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    const ScreenshotRun run(argc, argv);
    MainWindowFixture fixture;
    if (!fixture.isReady() || !fixture.logInToMainPage()) {
        std::fprintf(stderr, "the window did not reach the main page: %s\n", qPrintable(fixture.errorString()));
        return 1;
    }
    fixture.scheduler()->setSyncTimer(3600);
    const SyncSetting setting = fixture.addSyncedFolder();
    const qint64 runId = fixture.history()->startSync().id();
    // The statuses range from done and pending to a warning and several errors, so the table shows
    // the different kinds of status cell together.
    const struct
    {
        int type;
        int status;
        const char *name;
    } steps[] = {
        {SyncAction::UploadFile, SyncAction::STATUS_OK, "Contracts/Lease 2026.pdf"},
        {SyncAction::DownloadFile, SyncAction::STATUS_UNDEFINED, "Photos/Summer/IMG_2041.jpg"},
        {SyncAction::CreateLocalDir, SyncAction::STATUS_TODO, "Photos/Winter"},
        {SyncAction::UploadFile, SyncAction::WARN_EXCLUDED_BY_NAME, "Projects/~$budget.xlsx"},
        {SyncAction::DeleteRemoteFile, SyncAction::ERR_START, "Old/notes.txt"},
        {SyncAction::DownloadFile, SyncAction::ERR_FILE_DOWNLOAD, "Videos/Holiday.mp4"},
        {SyncAction::UploadFile, SyncAction::ERR_QUOTA_EXCEEDED, "Backups/disk-image.iso"},
    };
    // The steps start ten minutes ago and lie a minute apart, so the seventh is four minutes old.
    // setStepTime replaces the time given on storing, which would be nearly the same for all.
    QDateTime when = QDateTime::currentDateTime().addSecs(-600);
    for (const auto &step : steps) {
        const QString name = QString::fromUtf8(step.name);
        QDir(setting.localDir()).mkpath(QFileInfo(name).path());
        // Leaves an empty file at each step's path. The name is appended without a separator, so
        // localDir() has to end with a slash.
        QFile(setting.localDir() + name).open(QIODevice::WriteOnly);
        const qint64 id = storeStep(fixture.history(), runId, step.type, step.status, setting.localDir() + name,
                                    QStringLiteral("Private: ") + name);
        setStepTime(id, when);
        when = when.addSecs(60);
    }

    MainWindow *window = fixture.window();
    window->resize(1100, 720);
    window->show();
    fixture.mainView()->selectTab(MainView::MAIN_TAB_FILESAFE);
    SyncHistoryView *view = activityView(fixture);
    // Seen alone as well, at the size of the files tab's page.
    SyncHistoryView alone(fixture.history(), nullptr);
    alone.resize(1000, 620);

    for (bool dark : {false, true}) {
        // The mode changes before the models are reset and before the first picture, so both views
        // are filled again under the new colours.
        app.switchColorMode(dark);
        for (SyncHistoryView *shown : {view, &alone})
            shown->resetModel();
        run.shoot(&alone, QStringLiteral("activity_status_bands"), dark);
        window->show();
        ScreenshotRun::settle(300);
        // The pop-ups below the window are windows of their own.
        run.shootScreen(window, QStringLiteral("activity_in_main_window"), dark, 260);

        // Reported only to the separate view, and after its status picture and the main window's
        // have been taken.
        reportUpload(&alone, setting.localDir());
        run.shoot(&alone, QStringLiteral("activity_running_upload"), dark);

        alone.show();
        for (int i = 1; i < SyncHistoryView::maxFilterRows; ++i)
            QTest::mouseClick(filterRow(&alone, filterRowCount(&alone) - 1)->addFilterButton(), Qt::LeftButton);
        // Filters that leave rows to see: no failed step, and none of five actions.
        pickTranslated(filterRow(&alone, 1), "columnCombo_2", "Status");
        // This row filters by status, so its column was set first. "Failed" is translated in the
        // QObject context, unlike the other texts, which belong to FilterWidget.
        pickTranslated(filterRow(&alone, 1), "comboBox_2", "is not");
        pickTranslated(filterRow(&alone, 1), "comboBox", "Failed", "QObject");
        // Read as actions[row - 2] for the rows from 2 up to the maximum, so the list must have at
        // least maxFilterRows - 2 entries.
        const char *actions[] = {"Resolve", "Move local file", "Move remote folder", "Backup then download",
                                 "Delete local folder"};
        for (int row = 2; row < SyncHistoryView::maxFilterRows; ++row) {
            pickTranslated(filterRow(&alone, row), "comboBox_2", "is not");
            pickTranslated(filterRow(&alone, row), "comboBox", actions[row - 2]);
        }
        pickTranslated(filterRow(&alone, 0), "comboBox_2", "is between");
        alone.resize(1000, 720);
        alone.move(40, 40);
        alone.activateWindow();
        ScreenshotRun::settle(300);
        auto *from = filterRow(&alone, 0)->findChild<QDateTimeEdit *>(QStringLiteral("fromDateTimeEdit_2"));
        // A click on the edit's arrow opens its calendar.
        QTest::mouseClick(from, Qt::LeftButton, {}, QPoint(from->width() - 8, from->height() / 2));
        run.shootScreen(&alone, QStringLiteral("activity_seven_filters_calendar"), dark, 260);
        // The calendar sits inside a pop-up window, so that window is hidden, not just the
        // calendar; otherwise it would stay open over the next pictures.
        if (QCalendarWidget *calendar = from->calendarWidget())
            calendar->window()->hide();
        run.shoot(&alone, QStringLiteral("activity_seven_filters"), dark);
        // A row's list of values open below it, over the view shown again.
        alone.show();
        alone.raise();
        alone.activateWindow();
        ScreenshotRun::settle(300);
        auto *values = filterRow(&alone, 1)->findChild<QComboBox *>(QStringLiteral("comboBox"));
        // The list has to stay open while the screen is captured and is closed right after.
        values->showPopup();
        run.shootScreen(&alone, QStringLiteral("activity_filter_values_open"), dark, 260);
        values->hidePopup();

        alone.resetModel();
        alone.resize(1000, 620);
        alone.show();
        ScreenshotRun::settle(300);
        // The full name is needed because the variable hides the function of the same name from
        // its own initialiser.
        QTableView *table = ActivityTestSupport::table(&alone);
        const QRect cell = table->visualRect(rows(&alone)->index(1, 1));
        // The cell's rectangle is in viewport coordinates, so the viewport both receives the event
        // and maps the point to the screen. The cursor is put on the same point.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, cell.center(),
                                    table->viewport()->mapToGlobal(cell.center()));
        QCursor::setPos(table->viewport()->mapToGlobal(cell.center()));
        // Returns only once the event has been handled, so the picture depends on the menu being
        // opened without waiting for a choice.
        QApplication::sendEvent(table->viewport(), &menuEvent);
        run.shootScreen(&alone, QStringLiteral("activity_context_menu"), dark, 260);
        if (auto *menu = alone.findChild<QMenu *>(QStringLiteral("historyContextMenu")))
            menu->hide();
        alone.close();
    }
    fixture.logOut();
    return 0;
}
