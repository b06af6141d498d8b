/*
 * Writes the time left until an expiry into a label. Each tick, change of texts and new expiry
 * goes through buildLabel, which also decides whether the timer runs: it restarts it while time
 * remains and stops it once the expiry has passed. The clock is read anew each time, so late ticks
 * do not add up to an error.
 */
#include "CountdownLabel.h"

#include "SystemClock.h"

#include <QTimer>

CountdownLabel::CountdownLabel(QWidget *parent) : CountdownLabel(SystemClock::instance(), parent) {}

CountdownLabel::CountdownLabel(IClock *clock, QWidget *parent)
    : QLabel(parent), m_clock(clock), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &CountdownLabel::on_timer);
    setText(buildLabel());
}

void CountdownLabel::update_expiration(const QDateTime &expiry)
{
    m_expiry = expiry;
    qInfo("CountdownLabel::update_expiration: %s", qPrintable(expiry.toString(Qt::TextDate)));
    if (m_clock->now() < m_expiry) {
        qInfo("start timer");
        m_timer->start(kTickMs);
    }
    setText(buildLabel());
}

void CountdownLabel::setTexts(const QString &before, const QString &after)
{
    m_textBefore = before;
    m_textAfter = after;
    setText(buildLabel());
}

// Not a plain getter: a call starts or stops the timer and can emit timeout(), again on each call
// after the expiry.
QString CountdownLabel::buildLabel()
{
    const QString seconds = tr("seconds");
    const QString minutes = tr("minutes");
    const QDateTime now = m_clock->now();
    // An expiry never set counts as passed long ago.
    if (!m_expiry.isValid() || now > m_expiry) {
        qInfo("CountdownLabel::buildLabel: past expiry");
        m_timer->stop();
        emit timeout();
        return m_textBefore + QStringLiteral("0 ") + seconds + m_textAfter;
    }
    // Whole seconds, rounded down: 59999 ms gives "59 seconds" and 125000 ms gives "02:05
    // minutes".
    const qint64 remaining = now.msecsTo(m_expiry) / 1000;
    QString middle;
    if (remaining < 60)
        middle = QStringLiteral("%1 %2").arg(remaining).arg(seconds);
    else
        middle = QStringLiteral("%1:%2 %3")
                     .arg(remaining / 60, 2, 10, QLatin1Char('0'))
                     .arg(remaining % 60, 2, 10, QLatin1Char('0'))
                     .arg(minutes);
    // Restarted, so the next tick comes a full period after this text.
    m_timer->start(kTickMs);
    return m_textBefore + middle + m_textAfter;
}

bool CountdownLabel::isCounting() const
{
    return m_timer->isActive();
}

void CountdownLabel::cancel()
{
    qInfo("CountdownLabel::cancel: stop timer");
    m_timer->stop();
}

void CountdownLabel::on_timer()
{
    setText(buildLabel());
}
