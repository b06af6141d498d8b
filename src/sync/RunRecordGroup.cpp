/*
 * Keeps one write group open across many records, closing and reopening it by size, age or demand.
 */
#include "RunRecordGroup.h"

#include "DravoDatabase.h"

void RunRecordGroup::begin()
{
    // A group someone else opened is theirs to commit.
    if (m_open || !m_database || m_database->isWriteGroupOpen())
        return;
    m_open = m_database->beginWriteGroup();
    m_records = 0;
    m_age.start();
}

void RunRecordGroup::recorded(bool commitNow)
{
    if (!m_open)
        return;
    ++m_records;
    if (commitNow || m_records >= kMaxRecords || m_age.elapsed() >= kMaxAgeMs) {
        commit();
        begin();
    }
}

void RunRecordGroup::commitIfOld()
{
    if (m_open && m_age.elapsed() >= kMaxAgeMs) {
        commit();
        begin();
    }
}

void RunRecordGroup::commit()
{
    if (!m_open)
        return;
    // Cleared before the commit, so a failed commit is logged once and not tried again by the
    // destructor.
    m_open = false;
    if (!m_database->commitWriteGroup())
        qCritical("RunRecordGroup::commit: the records of the run could not be committed");
}
