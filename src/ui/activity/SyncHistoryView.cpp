/*
 * Keeps the history table in step with the stored history, the filters and the running sync.
 * Filter rows send their settings to slots that update m_filterModel and refresh the table:
 * records are loaded through it into m_loadedRows, narrowed by the search text and appended to
 * m_historyModel. Live progress puts a row with a bar on top, which the step's result replaces;
 * m_inProgressItem remembers that row across refreshes. Status cells are widgets made for the rows
 * in view only, so inserting, refreshing, scrolling and resizing each have to see to them.
 */
#include "SyncHistoryView.h"
#include "ui_SyncHistoryView.h"

#include "ActivityProgressBarView.h"
#include "ActivityStatusView.h"
#include "FilterWidget.h"
#include "ProgressInfo.h"
#include "StorageUtil.h"
#include "StringUtil.h"
#include "SyncHistoryDao.h"
#include "SystemClock.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QSignalMapper>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace {
// Column positions in the history model. They have to match the order of the headers in resetModel
// and of the items createRowItems returns.
constexpr int statusColumn = 2;
constexpr int timeColumn = 3;
// Upper bound on the cells made in one go when the table has no row at its lower edge, as when the
// rows do not fill it.
constexpr int statusCellsWithoutView = 100;

// Picks the actions that get a row with a progress bar while they run. Other actions show up only
// with their result.
bool isTransfer(int actionType)
{
    return actionType == SyncAction::DownloadFile || actionType == SyncAction::BackupDownloadFile ||
           actionType == SyncAction::UploadFile || actionType == SyncAction::UpdateRemoteFile;
}
} // namespace

SyncHistoryView::SyncHistoryView(SyncHistoryDao *syncHistoryDao, QWidget *parent, IClock *clock)
    : ISyncHistoryView(parent), m_ui(new Ui::SyncHistoryView), m_syncHistoryDao(syncHistoryDao),
      m_clock(clock ? clock : SystemClock::instance()), m_filterModel(new ActivityFilterProxyModel(this))
{
    m_ui->setupUi(this);
    // resetModel below reaches deleteInProgressItem through the first filter's emission, and that
    // reads this flag.
    m_inProgressItem.inProgress = false;
    // The dates of the table and the calendars of the filter rows speak the language of the texts (the default
    // locale), whatever locale the window around it was made with.
    setLocale(QLocale());

    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("historyContextMenu"));
    m_copyPathAction = m_contextMenu->addAction(tr("Copy path to clipboard"));
    m_copyPathAction->setObjectName(QStringLiteral("copyPathAction"));
    connect(m_copyPathAction, &QAction::triggered, this, &SyncHistoryView::on_copyFsPathToClipboard);
    m_showInFileManagerAction = m_contextMenu->addAction(tr("Show in File Manager"));
    m_showInFileManagerAction->setObjectName(QStringLiteral("showInFileManagerAction"));
    connect(m_showInFileManagerAction, &QAction::triggered, this, &SyncHistoryView::on_openFsItemInFileManager);
    m_showItemText = tr("Show '%1' in File Manager");

    m_ui->listView->viewport()->setAutoFillBackground(false);

    m_filterMapper = new QSignalMapper(this);
    connect(m_filterMapper, &QSignalMapper::mappedInt, this, &SyncHistoryView::on_removeFilterButtonClicked);
    connect(m_ui->searchField, &SearchField::searchTextChanged, this, &SyncHistoryView::on_searchTextChanged);
    connect(m_ui->searchField, &SearchField::clearButtonClicked, this,
            &SyncHistoryView::on_clearSearchFieldButtonClicked);

    // Needs m_filterMapper, which addFilter uses for the time row. It has to come before the
    // header is set up, because the resize modes apply to columns that exist, and those come with
    // the model.
    resetModel();

    QTableView *table = m_ui->historyTableView;
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    QHeaderView *header = table->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft);
    header->setMinimumSectionSize(105);
    // The columns that fit their contents measure the rows in view only, not all 1000.
    header->setResizeContentsPrecision(0);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(statusColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(timeColumn, QHeaderView::Fixed);
    // Wide enough for a date and time in the locale's short form, which some locales write long.
    const QDateTime sample(QDate(2026, 12, 28), QTime(23, 58));
    // The sample has two digits in month, day, hour and minute. With a text 120 pixels wide and a
    // focus margin of 2 the column gets 120 + 4 + 16 = 140 pixels; a text of 90 would give 110, so
    // the minimum of 112 holds.
    const int dateWidth = table->fontMetrics().horizontalAdvance(locale().toString(sample, QLocale::ShortFormat));
    header->resizeSection(timeColumn,
                          qMax(112, dateWidth + 2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 16));
    sortByTime();

    // The form connected these slots by name already: a unique connection of the same slot adds none.
    connect(table, SIGNAL(clicked(QModelIndex)), this, SLOT(on_historyTableView_clicked(QModelIndex)),
            Qt::UniqueConnection);
    connect(table, SIGNAL(doubleClicked(QModelIndex)), this, SLOT(on_historyTableView_doubleClicked(QModelIndex)),
            Qt::UniqueConnection);
    connect(table, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(on_historyTableView_customContextMenuRequested(QPoint)), Qt::UniqueConnection);
    // The value changes with wheel and keys as well as with the slider. Both signals may come for
    // one move, which costs little, since cells that already show their status are kept.
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, &SyncHistoryView::on_tableSliderMoved);
    connect(table->verticalScrollBar(), &QScrollBar::sliderMoved, this, &SyncHistoryView::on_tableSliderMoved);

    m_infoButtonTimer = new QTimer(this);
    m_infoButtonTimer->setObjectName(QStringLiteral("infoButtonTimer"));
    m_infoButtonTimer->setSingleShot(true);
    // Cell widgets are added a moment after the change that calls for them, so that several
    // changes in a row end in one pass.
    connect(m_infoButtonTimer, &QTimer::timeout, this, [this]() { addInfoButtonsToVisibleRows(); });
}

// The timer goes first, so no late pass touches the models. The history rows are removed while
// their model is still set on the table, which lets the view drop their cell widgets, and the form
// with the table goes last.
SyncHistoryView::~SyncHistoryView()
{
    if (m_infoButtonTimer) {
        m_infoButtonTimer->stop();
        delete m_infoButtonTimer;
    }
    delete m_filterModel;
    m_filterModel = nullptr;
    if (m_historyModel) {
        m_historyModel->removeRows(0, m_historyModel->rowCount());
        m_ui->historyTableView->setModel(nullptr);
        delete m_historyModel;
    }
    delete m_ui;
}

QDateTime SyncHistoryView::now() const
{
    return m_clock->now().toLocalTime();
}

// Rebuilds both models, leaving one time row set to "today". The old column filters are taken out
// of m_filterModel first, while their widgets, which are their keys, still exist. Each view gets
// its new model before the old one is deleted. The time row comes last because its first emission
// already refreshes the new history table and forgets the row in progress.
void SyncHistoryView::resetModel()
{
    qInfo("SyncHistoryView::resetModel");
    deleteModelItems();
    for (int row = 0; m_filterListModel && row < m_filterListModel->rowCount(); ++row) {
        if (FilterWidget *widget = filterAt(row))
            m_filterModel->remove(widget);
    }

    // The replaced models go at once; their rows took their cell widgets and filter rows with them.
    QStandardItemModel *oldHistory = m_historyModel;
    m_historyModel = new QStandardItemModel(0, 4, this);
    m_historyModel->setObjectName(QStringLiteral("historyModel"));
    const QStringList headers = {tr("Action"), tr("Safe: Item"), tr("Status"), tr("Date/Time")};
    for (int column = 0; column < headers.size(); ++column)
        m_historyModel->setHeaderData(column, Qt::Horizontal, headers.at(column), Qt::EditRole);

    QStandardItemModel *oldFilterList = m_filterListModel;
    m_filterListModel = new QStandardItemModel(0, 1, this);
    m_filterListModel->setObjectName(QStringLiteral("filterListModel"));
    m_ui->listView->setModel(m_filterListModel);
    delete oldFilterList;

    m_ui->historyTableView->setModel(m_historyModel);
    delete oldHistory;

    addFilter(true);
    initHistoryTable();
}

// Sets the range to today, from midnight to the next midnight, which is also what a new time row
// starts with.
void SyncHistoryView::initHistoryTable()
{
    qInfo("init history table");
    const QDateTime from(now().date(), QTime(0, 0), Qt::LocalTime);
    m_filterModel->updateFilterDateRange(from, from.addDays(1));
    // updateTableContent only appends. The time row's emission has filled the table already, so
    // without this the records would show twice.
    deleteModelItems();
    updateTableContent(true);
    const int withButtons = addInfoButtonsToVisibleRows();
    qInfo("SyncHistoryView::initHistoryTable: loaded from db: %d rows (%d with info buttons)",
          m_historyModel->rowCount(), withButtons);
}

// Appends the loaded records that match the search text; the caller empties the table first. With
// reload false, or without a history source, it works on the records of the last load, so typing
// in the search field does not read the database again.
void SyncHistoryView::updateTableContent(bool reload)
{
    if (m_syncHistoryDao && reload) {
        m_loadedRows = m_filterModel->loadData(m_syncHistoryDao, loadLimit);
        qDebug() << "SyncHistoryView::updateTableContent loaded rows:" << m_loadedRows.size();
    }
    const QString search = m_filterModel->searchText();
    for (const SyncHistoryObject &row : std::as_const(m_loadedRows)) {
        if (search.isEmpty() || row.contains(search))
            m_historyModel->appendRow(
                createRowItems(row.id(), row.action(), row.remoteDir(), row.localDir(), row.state(), row.timestamp()));
    }
    // Still null during the first load, which the constructor runs before it makes the timer.
    // Starting it again while it runs puts the pass off by another 50 ms.
    if (m_infoButtonTimer)
        m_infoButtonTimer->start(50);
    qDebug() << "SyncHistoryView::updateTableContent finished, table size:" << m_historyModel->rowCount();
}

// The table is emptied and refilled from records that do not include the running step, so its row
// is put back last, on top. It returns without its bar; the next progress report makes one.
void SyncHistoryView::refreshTable(bool reload)
{
    deleteModelItems();
    updateTableContent(reload);
    insertInProgressItem();
}

void SyncHistoryView::deleteModelItems()
{
    if (!m_historyModel)
        return;
    const int rows = m_historyModel->rowCount();
    const int columns = m_historyModel->columnCount();
    m_historyModel->removeRows(0, rows);
    qInfo("SyncHistoryView::deleteModelItems: DELETING ROWS %d COLS %d", rows, columns);
}

// Builds the four cells of one row in column order. The items belong to the caller until a model
// takes them, so each result has to be inserted. The id, action and status sit in the status cell
// and the local path in the path cell, and readers of these roles have to ask that very column.
QList<QStandardItem *> SyncHistoryView::createRowItems(qint64 id, int actionType, const QString &displayPath,
                                                       const QString &localPath, int status,
                                                       const QDateTime &time) const
{
    const auto makeItem = [](const QString &text) {
        auto *item = new QStandardItem(text);
        item->setEditable(false);
        item->setSelectable(true);
        return item;
    };
    QStandardItem *action = makeItem(SyncAction::actionTypeToString(actionType, false));
    QStandardItem *path = makeItem(displayPath);
    path->setData(localPath, LocalPathRole);
    // Paths show as typed: a tool tip would take markup in them for rich text.
    path->setToolTip(Qt::convertFromPlainText(QDir::toNativeSeparators(localPath), Qt::WhiteSpaceNormal));
    QStandardItem *state = makeItem(QString());
    QFont bold = state->font();
    bold.setBold(true);
    bold.setPixelSize(10);
    state->setFont(bold);
    state->setData(QVariant::fromValue<qint64>(id), ShoidRole);
    state->setData(actionType, ActionTypeRole);
    state->setData(status, StatusRole);
    state->setToolTip(SyncAction::statusDescription(status));
    QStandardItem *when = makeItem(QString());
    // Stored as a date-time and not as text, so that sorting compares moments and the view formats
    // it in its locale.
    when->setData(time, Qt::DisplayRole);
    return {action, path, state, when};
}

// Gives the status cell of a row its widget. A row in progress is left out, as its cell holds the
// progress bar. setIndexWidget hands the new widget to the view, which deletes the one it
// replaces.
void SyncHistoryView::addInfoButton(int row)
{
    const QModelIndex index = m_historyModel->index(row, statusColumn);
    if (!index.isValid())
        return;
    const int status = index.data(StatusRole).toInt();
    if (status == SyncAction::STATUS_IN_PROGRESS)
        return;
    // A cell that shows its status already keeps its widget.
    if (auto *shown = qobject_cast<ActivityStatusView *>(m_ui->historyTableView->indexWidget(index));
        shown && shown->status() == status)
        return;
    m_ui->historyTableView->setIndexWidget(index, new ActivityStatusView(this, status));
}

void SyncHistoryView::dropCellBelowView()
{
    // A row inserted at the top pushes the last row in view out of it: its cell widget goes, so that a long
    // run keeps cell widgets for the rows in view only. Scrolling back makes it anew.
    QTableView *table = m_ui->historyTableView;
    // The table's full height includes its header, so this point lies below the last row in view.
    // No row there means that nothing was pushed out.
    const int below = table->rowAt(table->height());
    if (below < 0)
        return;
    const QModelIndex cell = m_historyModel->index(below, statusColumn);
    if (table->indexWidget(cell))
        table->setIndexWidget(cell, nullptr);
}

// Makes the status cells from the first row in view up to, but not including, the row at the
// table's lower edge. With row 40 on top and row 60 at the edge, rows 40 to 59 are served. The
// result is that end row, not a number of cells made.
int SyncHistoryView::addInfoButtonsToVisibleRows()
{
    QTableView *table = m_ui->historyTableView;
    // A table not shown has no rows in view; showing it resizes it, which adds them.
    if (!table->isVisible())
        return 0;
    const int first = qMax(0, table->rowAt(0));
    int end = table->rowAt(table->height());
    // No row reaches the lower edge, so the rows run out before it: serve what there is, up to the
    // fixed limit.
    if (end < 0)
        end = qMin(statusCellsWithoutView, m_historyModel->rowCount());
    for (int row = first; row < end; ++row)
        addInfoButton(row);
    // The status column fits its cells, which came after the column was measured: setting its mode again
    // has the header measure it anew.
    if (end > first)
        table->horizontalHeader()->setSectionResizeMode(statusColumn, QHeaderView::ResizeToContents);
    return end;
}

// Null for a row out of range, such as -1 for an empty list, and for a row that has no widget yet,
// so callers test the result.
FilterWidget *SyncHistoryView::filterAt(int row) const
{
    return qobject_cast<FilterWidget *>(m_ui->listView->indexWidget(m_filterListModel->index(row, 0)));
}

// Appends a filter row and wires it up. The order matters: the item has to be in the model before
// a widget can be set on its index, and the signals have to be connected before initFilter, whose
// first emission loads the table for the new filter.
FilterWidget *SyncHistoryView::addFilter(bool isTimeFilter)
{
    auto *item = new QStandardItem(QString());
    item->setEditable(false);
    m_filterListModel->appendRow(item);
    auto *widget = new FilterWidget(m_filterModel, nullptr, m_clock);
    m_ui->listView->setIndexWidget(item->index(), widget);
    const int idx = m_filterListModel->rowCount() - 1;
    widget->setObjectName(QStringLiteral("filterRow"));
    qInfo("SyncHistoryView::addFilter - idx: %d", idx);
    // The row number travels with the widget, so that filterRemoved, which has no argument,
    // reaches on_removeFilterButtonClicked with it. It has to be renewed when rows move up.
    m_filterMapper->setMapping(widget, idx);
    connect(widget, &FilterWidget::filterRemoved, m_filterMapper, qOverload<>(&QSignalMapper::map));
    connect(widget->addFilterButton(), &QToolButton::clicked, this, &SyncHistoryView::on_addFilterButtonClicked);
    connect(widget, &FilterWidget::filterColumnChanged, this, &SyncHistoryView::on_filterColumnChanged);
    connect(widget, &FilterWidget::filterDateRangeChanged, this, &SyncHistoryView::on_filterDateRangeChanged);
    widget->initFilter(isTimeFilter);
    adjustFilterListHeight();
    return widget;
}

void SyncHistoryView::on_addFilterButtonClicked(bool)
{
    qDebug("SyncHistoryView::on_addFilterButtonClicked");
    const int rows = m_filterListModel->rowCount();
    if (rows >= maxFilterRows)
        return;
    // Only the last row offers to add another, so the button moves on to the new row unless the
    // limit is reached.
    if (FilterWidget *last = filterAt(rows - 1))
        last->setAddButtonEnabled(false);
    FilterWidget *added = addFilter(false);
    if (m_filterListModel->rowCount() >= maxFilterRows)
        added->setAddButtonEnabled(false);
}

void SyncHistoryView::on_removeFilterButtonClicked(int idx)
{
    // Row 0 is the time filter, which has to stay: the table needs a date range.
    if (idx <= 0 || idx >= m_filterListModel->rowCount())
        return;
    FilterWidget *widget = filterAt(idx);
    if (widget) {
        m_filterMapper->removeMappings(widget);
        // Has to happen before removeRow, which takes the widget with it; the widget is the key of
        // its filter.
        m_filterModel->remove(widget);
    }
    m_filterListModel->removeRow(idx);
    // The rows behind have moved up by one. With rows 0 to 3 and row 1 removed, the old rows 2 and
    // 3 are now 1 and 2 and get those numbers, or their buttons would remove the wrong row.
    for (int row = idx; row < m_filterListModel->rowCount(); ++row) {
        if (FilterWidget *moved = filterAt(row)) {
            m_filterMapper->removeMappings(moved);
            m_filterMapper->setMapping(moved, row);
        }
    }
    adjustFilterListHeight();
    if (m_filterListModel->rowCount() <= maxFilterRows) {
        if (FilterWidget *last = filterAt(m_filterListModel->rowCount() - 1))
            last->setAddButtonEnabled(true);
    }
    // Unlike a changed filter, a removed one leaves the record of the running step, so the refresh
    // puts its row back if the remaining filters accept it.
    refreshTable(true);
    addInfoButtonsToVisibleRows();
}

// Fixes the heights of the filter list and its box from the height of the first row, with one
// row's height to spare. With rows of 30 and a search field of 24, two filters give a list of 90
// and a box of int(114 * 1.1) = 125; one filter gives 60 and 92 + 10 = 102.
void SyncHistoryView::adjustFilterListHeight()
{
    if (m_filterListModel->rowCount() == 0)
        return;
    FilterWidget *first = filterAt(0);
    if (!first)
        return;
    const int shown = qMin(m_filterListModel->rowCount(), maxFilterRows);
    const int rowHeight = first->height();
    m_ui->listView->setMinimumHeight(rowHeight * (shown + 1));
    m_ui->listView->setMaximumHeight(rowHeight * (shown + 1));
    m_ui->listView->adjustSize();
    int boxHeight = int((m_ui->listView->maximumHeight() + m_ui->searchField->maximumHeight()) * 1.1);
    if (shown == 1)
        boxHeight += 10;
    // Never lower than its heading, search field and list need: a lower box cut off the list's lower edge.
    boxHeight = qMax(boxHeight, m_ui->groupBox_2->minimumSizeHint().height());
    m_ui->groupBox_2->setMinimumHeight(boxHeight);
    m_ui->groupBox_2->setMaximumHeight(boxHeight);
    m_ui->groupBox_2->adjustSize();
    m_ui->historyTableView->adjustSize();
}

// Has the period rows work out their range anew, which reloads the table. After midnight "today"
// means another day, while a span between two chosen date-times does not move and is left alone.
void SyncHistoryView::updateDateFilter()
{
    qDebug("SyncHistoryView::updateDateFilter");
    for (int row = 0; row < m_filterListModel->rowCount(); ++row) {
        FilterWidget *widget = filterAt(row);
        if (widget && widget->filterMode() == FilterWidget::PeriodMode)
            widget->updateModel();
    }
}

void SyncHistoryView::on_searchTextChanged(QString text)
{
    m_filterModel->setSearchText(text);
    // The date and column filters have not changed, so the records already loaded are enough.
    refreshTable(false);
    addInfoButtonsToVisibleRows();
}

void SyncHistoryView::on_clearSearchFieldButtonClicked(bool)
{
    m_ui->searchField->clear();
    m_filterModel->setSearchText(QString());
    refreshTable(false);
    addInfoButtonsToVisibleRows();
}

void SyncHistoryView::on_filterColumnChanged(FilterWidget *widget, ActivityFilterProxyModel::Column col,
                                             ActivityFilterProxyModel::Operation op, QString text)
{
    qDebug("SyncHistoryView::on_filterColumnChanged %i %i %s", int(col), int(op), qUtf8Printable(text));
    // The step's record has to go before the refresh, which would otherwise put its row back. The
    // next progress report then counts as a new step and is checked against the new filter.
    deleteInProgressItem();
    m_filterModel->updateFilterColumn(widget, col, op, text);
    refreshTable(true);
    addInfoButtonsToVisibleRows();
}

void SyncHistoryView::on_filterDateRangeChanged(QDateTime from, QDateTime to)
{
    qDebug("SyncHistoryView::on_filterDateRangeChanged %s %s", qUtf8Printable(from.toString()),
           qUtf8Printable(to.toString()));
    // As for a column filter: the running step is judged again, against the new range, at its next
    // report.
    deleteInProgressItem();
    m_filterModel->updateFilterDateRange(from, to);
    refreshTable(true);
    addInfoButtonsToVisibleRows();
}

void SyncHistoryView::on_tableSliderMoved(int)
{
    addInfoButtonsToVisibleRows();
}

void SyncHistoryView::resizeEvent(QResizeEvent *event)
{
    ISyncHistoryView::resizeEvent(event);
    // A pass already waiting is kept, so a stream of resize events cannot put it off for good.
    if (m_infoButtonTimer && !m_infoButtonTimer->isActive())
        m_infoButtonTimer->start(500);
}

// The rows of the running sync.

void SyncHistoryView::sortByTime()
{
    m_ui->historyTableView->sortByColumn(timeColumn, Qt::DescendingOrder);
}

// Makes the bar on first use. That covers a new row as well as one that a refresh put back without
// its widget.
void SyncHistoryView::showProgress(int row, qint64 done, qint64 total)
{
    const QModelIndex cell = m_historyModel->index(row, statusColumn);
    auto *bar = qobject_cast<ActivityProgressBarView *>(m_ui->historyTableView->indexWidget(cell));
    if (!bar) {
        bar = new ActivityProgressBarView(this);
        m_ui->historyTableView->setIndexWidget(cell, bar);
    }
    // The range is set with every value: the first report of a step can still carry the last step's size.
    bar->setBytes(done, total);
}

void SyncHistoryView::on_syncProgress(bool, const ProgressInfo &pi)
{
    const SyncAction &action = pi.action;
    const bool defined = !action.isUndefined();
    // A report about a step already executed must not bring back the row that its result has
    // replaced.
    if (defined && action.executed)
        return;
    if (pi.activity == ProgressInfo::Activity_ProcessSyncActions_Progress && isTransfer(pi.currentActionType)) {
        const QDateTime current = now();
        // These returns also skip the count at the end, so a step that was filtered out leaves no
        // trace here.
        if (!m_filterModel->isInDateRange(current))
            return;
        if (!m_filterModel->acceptsStatus(SyncAction::STATUS_IN_PROGRESS) ||
            !m_filterModel->acceptsAction(pi.currentActionType))
            return;
        // A step is new when the count of executed steps moved on, or when the row shown is not its own: the
        // first transfer of a run comes with the same count as the run's start.
        const bool sameStep = pi.currentProgressValue == m_lastExecutedCount && m_inProgressItem.inProgress &&
                              m_inProgressItem.id == action.tempId;
        if (!sameStep) {
            const QString localPath = defined ? action.localFilePath() : pi.localPath();
            const QString displayPath = defined ? action.displayPath() : pi.displayPath();
            m_inProgressItem = {action.tempId, pi.currentActionType,           displayPath,
                                localPath,     SyncAction::STATUS_IN_PROGRESS, current,
                                true};
            // A repeated step may have left a row with this id. Both calls together clear them, so
            // that the row inserted next is the only one.
            const int duplicate = removeDuplicateRowsById(m_historyModel, action.tempId);
            if (duplicate != -1)
                m_historyModel->removeRow(duplicate);
            m_historyModel->insertRow(0, createRowItems(action.tempId, pi.currentActionType, displayPath, localPath,
                                                        SyncAction::STATUS_IN_PROGRESS, current));
            // Row 0 is the new row only until the sort. The bar is bound to the cell and moves
            // with it.
            showProgress(0, pi.bytesDone, pi.bytesTotal);
            sortByTime();
            dropCellBelowView();
        } else {
            sortByTime();
            // Looked up after the sort, which may have moved the row.
            const QList<int> rows = rowsWithId(m_historyModel, m_inProgressItem.id);
            if (!rows.isEmpty())
                showProgress(rows.first(), pi.bytesDone, pi.bytesTotal);
        }
    }
    m_lastExecutedCount = pi.currentProgressValue;
}

// Replaces the step's row in progress with its result. The new row carries the history id
// sa.shoid, where the old one had sa.tempId, so a later lookup by tempId is aimed at running rows.
void SyncHistoryView::on_syncExecutedOne(bool, QString, SyncAction sa)
{
    if (!sa.reason.isEmpty())
        qInfo("SyncHistoryView::on_syncExecutedOne: reason: '%s'", qUtf8Printable(sa.reason));
    if (!sa.execErrMsg.isEmpty()) {
        qInfo("SyncHistoryView::on_syncExecutedOne: execErrMsg: '%s'", qUtf8Printable(sa.execErrMsg));
        qDebug("SyncHistoryView::on_syncExecutedOne: execErrMsg: '%s', execErrDetails: '%s'",
               qUtf8Printable(sa.execErrMsg), qUtf8Printable(sa.execErrDetails));
    }
    // With the count back at 0, a report with any other count starts a new row.
    m_lastExecutedCount = 0;
    // Comes before the filter checks: the row in progress has to go even when the result is
    // filtered out.
    removeRowsById(m_historyModel, sa.tempId);
    const QDateTime current = now();
    if (!m_filterModel->isInDateRange(current))
        return;
    if (!m_filterModel->acceptsStatus(sa.status) || !m_filterModel->acceptsAction(sa.actionType))
        return;
    // The record of a later step, whose progress came before this step's result, stays.
    if (m_inProgressItem.inProgress && m_inProgressItem.id == sa.tempId)
        m_inProgressItem.inProgress = false;
    const QList<QStandardItem *> row =
        createRowItems(sa.shoid, sa.actionType, sa.displayPath(), sa.localFilePath(), sa.status, current);
    // Makes room first, so the insertion does not take the table beyond loadLimit. Rows leave from
    // the bottom, where the descending sort puts the oldest.
    while (m_historyModel->rowCount() >= loadLimit)
        m_historyModel->removeRow(loadLimit - 1);
    m_historyModel->insertRow(0, row);
    // The other rows keep their cells, so only the new one needs a widget at once.
    addInfoButton(0);
    dropCellBelowView();
}

void SyncHistoryView::on_syncCanceled()
{
    // The step will have no result to replace its row, so the row is taken out here, whatever mode
    // the time filter is in.
    deleteInProgressItem();
    updateDateFilter();
}

void SyncHistoryView::on_syncFinished()
{
    // Reloading swaps the rows added during the run for the stored records when the time filter is
    // a period.
    updateDateFilter();
}

// Takes out the running step's row and forgets its record, so that refreshTable does not put it
// back. Calling it with no step running only resets the count.
void SyncHistoryView::deleteInProgressItem()
{
    if (m_inProgressItem.inProgress) {
        qDebug("SyncHistoryView::deleteInProgressItem: removing item in progress: %s",
               qUtf8Printable(StringUtil::escapeNonPrintable(m_inProgressItem.displayPath)));
        // Runs before the flag falls; the id in the record is what finds the row.
        removeRowsById(m_historyModel, m_inProgressItem.id);
    }
    m_lastExecutedCount = 0;
    m_inProgressItem.inProgress = false;
}

// Puts the remembered row back after a refresh, under the filters as they are now. It keeps the
// time at which the step was first shown.
void SyncHistoryView::insertInProgressItem()
{
    const InProgressItem &item = m_inProgressItem;
    if (!item.inProgress || !m_filterModel->isInDateRange(item.time))
        return;
    if (!m_filterModel->acceptsStatus(item.status) || !m_filterModel->acceptsAction(item.actionType))
        return;
    m_historyModel->insertRow(
        0, createRowItems(item.id, item.actionType, item.displayPath, item.localPath, item.status, item.time));
}

// Finds rows by the id in their status cell, which is a history id for stored rows and a tempId
// for a running one. The row numbers come in ascending order, and both removal methods below rely
// on that.
QList<int> SyncHistoryView::rowsWithId(QAbstractItemModel *model, qint64 id)
{
    QList<int> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex cell = model->index(row, statusColumn);
        if (cell.isValid() && cell.data(ShoidRole).toLongLong() == id)
            rows.append(row);
    }
    return rows;
}

int SyncHistoryView::removeRowsById(QAbstractItemModel *model, qint64 id)
{
    QList<int> rows = rowsWithId(model, id);
    int removed = 0;
    while (!rows.isEmpty()) {
        // From the bottom up, so that the numbers still in the list stay valid: for rows 0 and 4,
        // row 4 goes first and row 0 has not moved.
        if (model->removeRow(rows.takeLast()))
            ++removed;
    }
    return removed;
}

// Leaves the topmost row with the id and returns its number, or -1 when there is none. For rows 2,
// 5 and 9 it removes 9, then 5, and returns 2, which is still right because only rows below it
// went.
int SyncHistoryView::removeDuplicateRowsById(QAbstractItemModel *model, qint64 shoid)
{
    QList<int> rows = rowsWithId(model, shoid);
    if (rows.isEmpty())
        return -1;
    if (rows.size() > 1) {
        qWarning("SyncHistoryView::removeDuplicateRowsById: duplicate rows:%s for shoid:%lld",
                 qUtf8Printable(StringUtil::joinNumbers(rows, QLatin1Char(','))), static_cast<long long>(shoid));
        while (rows.size() > 1)
            model->removeRow(rows.takeLast());
    }
    return rows.first();
}

// Actions on rows.

void SyncHistoryView::on_historyTableView_clicked(const QModelIndex &index)
{
    if (!index.isValid() || index.column() != statusColumn)
        return;
    // Shows the status explanation at once on a click, without the usual wait for a tool tip.
    QToolTip::showText(QCursor::pos(),
                       m_historyModel->index(index.row(), statusColumn).data(Qt::ToolTipRole).toString());
}

void SyncHistoryView::on_historyTableView_doubleClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // Only the path column carries this role, so a double click in another column gives an empty
    // path and ends at the next test.
    const QString path = index.data(LocalPathRole).toString();
    const QFileInfo item(path);
    // The record may be older than the disk's present state: the item can have been moved or
    // deleted since.
    if (path.isEmpty() || !item.exists()) {
        qInfo("SyncHistoryView::on_historyTableView_doubleClicked: file or folder does not exist: %s",
              qUtf8Printable(path));
        return;
    }
    if (item.isRelative()) {
        qInfo("SyncHistoryView::on_historyTableView_doubleClicked: path is not absolute: %s", qUtf8Printable(path));
        return;
    }
    if (item.isFile()) {
        if (item.isExecutable())
            qInfo("SyncHistoryView::on_historyTableView_doubleClicked: file is executable: %s", qUtf8Printable(path));
    } else {
        qInfo("SyncHistoryView::on_historyTableView_doubleClicked: open folder in file manager: %s",
              qUtf8Printable(path));
    }
    StorageUtil::showInGraphicalShell(path);
}

void SyncHistoryView::on_historyTableView_customContextMenuRequested(const QPoint &pos)
{
    const QModelIndex index = m_ui->historyTableView->indexAt(pos);
    // Also covers a click below the rows, where the index is invalid and its column is -1.
    if (index.column() != 1)
        return;
    const QString path = index.data(LocalPathRole).toString();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    // popup returns at once, and the menu's actions run later. They use this copy, since the table
    // may have been refilled by then.
    m_contextPath = path;
    // A "&" of the name would otherwise mark a shortcut.
    QString name = QDir(path).dirName();
    // Escaped in the name alone, before it goes into the menu text: "a&b" becomes "a&&b" and shows
    // as "a&b".
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    m_showInFileManagerAction->setText(m_showItemText.arg(name));
    m_contextMenu->popup(QCursor::pos());
}

void SyncHistoryView::on_copyFsPathToClipboard()
{
    // Stored paths use forward slashes as Qt does; the user gets the platform's own form, with
    // backslashes on Windows.
    if (!m_contextPath.isEmpty())
        QApplication::clipboard()->setText(QDir::toNativeSeparators(m_contextPath), QClipboard::Clipboard);
}

void SyncHistoryView::on_openFsItemInFileManager()
{
    if (!m_contextPath.isEmpty())
        StorageUtil::showInGraphicalShell(m_contextPath);
}
