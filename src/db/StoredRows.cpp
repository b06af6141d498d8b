/*
 * Steps through a query's rows on the raw SQLite statement and reads columns without a QVariant
 * where the stored type allows it. next has to return true before a column is read. Text that is
 * pure ASCII is copied directly; other text goes through value, which repeats Qt's own conversion.
 * Without an SQLite statement, next and the accessors fall back to the query.
 */
#include "StoredRows.h"

#include <QSqlQuery>
#include <QSqlResult>

#include <sqlite3.h>

StoredRows::StoredRows(QSqlQuery &query) : m_query(query)
{
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    // The handle is a QVariant holding a driver's own pointer type, so the type name is compared
    // before the cast. Otherwise m_statement stays null.
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0) {
        m_statement = *static_cast<sqlite3_stmt *const *>(handle.constData());
    }
}

// The query's first row comes through Qt, which leaves the statement on that row; later rows are
// stepped here. A finished statement is never stepped again: SQLite would run it anew.
bool StoredRows::next()
{
    if (!m_statement || !m_started) {
        m_started = true;
        m_done = !m_query.next();
        return !m_done;
    }
    if (m_done) {
        return false;
    }
    // An error ends the rows just as SQLITE_DONE does; the caller sees no difference.
    m_done = sqlite3_step(m_statement) != SQLITE_ROW;
    return !m_done;
}

// As Qt's SQLite driver fills its row cache.
QVariant StoredRows::value(int column) const
{
    if (!m_statement) {
        return m_query.value(column);
    }
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        // The query's precision policy decides the type: a stored 3.7 becomes the integer 3 under
        // both low precision integer settings and stays 3.7 as a double.
        switch (m_query.numericalPrecisionPolicy()) {
        case QSql::LowPrecisionInt32:
            return sqlite3_column_int(m_statement, column);
        case QSql::LowPrecisionInt64:
            return qint64(sqlite3_column_int64(m_statement, column));
        default:
            return sqlite3_column_double(m_statement, column);
        }
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default:
        return QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(m_statement, column)),
                       sqlite3_column_bytes16(m_statement, column) / qsizetype(sizeof(QChar)));
    }
}

// The pointer belongs to SQLite and is valid only until the next step or a conversion of the
// column, so callers copy at once. On false, text and size may already be set and must be ignored.
bool StoredRows::asciiText(int column, const char *&text, int &size) const
{
    if (!m_statement || sqlite3_column_type(m_statement, column) != SQLITE_TEXT) {
        return false;
    }
    text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    size = sqlite3_column_bytes(m_statement, column);
    for (int i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            return false;
        }
    }
    return text != nullptr;
}

QString StoredRows::text(int column) const
{
    const char *ascii = nullptr;
    int size = 0;
    return asciiText(column, ascii, size) ? QString::fromLatin1(ascii, size) : value(column).toString();
}

QByteArray StoredRows::textUtf8(int column) const
{
    const char *ascii = nullptr;
    int size = 0;
    return asciiText(column, ascii, size) ? QByteArray(ascii, size) : value(column).toString().toUtf8();
}

QByteArray StoredRows::bytes(int column) const
{
    if (m_statement && sqlite3_column_type(m_statement, column) == SQLITE_BLOB) {
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    }
    return value(column).toByteArray();
}

qint64 StoredRows::integer(int column) const
{
    // Other types take Qt's conversion, so the text "42" gives 42.
    return holdsInteger(column) ? sqlite3_column_int64(m_statement, column) : value(column).toLongLong();
}

bool StoredRows::holdsInteger(int column) const
{
    return m_statement && sqlite3_column_type(m_statement, column) == SQLITE_INTEGER;
}

bool StoredRows::plainText(int column, const char *&text, int &size) const
{
    // NULL counts as success with a null pointer and size 0, which tells it from an empty text.
    if (m_statement && sqlite3_column_type(m_statement, column) == SQLITE_NULL) {
        text = nullptr;
        size = 0;
        return true;
    }
    return asciiText(column, text, size);
}

bool StoredRows::plainBytes(int column, const char *&data, int &size) const
{
    if (m_statement && sqlite3_column_type(m_statement, column) == SQLITE_BLOB) {
        data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        size = sqlite3_column_bytes(m_statement, column);
        return true;
    }
    return plainText(column, data, size);
}
