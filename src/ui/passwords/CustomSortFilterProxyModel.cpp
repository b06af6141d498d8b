#include "CustomSortFilterProxyModel.h"

#include <QRegularExpression>

CustomSortFilterProxyModel::CustomSortFilterProxyModel(QObject *parent) : QSortFilterProxyModel(parent) {}

void CustomSortFilterProxyModel::setFilterKeyColumns(const QList<int> &columns)
{
    _searchColumns = columns;
}

void CustomSortFilterProxyModel::setFilterKeyColumns(int column)
{
    _searchColumns = {column};
}

void CustomSortFilterProxyModel::setColumnFilter(int column, const QString &text)
{
    _columnFilters.insert(column, text);
}

void CustomSortFilterProxyModel::setColumnFilter(int column, int value)
{
    _columnFilters.insert(column, value);
}

void CustomSortFilterProxyModel::clearColumnFilters()
{
    _columnFilters.clear();
}

QString CustomSortFilterProxyModel::wildcardPattern(const QString &text)
{
    // Qt's own wildcard conversion stops "*" at "/", which a web address is full of: escape, then widen.
    QString pattern = QRegularExpression::escape(text);
    pattern.replace(QStringLiteral("\\*"), QStringLiteral(".*"));
    pattern.replace(QStringLiteral("\\?"), QStringLiteral("."));
    return pattern;
}

bool CustomSortFilterProxyModel::columnFiltersHold(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *model = sourceModel();
    for (auto filter = _columnFilters.cbegin(); filter != _columnFilters.cend(); ++filter) {
        const QModelIndex cell = model->index(sourceRow, filter.key(), sourceParent);
        if (filter.key() == safeColumn) {
            if (filter.value().toInt() != cell.data(Qt::UserRole + 1).toInt())
                return false;
        } else if (cell.data(Qt::DisplayRole).toString() != filter.value().toString()) {
            return false;
        }
    }
    return true;
}

bool CustomSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (_searchColumns.isEmpty())
        return true;
    if (!columnFiltersHold(sourceRow, sourceParent))
        return false;
    const QRegularExpression &expression = filterRegularExpression();
    const QAbstractItemModel *model = sourceModel();
    for (int column : _searchColumns) {
        const QString text = model->index(sourceRow, column, sourceParent).data(Qt::DisplayRole).toString();
        if (text.contains(expression))
            return true;
    }
    return false;
}
