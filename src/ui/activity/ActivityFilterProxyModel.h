#pragma once

#include "SyncHistoryDao.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

// The filter state of the activity view and its loader: the column filters of the filter rows, the date range
// and the search text. It answers whether a step of the running sync passes the filters and gives the filter
// rows the value names they offer. Not an item model, despite its name.
class ActivityFilterProxyModel : public QObject
{
    Q_OBJECT

public:
    // The activity table's columns that can be filtered; the values are their column indexes.
    enum Column { ActionColumn = 0, StatusColumn = 2 };
    enum Operation { Is = 0, IsNot = 1, IsBetween = 2 };

    explicit ActivityFilterProxyModel(QObject *parent = nullptr);

    // Replaces the column filter of one filter row; other columns and operations change nothing.
    void updateFilterColumn(QObject *widget, Column col, Operation op, const QString &text);
    void updateFilterDateRange(const QDateTime &from, const QDateTime &to);
    // Drops every column filter of the row.
    void remove(QObject *widget);
    QList<SyncHistoryObject> loadData(SyncHistoryDao *dao, int limit) const;

    void setSearchText(const QString &text) { m_searchText = text; }
    QString searchText() const { return m_searchText; }
    QDateTime fromDate() const { return m_fromDate; }
    QDateTime toDate() const { return m_toDate; }
    bool isInDateRange(const QDateTime &time) const;

    // Whether a step of the running sync passes the column filters: any "is" row of the column may list it.
    bool acceptsAction(int actionType) const;
    bool acceptsStatus(int status) const;

    // The names a filter row of the mode offers (FilterWidget::FilterMode), each once, sorted.
    QStringList getValueNames(int mode) const;
    static Operation operationFromText(const QString &text);

    SyncHistoryDao::StepFilters matchFilters() const { return m_isFilters; }
    SyncHistoryDao::StepFilters exclusionFilters() const { return m_isNotFilters; }

private:
    using NameTable = QList<QPair<QString, int>>;
    static const NameTable &actionNameTable();
    static const NameTable &statusNameTable();
    static bool matchesColumnFilter(const SyncHistoryDao::StepFilters &filters, Column col, int value,
                                    bool fallback);

    SyncHistoryDao::StepFilters m_isFilters;
    SyncHistoryDao::StepFilters m_isNotFilters;
    QDateTime m_fromDate;
    QDateTime m_toDate;
    QString m_searchText;
};
