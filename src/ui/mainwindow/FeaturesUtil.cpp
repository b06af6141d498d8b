#include "FeaturesUtil.h"

#include "IClock.h"

#include <QInputEvent>

FeaturesUtil::FeaturesUtil(int clicks, int intervalMs, Qt::KeyboardModifiers modifiers, QObject *parent)
    : QObject(parent), m_clicks(clicks), m_intervalMs(intervalMs), m_modifiers(modifiers)
{
    m_monotonic.start();
    restartSeries();
}

void FeaturesUtil::setClock(const IClock *clock)
{
    m_clock = clock;
    restartSeries();
}

qint64 FeaturesUtil::nowMs() const
{
    return m_clock ? m_clock->now().toMSecsSinceEpoch() : m_monotonic.elapsed();
}

void FeaturesUtil::restartSeries()
{
    m_seriesStartMs = nowMs();
}

void FeaturesUtil::registerClick(QInputEvent *event)
{
    // A click with other modifiers breaks the series; the interval then runs from that click.
    if (m_modifiers != Qt::NoModifier && event->modifiers() != m_modifiers) {
        m_count = 0;
        restartSeries();
        return;
    }
    // The interval runs from the first click of a series, not from the click before.
    if (nowMs() - m_seriesStartMs > m_intervalMs) {
        m_count = 0;
        restartSeries();
    }
    ++m_count;
    if (m_count >= m_clicks) {
        m_count = 0;
        restartSeries();
        emit triggered();
    }
}
