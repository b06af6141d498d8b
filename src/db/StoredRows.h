#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

class QSqlQuery;
struct sqlite3_stmt;

// Reads the rows of an executed SQLite query straight from its statement. Qt's driver turns every
// text column into UTF-16 and every value into a QVariant, which costs more than the rest of a
// large load. Each accessor gives what query.value(column) gives, converted the same way; with a
// driver other than SQLite's the rows come from the query itself.
class StoredRows
{
public:
    explicit StoredRows(QSqlQuery &query);

    bool next();

    QVariant value(int column) const;
    QString text(int column) const;        // value(column).toString()
    QByteArray textUtf8(int column) const; // value(column).toString().toUtf8()
    QByteArray bytes(int column) const;    // value(column).toByteArray()
    qint64 integer(int column) const;      // value(column).toLongLong()
    bool holdsInteger(int column) const;
    // For readers that copy rows out to convert them elsewhere: the column's bytes when it is NULL
    // (none) or plain ASCII text, which text() and textUtf8() give unchanged; false otherwise.
    bool plainText(int column, const char *&text, int &size) const;
    // As plainText, and a blob's bytes too: what bytes() gives.
    bool plainBytes(int column, const char *&data, int &size) const;

private:
    // The column's text when it is plain ASCII, which reads the same in any encoding.
    bool asciiText(int column, const char *&text, int &size) const;

    QSqlQuery &m_query;
    sqlite3_stmt *m_statement = nullptr;
    bool m_started = false;
    bool m_done = false;
};
