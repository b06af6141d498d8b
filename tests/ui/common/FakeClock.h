#pragma once

#include "IClock.h"

// A clock that stands still until the test moves it.
class FakeClock : public IClock
{
public:
    explicit FakeClock(const QDateTime &start = QDateTime(QDate(2026, 3, 1), QTime(12, 0))) : m_now(start) {}

    QDateTime now() const override { return m_now; }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }
    void set(const QDateTime &now) { m_now = now; }

private:
    QDateTime m_now;
};
