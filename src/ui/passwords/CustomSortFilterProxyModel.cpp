/*
 * Filters the rows of a source model by exact values in single columns and by a pattern searched
 * in several columns, and speeds up case-insensitive sorting with a cache of folded texts. The
 * cache has one entry per top-level source row, for one column and role at a time, and the texts
 * lie end to end in one buffer that entries refer to by offset. Comparisons fill it on demand,
 * while the source model's signals shift or drop entries so that entry n keeps standing for row n.
 * What the cache can't answer goes to the base class. The filter setters only store values, which
 * count from the next filter run.
 */
#include "CustomSortFilterProxyModel.h"

#include <QRegularExpression>

#include <algorithm>

CustomSortFilterProxyModel::CustomSortFilterProxyModel(QObject *parent) : QSortFilterProxyModel(parent) {}

void CustomSortFilterProxyModel::setSourceModel(QAbstractItemModel *model)
{
    // Without this, signals of the previous model would go on changing keys that now belong to the
    // new one.
    for (const QMetaObject::Connection &connection : std::as_const(_sourceConnections))
        disconnect(connection);
    _sourceConnections.clear();
    forgetSortKeys();
    _source = model;
    if (model) {
        // Connected before the proxy's own handlers, which sort with the keys: they see them up to date.
        const auto forget = [this] { forgetSortKeys(); };
        _sourceConnections = {
            connect(model, &QAbstractItemModel::rowsInserted, this, &CustomSortFilterProxyModel::sourceRowsInserted),
            connect(model, &QAbstractItemModel::rowsRemoved, this, &CustomSortFilterProxyModel::sourceRowsRemoved),
            connect(model, &QAbstractItemModel::dataChanged, this, &CustomSortFilterProxyModel::sourceDataChanged),
            connect(model, &QAbstractItemModel::rowsMoved, this, forget),
            connect(model, &QAbstractItemModel::columnsInserted, this, forget),
            connect(model, &QAbstractItemModel::columnsRemoved, this, forget),
            connect(model, &QAbstractItemModel::columnsMoved, this, forget),
            connect(model, &QAbstractItemModel::layoutChanged, this, forget),
            connect(model, &QAbstractItemModel::modelReset, this, forget),
            connect(model, &QObject::destroyed, this, [this] {
                // Comparisons and key making read the model through this pointer, so it must not
                // outlive the model.
                _source = nullptr;
                forgetSortKeys();
            })};
    }
    QSortFilterProxyModel::setSourceModel(model);
}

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

// A number is matched as an integer against the safe column; on another column it is matched as
// text, so 5 matches a cell showing "5".
void CustomSortFilterProxyModel::setColumnFilter(int column, int value)
{
    _columnFilters.insert(column, value);
}

void CustomSortFilterProxyModel::clearColumnFilters()
{
    _columnFilters.clear();
}

void CustomSortFilterProxyModel::setSortingDeferred(bool deferred)
{
    // Deferred is the opposite of dynamic sorting, so two differing values mean that the wanted
    // state is already set.
    if (deferred != dynamicSortFilter())
        return;
    if (deferred) {
        setDynamicSortFilter(false);
        return;
    }
    // Filtering first, while the rows are still unsorted, leaves one sort: the one turning dynamic sorting on.
    invalidateRowsFilter();
    setDynamicSortFilter(true);
}

// Turns a search text with wildcards into a regular expression: "ab*.c?" is escaped to "ab\*\.c\?"
// and then widened to "ab.*\.c.", so the typed dot stays a literal dot. The result has no anchors
// and also matches inside a longer text.
QString CustomSortFilterProxyModel::wildcardPattern(const QString &text)
{
    // Qt's own wildcard conversion stops "*" at "/", which a web address is full of: escape, then widen.
    QString pattern = QRegularExpression::escape(text);
    pattern.replace(QStringLiteral("\\*"), QStringLiteral(".*"));
    pattern.replace(QStringLiteral("\\?"), QStringLiteral("."));
    return pattern;
}

namespace {
// A unit as QString::compare(Qt::CaseInsensitive) folds it; a surrogate, which it folds together with its
// partner, comes back past the last 16-bit value. Of ASCII only A to Z fold.
char32_t foldedUnit(char16_t unit)
{
    if (unit < 0x80)
        return unit >= 'A' && unit <= 'Z' ? char32_t(unit + ('a' - 'A')) : char32_t(unit);
    if (QChar::isSurrogate(unit))
        return 0x110000;
    return QChar::toCaseFolded(char32_t(unit));
}

// Appends the folded units of text to out; false, with out as it was, for a text not folded unit for unit.
bool appendFoldedUnits(QStringView text, std::vector<char16_t> &out)
{
    const size_t start = out.size();
    out.resize(start + size_t(text.size()));
    // Taken after the resize, which may move the buffer.
    char16_t *folded = out.data() + start;
    for (const QChar unit : text) {
        const char32_t foldedValue = foldedUnit(unit.unicode());
        if (foldedValue > 0xFFFF) {
            out.resize(start);
            return false;
        }
        *folded++ = char16_t(foldedValue);
    }
    return true;
}
} // namespace

// Gives the key by which the sort compares a text, "Bank" becoming "bank". On false the key is
// left untouched, and the text has to be compared in another way.
bool CustomSortFilterProxyModel::caseFoldedSortKey(const QString &text, QString *key)
{
    std::vector<char16_t> units;
    if (!appendFoldedUnits(text, units))
        return false;
    *key = QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
    return true;
}

// The filters are joined by "and", and with none set the row passes. The safe column compares the
// number kept under its own role, the others the displayed text, exactly and with case.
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

// Without search columns a row passes before the column filters are looked at. Otherwise it must
// meet each column filter, and then one matching search column is enough.
bool CustomSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (_searchColumns.isEmpty())
        return true;
    if (!columnFiltersHold(sourceRow, sourceParent))
        return false;
    const QRegularExpression expression = filterRegularExpression();
    // An empty pattern matches every text: the cells need not be read.
    if (expression.pattern().isEmpty())
        return true;
    const QAbstractItemModel *model = sourceModel();
    for (int column : _searchColumns) {
        const QString text = model->index(sourceRow, column, sourceParent).data(Qt::DisplayRole).toString();
        if (text.contains(expression))
            return true;
    }
    return false;
}

bool CustomSortFilterProxyModel::lessThan(const QModelIndex &sourceLeft, const QModelIndex &sourceRight) const
{
    // The keys stand for one way of comparing only: two cells of one column of the source,
    // case-insensitive and not locale-aware.
    if (sourceLeft.model() == _source && sourceRight.model() == _source && sourceLeft.column() == sourceRight.column() &&
        sortCaseSensitivity() == Qt::CaseInsensitive && !isSortLocaleAware()) {
        const SortKey *left = nullptr;
        const SortKey *right = nullptr;
        // If either text has no key, both are compared by the base class; as the keys follow the
        // same folding, the two ways can mix within one sort.
        if (foldedKeys(sourceLeft, sourceRight, &left, &right))
            return keyText(*left) < keyText(*right);
    }
    return QSortFilterProxyModel::lessThan(sourceLeft, sourceRight);
}

QStringView CustomSortFilterProxyModel::keyText(const SortKey &key) const
{
    // The view points into the shared buffer and holds only until the next key is made or the
    // buffer is packed.
    return QStringView(_keyText.data() + key.offset, qsizetype(key.length));
}

// Hands out pointers to entries, not views of their text: making the second key may move or pack
// the text buffer, while the entries stay in place and have their offsets corrected.
bool CustomSortFilterProxyModel::foldedKeys(const QModelIndex &first, const QModelIndex &second,
                                            const SortKey **firstKey, const SortKey **secondKey) const
{
    const int role = sortRole();
    // The cache serves a single column and role, so sorting by another one starts it afresh.
    if (first.column() != _sortKeyColumn || role != _sortKeyRole) {
        forgetSortKeys();
        _sortKeyColumn = first.column();
        _sortKeyRole = role;
    }
    const size_t rows = size_t(std::max(first.row(), second.row())) + 1;
    if (_sortKeys.size() < rows) {
        // Sized for the whole model at once, so that the table does not grow again with each
        // higher row met.
        const size_t size = std::max(rows, size_t(_source->rowCount()));
        _unknownKeys += size - _sortKeys.size();
        _sortKeys.resize(size);
    }
    // A sort after a load meets every key unknown: made all at once in row order, they cost one pass over the
    // cells instead of one jump a cell in the order of the comparisons.
    if (_unknownKeys > _sortKeys.size() / 8 + 1)
        makeUnknownKeys();
    const auto keyOf = [this](const QModelIndex &index) -> const SortKey * {
        SortKey &key = _sortKeys[size_t(index.row())];
        if (key.state == SortKey::Unknown) {
            // Keys are kept for top-level rows only; the index they were made for is known again by its id.
            if (index.parent().isValid())
                return nullptr;
            makeKey(key, index);
        } else if (key.internalId != index.internalId()) {
            // A child row can have the same row number as a top-level one; the differing id keeps
            // it from being given that row's key.
            return nullptr;
        }
        return key.state == SortKey::Folded ? &key : nullptr;
    };
    *firstKey = keyOf(first);
    *secondKey = *firstKey ? keyOf(second) : nullptr;
    return *secondKey != nullptr;
}

// Expects an entry in the unknown state, since the count of unknown keys goes down by one at the
// end. With 10000 live units the buffer is packed once it exceeds 24096.
void CustomSortFilterProxyModel::makeKey(SortKey &key, const QModelIndex &index) const
{
    // Texts of replaced keys stay behind in the buffer: once they are the most of it, it is packed.
    if (_keyText.size() > 2 * _liveKeyText + 4096)
        packKeyText();
    const QVariant value = index.data(_sortKeyRole);
    key.internalId = index.internalId();
    // Read after the packing above, which changes where the buffer ends.
    key.offset = quint32(_keyText.size());
    key.length = 0;
    // Set beforehand, so that a value that is no string or can't be folded is remembered as such
    // and not read again at each comparison.
    key.state = SortKey::Unfoldable;
    if (value.metaType().id() == QMetaType::QString &&
        appendFoldedUnits(*static_cast<const QString *>(value.constData()), _keyText)) {
        key.length = quint32(_keyText.size() - key.offset);
        key.state = SortKey::Folded;
        _liveKeyText += key.length;
    }
    --_unknownKeys;
}

// Runs when more than an eighth of the keys, plus one, are unknown: with 800 entries from 102 on.
// Fewer are made singly as comparisons meet them.
void CustomSortFilterProxyModel::makeUnknownKeys() const
{
    for (size_t row = 0; row < _sortKeys.size(); ++row) {
        if (_sortKeys[row].state == SortKey::Unknown)
            makeKey(_sortKeys[row], _source->index(int(row), _sortKeyColumn));
    }
}

// Copies the texts still in use to a new buffer in row order and points each entry at its new
// place. The spare quarter lets some further keys be added without a reallocation.
void CustomSortFilterProxyModel::packKeyText() const
{
    std::vector<char16_t> packed;
    packed.reserve(_liveKeyText + _liveKeyText / 4);
    for (SortKey &key : _sortKeys) {
        if (key.state != SortKey::Folded)
            continue;
        const quint32 offset = quint32(packed.size());
        packed.insert(packed.end(), _keyText.begin() + key.offset, _keyText.begin() + key.offset + key.length);
        key.offset = offset;
    }
    _keyText.swap(packed);
}

// Only the count of live text shrinks here; the text itself stays in the buffer until the next
// packing.
void CustomSortFilterProxyModel::forgetKey(SortKey &key) const
{
    if (key.state == SortKey::Unknown)
        return;
    if (key.state == SortKey::Folded)
        _liveKeyText -= key.length;
    key = SortKey();
    ++_unknownKeys;
}

void CustomSortFilterProxyModel::forgetSortKeys(bool keepRoom) const
{
    // Clearing keeps the allocated memory; only the shrinking below gives it back.
    _sortKeys.clear();
    _keyText.clear();
    if (!keepRoom) {
        _sortKeys.shrink_to_fit();
        _keyText.shrink_to_fit();
    }
    _unknownKeys = 0;
    _liveKeyText = 0;
}

void CustomSortFilterProxyModel::sourceRowsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid() || _sortKeys.empty())
        return;
    const size_t count = size_t(last - first + 1);
    // The signal comes after the insertion, so the old entries plus the new rows must equal the
    // row count: 10 entries and 2 new rows need a model of 12. Otherwise entries and rows no
    // longer match, and all keys are dropped.
    if (size_t(first) > _sortKeys.size() || _sortKeys.size() + count != size_t(_source->rowCount())) {
        forgetSortKeys();
        return;
    }
    // Opens a gap of unknown entries, so that the keys behind it move along with their rows.
    _sortKeys.insert(_sortKeys.begin() + first, count, SortKey());
    _unknownKeys += count;
}

void CustomSortFilterProxyModel::sourceRowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid() || _sortKeys.empty())
        return;
    const size_t count = size_t(last - first + 1);
    // The row count is already the reduced one here, so the entries left must equal it.
    if (size_t(last) >= _sortKeys.size() || _sortKeys.size() - count != size_t(_source->rowCount())) {
        forgetSortKeys();
        return;
    }
    if (_sortKeys.size() == count) {
        // The table emptied for a reload: the next load's keys take the same room again.
        forgetSortKeys(true);
        return;
    }
    for (size_t row = size_t(first); row <= size_t(last); ++row)
        forgetKey(_sortKeys[row]);
    // Forgetting has made each removed entry count as unknown, and they now leave the table: of 3
    // rows with 2 known keys, the count rises by 2 and falls by 3, which takes off the one unknown
    // before.
    _unknownKeys -= count;
    _sortKeys.erase(_sortKeys.begin() + first, _sortKeys.begin() + last + 1);
}

void CustomSortFilterProxyModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // Changes in other columns can't alter a key, so the cache is kept.
    if (topLeft.parent().isValid() || _sortKeyColumn < topLeft.column() || _sortKeyColumn > bottomRight.column())
        return;
    // The cache may be shorter than the model; when it is empty this gives -1 and the loop does
    // not run.
    const int last = std::min(bottomRight.row(), int(_sortKeys.size()) - 1);
    for (int row = std::max(topLeft.row(), 0); row <= last; ++row)
        forgetKey(_sortKeys[size_t(row)]);
}
