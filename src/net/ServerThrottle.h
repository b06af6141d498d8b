#pragma once

#include <QtGlobal>

#include <random>

class QTimer;

// The two process-wide back-off timers the server can start: the sync delay (HTTP 429) and the
// login delay (HTTP 503), with the generator the login delays are drawn from. Delays are given in
// seconds; the length of one second is a setting so that tests can run a 900 s delay in an instant.
class ServerThrottle
{
public:
    static ServerThrottle &instance();

    // The longest sync delay a server can ask for: one day.
    static constexpr qint64 maxSyncDelaySeconds = 24 * 60 * 60;

    QTimer *syncDelayTimer() const { return m_syncDelayTimer; }
    QTimer *loginDelayTimer() const { return m_loginDelayTimer; }
    bool isDelayActive() const;

    // Starts the timer single-shot for the given seconds (negative counts as 0, and the
    // interval is capped at what the timer can hold).
    void startSyncDelay(qint64 seconds);
    void startLoginDelay(qint64 seconds);
    // Draws a login delay of 1 to 60 seconds; successive calls give successive values.
    int drawLoginDelaySeconds();

    void seedLoginDelayRandom(quint32 seed);
    void setMillisecondsPerSecond(int milliseconds);
    int millisecondsPerSecond() const { return m_millisecondsPerSecond; }

private:
    ServerThrottle();
    void startDelay(QTimer *timer, qint64 seconds) const;

    QTimer *m_syncDelayTimer;
    QTimer *m_loginDelayTimer;
    std::mt19937 m_loginDelayRandom;
    int m_millisecondsPerSecond = 1000;
};
