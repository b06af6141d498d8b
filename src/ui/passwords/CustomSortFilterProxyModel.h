#pragma once

#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>
#include <QVariant>

// The passwords table's filter: a row shows when it holds every required column value and one of the search
// columns contains the search pattern. The setters only store; setting the pattern filters again.
class CustomSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    // Column 5 holds the safe's name; its filter compares the safe id kept in the cells' user role + 1.
    static constexpr int safeColumn = 5;

    explicit CustomSortFilterProxyModel(QObject *parent = nullptr);

    void setFilterKeyColumns(const QList<int> &columns);
    void setFilterKeyColumns(int column);
    void setColumnFilter(int column, const QString &text);
    void setColumnFilter(int column, int value);
    void clearColumnFilters();

    // The search text as an unanchored wildcard pattern: "*" any text (also across "/"), "?" one character,
    // every other character itself.
    static QString wildcardPattern(const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool columnFiltersHold(int sourceRow, const QModelIndex &sourceParent) const;

    QList<int> _searchColumns;
    QHash<int, QVariant> _columnFilters;
};
