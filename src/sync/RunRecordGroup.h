#pragma once

#include <QElapsedTimer>

class DravoDatabase;

// Gathers the database writes of a run into few commits (a write group of the database), so that a
// run of many small actions is not bound by one disk sync per write. Losing the writes of the group
// in a crash is what a crash just before them would leave; the next run finds the same paths without
// a stored state and compares both sides again. That holds for the server side, whose change also
// moves the safe's last event and so makes the next run list it, and for bookkeeping; a change of
// the local side is committed with its record at once.
class RunRecordGroup
{
public:
    // Writes are grouped for at most this long or this many records.
    static constexpr qint64 kMaxAgeMs = 1000;
    static constexpr int kMaxRecords = 2000;

    // database may be null: then every write commits on its own.
    explicit RunRecordGroup(DravoDatabase *database) : m_database(database) {}
    ~RunRecordGroup() { commit(); }
    RunRecordGroup(const RunRecordGroup &) = delete;
    RunRecordGroup &operator=(const RunRecordGroup &) = delete;

    // Opens a group unless this object has one open already.
    void begin();
    // After one record: commits at once with commitNow, else when the group is old or large.
    void recorded(bool commitNow);
    // Commits when the group has grown old: before a wait for the server, say.
    void commitIfOld();
    void commit();

private:
    DravoDatabase *m_database;
    QElapsedTimer m_age;
    int m_records = 0;
    bool m_open = false;
};
