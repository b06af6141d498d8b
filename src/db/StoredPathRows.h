#pragma once

#include <QHash>
#include <QList>
#include <QString>

class QSqlDatabase;

// The row ids of one sync pair's fs_object rows by their protected path, read in one scan. The
// table has no index on the path, so every lookup or delete by path reads the whole table, which
// makes a run of many new files take time in the square of their number. While a run keeps this
// open, a lookup reads only the rows listed for the path.
//
// Only FileObjectDao inserts rows, and it adds each one here. An id whose row was removed, rolled
// back or given another path stays listed: every query by id still checks the row's pair and path,
// so an id too many costs one look and a missing one cannot happen (a delete that was rolled back
// keeps its id). Paths are kept as 64-bit hashes; a collision only lists an id too many.
class StoredPathRows
{
public:
    // Keeps the rows of the pair from its next use on; any other pair's are forgotten.
    void keepFor(int settingId);
    void forget(int settingId);
    void invalidate(int settingId);
    bool isKeptFor(int settingId) const { return m_settingId == settingId && settingId >= 0; }

    // Reads the pair's rows unless read already; false when the scan failed (then use the table).
    bool ensureRead(QSqlDatabase &db);
    // Ascending, as a scan of the table meets them.
    QList<qint64> rowsOf(const QString &protectedPath) const;
    void add(const QString &protectedPath, qint64 rowId);

private:
    static size_t keyOf(const QString &protectedPath);

    int m_settingId = -1;
    bool m_read = false;
    QMultiHash<size_t, qint64> m_rows;
};
