/*
 * Holds two process-wide countdowns and converts their lengths from seconds to timer intervals.
 * Both start methods end in startDelay(), and isDelayActive() reports whether either timer is
 * still running. Starting a running timer again replaces the time it had left.
 */
#include "ServerThrottle.h"

#include <QTimer>

#include <algorithm>
#include <limits>

ServerThrottle &ServerThrottle::instance()
{
    // Never destroyed: requests may still refer to the timers while the process ends.
    static ServerThrottle *throttle = new ServerThrottle;
    return *throttle;
}

// A QTimer must be started from the thread it belongs to, which here is the thread that calls
// instance() first.
ServerThrottle::ServerThrottle()
    : m_syncDelayTimer(new QTimer), m_loginDelayTimer(new QTimer), m_loginDelayRandom(std::random_device{}())
{
    m_syncDelayTimer->setSingleShot(true);
    m_loginDelayTimer->setSingleShot(true);
}

bool ServerThrottle::isDelayActive() const
{
    return m_syncDelayTimer->isActive() || m_loginDelayTimer->isActive();
}

void ServerThrottle::startSyncDelay(qint64 seconds)
{
    startDelay(m_syncDelayTimer, seconds);
}

void ServerThrottle::startLoginDelay(qint64 seconds)
{
    startDelay(m_loginDelayTimer, seconds);
}

int ServerThrottle::drawLoginDelaySeconds()
{
    std::uniform_int_distribution<int> seconds(1, 60);
    return seconds(m_loginDelayRandom);
}

// The same seed gives the same series of delays again.
void ServerThrottle::seedLoginDelayRandom(quint32 seed)
{
    m_loginDelayRandom.seed(seed);
}

void ServerThrottle::setMillisecondsPerSecond(int milliseconds)
{
    m_millisecondsPerSecond = std::max(0, milliseconds);
}

void ServerThrottle::startDelay(QTimer *timer, qint64 seconds) const
{
    // With 1000 ms per second, 900 s gives 900000 ms. The largest value that still fits is 2147483
    // s; 2147484 s gets maxInterval. The test for 0 must come first, as it guards the division.
    const qint64 maxInterval = std::numeric_limits<int>::max();
    const qint64 wanted = std::max<qint64>(0, seconds);
    // Divide instead of multiplying first, so huge values cannot overflow.
    const qint64 interval = m_millisecondsPerSecond == 0 || wanted <= maxInterval / m_millisecondsPerSecond
                                ? wanted * m_millisecondsPerSecond
                                : maxInterval;
    timer->setSingleShot(true);
    timer->start(static_cast<int>(interval));
}
