#pragma once

#include "DravoDatabase.h"
#include "Factory.h"
#include "IMainFileSafeView.h"
#include "MainView.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MultiSyncher.h"
#include "SyncHistoryDao.h"
#include "SyncHistoryView.h"
#include "TableView.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QUrl>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <QVariant>

class FilterWidget;

// Writes down the addresses the desktop is asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

namespace ActivityTestSupport {

template <typename T> T *control(QWidget *row, const char *name)
{
    return row->findChild<T *>(QString::fromLatin1(name));
}

// Picks an entry of one of a filter row's lists as the user does: through the list's own selection.
inline bool pick(QWidget *row, const char *list, const QString &text)
{
    auto *combo = control<QComboBox>(row, list);
    const int index = combo ? combo->findText(text) : -1;
    if (index < 0)
        return false;
    combo->setCurrentIndex(index);
    return true;
}

// The activity view of the window's files tab. A files tab that does not make one yet gets one made through
// the window's factory and connected to the sync engine as the files tab connects it.
inline SyncHistoryView *activityView(MainWindowFixture &fixture, IClock *clock = nullptr)
{
    IMainFileSafeView *tab = fixture.mainView() ? fixture.mainView()->getMainFileSafeView() : nullptr;
    if (!tab)
        return nullptr;
    if (auto *existing = tab->findChild<SyncHistoryView *>())
        return existing;
    SyncHistoryView *view = clock ? new SyncHistoryView(fixture.history(), tab, clock)
                                  : static_cast<SyncHistoryView *>(
                                        Factory<ISyncHistoryView>(Impl<SyncHistoryView>(), fixture.history())(tab));
    MultiSyncher *engine = fixture.scheduler();
    QObject::connect(engine, &MultiSyncher::syncProgress, view, &ISyncHistoryView::on_syncProgress);
    QObject::connect(engine, &MultiSyncher::syncCanceled, view, &ISyncHistoryView::on_syncCanceled);
    QObject::connect(engine, &MultiSyncher::syncExecutedOne, view, &ISyncHistoryView::on_syncExecutedOne);
    QObject::connect(engine, &MultiSyncher::syncFinished, view, &ISyncHistoryView::on_syncFinished);
    if (!tab->layout())
        new QVBoxLayout(tab);
    tab->layout()->addWidget(view);
    return view;
}

inline TableView *table(QWidget *view)
{
    return view->findChild<TableView *>(QStringLiteral("historyTableView"));
}

inline QAbstractItemModel *rows(QWidget *view)
{
    return table(view)->model();
}

// The ids of the rows as the "Status" cells carry them, top to bottom.
inline QList<qint64> shownIds(QWidget *view)
{
    QList<qint64> ids;
    QAbstractItemModel *model = rows(view);
    for (int row = 0; row < model->rowCount(); ++row)
        ids.append(model->index(row, 2).data(SyncHistoryView::ShoidRole).toLongLong());
    return ids;
}

inline QString cellText(QWidget *view, int row, int column)
{
    return rows(view)->index(row, column).data().toString();
}

// Moves a stored step to another time, as if it had been recorded then.
inline bool setStepTime(qint64 id, const QDateTime &time)
{
    QSqlQuery query(QSqlDatabase::database(DravoDatabase::connectionName));
    query.prepare(QStringLiteral("UPDATE sync_history_object SET timestamp = :time WHERE id = :id"));
    query.bindValue(QStringLiteral(":time"), time.toMSecsSinceEpoch());
    query.bindValue(QStringLiteral(":id"), id);
    return query.exec() && query.numRowsAffected() == 1;
}

// One step stored as the sync engine stores an executed action.
inline qint64 storeStep(SyncHistoryDao *history, qint64 runId, int type, int status, const QString &localPath,
                        const QString &displayPath)
{
    SyncHistoryStep step;
    step.localFilePath = localPath;
    step.displayPath = displayPath;
    step.relativePath = displayPath;
    step.kind = QStringLiteral("f");
    step.type = type;
    step.status = status;
    return history->storeSyncHistoryObject(step, runId);
}

} // namespace ActivityTestSupport
