#pragma once

#include "ActivityFilterProxyModel.h"
#include "ISyncHistoryView.h"
#include "SyncHistoryObject.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

class FilterWidget;
class IClock;
class QAbstractItemModel;
class QAction;
class QMenu;
class QModelIndex;
class QSignalMapper;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class SyncHistoryDao;

namespace Ui {
class SyncHistoryView;
}

// The activity tab: the recorded sync history of the user, newest first, filtered by a time period, by Action
// and Status rows and by a search over the paths, with the steps of the running sync added at the top.
class SyncHistoryView : public ISyncHistoryView
{
    Q_OBJECT

public:
    // Item data of the rows: on the "Status" cell the step's id, action and status; on "Safe: Item" the path.
    enum Roles { ShoidRole = Qt::UserRole + 1, LocalPathRole = Qt::UserRole + 2, ActionTypeRole = Qt::UserRole + 3,
                 StatusRole = Qt::UserRole + 4 };
    static constexpr int loadLimit = 1000;
    static constexpr int maxFilterRows = 7;

    // The clock gives "now" for the periods and the rows of the running sync; null takes the machine's.
    SyncHistoryView(SyncHistoryDao *syncHistoryDao, QWidget *parent, IClock *clock = nullptr);
    ~SyncHistoryView() override;

public slots:
    void on_syncCanceled() override;
    void on_syncProgress(bool ok, const ProgressInfo &pi) override;
    void on_syncExecutedOne(bool ok, QString msg, SyncAction sa) override;
    void on_syncFinished() override;
    void resetModel() override;

    void on_historyTableView_clicked(const QModelIndex &index);
    void on_historyTableView_doubleClicked(const QModelIndex &index);
    void on_historyTableView_customContextMenuRequested(const QPoint &pos);
    void on_copyFsPathToClipboard();
    void on_openFsItemInFileManager();
    void on_searchTextChanged(QString text);
    void on_clearSearchFieldButtonClicked(bool checked);
    void on_addFilterButtonClicked(bool checked);
    void on_removeFilterButtonClicked(int idx);
    void on_filterColumnChanged(FilterWidget *widget, ActivityFilterProxyModel::Column col,
                                ActivityFilterProxyModel::Operation op, QString text);
    void on_filterDateRangeChanged(QDateTime from, QDateTime to);
    void on_tableSliderMoved(int value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The row of the running transfer, put back at the top by every refresh while it runs.
    struct InProgressItem
    {
        qint64 id = 0;
        int actionType = SyncAction::ActionUndefined;
        QString displayPath;
        QString localPath;
        int status = SyncAction::STATUS_IN_PROGRESS;
        QDateTime time;
        bool inProgress = false;
    };

    QList<QStandardItem *> createRowItems(qint64 id, int actionType, const QString &displayPath,
                                          const QString &localPath, int status, const QDateTime &time) const;
    void addInfoButton(int row);
    int addInfoButtonsToVisibleRows();
    void dropCellBelowView();
    void refreshTable(bool reload);
    void updateTableContent(bool reload);
    void deleteModelItems();
    void initHistoryTable();
    FilterWidget *addFilter(bool isTimeFilter);
    FilterWidget *filterAt(int row) const;
    void adjustFilterListHeight();
    void updateDateFilter();
    void deleteInProgressItem();
    void insertInProgressItem();
    void showProgress(int row, qint64 done, qint64 total);
    void sortByTime();
    QDateTime now() const;

    static int removeDuplicateRowsById(QAbstractItemModel *model, qint64 shoid);
    static int removeRowsById(QAbstractItemModel *model, qint64 id);
    static QList<int> rowsWithId(QAbstractItemModel *model, qint64 id);

    Ui::SyncHistoryView *m_ui;
    SyncHistoryDao *m_syncHistoryDao;
    IClock *m_clock;
    int m_lastExecutedCount = 0;
    QMenu *m_contextMenu = nullptr;
    QAction *m_copyPathAction = nullptr;
    QAction *m_showInFileManagerAction = nullptr;
    QString m_contextPath;
    QString m_showItemText;
    ActivityFilterProxyModel *m_filterModel;
    QStandardItemModel *m_historyModel = nullptr;
    QStandardItemModel *m_filterListModel = nullptr;
    QSignalMapper *m_filterMapper = nullptr;
    QPointer<QTimer> m_infoButtonTimer;
    QList<SyncHistoryObject> m_loadedRows;
    InProgressItem m_inProgressItem;
};
