#pragma once

#include <QDateTime>

// One synchronisation run as the table sync_history keeps it. States: 1 started, 2 stopped,
// 3 finished; 0 only in the empty record.
class SyncHistory
{
public:
    SyncHistory() = default;
    SyncHistory(qint64 id, int state) : m_id(id), m_state(state) {}
    SyncHistory(qint64 id, const QDateTime &startTime, const QDateTime &endTime, int state)
        : m_id(id), m_startTime(startTime), m_endTime(endTime), m_state(state)
    {
    }

    qint64 id() const { return m_id; }
    void setId(qint64 id) { m_id = id; }
    QDateTime startTime() const { return m_startTime; }
    void setStartTime(const QDateTime &startTime) { m_startTime = startTime; }
    QDateTime endTime() const { return m_endTime; }
    void setEndTime(const QDateTime &endTime) { m_endTime = endTime; }
    int state() const { return m_state; }
    void setState(int state) { m_state = state; }

    // Only the empty record; the substitute of a failed insert (-1, 1) is not null.
    bool isNull() const { return m_id == 0 && m_state == 0; }

private:
    qint64 m_id = 0;
    QDateTime m_startTime;
    QDateTime m_endTime;
    int m_state = 0;
};
