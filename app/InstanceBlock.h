#pragma once

#include "InstanceBlockData.h"

#include <QSharedMemory>
#include <QString>

class IPrimaryLock;

// The shared-memory block of one build and user, and the decision primary or secondary taken under
// its lock. Which process is the primary is decided by the primary lock, which the system releases
// when a primary dies; the block carries the count of secondaries and the primary's identity.
class InstanceBlock
{
public:
    static constexpr int defaultInconsistencyLimitMs = 5000;

    // The lock is not owned and must outlive the block.
    InstanceBlock(const QString &name, IPrimaryLock *primaryLock,
                  int inconsistencyLimitMs = defaultInconsistencyLimitMs);
    ~InstanceBlock();
    InstanceBlock(const InstanceBlock &) = delete;
    InstanceBlock &operator=(const InstanceBlock &) = delete;

    // Creates or attaches the block and leaves it locked and consistent. False with the text of the
    // critical entry when the block cannot be used.
    bool openLocked(QString &failureText);
    // With the block locked: takes the primary's place when the primary lock is free, else registers
    // as the next secondary. Returns true for the primary; the index is 0 there.
    bool claimLocked(qint64 pid, const QByteArray &userName, quint32 &index);
    void unlock(const char *debugText);
    // Takes the lock, clears the primary's entry, drops the primary lock, unlocks.
    void releasePrimary();

    bool lock() { return m_memory.lock(); }
    const InstanceBlockData &data() const { return *block(); }
    QString errorText() const;

    // A short random pause (8 to 17 ms) that lets competing starts interleave.
    static void sleepBriefly();

private:
    InstanceBlockData *block() { return static_cast<InstanceBlockData *>(m_memory.data()); }
    const InstanceBlockData *block() const { return static_cast<const InstanceBlockData *>(m_memory.constData()); }
    bool waitUntilConsistent(QString &failureText);

    QSharedMemory m_memory;
    IPrimaryLock *m_primaryLock;
    int m_inconsistencyLimitMs;
};
