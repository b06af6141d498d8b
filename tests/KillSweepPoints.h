#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <algorithm>

// Which calls of a kind a kill sweep kills at, counted from 1 of `calls`.
//
// The suite takes `spread` points spread over the calls, the last one included. Every call would make
// the suite hours longer, so a full sweep is a run by hand: KELVARA_KILL_SWEEP_EVERY=1 takes every n, and
// KELVARA_KILL_SWEEP_SLICE=i/k (0 <= i < k) keeps every k-th of the points from the i-th on, so that k
// programs can share such a run side by side.
inline QList<long> killSweepPoints(long calls, int spread)
{
    QList<long> points;
    if (qEnvironmentVariableIntValue("KELVARA_KILL_SWEEP_EVERY") == 1) {
        for (long n = 1; n <= calls; ++n)
            points << n;
    } else {
        for (int i = 1; i <= spread; ++i)
            points << qMax(1L, (calls * i + spread - 1) / spread);
        points.erase(std::unique(points.begin(), points.end()), points.end());
    }
    const QByteArray slice = qgetenv("KELVARA_KILL_SWEEP_SLICE");
    if (slice.isEmpty())
        return points;
    const QList<QByteArray> parts = slice.split('/');
    bool indexRead = false;
    bool countRead = false;
    const int index = parts.size() == 2 ? parts.at(0).toInt(&indexRead) : -1;
    const int count = parts.size() == 2 ? parts.at(1).toInt(&countRead) : 0;
    if (!indexRead || !countRead || count < 1 || index < 0 || index >= count)
        qFatal("KELVARA_KILL_SWEEP_SLICE must be i/k with 0 <= i < k, not \"%s\"", slice.constData());
    QList<long> kept;
    for (qsizetype i = index; i < points.size(); i += count)
        kept << points.at(i);
    return kept;
}
