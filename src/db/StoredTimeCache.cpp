/*
 * Turns stored millisecond stamps into QDateTime through a hash, converting each positive stamp
 * once; zero and negative stamps give an invalid QDateTime and are not kept.
 */
#include "StoredTimeCache.h"

#include "DravoDatabase.h"

QDateTime StoredTimeCache::dateTime(const QVariant &value)
{
    return value.canConvert<qlonglong>() ? dateTime(value.toLongLong()) : DravoDatabase::getDateTime(value);
}

QDateTime StoredTimeCache::dateTime(qint64 msecs)
{
    if (msecs <= 0) {
        return QDateTime();
    }
    auto known = m_times.constFind(msecs);
    if (known == m_times.constEnd()) {
        known = m_times.insert(msecs, DravoDatabase::getDateTime(msecs));
    }
    return known.value();
}
