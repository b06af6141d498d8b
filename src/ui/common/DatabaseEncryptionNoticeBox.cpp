/*
 * Feeds the progress box during a database encryption: on_encryptDatabase opens it, the count
 * slots add increments to running sums, and on_databaseEncrypted closes it after the minimum time.
 */
#include "DatabaseEncryptionNoticeBox.h"

#include "CounterDialog.h"
#include "SystemClock.h"

#include <QThread>

DatabaseEncryptionNoticeBox::DatabaseEncryptionNoticeBox(QObject *parent)
    : DatabaseEncryptionNoticeBox(
          SystemClock::instance(), [](int ms) { QThread::msleep(ms); }, parent)
{
}

DatabaseEncryptionNoticeBox::DatabaseEncryptionNoticeBox(IClock *clock, Sleeper sleeper, QObject *parent)
    : QObject(parent), m_clock(clock), m_sleeper(std::move(sleeper)), m_created(clock->now())
{
}

qint32 DatabaseEncryptionNoticeBox::total() const
{
    return m_total;
}

qint32 DatabaseEncryptionNoticeBox::processed() const
{
    return m_processed;
}

void DatabaseEncryptionNoticeBox::on_encryptDatabaseProgress(long processed)
{
    // The argument is an increment. When the total grows meanwhile, the bar waits: after 50 of
    // 100, 60 of 200 is 30 % and leaves it at 50.
    m_processed += static_cast<qint32>(processed);
    CounterDialog::updateCounter(static_cast<qint64>(m_processed), static_cast<qint64>(m_total));
}

void DatabaseEncryptionNoticeBox::on_totalCountIncreased(long increment)
{
    m_total += static_cast<qint32>(increment);
}

void DatabaseEncryptionNoticeBox::on_encryptDatabase(QString header, QString text)
{
    CounterDialog::showCounter(text, header, false, true);
    CounterDialog::updateCounter(0, 0);
}

void DatabaseEncryptionNoticeBox::on_databaseEncrypted()
{
    // Sleeping, not an event loop: nothing else may run while the database finishes its start.
    const qint64 elapsed = m_created.msecsTo(m_clock->now());
    // Counted from this object's construction, not from the opening of the box: 500 ms after it,
    // the thread sleeps 1500 ms.
    if (elapsed < kMinimumShownMs)
        m_sleeper(static_cast<int>(kMinimumShownMs - elapsed));
    CounterDialog::finishCounter(kFinishDelayMs);
}
