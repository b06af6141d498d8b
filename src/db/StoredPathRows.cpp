/*
 * Lists row ids by hashed path for one sync pair at a time. keepFor chooses the pair, ensureRead
 * fills the list by one scan, and rowsOf is complete only after that scan succeeded. invalidate
 * keeps the pair but forces a new scan, while forget drops the pair too.
 */
#include "StoredPathRows.h"

#include "StoredRows.h"

#include <QSqlQuery>

#include <algorithm>

void StoredPathRows::keepFor(int settingId)
{
    if (m_settingId == settingId)
        return;
    m_settingId = settingId;
    m_read = false;
    m_rows.clear();
}

void StoredPathRows::forget(int settingId)
{
    if (m_settingId != settingId)
        return;
    m_settingId = -1;
    m_read = false;
    m_rows = {};
}

void StoredPathRows::invalidate(int settingId)
{
    if (m_settingId != settingId)
        return;
    m_read = false;
    m_rows.clear();
}

bool StoredPathRows::ensureRead(QSqlDatabase &db)
{
    if (m_read)
        return true;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT _rowid_, path FROM fs_object WHERE setting_id = :setting_id")))
        return false;
    query.bindValue(QStringLiteral(":setting_id"), m_settingId);
    if (!query.exec())
        return false;
    m_rows.clear();
    StoredRows row(query);
    while (row.next())
        m_rows.insert(keyOf(row.text(1)), row.integer(0));
    m_read = true;
    return true;
}

QList<qint64> StoredPathRows::rowsOf(const QString &protectedPath) const
{
    QList<qint64> rows = m_rows.values(keyOf(protectedPath));
    // unique removes only neighbours, so the ids are sorted first; an id listed twice is then
    // returned once.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void StoredPathRows::add(const QString &protectedPath, qint64 rowId)
{
    // Before the scan nothing is noted, as the scan itself will find the row in the table.
    if (m_read)
        m_rows.insert(keyOf(protectedPath), rowId);
}

size_t StoredPathRows::keyOf(const QString &protectedPath)
{
    return qHash(protectedPath, size_t(0x9e3779b97f4a7c15ULL));
}
