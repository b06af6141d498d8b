#pragma once

#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>
#include <QVariant>

#include <vector>

// The passwords table's filter: a row shows when it holds every required column value and one of the search
// columns contains the search pattern. The setters only store; setting the pattern filters again.
//
// Sorting ignoring case compares keys folded once per row (what QString::compare folds character by
// character on every comparison), so sorting tens of thousands of rows reads each cell once, not once per
// comparison. The keys follow the source model's signals; the order is that of the proxy's own comparison.
class CustomSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    // Column 5 holds the safe's name; its filter compares the safe id kept in the cells' user role + 1.
    static constexpr int safeColumn = 5;

    explicit CustomSortFilterProxyModel(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *model) override;

    void setFilterKeyColumns(const QList<int> &columns);
    void setFilterKeyColumns(int column);
    void setColumnFilter(int column, const QString &text);
    void setColumnFilter(int column, int value);
    void clearColumnFilters();

    // While deferred, rows the source appends are filtered but stay in the order they came; ending the
    // deferral filters every row again (rows changed meanwhile were not) and then sorts once.
    void setSortingDeferred(bool deferred);

    // The search text as an unanchored wildcard pattern: "*" any text (also across "/"), "?" one character,
    // every other character itself.
    static QString wildcardPattern(const QString &text);

    // The text folded as QString::compare(Qt::CaseInsensitive) folds it, one UTF-16 unit for each: two such
    // keys compared as they are order as that comparison orders the texts. False, with no key, for a text the
    // folding does not map unit for unit (surrogate pairs).
    static bool caseFoldedSortKey(const QString &text, QString *key);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &sourceLeft, const QModelIndex &sourceRight) const override;

private:
    struct SortKey
    {
        enum State : quint8 { Unknown, Folded, Unfoldable };
        quint32 offset = 0; // of the folded text in _keyText
        quint32 length = 0;
        quintptr internalId = 0;
        State state = Unknown;
    };

    bool columnFiltersHold(int sourceRow, const QModelIndex &sourceParent) const;
    // The folded keys of two cells of one column, made if not known yet; false when either has none.
    bool foldedKeys(const QModelIndex &first, const QModelIndex &second, const SortKey **firstKey,
                    const SortKey **secondKey) const;
    QStringView keyText(const SortKey &key) const;
    void makeKey(SortKey &key, const QModelIndex &index) const;
    void makeUnknownKeys() const;
    void packKeyText() const;
    void forgetKey(SortKey &key) const;
    void forgetSortKeys(bool keepRoom = false) const;
    void sourceRowsInserted(const QModelIndex &parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex &parent, int first, int last);
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    QList<int> _searchColumns;
    QHash<int, QVariant> _columnFilters;

    // One key for each top-level source row, of the column and role they were made for; their folded texts
    // one after another in one buffer.
    mutable std::vector<SortKey> _sortKeys;
    mutable std::vector<char16_t> _keyText;
    mutable size_t _unknownKeys = 0;
    mutable size_t _liveKeyText = 0;
    mutable int _sortKeyColumn = -1;
    mutable int _sortKeyRole = -1;
    const QAbstractItemModel *_source = nullptr;
    QList<QMetaObject::Connection> _sourceConnections;
};
