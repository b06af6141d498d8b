/*
 * Derives each larger unit by whole division: 7325 seconds give 122 minutes, 2 hours and 0 days.
 */
#include "TimeUntil.h"

#include <QDateTime>

void secondsUntil(qint64 pointInTime, quint32 &days, quint32 &hours, quint32 &minutes, quint32 &seconds)
{
    const qint64 difference = pointInTime - QDateTime::currentSecsSinceEpoch();
    seconds = quint32(qMax<qint64>(0, difference));
    minutes = seconds / 60;
    hours = minutes / 60;
    days = hours / 24;
}
