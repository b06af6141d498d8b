#pragma once

#include <QDateTime>
#include <QHash>
#include <QVariant>

// Converts stored time stamps like DravoDatabase::getDateTime and keeps what it made: every
// conversion to local time makes the C library look at the zone file again, which costs more
// than reading a row, and many rows share their stamps (a file's local and remote time, files
// copied or unpacked together). Qt builds a local QDateTime only through the C library, so an
// equal stamp is the one thing that can be reused. One object serves one load, so the next load
// sees a changed system time zone.
class StoredTimeCache
{
public:
    QDateTime dateTime(const QVariant &value);
    QDateTime dateTime(qint64 msecs);

private:
    QHash<qint64, QDateTime> m_times;
};
