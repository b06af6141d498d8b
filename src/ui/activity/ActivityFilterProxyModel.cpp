/*
 * Keeps the choices of the filter rows as action and status codes, keyed by column and then by row
 * widget. A row's display text is turned into codes once, when the row changes, through the
 * translated name tables that also supply the names on offer. The same two maps then serve both
 * uses: loadData hands them to the DAO with the date range, and acceptsAction and acceptsStatus
 * test a single step against them.
 */
#include "ActivityFilterProxyModel.h"

#include "SyncAction.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

namespace {
// FilterWidget::FilterMode values whose rows offer names.
constexpr int actionMode = 2;
constexpr int statusMode = 3;

// The context must match the one in the QT_TRANSLATE_NOOP marks below; otherwise the lookup finds
// no translation and returns the source text.
QString filterText(const char *text)
{
    return QCoreApplication::translate("FilterWidget", text);
}
} // namespace

ActivityFilterProxyModel::ActivityFilterProxyModel(QObject *parent) : QObject(parent) {}

const ActivityFilterProxyModel::NameTable &ActivityFilterProxyModel::actionNameTable()
{
    // Filled on first use, in the language active then. "Upload" stands for both types the table shows as
    // "Upload": new files and changed ones.
    static const NameTable table = {
        {filterText(QT_TRANSLATE_NOOP("FilterWidget", "Upload")), SyncAction::UploadFile},
        {filterText(QT_TRANSLATE_NOOP("FilterWidget", "Upload")), SyncAction::UpdateRemoteFile},
        {filterText(QT_TRANSLATE_NOOP("FilterWidget", "Download")), SyncAction::DownloadFile},
        {filterText(QT_TRANSLATE_NOOP("FilterWidget", "Delete local file")), SyncAction::DeleteLocalFile},
        {filterText(QT_TRANSLATE_NOOP("FilterWidget", "Delete remote file")), SyncAction::DeleteRemoteFile},
        {filterText(QT_TRANSLATE_NOOP("FilterWidget", "Create local folder")), SyncAction::CreateLocalDir},
        {filterText(QT_TRANSLATE_NOOP("FilterWidget", "Create remote folder")), SyncAction::CreateRemoteDir},
        {filterText(QT_TRANSLATE_NOOP("FilterWidget", "Delete local folder")), SyncAction::DeleteLocalDir},
        {filterText(QT_TRANSLATE_NOOP("FilterWidget", "Delete remote folder")), SyncAction::DeleteRemoteDir},
        {filterText(QT_TRANSLATE_NOOP("FilterWidget", "Backup then download")), SyncAction::BackupDownloadFile},
        {filterText(QT_TRANSLATE_NOOP("FilterWidget", "Move local file")), SyncAction::MoveRenameLocalFile},
        {filterText(QT_TRANSLATE_NOOP("FilterWidget", "Move remote file")), SyncAction::MoveRenameRemoteFile},
        {filterText(QT_TRANSLATE_NOOP("FilterWidget", "Move local folder")), SyncAction::MoveRenameLocalDir},
        {filterText(QT_TRANSLATE_NOOP("FilterWidget", "Move remote folder")), SyncAction::MoveRenameRemoteDir},
        {filterText(QT_TRANSLATE_NOOP("FilterWidget", "Undefined")), SyncAction::ActionUndefined},
        {filterText(QT_TRANSLATE_NOOP("FilterWidget", "Resolve")), SyncAction::Resolve},
    };
    return table;
}

const ActivityFilterProxyModel::NameTable &ActivityFilterProxyModel::statusNameTable()
{
    static const NameTable table = SyncAction::statusNames();
    return table;
}

void ActivityFilterProxyModel::updateFilterColumn(QObject *widget, Column col, Operation op, const QString &text)
{
    qDebug() << "ActivityFilterProxyModel::updateFilterColumn " << col << op << text;
    // Tested before the removal, so a call that is turned away leaves the row's earlier filter in
    // force.
    if ((op != Is && op != IsNot) || (col != ActionColumn && col != StatusColumn))
        return;
    // A row holds one filter at a time: without this, switching it from "is" to "is not" would
    // leave its old codes in the other map.
    remove(widget);
    QMultiMap<QObject *, int> &codes = (op == Is ? m_isFilters : m_isNotFilters)[col];
    const NameTable &names = col == ActionColumn ? actionNameTable() : statusNameTable();
    // Runs through the whole table because a name can stand for several codes: "Upload" inserts
    // two under the same widget. A text that matches no name inserts nothing, which leaves the row
    // without a filter.
    for (const auto &name : names) {
        if (name.first == text)
            codes.insert(widget, name.second);
    }
}

void ActivityFilterProxyModel::updateFilterDateRange(const QDateTime &from, const QDateTime &to)
{
    qDebug() << "ActivityFilterProxyModel::updateFilterDateRange old" << m_fromDate << m_toDate;
    if (m_fromDate != from)
        m_fromDate = from;
    if (m_toDate != to)
        m_toDate = to;
    qDebug() << "ActivityFilterProxyModel::updateFilterDateRange new" << m_fromDate << m_toDate;
}

// The widget is only a key here and is not dereferenced. Codes of a row that disappears without
// this call go on filtering.
void ActivityFilterProxyModel::remove(QObject *widget)
{
    qDebug("ActivityFilterProxyModel::remove ");
    for (SyncHistoryDao::StepFilters *filters : {&m_isFilters, &m_isNotFilters}) {
        for (auto column = filters->begin(); column != filters->end(); ++column)
            column.value().remove(widget);
    }
}

// The search text takes no part in the query.
QList<SyncHistoryObject> ActivityFilterProxyModel::loadData(SyncHistoryDao *dao, int limit) const
{
    qDebug("ActivityFilterProxyModel::loadData ");
    return dao->load(m_fromDate, m_toDate, m_isFilters, m_isNotFilters, limit);
}

// Both bounds are inclusive, and an invalid one leaves its side open: with only a start date set,
// every time from that moment on passes.
bool ActivityFilterProxyModel::isInDateRange(const QDateTime &time) const
{
    if (m_fromDate.isValid() && time < m_fromDate)
        return false;
    return !(m_toDate.isValid() && time > m_toDate);
}

// The fallback is the answer for a column without codes: true for the "is" filters, so that no
// rows let everything through, and false for the "is not" filters, so that no rows exclude
// nothing.
bool ActivityFilterProxyModel::matchesColumnFilter(const SyncHistoryDao::StepFilters &filters, Column col,
                                                   int value, bool fallback)
{
    const auto column = filters.constFind(col);
    // A column stays in the map after its last row is removed, so an empty entry has to count like
    // a missing one.
    if (column == filters.cend() || column.value().isEmpty())
        return fallback;
    const QList<int> values = column.value().values();
    return values.contains(value);
}

// Exclusion wins: with one row "is Upload" and another "is not Upload", UploadFile matches both
// maps and is rejected.
bool ActivityFilterProxyModel::acceptsAction(int actionType) const
{
    return matchesColumnFilter(m_isFilters, ActionColumn, actionType, true) &&
           !matchesColumnFilter(m_isNotFilters, ActionColumn, actionType, false);
}

bool ActivityFilterProxyModel::acceptsStatus(int status) const
{
    return matchesColumnFilter(m_isFilters, StatusColumn, status, true) &&
           !matchesColumnFilter(m_isNotFilters, StatusColumn, status, false);
}

QStringList ActivityFilterProxyModel::getValueNames(int mode) const
{
    const NameTable *table = nullptr;
    if (mode == actionMode)
        table = &actionNameTable();
    else if (mode == statusMode)
        table = &statusNameTable();
    else
        return {};
    QStringList names;
    for (const auto &name : *table)
        names.append(name.first);
    // "Upload" stands in the action table twice but is offered once.
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    return names;
}

// Compares with the translation active at the call; any text other than these two counts as "is".
ActivityFilterProxyModel::Operation ActivityFilterProxyModel::operationFromText(const QString &text)
{
    if (text == filterText("is not"))
        return IsNot;
    if (text == filterText("is between"))
        return IsBetween;
    return Is;
}
