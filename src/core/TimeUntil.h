#pragma once

#include <QtGlobal>

// How far the point in time (seconds since the epoch, UTC) lies ahead of now, as totals of the whole span:
// two hours and a minute give days 0, hours 2 and minutes 121. A point in the past gives 0 everywhere.
void secondsUntil(qint64 pointInTime, quint32 &days, quint32 &hours, quint32 &minutes, quint32 &seconds);
